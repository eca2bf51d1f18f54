/*
 * Answers the requests that list, restore and clear layout backups. File work is packed into
 * noexcept lambdas that own copies of their paths and is awaited through run_blocking; failures
 * inside them are turned into plain values or dropped. A restore goes through body checks, name
 * checks, reading and parsing before it replaces current_layout, the state shared with the rest of
 * the server.
 */
#include "gridlark/api/backup_store.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/api/layout_operations.hpp"
#include "gridlark/blocking.hpp"
#include "json_body.hpp"

namespace gridlark {

using json = nlohmann::json;

namespace {

// Anything that could name a file outside the backups root, or another file than it seems to.
bool is_unsafe_path_part(std::string_view part) {
    // ".." is refused anywhere in the name, not just as a whole component, so "a..b.json" is
    // rejected too.
    return part.find('/') != std::string_view::npos || part.find('\\') != std::string_view::npos ||
           part.find('\0') != std::string_view::npos || part.find("..") != std::string_view::npos;
}

}  // namespace

boost::asio::awaitable<ApiResult<json>> restore_backup(AppState& state, const std::string& device, const std::string& filename) {
    if (is_unsafe_path_part(filename) || is_unsafe_path_part(device))
        co_return err(http::status::bad_request, "backup_not_found", "Invalid filename");

    // The lambda is noexcept, so an exception leaving it would end the process; the catch is what
    // keeps a failed read an ordinary error.
    auto read_backup = [root = backups_root(state.data_dir), device, filename]() noexcept {
        try {
            return read_backup_file(root, device, filename);
        } catch (const std::exception& error) {
            return BackupFileText{{}, error.what()};
        }
    };
    BackupFileText file = co_await run_blocking(std::move(read_backup));
    // A non-empty error text is the sole sign of failure.
    if (!file.error.empty()) co_return err(http::status::not_found, "backup_not_found", file.error);

    json layout;
    try {
        layout = json::parse(file.text);
    } catch (const json::exception& error) {
        co_return err(http::status::internal_server_error, "backup_corrupt", error.what());
    }
    // These checks come before the write below, so a rejected file leaves the current layout
    // untouched.
    if (!layout.is_array() || nested_deeper_than(layout, max_json_depth))
        co_return err(http::status::internal_server_error, "backup_corrupt", "Invalid backup format");

    *co_await state.current_layout.write() = layout;
    // The shared state received a copy, which leaves this one free to be moved into the result.
    co_return ApiResult<json>{boost::system::in_place_value, std::move(layout)};
}

boost::asio::awaitable<Response> api_list_backups(std::shared_ptr<AppState> state, const Request&, const RouteParams&) {
    auto list = [root = backups_root(state->data_dir)]() noexcept {
        try {
            return list_all_backups(root);
        } catch (const std::exception&) {
            // A failed scan looks to the client like having no backups.
            return std::vector<json>{};
        }
    };
    auto entries = co_await run_blocking(std::move(list));
    co_return json_response(json(std::move(entries)));
}

boost::asio::awaitable<Response> api_restore_backup(std::shared_ptr<AppState> state, const Request& request, const RouteParams&) {
    auto body = read_json_body(request);
    if (!body) co_return body.error();

    const auto filename = body->is_object() ? body->find("filename") : body->end();
    // The order of the tests matters: the iterator may be dereferenced only once it is known not
    // to be end().
    if (!body->is_object() || filename == body->end() || !filename->is_string())
        co_return error_response(err(http::status::bad_request, "backup_not_found", "Missing 'filename' field"));
    // The device is optional: missing or not a string, it becomes empty text, which passes the
    // name check and goes to read_backup_file as it is.
    const auto device_member = body->find("device");
    const std::string device = device_member != body->end() && device_member->is_string() ? device_member->get<std::string>() : "";
    // restore_backup takes references; body and device live in this coroutine's frame, so they
    // outlast the await.
    const auto raw = co_await restore_backup(*state, device, filename->get_ref<const std::string&>());
    if (!raw) co_return error_response(raw.error());
    co_return json_response(layout_response_body(*raw));
}

boost::asio::awaitable<Response> api_clear_backups(std::shared_ptr<AppState> state, const Request&, const RouteParams&) {
    // Only the last path component is kept: a directory ending in "backups/abc" gives "abc".
    std::string device = (co_await get_device_backups_dir(*state)).filename().string();
    auto clear = [device = std::move(device), root = backups_root(state->data_dir)]() noexcept {
        try {
            clear_backups(root, device);
        } catch (const std::exception&) {
            // Out of memory mid-scan: whatever was not deleted stays.
        }
    };
    co_await run_blocking(std::move(clear));
    // The answer is the same whether or not clear_backups threw.
    co_return json_response(json{{"ok", true}});
}

}  // namespace gridlark
