#pragma once
// What the shell needs of the operating system and the browser view. Backends implement it
// (gtk/ on Linux); nothing of theirs appears here, so the rest of the shell builds without them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace shell::platform {

using Bytes = std::vector<std::uint8_t>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request of the view to one of the shell's schemes.
struct SchemeRequest {
    std::string method;
    std::string uri;
    std::string path;  // after "<scheme>://<host>/", still percent-encoded
    HeaderList headers;
    Bytes body;
    std::string page_url;  // the requesting view's current address
};

struct SchemeResponse {
    int status = 200;
    HeaderList headers;  // "Content-Type" among them
    Bytes body;
};

// Answers one request, once, on the main thread.
using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;

struct SchemeSettings {
    std::string name;           // "shell", "ipc"
    bool secure = true;         // the page counts as a secure context
    bool cors_enabled = false;  // may be fetched from the page's origin
    bool read_body = false;     // hand the request body over (the bridge needs it, serving not)
    SchemeHandler handler;
};

struct Icon {
    Bytes rgba;  // 4 bytes per pixel, rows from top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct WindowOptions {
    std::string label = "main";
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool resizable = true;
    std::optional<Icon> icon;
};

struct ViewOptions {
    std::string url;                         // the first page, e.g. "shell://localhost/index.html"
    std::string local_origin;                // navigation never leaves it, e.g. "shell://localhost"
    std::vector<std::string> scripts;        // run before the page's own, in order, top frame
    std::vector<std::string> frame_scripts;  // run first in every frame, the top one included
    std::optional<std::filesystem::path> data_dir;  // none: the view's own default
    std::string message_handler = "ipc";
    // A message of the page's message handler, with the view's current address.
    std::function<void(std::string text, std::string page_url)> on_message;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct SaveDialogOptions {
    std::optional<std::string> default_name;
    std::optional<std::string> title;
    std::vector<FileFilter> filters;  // none: one "All Files" entry
    bool can_create_directories = true;
};

class Window {
  public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    // Runs a script in the page; main thread only.
    virtual void evaluate_script(const std::string& script) = 0;
    // The view's current address.
    virtual std::string current_url() const = 0;
    // Shows the save dialog modal to this window; `done` gets the chosen path or nothing.
    virtual void show_save_dialog(const SaveDialogOptions& options,
                                  std::function<void(std::optional<std::string>)> done) = 0;
};

struct AppOptions {
    std::string name;  // shown to automation clients
    std::string version;
    bool automation = false;  // let a WebDriver control the view
};

class App {
  public:
    virtual ~App() = default;

    // Before any window: the schemes of the view's context.
    virtual void register_scheme(SchemeSettings settings) = 0;
    // Main thread, loop running.
    virtual std::expected<Window*, std::string> create_window(const WindowOptions& window,
                                                              ViewOptions view) = 0;
    // Runs the event loop; `ready` runs once it is running. Returns when the last window is gone.
    virtual void run(std::function<void()> ready) = 0;
    // Runs `task` on the main thread; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
};

// Sets up the windowing system (fails without a display).
std::expected<std::unique_ptr<App>, std::string> create_app(const AppOptions& options);

// The per-user folder for application data that is not roamed, or nothing.
std::optional<std::filesystem::path> local_data_dir();

// Runs `work` on a new thread with that name and stack size and waits for it. Fails with the
// system's error when the thread cannot be created.
std::expected<void, std::string> run_on_thread(const std::string& name, std::size_t stack_size,
                                               std::function<void()> work);

// Names the calling thread (debuggers and crash reports show the name).
void name_current_thread(const std::string& name);

// Decodes encoded image bytes (PNG and the like) into RGBA pixels.
std::optional<Icon> decode_image(std::span<const std::uint8_t> bytes);

// Starts a program without waiting for it.
std::expected<void, std::string> launch_program(const std::filesystem::path& program,
                                                const std::vector<std::string>& args);

}  // namespace shell::platform
