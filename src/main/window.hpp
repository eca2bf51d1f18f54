#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/system/result.hpp>

namespace gridlark {

// A script run in the top frame at the start of every document the window loads, before the
// page's own scripts; a reload runs it again.
struct InitScript {
    std::string source;
    // URL patterns ("http://localhost/*") of the documents it runs in; empty for every document.
    std::vector<std::string> only_on;
};

struct WindowSpec {
    std::string label;
    std::string title;
    std::string url;
    int width = 0;   // logical pixels
    int height = 0;
    std::vector<InitScript> init_scripts;  // run in this order
};

// The platform's window toolkit: its event loop and the one native window, whose whole content is
// a web view with a white background. window_gtk.cpp is the Linux layer.
class Window {
public:
    virtual ~Window() = default;

    // Builds and shows the window; called once, on the main thread.
    virtual void open(const WindowSpec& spec) = 0;

    // Runs the event loop on the main thread until the window is closed.
    virtual void run() = 0;

    // Hands `task` to the event loop, which runs it on the main thread; callable from any thread.
    virtual void dispatch(std::function<void()> task) = 0;
};

// Initialises the toolkit (connects to the display) for the application `app_id` (the name of
// its desktop entry) called `app_name`; fails with a printable text. Answers an empty pointer
// when the application runs already: its window has been asked to come to the front.
boost::system::result<std::shared_ptr<Window>, std::string> create_window_toolkit(const std::string& app_id,
                                                                                 const std::string& app_name);

}  // namespace gridlark
