// The device channel's length-prefixed framing over an in-memory stream: the input is what the
// phone sends. Messages are read until the stream fails, alternating the two readers.
#include <cstddef>
#include <cstdint>

#include <spdlog/spdlog.h>

#include "run_fuzz_input.hpp"
#include "support/memory_stream.hpp"
#include "wirrow/utils/describe_plist.hpp"
#include "wirrow/utils/truncate_dates.hpp"
#include "wirrow/wirrow.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    spdlog::set_level(spdlog::level::off);
    run_fuzz_input([data, size](boost::asio::any_io_executor executor) -> boost::asio::awaitable<void> {
        wirrow::Wirrow channel(std::make_unique<wirrow_test::MemoryStream>(executor, std::span(data, size)), "fuzz");
        for (int message = 0; message < 16; ++message) {
            if (message % 2 == 0) {
                auto value = co_await channel.read_plist_value();
                if (!value) co_return;
                wirrow::truncate_dates_to_seconds(*value);
                (void)wirrow::describe(*value);
            } else {
                auto dictionary = co_await channel.read_plist();
                if (!dictionary) {
                    (void)dictionary.error().message();
                    co_return;
                }
            }
        }
    });
    return 0;
}
