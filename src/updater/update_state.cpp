#include "gridlark/updater/update_state.hpp"

namespace gridlark {

UpdateState::UpdateState() = default;

}  // namespace gridlark
