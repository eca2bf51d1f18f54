/*
 * Builds an AppState and hands out one child state per udid, made on first request with the
 * parent's settings and the same phone_locks object.
 */
#include "gridlark/device/app_state.hpp"

namespace gridlark {

AppState::AppState(std::filesystem::path data_dir, std::filesystem::path usbmuxd_socket, DeviceDeadlines deadlines,
                   std::shared_ptr<const UrlOpener> url_opener, std::optional<std::string> phone_udid,
                   std::shared_ptr<PhoneLocks> phone_locks)
    : data_dir(std::move(data_dir)),
      usbmuxd_socket(std::move(usbmuxd_socket)),
      deadlines(deadlines),
      url_opener(std::move(url_opener)),
      phone_udid(std::move(phone_udid)),
      phone_locks(std::move(phone_locks)) {}

boost::asio::awaitable<std::shared_ptr<AppState>> phone_state(AppState& state, const std::string& udid) {
    // The write lock is held until the return value is built, so two callers asking for the same
    // new udid get one object.
    auto phones = co_await state.phones.write();
    auto& phone = (*phones)[udid];
    if (!phone) phone = std::make_shared<AppState>(state.data_dir, state.usbmuxd_socket, state.deadlines, state.url_opener, udid,
                                            state.phone_locks);
    co_return phone;
}

}  // namespace gridlark
