#pragma once

#include <chrono>

namespace gridlark {

// How long each step of a device session may wait before it fails like a broken connection
// (a Socket error), so a daemon or phone that stops answering costs one request an error instead
// of hanging it and the locks it holds. Generous for a slow phone: a 15-page icon state with its
// widgets is a few hundred kilobytes and a real phone answers in well under a second.
struct DeviceDeadlines {
    // Connecting to the usbmuxd daemon and listing its devices.
    std::chrono::milliseconds daemon{std::chrono::seconds{5}};
    // Opening a chain to the phone: lockdown, pairing record, TLS, StartService, the service's TLS.
    std::chrono::milliseconds connect{std::chrono::seconds{20}};
    // One lockdown request such as "DeviceName".
    std::chrono::milliseconds request{std::chrono::seconds{10}};
    // Reading or writing the icon state.
    std::chrono::milliseconds icon_state{std::chrono::seconds{60}};
    // Fetching one icon.
    std::chrono::milliseconds icon{std::chrono::seconds{10}};
};

}  // namespace gridlark
