/*
 * Declares the HTTP handlers for update status and install. Each takes the state as a shared_ptr
 * by value, which keeps it alive while the coroutine is suspended.
 */
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "gridlark/http/responses.hpp"
#include "gridlark/updater/update_state.hpp"

namespace gridlark {

boost::asio::awaitable<Response> api_update_status(std::shared_ptr<UpdateState> state, const Request& request,
                                                   const RouteParams& params);
boost::asio::awaitable<Response> api_update_install(std::shared_ptr<UpdateState> state, const Request& request,
                                                    const RouteParams& params);

}  // namespace gridlark
