/*
 * Turns a planned property-list answer into the bytes a session sends, applying an injected fault
 * on the way. A Framing supplies the encoder and the frame of one protocol; shape_answer uses it
 * to build an Outgoing, which pairs bytes with what happens to the connection next; deliver writes
 * the bytes and acts on the rest. A session loop calls shape_answer, then deliver, and stops once
 * deliver yields false.
 */
#include "answer.hpp"

#include <array>

#include "plist/plist.hpp"

namespace sim::detail {
namespace {

Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void put_le32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

Framing service_framing(AnswerFormat format) {
    return {
        .encode =
            [format](const plist::Value& v) {
                return to_bytes(format == AnswerFormat::Binary ? plist::write_binary(v) : plist::write_xml(v));
            },
        .frame =
            [](std::span<const std::uint8_t> body) {
                const auto n = static_cast<std::uint32_t>(body.size());
                // High byte first: a body of 300 bytes is announced as 00 00 01 2C. The prefix
                // does not count itself.
                Bytes out{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                          static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
                out.insert(out.end(), body.begin(), body.end());
                return out;
            },
        .huge_header = {0xFF, 0xFF, 0xFF, 0xFF},
    };
}

Framing usbmuxd_framing(std::uint32_t tag) {
    constexpr std::uint32_t version = 1;
    constexpr std::uint32_t plist_message = 8;
    Bytes huge;
    for (std::uint32_t field : {0xFFFFFFFFu, version, plist_message, tag}) put_le32(huge, field);
    return {
        .encode = [](const plist::Value& v) { return to_bytes(plist::write_xml(v)); },
        .frame =
            [tag](std::span<const std::uint8_t> body) {
                Bytes out;
                // Here the length counts the 16-byte header too, unlike the service prefix: a
                // 300-byte body announces 316, sent as 3C 01 00 00.
                for (std::uint32_t field : {static_cast<std::uint32_t>(16 + body.size()), version, plist_message, tag})
                    put_le32(out, field);
                out.insert(out.end(), body.begin(), body.end());
                return out;
            },
        .huge_header = huge,
    };
}

Bytes garbage_bytes() {
    return {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x13, 0x37, '?', 'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'};
}

Outgoing shape_answer(const Framing& framing, const std::optional<plist::Value>& normal,
                      const std::optional<Fault>& fault) {
    // Lazy, so the normal answer is encoded just for the cases that send it. An absent answer
    // gives no bytes, and deliver then writes nothing.
    const auto framed_normal = [&]() -> Bytes { return normal ? framing.frame(framing.encode(*normal)) : Bytes{}; };
    if (!fault) return {framed_normal(), After::KeepOpen};
    switch (fault->kind) {
    case FaultKind::Reply:
        return {framing.frame(framing.encode(fault->reply)), After::KeepOpen};
    case FaultKind::CutOff: {
        // Half of the whole frame, header included: 304 bytes of a service answer shrink to 152
        // while the prefix still announces 300, so the close cuts off a rest the client expects.
        Bytes bytes = framed_normal();
        bytes.resize(bytes.size() / 2);
        return {std::move(bytes), After::Close};
    }
    case FaultKind::Garbage:
        // The frame is well formed and its length correct, so the client can read past the bad
        // body and the connection stays usable.
        return {framing.frame(garbage_bytes()), After::KeepOpen};
    case FaultKind::HugeLength: {
        Bytes bytes = framing.huge_header;
        bytes.insert(bytes.end(), 16, 'A');
        return {std::move(bytes), After::Close};
    }
    case FaultKind::RawBytes:
        return {fault->bytes, After::Close};
    case FaultKind::Close:
        return {{}, After::Close};
    case FaultKind::Stall:
        return {{}, After::Stall};
    case FaultKind::WrongCertificate:
        break;  // strikes only in a handshake
    }
    return {framed_normal(), After::KeepOpen};
}

asio::awaitable<void> stall(PhoneConnection& connection) {
    std::array<std::uint8_t, 4096> sink{};
    error_code ec;
    // Reading is what notices the client leaving: the end of the stream sets ec and ends the loop.
    while (!ec) {
        co_await connection.read_some(asio::buffer(sink), ec);
    }
}

asio::awaitable<bool> deliver(PhoneConnection& connection, const Outgoing& outgoing) {
    if (!outgoing.bytes.empty()) {
        const error_code ec = co_await connection.write_all(asio::buffer(outgoing.bytes));
        if (ec) co_return false;
    }
    switch (outgoing.after) {
    case After::KeepOpen:
        co_return true;
    case After::Close:
        connection.close();
        co_return false;
    case After::Stall:
        co_await stall(connection);
        co_return false;
    }
    co_return false;
}

}  // namespace sim::detail
