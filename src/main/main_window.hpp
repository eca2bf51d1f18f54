#pragma once

#include <string>
#include <string_view>

#include "window.hpp"

namespace gridlark {

// Cancels the default action of every touch event before the page's own listeners see it.
// WebKit makes document-level touchstart and touchmove listeners passive unless told otherwise,
// and a passive listener's preventDefault() does nothing.
inline constexpr std::string_view touch_script =
    "\n"
    "document.addEventListener('touchstart', e => e.preventDefault(), { capture: true, passive: false });\n"
    "document.addEventListener('touchend', e => e.preventDefault(), { capture: true, passive: false });\n"
    "document.addEventListener('touchmove', e => e.preventDefault(), { capture: true, passive: false });\n";

// Hands the API token to the page as window.__GL_AUTH_TOKEN.
std::string token_script(std::string_view token);

// The application's one window on the local server's page.
WindowSpec main_window_spec(std::string_view token);

}  // namespace gridlark
