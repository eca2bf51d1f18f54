/*
 * Stands in for what the app would do outside the page: addresses to open are kept in a list, and
 * install requests are counted and answered with a preset result. A test sets the failure or
 * clears the state, drives the page, then reads the list or the count. Mutexes guard the list and
 * the failure text, and the count is atomic.
 */
#include "stand_ins.hpp"

#include <atomic>
#include <utility>

#include "gridlark/api/api_error.hpp"

namespace gridlark::page_host {

boost::asio::awaitable<std::optional<std::string>> RecordingOpener::open(std::string url) const {
    record(std::move(url));
    co_return std::nullopt;
}

void RecordingOpener::record(std::string url) const {
    std::scoped_lock lock(mutex_);
    urls_.push_back(std::move(url));
}

std::vector<std::string> RecordingOpener::opened() const {
    std::scoped_lock lock(mutex_);
    return urls_;
}

void RecordingOpener::clear() {
    std::scoped_lock lock(mutex_);
    urls_.clear();
}

namespace {

std::mutex install_mutex;
std::optional<std::string> install_failure;
std::atomic<unsigned> install_count{0};

}  // namespace

void set_install_failure(std::optional<std::string> failure) {
    std::scoped_lock lock(install_mutex);
    install_failure = std::move(failure);
}

unsigned install_requests() { return install_count; }

void reset_install() {
    set_install_failure(std::nullopt);
    install_count = 0;
}

boost::asio::awaitable<Response> stub_update_install(std::shared_ptr<UpdateState>, const Request&, const RouteParams&) {
    // Counted before the failure is looked at, so refused requests count too.
    ++install_count;
    std::optional<std::string> failure;
    {
        // Copied out in a block of its own, so the mutex is free again before the coroutine
        // answers.
        std::scoped_lock lock(install_mutex);
        failure = install_failure;
    }
    if (failure) co_return error_response(err(http::status::internal_server_error, "unknown", *failure));
    co_return json_response(nlohmann::json{{"ok", true}});
}

std::optional<UpdateStatus> update_status_from_json(const nlohmann::json& json) {
    namespace us = update_status;
    // The order matters: operator[] on a const object needs the key to be there, so contains has
    // to come first.
    if (!json.is_object() || !json.contains("status") || !json["status"].is_string()) return std::nullopt;
    const auto text = [&](const char* member) -> std::optional<std::string> {
        auto it = json.find(member);
        if (it == json.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const std::string status = json["status"];
    if (status == "Idle") return us::Idle{};
    if (status == "Checking") return us::Checking{};
    if (status == "UpToDate") return us::UpToDate{};
    if (status == "Downloading") return us::Downloading{};
    if (status == "Ready") return us::Ready{};
    if (status == "Error") return us::Error{text("message").value_or("")};
    // An update without a string version, such as {"status": "Available", "version": 3}, falls
    // through to nullopt; a missing body is kept as an absent one.
    if (status == "Available" && text("version")) return us::Available{*text("version"), text("body")};
    return std::nullopt;
}

}  // namespace gridlark::page_host
