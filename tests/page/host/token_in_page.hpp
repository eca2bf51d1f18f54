#pragma once

#include <string>

#include "gridlark/http/router.hpp"

namespace gridlark::page_host {

// A fallback that serves the front-end files as the app does, except that every HTML document
// carries a first script setting window.__GL_AUTH_TOKEN. Only for drivers that cannot add a
// script at document start (WebKitWebDriver); the app window injects the token itself.
Fallback frontend_with_token(std::string token);

}  // namespace gridlark::page_host
