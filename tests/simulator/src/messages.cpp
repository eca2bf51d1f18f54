#include "messages.hpp"

#include <array>
#include <vector>

#include "plist/plist.hpp"

namespace sim::detail {
namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

std::optional<plist::Value> parse(const std::vector<std::uint8_t>& body) {
    auto value = plist::read(body);
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace

asio::awaitable<std::optional<plist::Value>> read_service_message(PhoneConnection& connection) {
    std::array<std::uint8_t, 4> prefix{};
    const error_code prefix_error = co_await connection.read_exact(asio::buffer(prefix));
    if (prefix_error) co_return std::nullopt;
    const std::uint32_t size = be32(prefix.data());
    if (size > max_service_message) co_return std::nullopt;
    std::vector<std::uint8_t> body(size);
    const error_code body_error = co_await connection.read_exact(asio::buffer(body));
    if (body_error) co_return std::nullopt;
    co_return parse(body);
}

asio::awaitable<std::optional<UsbmuxdPacket>> read_usbmuxd_packet(PhoneConnection& connection) {
    std::array<std::uint8_t, 16> header{};
    const error_code header_error = co_await connection.read_exact(asio::buffer(header));
    if (header_error) co_return std::nullopt;
    const std::uint32_t size = le32(header.data());
    if (size < header.size() || size > max_usbmuxd_packet) co_return std::nullopt;
    std::vector<std::uint8_t> body(size - header.size());
    const error_code body_error = co_await connection.read_exact(asio::buffer(body));
    if (body_error) co_return std::nullopt;
    co_return UsbmuxdPacket{le32(header.data() + 4), le32(header.data() + 8), le32(header.data() + 12), parse(body)};
}

}  // namespace sim::detail
