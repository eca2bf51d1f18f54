#pragma once

#include <memory>
#include <optional>
#include <string>

namespace gridlark {

// Hands an address to the user's default application.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Blocks until the launcher has finished; the error text on failure.
    virtual std::optional<std::string> open(const std::string& url) const = 0;
};

// Runs the system's launcher (xdg-open, or /usr/bin/open on macOS) with the address as its only
// argument and no shell, and waits for it.
std::shared_ptr<const UrlOpener> system_url_opener();

}  // namespace gridlark
