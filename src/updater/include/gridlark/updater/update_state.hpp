#pragma once

namespace gridlark {

// The update status shared by the background check and the update endpoints.
class UpdateState {
public:
    UpdateState();
};

}  // namespace gridlark
