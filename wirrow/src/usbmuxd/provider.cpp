/*
 * Reaches one device through the usbmuxd daemon. Each call opens a daemon connection of its own,
 * since a successful connect turns that socket into the device stream and it cannot serve another
 * request. device_id_ selects the device to connect to and udid_ its pairing record.
 */
#include "wirrow/usbmuxd.hpp"

namespace wirrow {

namespace asio = boost::asio;

UsbmuxdProvider::UsbmuxdProvider(UsbmuxdAddr addr, std::uint32_t tag, std::string udid, std::uint32_t device_id,
                                 std::string label)
    : addr_(std::move(addr)), tag_(tag), udid_(std::move(udid)), device_id_(device_id), label_(std::move(label)) {}

std::string UsbmuxdProvider::debug_description() const {
    return "UsbmuxdProvider { udid: " + udid_ + ", device_id: " + std::to_string(device_id_) +
           ", tag: " + std::to_string(tag_) + ", label: " + label_ + " }";
}

asio::awaitable<Result<Wirrow>> UsbmuxdProvider::connect(std::uint16_t port) {
    auto connection = co_await addr_.connect(tag_);
    if (!connection) co_return connection.error();
    // The move is required because connect_to_device uses up the connection. label_ is copied, so
    // the provider can connect again.
    co_return co_await std::move(*connection).connect_to_device(device_id_, port, label_);
}

asio::awaitable<Result<PairingFile>> UsbmuxdProvider::get_pairing_file() {
    auto connection = co_await addr_.connect(tag_);
    if (!connection) co_return connection.error();
    co_return co_await connection->get_pair_record(udid_);
}

}  // namespace wirrow
