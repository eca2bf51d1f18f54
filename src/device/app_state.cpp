#include "gridlark/device/app_state.hpp"

namespace gridlark {

AppState::AppState(std::filesystem::path data_dir) : data_dir(std::move(data_dir)) {}

}  // namespace gridlark
