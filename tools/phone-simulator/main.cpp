// Serves one trusted phone with a large home screen behind a usbmuxd socket
// until interrupted. Usage: gridlark-phone-simulator [socket-path]

#include <csignal>
#include <cstdio>
#include <string>

#include "simulator/phone_simulator.hpp"

namespace {

constexpr const char* default_socket = "/tmp/gridlark-usbmuxd.sock";

sim::PhoneSpec demo_phone() {
    sim::PhoneSpec spec;
    spec.device_name = "Gridlark Demo iPhone";
    spec.icon_state = sim::large_layout().icon_state;
    spec.icons = sim::large_layout().icons;
    return spec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
        std::fprintf(stderr, "usage: %s [socket-path]   (default %s)\n", argv[0], default_socket);
        return 2;
    }
    const std::string socket_path = argc == 2 ? argv[1] : default_socket;

    // Blocked before the simulator's thread starts, so that only sigwait sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    sim::PhoneSimulator simulator;
    if (auto started = simulator.start(socket_path); !started) {
        std::fprintf(stderr, "gridlark-phone-simulator: %s\n", started.error().message.c_str());
        return 1;
    }
    const sim::PhoneSpec phone = demo_phone();
    auto device_id = simulator.add_phone(phone);
    if (!device_id) {
        std::fprintf(stderr, "gridlark-phone-simulator: %s\n", device_id.error().message.c_str());
        return 1;
    }
    std::printf("usbmuxd simulator listening on %s\n", socket_path.c_str());
    std::printf("phone \"Gridlark Demo iPhone\" attached by USB: device %u, UDID %s, 15 pages, %zu icons\n", *device_id,
                phone.udid.c_str(), phone.icons.size());
    std::printf("press Ctrl-C to stop\n");
    std::fflush(stdout);

    int received = 0;
    sigwait(&stop_signals, &received);
    simulator.stop();
    return 0;
}
