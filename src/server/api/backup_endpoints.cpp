#include <algorithm>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "backup_store.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/blocking.hpp"
#include "json_body.hpp"
#include "utf8.hpp"

namespace gridlark {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::uint64_t timestamp_of(const json& entry) {
    const auto it = entry.find("timestamp");
    return it != entry.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::vector<json> list_all_backups(const fs::path& root) {
    std::vector<json> entries;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!it->is_directory(ignored)) continue;
        auto found = collect_backups_from_dir(it->path(), utf8_lossy(it->path().filename().string()));
        std::move(found.begin(), found.end(), std::back_inserter(entries));
    }
    auto loose = collect_backups_from_dir(root, "");
    std::move(loose.begin(), loose.end(), std::back_inserter(entries));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const json& a, const json& b) { return timestamp_of(a) > timestamp_of(b); });
    return entries;
}

// Anything that could name a file outside the backups root, or another file than it seems to.
bool is_unsafe_path_part(std::string_view part) {
    return part.find('/') != std::string_view::npos || part.find('\\') != std::string_view::npos ||
           part.find('\0') != std::string_view::npos || part.find("..") != std::string_view::npos;
}

struct FileText {
    std::string text;
    std::string error;  // empty on success
};

std::string os_error_text(int error) { return std::generic_category().message(error); }

FileText read_utf8_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {{}, os_error_text(errno)};
    FileText file;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) file.error = os_error_text(errno);
        if (n <= 0) break;
        file.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (file.error.empty() && utf8_lossy(file.text) != file.text) file.error = "stream did not contain valid UTF-8";
    if (!file.error.empty()) file.text.clear();
    return file;
}

}  // namespace

boost::asio::awaitable<Response> api_list_backups(std::shared_ptr<AppState> state, const Request&, const RouteParams&) {
    auto list = [root = backups_root(state->data_dir)]() noexcept {
        try {
            return list_all_backups(root);
        } catch (const std::exception&) {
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
    if (!body->is_object() || filename == body->end() || !filename->is_string())
        co_return error_response(err(http::status::bad_request, "backup_not_found", "Missing 'filename' field"));
    const auto device_member = body->find("device");
    const std::string device = device_member != body->end() && device_member->is_string() ? device_member->get<std::string>() : "";
    const std::string& name = filename->get_ref<const std::string&>();
    if (is_unsafe_path_part(name) || is_unsafe_path_part(device))
        co_return error_response(err(http::status::bad_request, "backup_not_found", "Invalid filename"));

    fs::path path = backups_root(state->data_dir);
    if (!device.empty()) path /= device;
    path /= name;
    auto read_backup = [path = std::move(path)]() noexcept {
        try {
            return read_utf8_file(path);
        } catch (const std::exception& error) {
            return FileText{{}, error.what()};
        }
    };
    FileText file = co_await run_blocking(std::move(read_backup));
    if (!file.error.empty()) co_return error_response(err(http::status::not_found, "backup_not_found", file.error));

    json layout;
    try {
        layout = json::parse(file.text);
    } catch (const json::exception& error) {
        co_return error_response(err(http::status::internal_server_error, "backup_corrupt", error.what()));
    }
    if (!layout.is_array() || nested_deeper_than(layout, max_json_depth))
        co_return error_response(err(http::status::internal_server_error, "backup_corrupt", "Invalid backup format"));

    json answer = layout_response_body(layout);
    *co_await state->current_layout.write() = std::move(layout);
    co_return json_response(answer);
}

boost::asio::awaitable<Response> api_clear_backups(std::shared_ptr<AppState> state, const Request&, const RouteParams&) {
    fs::path device_folder = co_await get_device_backups_dir(*state);
    auto clear = [device_folder = std::move(device_folder), root = backups_root(state->data_dir)]() noexcept {
        try {
            clear_json_in_dir(device_folder);
            clear_json_in_dir(root);
        } catch (const std::exception&) {
            // Out of memory mid-scan: whatever was not deleted stays.
        }
    };
    co_await run_blocking(std::move(clear));
    co_return json_response(json{{"ok", true}});
}

}  // namespace gridlark
