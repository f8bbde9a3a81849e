// The floor of a cold start: the shell's own platform layer opening a window of the program's size
// with a browser view that loads a one-element page from a custom scheme, and nothing else. The
// start-up benchmark starts it beside the program and watches both windows' pixels.
// Given a script file, the view loads a page that runs that script as a module instead (read from
// the file when the view asks for it, as the program serves its own script on request); other
// files the page asks for (an image) are read from the script's folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.hpp"

namespace {

using namespace shell;

// One element, large and coloured, so that its first frame differs from an empty view.
constexpr std::string_view page =
    R"(<!doctype html><meta charset="utf-8"><title>bare</title>)"
    R"(<div style="margin:80px;width:480px;height:320px;background:#006c75"></div>)";

constexpr std::string_view script_page =
    R"(<!doctype html><html lang="zh-CN"><meta charset="utf-8"><title>bare</title>)"
    R"(<div id="root"></div><script type="module" src="/page.js"></script>)";

platform::SchemeResponse answer(std::string_view type, std::string_view body) {
    return {200, {{"Content-Type", std::string(type)}}, platform::Bytes(body.begin(), body.end())};
}

platform::SchemeResponse file(const std::filesystem::path& path, std::string_view type) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {404, {}, {}};
    return {200,
            {{"Content-Type", std::string(type)}},
            platform::Bytes(std::istreambuf_iterator<char>(in), {})};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string script = argc > 1 ? argv[1] : "";
    auto app = platform::create_app({"bare view", "0", false});
    if (!app) {
        std::fprintf(stderr, "cannot start: %s\n", app.error().c_str());
        return 1;
    }
    (*app)->register_scheme(
        {"bare", true, false, false,
         [&script](platform::SchemeRequest request, platform::SchemeResponder respond) {
             if (script.empty()) return respond(answer("text/html", page));
             if (request.path.empty()) return respond(answer("text/html", script_page));
             if (request.path == "page.js") return respond(file(script, "text/javascript"));
             // Only plain names: nothing outside the script's folder is served.
             if (request.path.starts_with('.') ||
                 request.path.find_first_of("/\\%") != std::string::npos)
                 return respond({404, {}, {}});
             const bool png = request.path.ends_with(".png");
             respond(file(std::filesystem::path(script).parent_path() / request.path,
                          png ? "image/png" : "application/octet-stream"));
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
