#include "simulator/phone_simulator.hpp"

#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "registry.hpp"
#include "sessions.hpp"

namespace sim {

using namespace detail;

plist::Data ipv4_address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return {0x10, 0x02, 0xF2, 0x7E, a, b, c, d, 0, 0, 0, 0, 0, 0, 0, 0};
}

plist::Data ipv6_address(const std::array<std::uint8_t, 16>& address) {
    plist::Data data{0x1C, 0x1E, 0xF2, 0x7E, 0, 0, 0, 0};
    data.insert(data.end(), address.begin(), address.end());
    data.insert(data.end(), {0, 0, 0, 4});  // scope: interface 4
    return data;
}

Fault Fault::error(FaultPoint point, std::string text) {
    Fault fault = of(point, FaultKind::Reply);
    fault.reply = plist::Dictionary{{"Error", std::move(text)}};
    return fault;
}

Fault Fault::usbmuxd_result(FaultPoint point, std::int64_t number) {
    Fault fault = of(point, FaultKind::Reply);
    fault.reply = plist::Dictionary{{"MessageType", "Result"}, {"Number", number}};
    return fault;
}

Fault Fault::of(FaultPoint point, FaultKind kind) {
    Fault fault;
    fault.point = point;
    fault.kind = kind;
    return fault;
}

struct PhoneSimulator::Impl {
    Registry registry;
    std::filesystem::path socket_path;
    // Destroyed by stop() before the registry, taking every session with it.
    std::optional<asio::io_context> io;
    std::thread thread;

    asio::awaitable<void> accept_loop(asio::local::stream_protocol::acceptor acceptor) {
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
            if (ec == asio::error::operation_aborted) co_return;
            if (ec) continue;
            asio::co_spawn(acceptor.get_executor(),
                           serve_daemon_client(registry, std::make_shared<PhoneConnection>(std::move(socket))),
                           asio::detached);
        }
    }
};

PhoneSimulator::PhoneSimulator() : impl_(std::make_unique<Impl>()) {}

PhoneSimulator::~PhoneSimulator() { stop(); }

Result<void> PhoneSimulator::start(const std::filesystem::path& socket_path) {
    if (impl_->io) return make_error("the simulator is running already");
    std::error_code removed;
    std::filesystem::remove(socket_path, removed);
    impl_->io.emplace();
    asio::local::stream_protocol::acceptor acceptor(*impl_->io);
    const asio::local::stream_protocol::endpoint endpoint(socket_path.string());
    boost::system::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        acceptor.close();
        impl_->io.reset();
        return make_error("cannot listen on " + socket_path.string() + ": " + ec.message());
    }
    impl_->socket_path = socket_path;
    asio::co_spawn(*impl_->io, impl_->accept_loop(std::move(acceptor)), asio::detached);
    impl_->thread = std::thread([io = &*impl_->io] { io->run(); });
    return {};
}

void PhoneSimulator::stop() {
    if (!impl_->io) return;
    impl_->io->stop();
    impl_->thread.join();
    impl_->io.reset();
    std::error_code ignored;
    std::filesystem::remove(impl_->socket_path, ignored);
}

const std::filesystem::path& PhoneSimulator::socket_path() const { return impl_->socket_path; }

namespace {

// RSA key generation takes a good part of a second per key, so phones added
// without a record share the keys of one record made once per process.
Result<PairingRecord> default_pairing_record(const std::string& udid) {
    static std::mutex mutex;
    static std::optional<PairingRecord> shared;
    std::scoped_lock lock(mutex);
    if (!shared) {
        auto made = make_pairing_record(udid);
        if (!made) return made.error();
        shared = std::move(*made);
    }
    PairingRecord record = *shared;
    record.udid = udid;
    return record;
}

}  // namespace

Result<std::uint32_t> PhoneSimulator::add_phone(PhoneSpec spec) {
    if ((spec.trusted || spec.host_keeps_record) && !spec.pairing_record) {
        auto record = default_pairing_record(spec.udid);
        if (!record) return record.error();
        spec.pairing_record = std::move(*record);
    }
    std::scoped_lock lock(impl_->registry.mutex);
    const std::uint32_t id = impl_->registry.next_device_id++;
    impl_->registry.phones[id].spec = std::move(spec);
    return id;
}

