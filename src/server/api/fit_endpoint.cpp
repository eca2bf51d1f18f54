// SPDX-License-Identifier: GPL-3.0-or-later
// POST /api/layout/fit: a layout, perhaps another phone's, made to fit the chosen phone.
#include "gridlark/api/endpoints.hpp"
#include "gridlark/api/layout_check.hpp"
#include "gridlark/api/layout_fit.hpp"
#include "gridlark/api/layout_operations.hpp"
#include "json_body.hpp"
#include "gridlark/api/layout_version.hpp"

namespace gridlark {

using json = nlohmann::json;

// Body {raw}. Reads the phone's layout (no backup), makes the fitted layout the current one and answers the
// fitted layout {added, addedToFolder, dock, leftOut, pages, raw, version, udid}: `version` is that of the phone's
// layout, the base for applying the fitted one; `udid` names the phone when the request chose it.
// Nothing is written to the phone.
boost::asio::awaitable<Response> api_fit_layout(std::shared_ptr<AppState> state, const Request& request, const RouteParams&) {
    auto body = read_json_body(request);
    if (!body) co_return body.error();
    const auto raw = body->is_object() ? body->find("raw") : body->end();
    if (!body->is_object() || raw == body->end())
        co_return error_response(err(http::status::bad_request, "layout_fit", "Missing 'raw' field"));
    if (nested_deeper_than(*raw, max_json_depth))
        co_return error_response(err(http::status::bad_request, "layout_fit", "The layout is nested too deeply"));
    if (const auto problem = layout_shape_problem(*raw))
        co_return error_response(err(http::status::bad_request, "layout_fit", "This is not a layout: " + *problem));

    const auto phone = co_await read_layout(*state, LayoutRead::look);
    if (!phone) co_return error_response(phone.error());
    auto fitted = fit_layout(*raw, *phone);
    if (!fitted)
        co_return error_response(err(http::status::bad_request, "layout_fit", "This layout cannot go on this iPhone: " + fitted.error()));

    // The fitted layout is the one the editor shows now: the icon batch serves its apps.
    *co_await state->current_layout.write() = fitted->raw;
    const std::string version = layout_version(*phone);
    json answer = layout_response_body(fitted->raw);
    answer["added"] = std::move(fitted->added);
    answer["addedToFolder"] = fitted->added_to_folder;
    answer["leftOut"] = std::move(fitted->left_out);
    answer["version"] = version;
    if (state->phone_udid) answer["udid"] = *state->phone_udid;
    co_return json_response(answer);
}

}  // namespace gridlark
