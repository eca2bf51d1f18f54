/*
 * Turns an update status into the JSON object that describes it, tagged by its "status" field, and
 * sets up the update state with its options.
 */
#include "gridlark/updater/update_state.hpp"

#include <utility>

namespace gridlark {
namespace {

// `std::visit` needs a call for each alternative, so a status added to the variant without an
// overload here does not compile.
struct ToJson {
    nlohmann::json operator()(const update_status::Idle&) const { return {{"status", "Idle"}}; }
    nlohmann::json operator()(const update_status::Checking&) const { return {{"status", "Checking"}}; }
    nlohmann::json operator()(const update_status::Available& available) const {
        // "body" is present even without notes, as null, so a reader need not tell a missing key
        // from an empty one.
        return {{"status", "Available"},
                {"version", available.version},
                {"body", available.body ? nlohmann::json(*available.body) : nlohmann::json(nullptr)}};
    }
    nlohmann::json operator()(const update_status::UpToDate&) const { return {{"status", "UpToDate"}}; }
    nlohmann::json operator()(const update_status::Downloading&) const { return {{"status", "Downloading"}}; }
    nlohmann::json operator()(const update_status::Ready&) const { return {{"status", "Ready"}}; }
    nlohmann::json operator()(const update_status::Error& error) const {
        return {{"status", "Error"}, {"message", error.message}};
    }
};

}  // namespace

nlohmann::json status_json(const UpdateStatus& status) { return std::visit(ToJson{}, status); }

UpdateState::UpdateState(updater::UpdaterOptions options) : updater_options_(std::move(options)) {}

}  // namespace gridlark
