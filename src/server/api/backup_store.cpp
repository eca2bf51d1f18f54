/*
 * Keeps layouts as JSON files in one folder per phone, and lists, reads and clears them. Listing,
 * reading and clearing open a folder once and reach its entries through that descriptor, so they
 * stay with the same folder even if its path is replaced meanwhile. A save goes from
 * get_device_backups_dir through backup_file_name and backup_text to write_backup_file, with the
 * serialising and file work on the blocking pool. Most failures end as an empty result or skipped
 * work; read_backup_file alone hands back an error text.
 */
#include "gridlark/api/backup_store.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cwctype>
#include <iterator>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gridlark/atomic_file.hpp"
#include "gridlark/api/endpoints.hpp"
#include "gridlark/blocking.hpp"
#include "plist/utf8.hpp"

namespace gridlark {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Backups of one kind made within one second, each under its own name; more are dropped.
constexpr unsigned max_backups_per_name = 1000;

bool starts_with_original(std::string_view name) { return name.size() > 8 && name.starts_with("original-"); }

// Unicode letters and digits, judged by the C library's UTF-8 character classes.
bool is_letter_or_digit(char32_t c) {
    // Made once, on the first call, and kept for the life of the process. Where the C library has
    // no C.UTF-8 locale it stays null, and letters outside ASCII then count as neither letter nor
    // digit.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Superscripts, fractions and other number signs that the C library files under neither class.
    constexpr std::array<std::pair<char32_t, char32_t>, 6> other_numbers = {
        {{0xB2, 0xB3}, {0xB9, 0xB9}, {0xBC, 0xBE}, {0x2070, 0x2089}, {0x2150, 0x218B}, {0x2460, 0x24FF}}};
    // Both ends belong to a range: {0xB9, 0xB9} is one character, {0xBC, 0xBE} is three.
    for (auto [first, last] : other_numbers)
        if (c >= first && c <= last) return true;
    return utf8 != locale_t{} && iswalnum_l(static_cast<wint_t>(c), utf8);
}

// Owns one descriptor and closes it exactly once. A negative value means nothing is held, as after
// a failed open or a move, so a failed open can be passed around and tested like any other.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// A folder, not a symbolic link to one.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Fd open_folder(const fs::path& path) { return Fd(::open(path.c_str(), folder_flags)); }
Fd open_folder_at(const Fd& parent, const std::string& name) { return Fd(::openat(parent.get(), name.c_str(), folder_flags)); }

struct FolderEntry {
    std::string name;
    struct stat metadata;  // of the entry itself, a link not followed
};

// Reads the whole folder before returning, so callers may delete entries while they walk the
// result. A folder that did not open gives an empty list, which spares the callers that check.
std::vector<FolderEntry> entries_of(const Fd& folder) {
    std::vector<FolderEntry> entries;
    if (!folder) return entries;
    // closedir closes the descriptor given to fdopendir, while the caller's must stay open for
    // fstatat here and for later calls; hence a duplicate.
    const int listing_fd = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
    if (listing == nullptr) {
        // The listing owns the duplicate only once fdopendir has succeeded; until then it must be
        // closed here.
        if (listing_fd >= 0) ::close(listing_fd);
        return entries;
    }
    ::rewinddir(listing);  // the duplicate shares its position with every earlier listing of the folder
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry found{std::string(name), {}};
        // An entry deleted between readdir and this call has no metadata and is left out.
        if (::fstatat(folder.get(), entry->d_name, &found.metadata, AT_SYMLINK_NOFOLLOW) == 0) entries.push_back(std::move(found));
    }
    ::closedir(listing);
    return entries;
}

bool is_json_name(std::string_view name) { return name.size() > 4 && name.ends_with(".json"); }

std::vector<json> collect_backups(const Fd& folder, std::string_view device) {
    std::vector<json> backups;
    for (FolderEntry& entry : entries_of(folder)) {
        if (!S_ISREG(entry.metadata.st_mode) || !is_json_name(entry.name)) continue;
        // File names may be any bytes, but JSON text must be UTF-8. The label is worked out before
        // the name is moved into the entry.
        std::string name = plist::utf8_lossy(entry.name);
        std::string label = backup_label(name);
        // The time of last modification, not the one in the file name. A time before the epoch
        // becomes 0, so the member stays unsigned, as timestamp_of expects.
        const auto seconds = entry.metadata.st_mtim.tv_sec;
        backups.push_back(json{{"device", device},
                               {"filename", std::move(name)},
                               {"label", std::move(label)},
                               {"size", static_cast<std::uint64_t>(entry.metadata.st_size)},
                               {"timestamp", seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0}});
    }
    return backups;
}

