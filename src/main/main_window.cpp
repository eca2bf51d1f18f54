#include "main_window.hpp"

#include "config.hpp"

namespace gridlark {

std::string token_script(std::string_view token) {
    return "window.__GL_AUTH_TOKEN = '" + std::string{token} + "';";
}

WindowSpec main_window_spec(std::string_view token) {
    return WindowSpec{
        .label = "main",
        .title = std::string{config::product_name},
        .url = "http://localhost:" + std::to_string(config::server_port) + "/",
        .width = 1400,
        .height = 800,
        .init_scripts = {{.source = std::string{touch_script}, .only_on = {}},
                         // Only the local page may learn the token, wherever the window is navigated.
                         {.source = token_script(token), .only_on = {std::string{config::page_origin_pattern}}}},
    };
}

}  // namespace gridlark
