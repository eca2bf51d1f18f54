/*
 * Downloads over HTTPS with libcurl, into a string or an open file. Both public functions hand a
 * sink to perform, which sets up one curl handle, blocks until the transfer ends and turns the
 * outcome into an error text. While it runs, curl passes each piece of the body to on_body, which
 * enforces the size limit and calls the sink. The two share a Transfer.
 */
#include "gridlark/updater/https_fetch.hpp"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <curl/curl.h>

namespace gridlark::updater {
namespace {

bool curl_ready() {
    // The static makes the global initialisation run once, even with several threads calling, and
    // keeps its result, a failure included.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// Receives the body piece by piece; false stops the transfer.
using Sink = std::function<bool(const char* data, std::size_t size)>;

// Carries the reason for an abort from on_body to perform, as the callback can tell curl no more
// than a byte count. `received` never exceeds `max_bytes`.
struct Transfer {
    Sink sink;
    std::uint64_t max_bytes = 0;
    std::uint64_t received = 0;
    bool too_large = false;
    int sink_errno = 0;  // set when the sink refused a piece
};

std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    // Subtracting cannot wrap, while adding `size` to `received` could. With a limit of 100 and 90
    // received, a piece of 10 passes and one of 11 stops the transfer.
    if (size > transfer.max_bytes - transfer.received) {
        transfer.too_large = true;
        return 0;
    }
    transfer.received += size;
    // Cleared so that a stale value is not reported as the cause. EIO stands in when the sink sets
    // none, since perform takes 0 to mean no sink failure.
    errno = 0;
    if (!transfer.sink(data, size)) {
        transfer.sink_errno = errno != 0 ? errno : EIO;
        return 0;
    }
    return size;
}

Result<void> perform(std::string_view url, const HttpsOptions& options, std::uint64_t max_bytes, std::string_view what,
                     Sink sink) {
    const std::string prefix = std::string(what) + " request failed";
    if (!curl_ready()) return fail(prefix + ": cannot initialise libcurl");
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return fail(prefix + ": cannot initialise libcurl");

    Transfer transfer{std::move(sink), max_bytes};
    char detail[CURL_ERROR_SIZE] = {};
    const std::string address(url);
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.ca_file) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file->c_str());
    // Makes a status of 400 or above fail the transfer, so an error page is not passed to the sink
    // as the body.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Gridlark-Updater");
    // A stalled server would otherwise keep an install request pending for ever.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    // Gives up after 60 seconds below 1 byte per second. Total time has no limit, so a slow
    // download that keeps moving may finish.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
    // Refuses early when the server declares too long a body; on_body still counts, as a length
    // need not be declared.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const auto status_error = [&] { return fail(prefix + " with status: " + std::to_string(status)); };
    if (code == CURLE_OK) {
        // A transfer can succeed with another status, such as 204, which is an error here.
        if (status == 200) return {};
        return status_error();
    }

    const auto too_large = [&] {
        return fail(prefix + ": the response is larger than " + std::to_string(max_bytes) + " bytes");
    };
    // A refusal by on_body reaches this point as a general write error, so the recorded reasons
    // are tested before curl's own code and text.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) return too_large();
    if (transfer.sink_errno != 0) {
        return fail(prefix + ": cannot store the response: " + std::strerror(transfer.sink_errno));
    }
    if (code == CURLE_HTTP_RETURNED_ERROR) return status_error();
    return fail(prefix + ": " + (detail[0] != '\0' ? detail : curl_easy_strerror(code)));
}

}  // namespace

Result<std::string> fetch_text(std::string_view url, const HttpsOptions& options, std::uint64_t max_bytes,
                               std::string_view what) {
    std::string body;
    auto done = perform(url, options, max_bytes, what, [&](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
    });
    if (!done) return done.error();
    return body;
}

Result<void> fetch_to_file(std::string_view url, const HttpsOptions& options, std::uint64_t max_bytes,
                           std::string_view what, std::FILE* out) {
    // The caller keeps ownership of `out`. Written bytes may still sit in its buffer on return, so
    // flush it before reading the file back.
    return perform(url, options, max_bytes, what,
                   [out](const char* data, std::size_t size) { return std::fwrite(data, 1, size, out) == size; });
}

}  // namespace gridlark::updater
