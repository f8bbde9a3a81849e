/*
 * Builds the "window" and "webview" modules, whose handlers read the ShellWindows given when the
 * module is made. Window commands resolve their target from the optional `label` argument, falling
 * back to the caller's window, then read one member of its state or ask it one query. Display
 * commands first check that the display is open. Answers are JSON objects with x/y, width/height
 * and monitor fields. Commands with no meaning on a desktop fail with a fixed text. Both modules
 * run on the main thread and build their command tables at init.
 */
#include "builtins/window_module.hpp"

#include <cmath>
#include <utility>

#include "builtins/args.hpp"

namespace shell::builtins {
namespace {

using bridge::CommandResult;
using bridge::Invocation;
using platform::MonitorInfo;
using platform::WindowQueries;
using platform::WindowState;

// Numbers pass through unchanged, so positions and sizes stay in the platform's physical pixels.
json position(const platform::PhysicalPosition& p) { return {{"x", p.x}, {"y", p.y}}; }
json size(const platform::PhysicalSize& s) { return {{"width", s.width}, {"height", s.height}}; }

// An empty optional answers null, as primary_monitor gives when no monitor is primary. A monitor
// without a name answers "name": null.
json monitor(const std::optional<MonitorInfo>& info) {
    if (!info) return nullptr;
    return {
        {"name", info->name ? json(*info->name) : json(nullptr)},
        {"position", position(info->position)},
        {"size", size(info->size)},
        {"workArea",
         {{"position", position(info->work_area_position)}, {"size", size(info->work_area_size)}}},
        {"scaleFactor", info->scale_factor}};
}

// The window named by the optional argument `label`, by default the calling one.
Result<WindowQueries*> target(const ShellWindows& windows, const Invocation& invocation,
                              const Args& args) {
    auto label = args.optional_text("label");
    if (!label) return std::unexpected(label.error());
    // An absent label means the caller's window. A label of the wrong type has already failed
    // above with "expected a string".
    const std::string name = label->value_or(invocation.caller.window);
    auto* window = windows.window(name);
    // A label that names no open window fails here, e.g. "no window labelled other".
    if (!window) return std::unexpected("no window labelled " + name);
    return window;
}

Result<const platform::DisplayQueries*> display_of(const ShellWindows& windows) {
    const auto* display = windows.display();
    if (!display) return std::unexpected(std::string("the display is not open yet"));
    return display;
}

using WindowQuery = std::function<json(WindowQueries&)>;

// The target is looked up again on every call, so a window closed between calls fails with "no
// window labelled …" rather than being read.
Handler on_window(std::shared_ptr<const ShellWindows> windows, WindowQuery query) {
    return [windows, query](const Invocation& invocation, const Args& args) -> CommandResult {
        auto window = target(*windows, invocation, args);
        if (!window) return std::unexpected(window.error());
        return query(**window);
    };
}

// A reading of the window's state, one member of it per command.
template <class Read>
std::pair<const char*, Handler> state(const char* name,
                                      const std::shared_ptr<const ShellWindows>& windows,
                                      Read read) {
    // Each call reads the whole WindowState and keeps one member, converting it with json(...),
    // e.g. a bool to true/false and a double to a number.
    return {name, on_window(windows, [read](WindowQueries& w) { return json(read(w.state())); })};
}

using DisplayQuery = std::function<Result<json>(const platform::DisplayQueries&, const Args&)>;

Handler on_display(std::shared_ptr<const ShellWindows> windows, DisplayQuery query) {
    return [windows, query](const Invocation&, const Args& args) -> CommandResult {
        // Every display command fails with "the display is not open yet" until ShellWindows has a
        // display.
        auto display = display_of(*windows);
        if (!display) return std::unexpected(display.error());
        auto answer = query(**display, args);
        if (!answer) return std::unexpected(answer.error());
        return std::move(*answer);
    };
}

// The command's own name goes into the text, e.g. "`activity_name` is not available on this
// platform".
Handler unavailable(std::string command) {
    return [command](const Invocation&, const Args&) -> CommandResult {
        return std::unexpected("`" + command + "` is not available on this platform");
    };
}

// A half-open test: left and top edges belong to a monitor, right and bottom edges don't. With
// monitors 1920 wide at x=0 and x=1920, x=1920 falls in the second and x=1919.5 in the first.
bool contains(const MonitorInfo& info, double x, double y) {
    return x >= info.position.x && y >= info.position.y &&
           x < info.position.x + static_cast<double>(info.size.width) &&
           y < info.position.y + static_cast<double>(info.size.height);
}

// Monitors are tried in the display's order and the first containing the point wins. A point on no
// monitor answers null, not an error.
Result<json> monitor_from_point(const platform::DisplayQueries& display, const Args& args) {
    auto x = args.number("x");
    if (!x) return std::unexpected(x.error());
    auto y = args.number("y");
    if (!y) return std::unexpected(y.error());
    for (const auto& info : display.monitors()) {
        if (contains(info, *x, *y)) return monitor(info);
    }
    return json(nullptr);
}

// The setup is ignored; the table comes from the given builder, called once per init.
bridge::HostModule main_thread(std::string name, std::function<bridge::CommandTable()> commands) {
    bridge::HostModule module;
    module.name = std::move(name);
    module.on_main_thread = true;
    module.init = [commands](const bridge::ModuleSetup&) -> Result<bridge::CommandTable> {
        return commands();
    };
    return module;
}

}  // namespace

bridge::HostModule window_module(std::shared_ptr<const ShellWindows> windows) {
    return main_thread("window", [windows] {
        const auto& w = windows;
        return command_table({
            state("title", w, [](const WindowState& s) { return s.title; }),
            state("inner_position", w,
                  [](const WindowState& s) { return position(s.inner_position); }),
            state("outer_position", w,
                  [](const WindowState& s) { return position(s.outer_position); }),
            state("inner_size", w, [](const WindowState& s) { return size(s.inner_size); }),
            state("outer_size", w, [](const WindowState& s) { return size(s.outer_size); }),
            state("scale_factor", w, [](const WindowState& s) { return s.scale_factor; }),
            state("is_focused", w, [](const WindowState& s) { return s.focused; }),
            state("is_visible", w, [](const WindowState& s) { return s.visible; }),
            state("is_enabled", w, [](const WindowState& s) { return s.enabled; }),
            state("is_decorated", w, [](const WindowState& s) { return s.decorated; }),
            state("is_resizable", w, [](const WindowState& s) { return s.resizable; }),
            state("is_maximizable", w, [](const WindowState& s) { return s.maximizable; }),
            state("is_minimizable", w, [](const WindowState& s) { return s.minimizable; }),
            state("is_closable", w, [](const WindowState& s) { return s.closable; }),
            state("is_maximized", w, [](const WindowState& s) { return s.maximized; }),
            state("is_minimized", w, [](const WindowState& s) { return s.minimized; }),
            state("is_fullscreen", w, [](const WindowState& s) { return s.fullscreen; }),
            state("is_always_on_top", w, [](const WindowState& s) { return s.always_on_top; }),
            state("theme", w,
                  [](const WindowState& s) {
                      // Any theme other than dark reads as "light".
                      return s.theme == platform::Theme::dark ? "dark" : "light";
                  }),
            {"current_monitor",
             on_window(w, [](WindowQueries& window) { return monitor(window.current_monitor()); })},
            {"internal_toggle_maximize", on_window(w,
                                                   [](WindowQueries& window) {
                                                       // Answers null; the change shows only in a later
                                                       // is_maximized reading.
                                                       window.toggle_maximize();
                                                       return json(nullptr);
                                                   })},
            {"get_all_windows",
             [w](const Invocation&, const Args&) -> CommandResult { return json(w->labels()); }},
            {"available_monitors",
             on_display(w,
                        [](const platform::DisplayQueries& display, const Args&) -> Result<json> {
                            // An empty monitor list answers [], not null.
                            json list = json::array();
                            for (const auto& info : display.monitors())
                                list.push_back(monitor(info));
                            return list;
                        })},
            {"primary_monitor",
             on_display(w,
                        [](const platform::DisplayQueries& display, const Args&) -> Result<json> {
                            return monitor(display.primary_monitor());
                        })},
            {"cursor_position",
             on_display(w,
                        [](const platform::DisplayQueries& display, const Args&) -> Result<json> {
                            return position(display.cursor_position());
                        })},
            {"monitor_from_point", on_display(w, monitor_from_point)},
            // Names of a mobile system's activity and scene; desktops have neither.
            {"activity_name", unavailable("activity_name")},
            {"scene_identifier", unavailable("scene_identifier")},
        });
    });
}

bridge::HostModule webview_module(std::shared_ptr<const ShellWindows> windows, bool devtools) {
    return main_thread("webview", [windows, devtools] {
        const auto& w = windows;
        return command_table({
            // Each window of the shell holds exactly one view, labelled like the window.
            {"get_all_webviews",
             [w](const Invocation&, const Args&) -> CommandResult {
                 // Each view is reported with its window's label as both its own label and its
                 // window's label.
                 json list = json::array();
                 for (const auto& label : w->labels())
                     list.push_back({{"label", label}, {"windowLabel", label}});
                 return list;
             }},
            {"webview_position",
             on_window(w, [](WindowQueries& window) { return position(window.view_position()); })},
            {"webview_size",
             on_window(w, [](WindowQueries& window) { return size(window.view_size()); })},
            {"internal_toggle_devtools",
             [w, devtools](const Invocation& invocation, const Args& args) -> CommandResult {
                 // The label is resolved first, so a bad label fails with its own error even in a
                 // build without devtools.
                 auto window = target(*w, invocation, args);
                 if (!window) return std::unexpected(window.error());
                 // A build without devtools never asks the window. A window whose toggle reports
                 // failure gives the same text.
                 if (!devtools || !(*window)->toggle_devtools())
                     return std::unexpected("the developer tools are not enabled in this build");
                 return json(nullptr);
             }},
        });
    });
}

}  // namespace shell::builtins
