#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

namespace gridlark {

// Hands an address to the user's default application.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Completes once the address is on its way, or with the error text. Holds no thread while
    // it waits.
    virtual boost::asio::awaitable<std::optional<std::string>> open(std::string url) const = 0;
};

struct LauncherPolicy {
    // Run with the address as its only argument, found on PATH when the name has no slash.
    std::string launcher =
#ifdef __APPLE__
        "/usr/bin/open";
#else
        "xdg-open";
#endif
    // Some launchers stay in the foreground until the browser closes: one still running after
    // this long counts as launched, and is reaped in the background whenever it ends.
    std::chrono::steady_clock::duration answer_after = std::chrono::seconds{3};
    // Launchers running at once; an open beyond this is refused rather than queued.
    int max_running = 4;
};

// Runs the launcher with no shell and without the server's descriptors, and waits for it
// without taking a thread.
std::shared_ptr<const UrlOpener> system_url_opener(LauncherPolicy policy = {});

}  // namespace gridlark
