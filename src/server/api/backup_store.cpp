#include "backup_store.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cwctype>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gridlark/blocking.hpp"
#include "plist/utf8.hpp"
#include "utf8.hpp"

namespace gridlark {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

bool starts_with_original(std::string_view name) { return name.size() > 8 && name.starts_with("original-"); }

// Unicode letters and digits, judged by the C library's UTF-8 character classes.
bool is_letter_or_digit(char32_t c) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Superscripts, fractions and other number signs that the C library files under neither class.
    constexpr std::array<std::pair<char32_t, char32_t>, 6> other_numbers = {
        {{0xB2, 0xB3}, {0xB9, 0xB9}, {0xBC, 0xBE}, {0x2070, 0x2089}, {0x2150, 0x218B}, {0x2460, 0x24FF}}};
    for (auto [first, last] : other_numbers)
        if (c >= first && c <= last) return true;
    return utf8 != locale_t{} && iswalnum_l(static_cast<wint_t>(c), utf8);
}

// Writes all of `text` to a new file and flushes it to the disk; false on any failure.
bool write_new_file(const fs::path& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t written = 0; ok && written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

fs::path backups_root(const fs::path& data_dir) { return data_dir / "backups"; }

std::string device_folder_name(const std::optional<std::string>& device_name, const std::optional<std::string>& udid) {
    std::string source = "unknown";
    if (device_name) source = *device_name;
    else if (udid) source = udid->size() > 8 ? udid->substr(udid->size() - 8) : *udid;

    std::string out;
    for (char32_t c : decode_utf8_lossy(source)) {
        const bool kept = is_letter_or_digit(c) || c == U' ' || c == U'\'' || c == U'-' || c == U'_';
        plist::append_utf8(out, kept ? c : U'_');
    }
    return out;
}

std::string backup_file_name(std::string_view tag, const std::tm& local_time) {
    char stamp[32];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local_time);
    return std::string(tag) + "-" + std::string(stamp, length) + ".json";
}

std::string backup_text(const json& layout) { return layout.dump(2, ' ', false, json::error_handler_t::replace); }

std::string backup_label(std::string_view filename) {
    while (filename.ends_with(".json")) filename.remove_suffix(5);
    if (filename.starts_with("original-")) return "Original layout";
    if (filename.starts_with("applied-")) return "Applied to iPhone";
    if (filename.starts_with("read-") || filename.starts_with("pre-push-")) return "Loaded from iPhone";
    return "Backup";
}

void write_backup_file(const fs::path& folder, const std::string& filename, std::string_view text) {
    static std::atomic<unsigned> counter{0};
    std::error_code error;
    fs::create_directories(folder, error);

    // Dot-prefixed and not ending in ".json", so listing and clearing never see it.
    const fs::path temporary =
        folder / ("." + filename + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
    if (write_new_file(temporary, text)) fs::rename(temporary, folder / filename, error);
    else error = std::make_error_code(std::errc::io_error);
    if (error) fs::remove(temporary, error);
}

bool folder_has_original(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (starts_with_original(name) && name.ends_with(".json")) return true;
    }
    return false;
}

std::vector<json> collect_backups_from_dir(const fs::path& folder, std::string_view device) {
    std::vector<json> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = utf8_lossy(it->path().filename().string());
        if (name.size() <= 4 || !name.ends_with(".json")) continue;

        struct stat metadata {};
        const bool readable = ::stat(it->path().c_str(), &metadata) == 0;
        std::string label = backup_label(name);
        entries.push_back(json{{"device", device},
                               {"filename", std::move(name)},
                               {"label", std::move(label)},
                               {"size", readable ? static_cast<std::uint64_t>(metadata.st_size) : 0},
                               {"timestamp", readable && metadata.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(metadata.st_mtim.tv_sec) : 0}});
    }
    return entries;
}

void clear_json_in_dir(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 5 || !name.ends_with(".json") || starts_with_original(name)) continue;
        std::error_code ignored;
        if (!it->is_directory(ignored)) fs::remove(it->path(), ignored);
    }
}

boost::asio::awaitable<fs::path> get_device_backups_dir(AppState& state) {
    const std::optional<std::string> name = *co_await state.device_name.read();
    const std::optional<std::string> udid = *co_await state.device_udid.read();
    co_return backups_root(state.data_dir) / device_folder_name(name, udid);
}

boost::asio::awaitable<bool> has_original_backup(AppState& state) {
    fs::path folder = co_await get_device_backups_dir(state);
    auto look = [folder = std::move(folder)]() noexcept { return folder_has_original(folder); };
    co_return co_await run_blocking(std::move(look));
}

boost::asio::awaitable<void> save_backup(AppState& state, std::string_view tag, const json& layout) {
    fs::path folder = co_await get_device_backups_dir(state);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string filename = backup_file_name(tag, local);
    auto write_backup = [folder = std::move(folder), filename = std::move(filename), &layout]() noexcept {
        try {
            write_backup_file(folder, filename, backup_text(layout));
        } catch (const std::exception&) {
            // Out of memory while serialising: this backup is dropped like any failed write.
        }
    };
    co_await run_blocking(std::move(write_backup));
}

}  // namespace gridlark
