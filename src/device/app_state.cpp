#include "gridlark/device/app_state.hpp"

namespace gridlark {

AppState::AppState(std::filesystem::path data_dir, std::filesystem::path usbmuxd_socket, DeviceDeadlines deadlines,
                   std::shared_ptr<const UrlOpener> url_opener)
    : data_dir(std::move(data_dir)),
      usbmuxd_socket(std::move(usbmuxd_socket)),
      deadlines(deadlines),
      url_opener(std::move(url_opener)) {}

}  // namespace gridlark
