#include "control.hpp"

#include <system_error>

#include "gridlark/api/api_error.hpp"
#include "gridlark/plist_json.hpp"

namespace gridlark::page_host {

namespace {

using boost::asio::awaitable;
using nlohmann::json;
namespace fs = std::filesystem;

Response bad_request(std::string detail) { return error_response(err(http::status::bad_request, "control", std::move(detail))); }

Response failed(const sim::Error& error) {
    return error_response(err(http::status::internal_server_error, "control", error.message));
}

Response done() { return json_response(json{{"ok", true}}); }

// What the app remembers about the last phone, so a new plug is checked afresh.
awaitable<void> forget_device(AppState& app) {
    *co_await app.device_udid.write() = std::nullopt;
    *co_await app.device_id.write() = std::nullopt;
    *co_await app.device_name.write() = std::nullopt;
    (*co_await app.phones.write()).clear();
}

awaitable<void> forget_everything(AppState& app) {
    co_await forget_device(app);
    *co_await app.current_layout.write() = std::nullopt;
    (*co_await app.icon_cache.write()).clear();
    // Errors are ignored: if the data folder cannot be opened, the iterator is already at its end
    // and the loop does nothing. The folder itself stays, only its contents go.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(app.data_dir, ignored)) fs::remove_all(entry.path(), ignored);
}

// Gives no list at all if a single entry is malformed, so a request is never half accepted. Fields
// left out keep their defaults: [{}] is one trusted phone with the demo name. An empty array is
// valid and gives an empty list.
std::optional<std::vector<PhonePlug>> phones_from(const json& body) {
    if (!body.is_array()) return std::nullopt;
    std::vector<PhonePlug> phones;
    for (const auto& entry : body) {
        if (!entry.is_object()) return std::nullopt;
        PhonePlug phone{demo_phone_name, true, std::nullopt};
        if (auto name = entry.find("name"); name != entry.end()) {
            if (!name->is_string()) return std::nullopt;
            phone.name = name->get<std::string>();
        }
        if (auto trusted = entry.find("trusted"); trusted != entry.end()) {
            if (!trusted->is_boolean()) return std::nullopt;
            phone.trusted = trusted->get<bool>();
        }
        if (auto demo = entry.find("demo"); demo != entry.end()) {
            // The type is tested first, because get would convert -1 to a huge number and throw on
            // text. 0 and 15 pass; 16, -1 and 2.0 are refused.
            if (!demo->is_number_unsigned() || demo->get<std::size_t>() > 15) return std::nullopt;
            phone.demo = demo->get<std::size_t>();
        }
        phones.push_back(std::move(phone));
    }
    return phones;
}

// Comparing JSON of another type with a string is simply false, so numbers, objects, null and
// unknown names all fall through to the empty result.
std::optional<plist::Value> layout_from(const json& body) {
    if (body == "small") return sim::small_layout().icon_state;
    if (body == "large") return sim::large_layout().icon_state;
    if (body.is_array()) return json_to_plist_inner(body);
    return std::nullopt;
}

using Action = std::function<awaitable<Response>(json)>;

// A route whose body, when it has one, is JSON.
Handler with_json_body(Action action) {
    return [action = std::move(action)](const Request& request, const RouteParams&) -> awaitable<Response> {
        // An empty body becomes JSON null, which lets /reset be posted without one. With
        // exceptions turned off, a syntax error yields a discarded value instead of throwing.
        json body = request.body().empty() ? json() : json::parse(request.body(), nullptr, false);
        if (body.is_discarded()) co_return bad_request("the body is not JSON");
        co_return co_await action(std::move(body));
    };
}

}  // namespace

awaitable<sim::Result<void>> reset(Host& host) {
    // The world goes first: if it cannot be reset, the error returns before any of the
    // application's state is cleared.
    if (auto reset = host.world.reset(); !reset) co_return reset.error();
    co_await forget_everything(*host.app);
    host.opener->clear();
    reset_install();
    *co_await host.update->status.write() = update_status::UpToDate{};
    co_return sim::Result<void>{};
}

// Handlers that need the host capture the shared pointer by value, so it lives as long as the
// router that holds them.
Router control_router(std::shared_ptr<Host> host) {
    using http::verb;
    Router router;
    router.route(verb::post, "/reset", with_json_body([host](json) -> awaitable<Response> {
        auto done_reset = co_await reset(*host);
        co_return done_reset ? done() : failed(done_reset.error());
    }));
    router.route(verb::post, "/phones", with_json_body([host](json body) -> awaitable<Response> {
        auto phones = phones_from(body);
        if (!phones) co_return bad_request("expected [{\"name\": text, \"trusted\": boolean, \"demo\": 0 to 15}, ...]");
        if (auto plugged = host->world.plug(std::move(*phones)); !plugged) co_return failed(plugged.error());
        // Only after a successful plug: a failed one leaves the remembered phone alone, and
        // forgetting earlier would let a page request in between remember the old phone again.
        co_await forget_device(*host->app);
        co_return done();
    }));
    router.route(verb::post, "/layout", with_json_body([host](json body) -> awaitable<Response> {
        auto layout = layout_from(body);
        if (!layout) co_return bad_request("expected \"small\", \"large\" or an icon state array");
        host->world.set_layout(std::move(*layout));
        co_return done();
    }));
    router.route(verb::get, "/applied", [host](const Request&, const RouteParams&) -> awaitable<Response> {
        auto applied = host->world.last_applied();
        // With no applied layout the answer is JSON null, not an error.
        co_return json_response(applied ? plist_to_json(*applied) : json(nullptr));
    });
    router.route(verb::post, "/fault", with_json_body([host](json body) -> awaitable<Response> {
        // Stays empty for null or a missing body, which asks for no fault; set_fault itself
        // decides whether a given name is known.
        std::optional<std::string> name;
        if (body.is_string()) name = body.get<std::string>();
        else if (!body.is_null()) co_return bad_request("expected a fault name or null");
        if (!host->world.set_fault(name)) co_return bad_request("unknown fault");
        co_return done();
    }));
    router.route(verb::post, "/phone-changes", with_json_body([host](json body) -> awaitable<Response> {
        // The outer optional tells whether the value is valid, the inner one whether a change is
        // wanted. A missing or null key gives a valid "no change"; a number or an unknown name
        // gives an empty outer optional and so a 400.
        const auto change = [&body](const char* key) -> std::optional<std::optional<sim::LayoutChange>> {
            const auto it = body.is_object() ? body.find(key) : body.end();
            if (it == body.end() || it->is_null()) return std::optional<sim::LayoutChange>{};
            if (!it->is_string()) return std::nullopt;
            auto named = sim::layout_change_named(it->get<std::string>());
            if (!named) return std::nullopt;
            return named;
        };
        const auto after_read = change("afterRead");
        const auto on_write = change("onWrite");
        if (!body.is_object() || !after_read || !on_write)
            co_return bad_request("expected {\"afterRead\": change or null, \"onWrite\": change or null}");
        // Reached only when both values are valid, so one bad name leaves both settings as they
        // were.
        host->world.set_layout_changes(*after_read, *on_write);
        co_return done();
    }));
    router.route(verb::post, "/update", with_json_body([host](json body) -> awaitable<Response> {
        if (!body.is_object()) co_return bad_request("expected {\"status\": {...}, \"installError\": text or null}");
        // Both keys may be left out, and a missing one leaves its setting as it is.
        if (auto status = body.find("status"); status != body.end()) {
            auto parsed = update_status_from_json(*status);
            if (!parsed) co_return bad_request("unknown update status");
            *co_await host->update->status.write() = std::move(*parsed);
        }
        if (auto failure = body.find("installError"); failure != body.end()) {
            if (!failure->is_null() && !failure->is_string()) co_return bad_request("installError: text or null");
            // Text becomes the failure for later installs; null passes an empty optional, which
            // clears it.
            set_install_failure(failure->is_string() ? std::optional{failure->get<std::string>()} : std::nullopt);
        }
        co_return done();
    }));
    router.route(verb::get, "/installs", [](const Request&, const RouteParams&) -> awaitable<Response> {
        co_return json_response(json(install_requests()));
    });
    router.route(verb::get, "/opened-urls", [host](const Request&, const RouteParams&) -> awaitable<Response> {
        co_return json_response(json(host->opener->opened()));
    });
    router.route(verb::get, "/paths", [host](const Request&, const RouteParams&) -> awaitable<Response> {
        // The paths are reported without checking that they exist.
        co_return json_response(json{{"dataDir", host->app->data_dir.string()},
                                     {"backupsDir", (host->app->data_dir / "backups").string()}});
    });
    return router;
}

}  // namespace gridlark::page_host