void PhoneSimulator::remove_phone(std::uint32_t device_id) {
    std::vector<std::weak_ptr<PhoneConnection>> connections;
    {
        std::scoped_lock lock(impl_->registry.mutex);
        auto it = impl_->registry.phones.find(device_id);
        if (it == impl_->registry.phones.end()) return;
        it->second.attached = false;
        it->second.started_services.clear();
        connections = std::move(it->second.connections);
        it->second.connections.clear();
    }
    if (!impl_->io) return;
    asio::post(*impl_->io, [connections = std::move(connections)] {
        for (const auto& weak : connections)
            if (auto connection = weak.lock()) connection->close();
    });
}

void PhoneSimulator::set_fault(std::uint32_t device_id, Fault fault) {
    std::optional<CertificateAndKey> impostor;
    if (fault.kind == FaultKind::WrongCertificate) {
        if (auto record = pairing_record(device_id)) {
            if (auto made = make_impostor_certificate(*record)) impostor = std::move(*made);
        }
    }
    std::scoped_lock lock(impl_->registry.mutex);
    auto it = impl_->registry.phones.find(device_id);
    if (it == impl_->registry.phones.end()) return;
    if (impostor) it->second.impostor = std::move(impostor);
    it->second.faults.set(std::move(fault));
}

void PhoneSimulator::set_daemon_fault(Fault fault) {
    std::scoped_lock lock(impl_->registry.mutex);
    impl_->registry.daemon_faults.set(std::move(fault));
}

void PhoneSimulator::clear_faults(std::uint32_t device_id) {
    std::scoped_lock lock(impl_->registry.mutex);
    if (auto it = impl_->registry.phones.find(device_id); it != impl_->registry.phones.end()) it->second.faults.clear();
}

void PhoneSimulator::clear_daemon_faults() {
    std::scoped_lock lock(impl_->registry.mutex);
    impl_->registry.daemon_faults.clear();
}

PhoneActivity PhoneSimulator::activity(std::uint32_t device_id) const {
    std::scoped_lock lock(impl_->registry.mutex);
    auto it = impl_->registry.phones.find(device_id);
    return it == impl_->registry.phones.end() ? PhoneActivity{} : it->second.activity;
}

std::vector<DaemonRequest> PhoneSimulator::daemon_requests() const {
    std::scoped_lock lock(impl_->registry.mutex);
    return impl_->registry.daemon_requests;
}

std::optional<PairingRecord> PhoneSimulator::pairing_record(std::uint32_t device_id) const {
    std::scoped_lock lock(impl_->registry.mutex);
    auto it = impl_->registry.phones.find(device_id);
    if (it == impl_->registry.phones.end()) return std::nullopt;
    if (!it->second.spec.trusted && !it->second.spec.host_keeps_record) return std::nullopt;
    return it->second.spec.pairing_record;
}

plist::Value PhoneSimulator::icon_state(std::uint32_t device_id) const {
    std::scoped_lock lock(impl_->registry.mutex);
    auto it = impl_->registry.phones.find(device_id);
    return it == impl_->registry.phones.end() ? plist::Value(plist::Array{}) : it->second.spec.icon_state;
}

void PhoneSimulator::set_icon_state(std::uint32_t device_id, plist::Value icon_state) {
    std::scoped_lock lock(impl_->registry.mutex);
    auto it = impl_->registry.phones.find(device_id);
    if (it != impl_->registry.phones.end()) it->second.spec.icon_state = std::move(icon_state);
}

void PhoneSimulator::set_layout_changes(std::uint32_t device_id, std::optional<LayoutChange> after_read,
                                        std::optional<LayoutChange> on_write) {
    std::scoped_lock lock(impl_->registry.mutex);
    auto it = impl_->registry.phones.find(device_id);
    if (it == impl_->registry.phones.end()) return;
    it->second.spec.change_after_read = after_read;
    it->second.spec.change_on_write = on_write;
    it->second.change_after_read_due = true;
}

}  // namespace sim