// Deletes by name relative to the open folder and ignores failures, so one file that cannot go
// does not keep the others.
void clear_json(const Fd& folder) {
    for (const FolderEntry& entry : entries_of(folder)) {
        if (S_ISREG(entry.metadata.st_mode) && entry.name.ends_with(".json") && !starts_with_original(entry.name))
            ::unlinkat(folder.get(), entry.name.c_str(), 0);
    }
}

// A missing timestamp, or one of another type, counts as 0 and so sorts last in list_all_backups.
std::uint64_t timestamp_of(const json& entry) {
    const auto it = entry.find("timestamp");
    return it != entry.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::string os_error_text(int error) { return std::generic_category().message(error); }

}  // namespace

fs::path backups_root(const fs::path& data_dir) { return data_dir / "backups"; }

// The name wins over the UDID, which is used only when there is no name. Slashes and dots are
// replaced too, so the result is never a path of several parts nor "..": "Work/iPhone.2" becomes
// "Work_iPhone_2".
std::string device_folder_name(const std::optional<std::string>& device_name, const std::optional<std::string>& udid) {
    std::string source = "unknown";
    if (device_name) source = *device_name;
    else if (udid) source = udid->size() > 8 ? udid->substr(udid->size() - 8) : *udid;

    std::string out;
    for (char32_t c : plist::decode_utf8_lossy(source)) {
        const bool kept = is_letter_or_digit(c) || c == U' ' || c == U'\'' || c == U'-' || c == U'_';
        plist::append_utf8(out, kept ? c : U'_');
    }
    return out;
}

std::string backup_file_name(std::string_view tag, const std::tm& local_time) {
    char stamp[32];
    // A four-digit year gives 8 digits, a hyphen and 6 digits: 15 characters, well within the
    // buffer.
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local_time);
    return std::string(tag) + "-" + std::string(stamp, length) + ".json";
}

// With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler would
// throw and the backup would be lost.
std::string backup_text(const json& layout) { return layout.dump(2, ' ', false, json::error_handler_t::replace); }

// Only the start of the name decides, so the counter write_backup_file may add changes nothing:
// "replaced-x-2.json" is still "Before apply".
std::string backup_label(std::string_view filename) {
    while (filename.ends_with(".json")) filename.remove_suffix(5);
    if (filename.starts_with("original-")) return "Original layout";
    if (filename.starts_with("applied-")) return "Applied to iPhone";
    if (filename.starts_with("read-") || filename.starts_with("pre-push-")) return "Loaded from iPhone";
    if (filename.starts_with("replaced-")) return "Before apply";
    return "Backup";
}

void write_backup_file(const fs::path& folder, const std::string& filename, std::string_view text) {
    std::error_code error;
    fs::create_directories(folder, error);
    // The folder itself, not a link planted in its place.
    if (error || !open_folder(folder)) return;
    auto file = AtomicFile::create(folder / filename, 0644);
    if (!file || file->write(text)) return;
    // Two backups of one kind within a second: the later one gets a counter, and both are kept.
    const std::string_view stem = std::string_view(filename).substr(0, filename.size() - (filename.ends_with(".json") ? 5 : 0));
    // The first round tries the name as given, the next ones count from 2: "read-a.json", then
    // "read-a-2.json", "read-a-3.json".
    for (unsigned n = 1; n <= max_backups_per_name; ++n) {
        const std::string name = n == 1 ? filename : std::string(stem) + "-" + std::to_string(n) + ".json";
        // Only a taken name is worth another try; success and every other error end the loop.
        if (file->commit_new(folder / name) != std::errc::file_exists) return;
    }
}

bool folder_has_original(const fs::path& folder) {
    const auto entries = entries_of(open_folder(folder));
    return std::any_of(entries.begin(), entries.end(), [](const FolderEntry& entry) {
        return S_ISREG(entry.metadata.st_mode) && starts_with_original(entry.name) && entry.name.ends_with(".json");
    });
}

std::vector<json> collect_backups_from_dir(const fs::path& folder, std::string_view device) {
    return collect_backups(open_folder(folder), device);
}

