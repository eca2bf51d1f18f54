// Serves a simulated phone behind a usbmuxd socket until interrupted.
// Usage: gridlark-phone-simulator [--phone trusted|untrusted|none] [--phones N] [--layout large|small]
//                                 [--change-after-read CHANGE] [--change-on-write CHANGE]
//                                 [--applied-out FILE] [socket-path]

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gridlark/api/backup_store.hpp"
#include "gridlark/plist_json.hpp"
#include "simulator/phone_simulator.hpp"
#include "simulator/several_phones.hpp"

namespace {

// Builds a pretend phone setup from command-line switches and keeps it running until SIGINT or
// SIGTERM arrives. The arguments become one Options value, from which a PhoneSpec is made for each
// phone and handed to the simulator once it is listening. Layouts a phone stores can flow back out
// through a callback that writes them to a file as JSON. The stop signals have to be blocked
// before the simulator starts, because the main thread collects them with sigwait.
constexpr const char* default_socket = "/tmp/gridlark-usbmuxd.sock";
// A printf format: its two %s take the program name and the default socket path, in that order, so
// a literal percent sign added here must be doubled.
constexpr const char* usage =
    "usage: %s [--phone trusted|untrusted|none] [--phones N] [--layout large|small]\n"
    "          [--change-after-read CHANGE] [--change-on-write CHANGE] [--applied-out FILE] [socket-path]\n"
    "  --phone              the phone behind the daemon (default trusted; untrusted has no pairing record);\n"
    "                       with --phones, the last of them\n"
    "  --phones             N phones (1 to 16), each with its own name, UDID and apps, most of them shared\n"
    "                       (the layout is the large one); a layout sent to one keeps only its own apps\n"
    "  --layout             its home screen (default large: 15 pages, about 300 apps)\n"
    "  --change-after-read  after the first read, and after each read that follows a write, the phone\n"
    "                       changes its home screen by itself\n"
    "  --change-on-write    the phone stores every layout it is sent with this change\n"
    "                       CHANGE: app-installed, app-deleted, app-moved, widget-dropped, app-renamed,\n"
    "                       folder-renamed or pages-swapped\n"
    "  --applied-out        after every setIconState, replace FILE with the received icon state as JSON\n"
    "  socket-path          where the daemon listens (default %s)\n";

// The defaults describe a run without arguments: one trusted phone with the large layout. The
// phone and layout texts are stored unchecked and validated at the end of parse_options.
struct Options {
    std::string socket_path = default_socket;
    std::string phone = "trusted";
    std::string layout = "large";
    int phones = 1;
    std::optional<sim::LayoutChange> change_after_read;
    std::optional<sim::LayoutChange> change_on_write;
    std::optional<std::filesystem::path> applied_out;
};

// An unknown name leaves the option empty and returns false, on which parse_options gives up.
bool take_change(std::optional<sim::LayoutChange>& option, std::string_view name) {
    option = sim::layout_change_named(name);
    return option.has_value();
}

// Returns nothing on any bad argument, and main then prints the usage. A repeated switch overrides
// the earlier one, but a second socket path is refused. A switch that lacks its value matches no
// branch and ends in the final else.
std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    bool socket_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The next argument counts as a value whatever it looks like: "--phone --layout" stores
        // "--layout" as the phone, which the check after the loop rejects.
        const bool has_value = i + 1 < argc;
        if (arg == "--phone" && has_value) options.phone = argv[++i];
        else if (arg == "--layout" && has_value) options.layout = argv[++i];
        else if (arg == "--phones" && has_value) {
            const std::string_view count = argv[++i];
            // At most two digits get through, so std::stoi can neither throw nor overflow. "07"
            // gives 7, while "0" and "17" pass here and fail the range check below.
            if (count.size() > 2 || count.empty() || count.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
            options.phones = std::stoi(std::string(count));
        }
        else if (arg == "--change-after-read" && has_value) {
            if (!take_change(options.change_after_read, argv[++i])) return std::nullopt;
        } else if (arg == "--change-on-write" && has_value) {
            if (!take_change(options.change_on_write, argv[++i])) return std::nullopt;
        } else if (arg == "--applied-out" && has_value) options.applied_out = std::filesystem::absolute(argv[++i]);
        else if (!arg.starts_with("-") && !socket_given) {
            options.socket_path = std::string(arg);
            socket_given = true;
        } else return std::nullopt;
    }
    const bool phone_known = options.phone == "trusted" || options.phone == "untrusted" || options.phone == "none";
    const bool layout_known = options.layout == "large" || options.layout == "small";
    if (!phone_known || !layout_known || options.phones < 1 || options.phones > 16) return std::nullopt;
    return options;
}

