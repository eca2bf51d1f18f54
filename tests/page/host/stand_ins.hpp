#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "gridlark/device/url_opener.hpp"
#include "gridlark/http/responses.hpp"
#include "gridlark/updater/update_state.hpp"

namespace gridlark::page_host {

// Keeps every address the page asks to open instead of launching anything.
class RecordingOpener : public UrlOpener {
public:
    boost::asio::awaitable<std::optional<std::string>> open(std::string url) const override;
    std::vector<std::string> opened() const;
    void clear();

private:
    // A lock is never held across a suspension point of the coroutine.
    void record(std::string url) const;

    mutable std::mutex mutex_;
    mutable std::vector<std::string> urls_;
};

// The install endpoint's stand-in: answers {"ok": true}, or 500 with code "unknown" and the
// failure text set here; it counts the requests. Process-wide, as route handlers are plain
// functions.
void set_install_failure(std::optional<std::string> failure);
unsigned install_requests();
void reset_install();
boost::asio::awaitable<Response> stub_update_install(std::shared_ptr<UpdateState> state, const Request& request,
                                                     const RouteParams& params);

// An update status from its JSON form ({"status": "Available", "version": "1.2.3"}, ...).
std::optional<UpdateStatus> update_status_from_json(const nlohmann::json& json);

}  // namespace gridlark::page_host