std::vector<json> list_all_backups(const fs::path& root) {
    const Fd root_folder = open_folder(root);
    std::vector<json> backups;
    for (const FolderEntry& entry : entries_of(root_folder)) {
        if (!S_ISDIR(entry.metadata.st_mode)) continue;
        // Opened relative to the root already held. A folder that cannot be opened adds nothing
        // and does not stop the listing.
        auto found = collect_backups(open_folder_at(root_folder, entry.name), plist::utf8_lossy(entry.name));
        std::move(found.begin(), found.end(), std::back_inserter(backups));
    }
    // Loose files get an empty device, which read_backup_file in turn takes to mean the root.
    auto loose = collect_backups(root_folder, "");
    std::move(loose.begin(), loose.end(), std::back_inserter(backups));
    // Stable, so backups of the same second keep the order they were collected in, those from
    // phone folders before the loose ones.
    std::stable_sort(backups.begin(), backups.end(),
                     [](const json& a, const json& b) { return timestamp_of(a) > timestamp_of(b); });
    return backups;
}

BackupFileText read_backup_file(const fs::path& root, std::string_view device, std::string_view filename) {
    const Fd root_folder = open_folder(root);
    // When the root did not open, no second open is tried, so errno below still tells why the root
    // failed.
    const Fd device_folder = root_folder && !device.empty() ? open_folder_at(root_folder, std::string(device)) : Fd(-1);
    const Fd& folder = device.empty() ? root_folder : device_folder;
    if (!folder) return {{}, os_error_text(errno)};
    // Non-blocking, so a named pipe planted here cannot hold the read.
    const Fd file(::openat(folder.get(), std::string(filename).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return {{}, os_error_text(errno)};
    struct stat metadata {};
    // Type and size are asked of the open file, so they describe the very file read below,
    // whatever happens to its name meanwhile.
    if (::fstat(file.get(), &metadata) != 0) return {{}, os_error_text(errno)};
    if (!S_ISREG(metadata.st_mode)) return {{}, os_error_text(S_ISDIR(metadata.st_mode) ? EISDIR : EINVAL)};
    // The limit is 16 << 20, or 16777216 bytes: a file of exactly that size passes, one byte more
    // is refused.
    if (metadata.st_size > static_cast<off_t>(max_backup_bytes)) return {{}, os_error_text(EFBIG)};

    BackupFileText backup;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        // A signal interrupted the read before any data came; that is no failure, so it is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) backup.error = os_error_text(errno);
        if (n <= 0) break;
        backup.text.append(buffer, static_cast<std::size_t>(n));
        if (backup.text.size() > max_backup_bytes) {  // it grew while being read
            backup.error = os_error_text(EFBIG);
            break;
        }
    }
    // Checked on the whole text, because a single read can end in the middle of a character.
    if (backup.error.empty() && !plist::is_valid_utf8(backup.text)) backup.error = "stream did not contain valid UTF-8";
    // Callers get either the full text or an error, never a partial text beside an error.
    if (!backup.error.empty()) backup.text.clear();
    return backup;
}

void clear_json_in_dir(const fs::path& folder) { clear_json(open_folder(folder)); }

void clear_backups(const fs::path& root, std::string_view device) {
    const Fd root_folder = open_folder(root);
    if (!root_folder) return;
    // An empty device names no folder, so this open fails and only the root is cleared.
    const Fd device_folder = open_folder_at(root_folder, std::string(device));
    // Pointers, because an Fd cannot be copied into the list. clear_json accepts a folder that did
    // not open; the removal of temporaries is guarded separately.
    for (const Fd* folder : {&device_folder, &root_folder}) {
        clear_json(*folder);
        if (*folder) remove_abandoned_temporaries(folder->get());
    }
}

void remove_abandoned_backup_writes(const fs::path& data_dir) {
    const Fd root_folder = open_folder(backups_root(data_dir));
    if (!root_folder) return;
    remove_abandoned_temporaries(root_folder.get());
    for (const FolderEntry& entry : entries_of(root_folder)) {
        if (!S_ISDIR(entry.metadata.st_mode)) continue;
        if (const Fd folder = open_folder_at(root_folder, entry.name)) remove_abandoned_temporaries(folder.get());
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

// The caller must keep tag and layout alive until this has finished: layout is captured by
// reference and serialised on the blocking pool.
boost::asio::awaitable<void> save_backup(AppState& state, std::string_view tag, const json& layout) {
    fs::path folder = co_await get_device_backups_dir(state);
    // Taken before the work is handed over, so the file name tells when the save was asked for,
    // not when the pool got to it.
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
