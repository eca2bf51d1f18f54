#include "tls.hpp"

#include <openssl/ssl.h>

namespace sim::detail {

namespace ssl = boost::asio::ssl;

Result<std::shared_ptr<ssl::context>> phone_tls_context(const std::string& certificate_pem,
                                                        const std::string& private_key_pem,
                                                        const std::string& root_certificate_pem) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    boost::system::error_code ec;
    if (SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION) != 1)
        return make_error("TLS: cannot limit the protocol versions");
    // A TLS 1.3 server writes its session tickets after the client's last handshake message.
    // A client that sends one request and hangs up (setIconState) may be gone by then, and the
    // failed ticket write would end the handshake before the request is read.
    if (SSL_CTX_set_num_tickets(context->native_handle(), 0) != 1)
        return make_error("TLS: cannot turn off session tickets");
    context->use_certificate_chain(boost::asio::buffer(certificate_pem), ec);
    if (!ec) context->use_private_key(boost::asio::buffer(private_key_pem), ssl::context::pem, ec);
    if (!ec) context->add_certificate_authority(boost::asio::buffer(root_certificate_pem), ec);
    if (!ec) context->set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert, ec);
    if (ec) return make_error("TLS: " + ec.message());
    return context;
}

}  // namespace sim::detail
