/*
 * Speaks two framings over one blocking socket. Packets to the daemon have a 16-byte little-endian
 * header, and once connect has succeeded the messages to the phone have a 4-byte big-endian
 * length. All traffic passes through write_raw, read_exact or read_to_end, which use TLS as soon
 * as start_tls has created the stream. Failures in the framing or the socket come out as
 * exceptions, except in read_to_end and the handshake.
 */
#include "test_client.hpp"

#include <array>
#include <stdexcept>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "plist/plist.hpp"

namespace sim::test {
namespace asio = boost::asio;

namespace {

void put_le32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t le32(const std::uint8_t* p) {
    // Each byte is widened before its shift; a plain byte would become a signed int, which a shift
    // by 24 can overflow.
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

Bytes der_of(X509* cert) {
    // The first call only measures. The second writes through a copy of the pointer, because
    // i2d_X509 moves it past the output.
    const int size = i2d_X509(cert, nullptr);
    Bytes der(static_cast<std::size_t>(size));
    unsigned char* out = der.data();
    i2d_X509(cert, &out);
    return der;
}

}  // namespace

TestClient::TestClient(const std::filesystem::path& socket_path) : socket_(io_) {
    socket_.connect(asio::local::stream_protocol::endpoint(socket_path.string()));
}

void TestClient::write_raw(const Bytes& bytes) {
    if (tls_) {
        asio::write(*tls_, asio::buffer(bytes));
    } else {
        asio::write(socket_, asio::buffer(bytes));
    }
}

// Blocks until the whole size has arrived and throws if the connection ends first.
void TestClient::read_exact(void* data, std::size_t size) {
    if (tls_) {
        asio::read(*tls_, asio::buffer(data, size));
    } else {
        asio::read(socket_, asio::buffer(data, size));
    }
}

void TestClient::send_packet(const plist::Value& body, std::uint32_t tag, std::uint32_t version) {
    const std::string xml = plist::write_xml(body);
    Bytes packet;
    // The size field counts the header too: 100 bytes of XML give 116.
    for (std::uint32_t field : {static_cast<std::uint32_t>(16 + xml.size()), version, 8u, tag}) put_le32(packet, field);
    packet.insert(packet.end(), xml.begin(), xml.end());
    write_raw(packet);
}

Packet TestClient::read_packet() {
    std::array<std::uint8_t, 16> header{};
    read_exact(header.data(), header.size());
    Packet packet{le32(&header[0]), le32(&header[4]), le32(&header[8]), le32(&header[12]), {}};
    // A size below 16 would wrap around in the subtraction that follows, and the upper limit of 16
    // MiB keeps a bad header from causing a huge allocation.
    if (packet.size < 16 || packet.size > (1u << 24)) throw std::runtime_error("bad packet size");
    packet.payload.resize(packet.size - 16);
    read_exact(packet.payload.data(), packet.payload.size());
    return packet;
}

plist::Dictionary TestClient::exchange(const plist::Value& body, std::uint32_t tag) {
    send_packet(body, tag);
    plist::Value reply = parse(read_packet().payload);
    if (!reply.is<plist::Dictionary>()) throw std::runtime_error("reply is no dictionary");
    return *reply.get_if<plist::Dictionary>();
}

std::int64_t TestClient::connect(std::uint32_t device_id, std::uint16_t port) {
    // Swaps the two bytes: 62078 is 0xF27E and becomes 0x7EF2, which is 32498. The shift works on
    // an int, so no bits are lost before the cast narrows the result.
    const auto swapped = static_cast<std::uint16_t>(port << 8 | port >> 8);
    plist::Dictionary reply = exchange(plist::Dictionary{{"MessageType", "Connect"},
                                                         {"DeviceID", static_cast<std::int64_t>(device_id)},
                                                         {"PortNumber", static_cast<int>(swapped)}});
    const plist::Value* number = reply.find("Number");
    if (number == nullptr || !number->is<plist::Integer>()) throw std::runtime_error("Connect reply has no Number");
    return static_cast<std::int64_t>(*number->get_if<plist::Integer>());
}

void TestClient::send_message(const plist::Value& message) {
    const std::string xml = plist::write_xml(message);
    // Unlike the packet size, this length leaves out its own four bytes: 300 bytes of XML are
    // announced as 0, 0, 1, 44.
    const auto n = static_cast<std::uint32_t>(xml.size());
    Bytes framed{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    framed.insert(framed.end(), xml.begin(), xml.end());
    write_raw(framed);
}

Bytes TestClient::read_message_body() {
    std::array<std::uint8_t, 4> prefix{};
    read_exact(prefix.data(), prefix.size());
    const std::uint32_t n =
        std::uint32_t{prefix[0]} << 24 | std::uint32_t{prefix[1]} << 16 | std::uint32_t{prefix[2]} << 8 | prefix[3];
    // Checked before the buffer is allocated, so a prefix of four 0xFF bytes throws at once.
    if (n > (64u << 20)) throw std::runtime_error("message too long");
    Bytes body(n);
    read_exact(body.data(), body.size());
    return body;
}

plist::Value TestClient::request(const plist::Value& message) {
    send_message(message);
    return parse(read_message_body());
}

// Call it only after the plain reply to StartSession has been read, as the next bytes on the
// socket belong to the handshake.
std::optional<Bytes> TestClient::start_tls(const PairingRecord& record, bool present_host_certificate) {
    tls_context_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    if (present_host_certificate) {
        tls_context_->use_certificate_chain(asio::buffer(record.host_certificate_pem));
        tls_context_->use_private_key(asio::buffer(record.host_private_key_pem), asio::ssl::context::pem);
    }
    // Accepts whatever certificate the phone shows, so that tests can inspect a wrong one.
    tls_context_->set_verify_mode(asio::ssl::verify_none);
    // The stream refers to socket_ and does not own it. It stays set even if the handshake fails,
    // so later reads and writes still go through TLS.
    tls_ = std::make_unique<asio::ssl::stream<asio::local::stream_protocol::socket&>>(socket_, *tls_context_);
    boost::system::error_code ec;
    tls_->handshake(asio::ssl::stream_base::client, ec);
    if (ec) return std::nullopt;
    // This call adds a reference to the certificate, which is why it is freed below.
    X509* peer = SSL_get1_peer_certificate(tls_->native_handle());
    if (peer == nullptr) return std::nullopt;
    Bytes der = der_of(peer);
    X509_free(peer);
    return der;
}

Bytes TestClient::read_to_end() {
    Bytes all;
    std::array<std::uint8_t, 4096> chunk{};
    boost::system::error_code ec;
    while (!ec) {
        // Any error counts as the end, whether a clean close or a broken connection, and the bytes
        // received before it are kept.
        const std::size_t n =
            tls_ ? tls_->read_some(asio::buffer(chunk), ec) : socket_.read_some(asio::buffer(chunk), ec);
        all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return all;
}

Bytes certificate_der(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (cert == nullptr) throw std::runtime_error("no certificate in PEM");
    Bytes der = der_of(cert);
    X509_free(cert);
    return der;
}

plist::Value parse(const Bytes& bytes) {
    auto value = plist::read(bytes);
    // Turns a failed read into an exception, so that callers can use the value directly within an
    // expression.
    if (!value) throw std::runtime_error("not a property list: " + value.error().message);
    return *value;
}

}  // namespace sim::test
