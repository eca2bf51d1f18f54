#include "window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "window_icon.hpp"

namespace gridlark {

namespace {

void paint_white(GtkWidget* window) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: #ffffff; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

void set_icon(GtkWindow* window) {
    const auto png = window_icon_png();
    GInputStream* stream = g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
    GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    g_object_unref(stream);
    if (icon != nullptr) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
}

GtkWidget* new_web_view(const std::vector<InitScript>& init_scripts) {
    WebKitUserContentManager* scripts = webkit_user_content_manager_new();
    for (const InitScript& init : init_scripts) {
        std::vector<const char*> allow_list;
        for (const std::string& pattern : init.only_on) allow_list.push_back(pattern.c_str());
        allow_list.push_back(nullptr);
        WebKitUserScript* script = webkit_user_script_new(
            init.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            init.only_on.empty() ? nullptr : allow_list.data(), nullptr);
        webkit_user_content_manager_add_script(scripts, script);
        webkit_user_script_unref(script);
    }
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(scripts);
    g_object_unref(scripts);

    const GdkRGBA white{1.0, 1.0, 1.0, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &white);
    return view;
}

class GtkWebKitWindow final : public Window {
public:
    // `app` is registered as the primary instance; a later start of the app asks it to activate.
    explicit GtkWebKitWindow(GtkApplication* app) : app_(app) {
        g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                             static_cast<GtkWebKitWindow*>(self)->bring_to_front();
                         }),
                         this);
    }

    void open(const WindowSpec& spec) override {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        window_ = GTK_WINDOW(window);
        gtk_widget_set_name(window, spec.label.c_str());
        gtk_window_set_role(GTK_WINDOW(window), spec.label.c_str());
        gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
        paint_white(window);
        set_icon(GTK_WINDOW(window));
        // The only window: closing it ends the event loop, and with it the application.
        g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

        GtkWidget* view = new_web_view(spec.init_scripts);
        gtk_container_add(GTK_CONTAINER(window), view);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), spec.url.c_str());
        gtk_widget_show_all(window);
        gtk_widget_grab_focus(view);
    }

    void run() override { gtk_main(); }

    void dispatch(std::function<void()> task) override {
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

private:
    // Before the window opens there is nothing to raise: it comes to the front by itself.
    void bring_to_front() {
        if (window_ != nullptr) gtk_window_present(window_);
    }

    GtkApplication* app_;  // lives as long as the process
    GtkWindow* window_ = nullptr;
};

}  // namespace

boost::system::result<std::shared_ptr<Window>, std::string> create_window_toolkit(const std::string& app_id,
                                                                                 const std::string& app_name) {
    // The program name becomes the Wayland app id and, with the class, the X11 WM_CLASS: the
    // desktop matches both to the desktop entry of the same name. WebKit also names its data
    // folders after it.
    g_set_prgname(app_id.c_str());
    g_set_application_name(app_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::string{"Failed to initialise GTK: cannot open the display"};
    }
    gdk_set_program_class(app_id.c_str());

    // GTK's single-instance mechanism: the first start owns the app id on the session bus; a
    // later one asks it to bring its window to the front and ends. Without a session bus every
    // start is on its own.
    GtkApplication* app = gtk_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
        std::string why = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        return "Failed to register the application: " + why;
    }
    if (g_application_get_is_remote(G_APPLICATION(app))) {
        g_application_activate(G_APPLICATION(app));
        if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app)))
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        return std::shared_ptr<Window>{};  // the process ends now; `app` goes with it
    }
    return std::shared_ptr<Window>{std::make_shared<GtkWebKitWindow>(app)};
}

}  // namespace gridlark
