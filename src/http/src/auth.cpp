/*
 * Checks a request's bearer token, then either runs the rest of the route or answers 401 without
 * calling it.
 */
#include "gridlark/http/auth.hpp"

#include <algorithm>
#include <string_view>

#include <openssl/crypto.h>

#include "gridlark/http/responses.hpp"

namespace gridlark {
namespace {

constexpr std::string_view bearer_prefix = "Bearer ";

// Bytes from 128 up fail whether char is signed or not, as they are either negative or above 126.
bool is_visible_ascii_or_tab(char c) { return c == '\t' || (c >= 32 && c <= 126); }

}  // namespace

bool is_authorized(const AuthToken& token, const Request& request) {
    const auto header = request.find(http::field::authorization);
    if (header == request.end()) return false;
    const std::string_view value = header->value();
    if (value.empty() || !std::all_of(value.begin(), value.end(), is_visible_ascii_or_tab)) return false;
    // The match is case-sensitive and includes the space, so "bearer abc" is refused.
    if (!value.starts_with(bearer_prefix)) return false;
    // "Bearer abc" leaves "abc". The size test must precede CRYPTO_memcmp, which reads the same
    // number of bytes from both sides.
    const std::string_view presented = value.substr(bearer_prefix.size());
    // The length is no secret (every token has 64 digits); the bytes are.
    return presented.size() == token.value.size() &&
           CRYPTO_memcmp(presented.data(), token.value.data(), presented.size()) == 0;
}

boost::asio::awaitable<Response> require_auth(const AuthToken& token, const Request& request, const Next& next) {
    if (is_authorized(token, request)) co_return co_await next();
    co_return empty_response(http::status::unauthorized);
}

}  // namespace gridlark
