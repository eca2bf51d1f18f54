#pragma once

#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>

#include "simulator/result.hpp"

namespace sim::detail {

// A phone's TLS server side: TLS 1.2 or 1.3, presenting `certificate_pem`, and
// demanding a client certificate that chains to the pairing's root.
Result<std::shared_ptr<boost::asio::ssl::context>> phone_tls_context(const std::string& certificate_pem,
                                                                     const std::string& private_key_pem,
                                                                     const std::string& root_certificate_pem);

}  // namespace sim::detail
