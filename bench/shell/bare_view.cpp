// The floor of a cold start: the shell's own platform layer opening a window of the program's size
// with a browser view that loads a one-element page from a custom scheme, and nothing else. The
// start-up benchmark starts it beside the program and watches both windows' pixels.
#include <cstdio>
#include <string>

#include "platform/platform.hpp"

namespace {

using namespace shell;

// One element, large and coloured, so that its first frame differs from an empty view.
constexpr std::string_view page =
    R"(<!doctype html><meta charset="utf-8"><title>bare</title>)"
    R"(<div style="margin:80px;width:480px;height:320px;background:#006c75"></div>)";

}  // namespace

int main() {
    auto app = platform::create_app({"bare view", "0", false});
    if (!app) {
        std::fprintf(stderr, "cannot start: %s\n", app.error().c_str());
        return 1;
    }
    (*app)->register_scheme({"bare", true, false, false,
                             [](platform::SchemeRequest, platform::SchemeResponder respond) {
                                 respond({200,
                                          {{"Content-Type", "text/html"}},
                                          platform::Bytes(page.begin(), page.end())});
                             }});
    (*app)->run([&] {
        platform::WindowOptions window;
        window.title = "bare view";
        window.width = 1440;
        window.height = 960;
        platform::ViewOptions view;
        view.url = "bare://localhost/";
        view.local_origin = "bare://localhost";
        if (auto created = (*app)->create_window(window, std::move(view)); !created) {
            std::fprintf(stderr, "cannot open the window: %s\n", created.error().c_str());
            std::exit(1);
        }
    });
    return 0;
}
