#include "token_in_page.hpp"

#include <string_view>

#include "gridlark/server/frontend_assets.hpp"

namespace gridlark::page_host {

namespace {

// Right after the opening head tag, so it runs before any script of the document.
std::string with_script(std::string_view html, const std::string& script) {
    const auto head = html.find("<head");
    const auto end = head == std::string_view::npos ? std::string_view::npos : html.find('>', head);
    if (end == std::string_view::npos) return script + std::string(html);
    return std::string(html.substr(0, end + 1)) + script + std::string(html.substr(end + 1));
}

}  // namespace

Fallback frontend_with_token(std::string token) {
    // The token is 64 hex digits (checked by main), so it needs no escaping.
    const std::string script = "<script>window.__GL_AUTH_TOKEN = \"" + token + "\";</script>";
    return [script](const Request& request) -> boost::asio::awaitable<Reply> {
        StaticResponse file = serve_static(frontend_assets(), request.target());
        const auto type = file[http::field::content_type];
        if (!std::string_view(type.data(), type.size()).starts_with("text/html")) co_return file;
        Response page{file.result(), file.version()};
        for (const auto& field : file.base()) page.set(field.name_string(), field.value());
        page.body() = with_script(std::string_view(file.body().data(), file.body().size()), script);
        page.prepare_payload();
        co_return page;
    };
}

}  // namespace gridlark::page_host
