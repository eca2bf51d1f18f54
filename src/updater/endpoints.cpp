/*
 * Answers the two update requests from the shared UpdateState: one reports the current status as
 * JSON, the other runs an install and reports why it failed.
 */
#include "gridlark/updater/endpoints.hpp"

#include "gridlark/api/api_error.hpp"
#include "gridlark/updater/update_check.hpp"

namespace gridlark {

boost::asio::awaitable<Response> api_update_status(std::shared_ptr<UpdateState> state, const Request&,
                                                   const RouteParams&) {
    const auto body = status_json(*co_await state->status.read());
    co_return json_response(body);
}

boost::asio::awaitable<Response> api_update_install(std::shared_ptr<UpdateState> state, const Request&,
                                                    const RouteParams&) {
    auto failure = co_await install_update(std::move(state));
    // install_update yields nothing but a failure text, so there is no success reply to build.
    co_return error_response(err(http::status::internal_server_error, "unknown", std::move(failure)));
}

}  // namespace gridlark