// Replaces `file` as a whole, so a reader never sees half a layout.
void write_applied(const std::filesystem::path& file, const plist::Value& icon_state) {
    // parse_options made the path absolute, so parent_path names a directory even when the user
    // gave a bare file name.
    gridlark::write_backup_file(file.parent_path(), file.filename().string(),
                                gridlark::backup_text(gridlark::plist_to_json(icon_state)));
}

// Phone `index` of `count`; a single phone keeps the name, UDID and chosen layout it always had.
sim::PhoneSpec demo_phone(const Options& options, int index, int count) {
    sim::PhoneSpec spec;
    if (count == 1) {
        const sim::Layout& layout = options.layout == "small" ? sim::small_layout() : sim::large_layout();
        // The UDID is not set in this branch, so it stays at PhoneSpec's default.
        spec.device_name = "Gridlark Demo iPhone";
        spec.icon_state = layout.icon_state;
        spec.icons = layout.icons;
    } else {
        sim::DemoPhone phone = sim::demo_phone(static_cast<std::size_t>(index));
        spec.device_name = phone.name;
        spec.udid = phone.udid;
        spec.icon_state = std::move(phone.layout.icon_state);
        spec.icons = std::move(phone.layout.icons);
    }
    // Derived from the icon state, so it must follow both branches above.
    spec.installed_apps = sim::apps_of(spec.icon_state);
    // The option applies to the last phone only. With three phones and "untrusted", indexes 0 and
    // 1 are below 2 and stay trusted, and index 2 is not. A single phone has index 0, which is not
    // below 0, so the option decides.
    spec.trusted = index < count - 1 || options.phone == "trusted";
    spec.change_after_read = options.change_after_read;
    spec.change_on_write = options.change_on_write;
    if (options.applied_out) {
        // The lambda owns a copy of the path and so does not depend on the lifetime of options.
        // Every phone gets the same path, so with several phones the file holds the layout written
        // last.
        spec.on_icon_state_stored = [file = *options.applied_out](const plist::Value& icon_state) {
            write_applied(file, icon_state);
        };
    }
    return spec;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        // Exit status 2 means a bad command line; failures to start or to attach a phone return 1.
        std::fprintf(stderr, usage, argv[0], default_socket);
        return 2;
    }

    // Blocked before the simulator's thread starts, so that only sigwait sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // A new thread inherits the signal mask of the thread that creates it.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    sim::PhoneSimulator simulator;
    if (auto started = simulator.start(options->socket_path); !started) {
        std::fprintf(stderr, "gridlark-phone-simulator: %s\n", started.error().message.c_str());
        return 1;
    }
    std::printf("usbmuxd simulator listening on %s\n", options->socket_path.c_str());
    if (options->phone == "none") std::printf("no phone attached\n");
    // With "none" the loop never runs, whatever --phones says, and the socket is served without a
    // phone.
    for (int i = 0; options->phone != "none" && i < options->phones; ++i) {
        const sim::PhoneSpec phone = demo_phone(*options, i, options->phones);
        auto device_id = simulator.add_phone(phone);
        if (!device_id) {
            std::fprintf(stderr, "gridlark-phone-simulator: %s\n", device_id.error().message.c_str());
            return 1;
        }
        // The result of get_if is dereferenced directly, so demo_phone has to store a string in
        // device_name.
        std::printf("phone \"%s\" (%s) attached by USB: device %u, UDID %s, %zu icons\n",
                    phone.device_name.get_if<std::string>()->c_str(), phone.trusted ? "trusted" : "untrusted", *device_id,
                    phone.udid.c_str(), phone.icons.size());
    }
    std::printf("press Ctrl-C to stop\n");
    // Output to a pipe or file is buffered, and sigwait blocks next; without the flush, a script
    // waiting for these lines would not see them.
    std::fflush(stdout);

    int received = 0;
    // The signal is consumed here instead of in a handler, so stop() runs as ordinary code and the
    // program exits with 0.
    sigwait(&stop_signals, &received);
    simulator.stop();
    return 0;
}
