// PairingFile::from_bytes on arbitrary bytes, then the TLS configuration from whatever it accepts.
#include <cstddef>
#include <cstdint>

#include <spdlog/spdlog.h>

#include "wirrow/pairing_file.hpp"
#include "wirrow/sni.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    spdlog::set_level(spdlog::level::off);
    auto file = wirrow::PairingFile::from_bytes({data, size});
    if (file) (void)wirrow::create_client_config(*file);
    return 0;
}
