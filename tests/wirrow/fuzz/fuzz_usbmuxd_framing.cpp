// The usbmuxd packet reader and the reply handling of each exchange over an in-memory stream. The
// first input byte picks the exchange; the rest is what the daemon sends.
#include <cstddef>
#include <cstdint>

#include <spdlog/spdlog.h>

#include "run_fuzz_input.hpp"
#include "support/memory_stream.hpp"
#include "wirrow/usbmuxd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    spdlog::set_level(spdlog::level::off);
    const std::uint8_t exchange = data[0] % 4;
    const std::span<const std::uint8_t> reply(data + 1, size - 1);
    run_fuzz_input([exchange, reply](boost::asio::any_io_executor executor) -> boost::asio::awaitable<void> {
        wirrow::UsbmuxdConnection connection(std::make_unique<wirrow_test::MemoryStream>(executor, reply), 0);
        switch (exchange) {
        case 0:
            while (co_await connection.read_plist()) {
            }
            break;
        case 1: (void)co_await connection.get_devices(); break;
        case 2: (void)co_await connection.get_pair_record("fuzz"); break;
        case 3: (void)co_await std::move(connection).connect_to_device(1, 62078, "fuzz"); break;
        }
    });
    return 0;
}
