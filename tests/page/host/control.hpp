#pragma once

#include <filesystem>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "gridlark/device/app_state.hpp"
#include "gridlark/http/router.hpp"
#include "gridlark/updater/update_state.hpp"
#include "stand_ins.hpp"
#include "world.hpp"

namespace gridlark::page_host {

// What the control API changes: the simulated world and the state the page's server sees.
struct Host {
    World world;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<AppState> app;
    std::shared_ptr<UpdateState> update = std::make_shared<UpdateState>();
};

// Back to the defaults: one trusted demo phone with the small home screen, no fault, nothing
// applied or opened, update status UpToDate with installs succeeding, no backups, nothing cached.
boost::asio::awaitable<sim::Result<void>> reset(Host& host);

// The control API (see tests/page/README.md), without a token, for the test that started the host.
Router control_router(std::shared_ptr<Host> host);

}  // namespace gridlark::page_host
