#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gridlark/updater/update_error.hpp"

namespace gridlark::updater {

struct HttpsOptions {
    // Trust this CA bundle instead of the system's store (tests use their own CA). Peer and host
    // verification are always on.
    std::optional<std::filesystem::path> ca_file;
};

// GET over HTTPS only (redirects too), answering the body of a 200 response. `what` names the
// request in error texts: "<what> request failed with status: 404".
Result<std::string> fetch_text(std::string_view url, const HttpsOptions& options, std::uint64_t max_bytes,
                               std::string_view what);

// As fetch_text, writing the body to `out` instead.
Result<void> fetch_to_file(std::string_view url, const HttpsOptions& options, std::uint64_t max_bytes,
                           std::string_view what, std::FILE* out);

}  // namespace gridlark::updater
