/*
 * Maps a file name to a media type by its extension alone; the file's content is not looked at.
 * The lookup cuts out the extension, lower-cases it and searches a constant table, falling back to
 * application/octet-stream when nothing matches. It keeps no state, and the views it returns point
 * at string literals, so they outlive the name passed in.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "gridlark/http/static_files.hpp"

namespace gridlark {
namespace {

// The usual web table, sorted by extension for the binary search below.
constexpr std::array<std::pair<std::string_view, std::string_view>, 42> media_types{{
    {"aac", "audio/aac"},
    {"apng", "image/apng"},
    {"avif", "image/avif"},
    {"bin", "application/octet-stream"},
    {"bmp", "image/bmp"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"md", "text/markdown"},
    {"mjs", "text/javascript"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"weba", "audio/webm"},
    {"webm", "video/webm"},
    {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xhtml", "application/xhtml+xml"},
    {"xml", "text/xml"},
    {"zip", "application/zip"},
}};

// A row out of order stops the build, since the binary search could silently miss it. An array
// size above the number of rows fails too: the empty rows left at the end would sort before "zip".
static_assert(std::is_sorted(media_types.begin(), media_types.end()));

}  // namespace

std::string_view media_type_for(std::string_view name) {
    // Without a slash, rfind gives npos and adding 1 wraps to 0, keeping the whole name. Cutting
    // directories off first keeps the dot in "v1.2/readme" from counting.
    const std::string_view last_segment = name.substr(name.rfind('/') + 1);
    // The last dot decides: "a.tar.gz" is looked up as "gz".
    const std::size_t dot = last_segment.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string extension{last_segment.substr(dot + 1)};
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = std::lower_bound(media_types.begin(), media_types.end(), extension,
                                        [](const auto& entry, std::string_view key) { return entry.first < key; });
    // The search gives the first entry not below the key, so "jpe" lands on "jpeg" and must be
    // compared.
    if (found == media_types.end() || found->first != extension) return "application/octet-stream";
    return found->second;
}

}  // namespace gridlark
