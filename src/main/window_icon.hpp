#pragma once

#include <span>

namespace gridlark {

// icons/128x128.png, compiled in so the executable is all an install has to carry.
std::span<const unsigned char> window_icon_png();

}  // namespace gridlark
