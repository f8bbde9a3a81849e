/*
 * Builds and runs the shell. A ShellBuilder holds the host modules, a per-run invoke key, a shared
 * file scope and a shared MainThreadDialogs record. run creates the platform app, a worker pool
 * and a bridge whose options send tasks to the pool or to the main thread. It installs the shell's
 * own modules before the registered ones, then registers the "shell" scheme for the compiled files
 * and the "ipc" scheme for bridge requests. Inside the event loop it creates each window marked
 * for creation and records the one labelled "main". The save dialog, the script runner and the
 * built-in window modules all read that record, and the process ends with status 0 once the loop
 * is over.
 */
#include "lib/shell_builder.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "assets/serve.hpp"
#include "bridge/bridge.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/scripts.hpp"
#include "builtins/builtins.hpp"
#include "lib/panic.hpp"
#include "lib/test_faults.hpp"
#include "platform/platform.hpp"
#include "updates/check.hpp"

namespace shell {

// The window whose save dialogs the workers ask for; set and read on the main thread only.
class MainThreadDialogs {
  public:
    // Both stay null until run: app is set right after the platform app is created, and window
    // only once a window labelled "main" exists, so readers check window before use.
    platform::App* app = nullptr;
    platform::Window* window = nullptr;
};

namespace {

#ifdef NDEBUG
constexpr bool devtools_enabled = false;
#else
constexpr bool devtools_enabled = true;  // development builds may open the view's inspector
#endif

// The windows of the running shell as the built-in modules see them (main thread only).
class RunningWindows final : public builtins::ShellWindows {
  public:
    explicit RunningWindows(std::shared_ptr<MainThreadDialogs> shell) : shell_(std::move(shell)) {}

    // Sees at most the one recorded window; before it exists, labels() is empty and the look-ups
    // by label give null.
    std::vector<std::string> labels() const override {
        if (!shell_->window) return {};
        return {shell_->window->label()};
    }
    platform::WindowQueries* window(std::string_view label) const override {
        // Any label other than the recorded main window's gives null, since no other created
        // window is recorded.
        return shell_->window && shell_->window->label() == label ? shell_->window : nullptr;
    }
    const platform::DisplayQueries* display() const override { return shell_->app; }
    platform::WindowMenus* menus(std::string_view label) const override {
        return shell_->window && shell_->window->label() == label ? shell_->window : nullptr;
    }
    platform::StatusIcons* status_icons() const override { return shell_->app; }

  private:
    std::shared_ptr<MainThreadDialogs> shell_;
};

std::optional<builtins::Picture> decode_picture(std::span<const std::uint8_t> bytes) {
    auto decoded = platform::decode_image(bytes);
    if (!decoded) return std::nullopt;
    builtins::Picture picture;
    picture.rgba = std::move(decoded->rgba);
    picture.width = decoded->width;
    picture.height = decoded->height;
    return picture;
}

// Reads a file that the page may use: one of the run-time file scope, with the texts of the
// file write for a path outside it.
builtins::FileReader scoped_reader(std::shared_ptr<modules::FileScope> scope) {
    // The scope is shared, so a path allowed later, such as a path chosen in the save dialog,
    // becomes readable from then on.
    return [scope](const std::string& path) -> std::expected<bridge::Bytes, std::string> {
        if (!scope->allows(path)) return std::unexpected("forbidden path: " + path);
        std::ifstream file(platform::path_from_utf8(path), std::ios::binary);
        // The iterators leave the stream's flags alone, so a good read keeps the stream good and
        // an empty file gives empty bytes. A file that failed to open keeps failbit without
        // eofbit, so the check below reports it as a read failure.
        bridge::Bytes bytes{std::istreambuf_iterator<char>(file), {}};
        if (!file && !file.eof()) return std::unexpected("failed to read file at path: " + path);
        return bytes;
    };
}

std::vector<bridge::HostModule> shell_modules(const ApplicationContext& context,
                                              std::shared_ptr<MainThreadDialogs> shell,
                                              std::shared_ptr<modules::FileScope> scope) {
    builtins::BuiltinSetup setup;
    setup.identity = {context.package.name, context.config.version, context.config.identifier,
                      std::string(build_settings::version()), updates::read_installer_kind};
    // Shares the dialogs record, so the built-in window modules see the main window as soon as run
    // records it.
    setup.windows = std::make_shared<RunningWindows>(std::move(shell));
    setup.folders = platform::known_folder;
    setup.devtools = devtools_enabled;
    setup.decode = decode_picture;
    setup.read = scoped_reader(std::move(scope));
    return builtins::builtin_modules(setup);
}

platform::WindowOptions window_options(const WindowSettings& settings,
                                       const std::optional<RgbaImage>& icon) {
    platform::WindowOptions options;
    options.label = settings.label;
    options.title = settings.title;
    options.width = static_cast<int>(settings.width);
    options.height = static_cast<int>(settings.height);
    if (settings.minWidth) options.min_width = static_cast<int>(*settings.minWidth);
    if (settings.minHeight) options.min_height = static_cast<int>(*settings.minHeight);
    options.resizable = settings.resizable;
    if (icon) options.icon = platform::Icon{icon->rgba, icon->width, icon->height};
    // The page guards unsaved corrections with its before-unload handler; closing the window
    // asks the user in the page's language before they are given up.
    options.close_question = platform::CloseQuestion{
        .title = "关闭窗口",
        .message = "识别页面有未保存的纠错结果，关闭窗口将丢失这些修改。",
        .keep_open = "继续编辑",
        .close_anyway = "放弃修改并关闭",
    };
    return options;
}

}  // namespace

// Each builder makes its own invoke key, file scope and dialogs record, so two builders never
// share a key by construction.
ShellBuilder::ShellBuilder()
    : invoke_key_(bridge::make_invoke_key()),
      file_scope_(std::make_shared<modules::FileScope>()),
      dialogs_(std::make_shared<MainThreadDialogs>()) {}

ShellBuilder ShellBuilder::with_defaults() { return ShellBuilder(); }

ShellBuilder& ShellBuilder::module(bridge::HostModule module) & {
    modules_.push_back(std::move(module));
    return *this;
}

// Lets a chain of module calls on a temporary builder keep moving the same object instead of
// copying it.
ShellBuilder&& ShellBuilder::module(bridge::HostModule module) && {
    modules_.push_back(std::move(module));
    return std::move(*this);
}

modules::SaveDialogPresenter ShellBuilder::save_dialog_presenter() const {
    // Runs on a worker. It copies the request into platform options and posts the showing of the
    // dialog to the main thread, then blocks on a future until the dialog's callback sets the path
    // or nullopt. dialogs->app must already be set, so the presenter may be called only after run
    // has created the app.
    return [dialogs = dialogs_](const modules::SaveDialogRequest& request) {
        platform::SaveDialogOptions options;
        options.default_name = request.default_path;
        options.title = request.title;
        options.can_create_directories = request.can_create_directories;
        for (const auto& filter : request.filters) {
            options.filters.push_back({filter.name, filter.extensions});
        }
        // Shared because the posted task and the dialog callback set the value after this function
        // has moved on to waiting on the future.
        auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
        auto chosen = answer->get_future();
        dialogs->app->post([dialogs, options, answer] {
            // Before the main window exists the worker gets nullopt at once, the same answer as a
            // cancel.
            if (!dialogs->window) return answer->set_value(std::nullopt);
            dialogs->window->show_save_dialog(options, [answer](std::optional<std::string> path) {
                answer->set_value(std::move(path));
            });
        });
        // The worker waits for the user; the main thread keeps serving the page meanwhile.
        return chosen.get();
    };
}

std::expected<void, std::string> ShellBuilder::install_modules(
    bridge::Bridge& bridge, const ApplicationContext& context,
    std::span<const std::string> args) const {
    // Built-in modules come first and the registered ones follow, so "fs", "dialog" and "updater"
    // are added after all built-ins.
    auto modules = shell_modules(context, dialogs_, file_scope_);
    modules.insert(modules.end(), modules_.begin(), modules_.end());
    for (const auto& module : modules) {
        const auto found = context.config.module_settings.find(module.name);
        // A module with no entry in module_settings is given null settings rather than an empty
        // object.
        const nlohmann::json* settings =
            found == context.config.module_settings.end() ? nullptr : &found->second;
        // The first module that fails stops the loop with its error; modules added before it are
        // not removed from the bridge.
        if (auto added = bridge.add_module(module, settings, context.config.version, args);
            !added) {
            return std::unexpected(added.error());
        }
    }
    return {};
}

std::expected<void, std::string> ShellBuilder::run(ApplicationContext context,
                                                   std::vector<std::string> args) && {
    // Automation is on only when SHELL_WEBVIEW_AUTOMATION is exactly "true"; any other value, or
    // no variable, leaves it off.
    auto app = platform::create_app({context.config.product_name, context.config.version, [] {
                                         const char* value =
                                             std::getenv("SHELL_WEBVIEW_AUTOMATION");
                                         return value && std::string_view(value) == "true";
                                     }()});
    if (!app) return std::unexpected(app.error());
    // Set before any window or worker task exists, so the presenter's post and the posted dialog
    // tasks find a non-null app.
    dialogs_->app = app->get();

    // Workers for the host modules' commands; the save dialog holds one while it is open.
    asio::thread_pool pool(std::max(4u, std::thread::hardware_concurrency()));

    const std::string local_origin = platform::scheme_origin("shell");
    bridge::BridgeOptions options;
    options.invoke_key = invoke_key_;
    options.permissions = &context.permissions;
    options.local_origin = std::string(local_origin);
    // The pool is captured by reference and lives on this frame, so tasks may be posted only while
    // this frame is alive.
    options.pool = [&pool](bridge::Task task) { asio::post(pool, std::move(task)); };
    options.main = [app = app->get()](bridge::Task task) { app->post(std::move(task)); };
    // Scripts sent while no main window exists are dropped without a trace.
    options.run_script = [dialogs = dialogs_](std::string script) {
        if (dialogs->window) dialogs->window->evaluate_script(script);
    };
    // The %.*s precision prints exactly line.size() bytes, so the view need not be
    // null-terminated; each line gets its own newline.
    options.diagnostic = [](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
    // The bridge lives on this frame, and the ipc handler and every view's message handler capture
    // it by reference.
    bridge::Bridge bridge(std::move(options));
    if (auto installed = install_modules(bridge, context, args); !installed)
        return std::unexpected(installed.error());

    // Points into `context`, which stays on this frame for the whole event loop.
    const auto* files = &context.files;
    assets::ServeOptions serve_options;
    serve_options.content_security_policy = context.config.content_security_policy;
    serve_options.page_origin = std::string(local_origin);
    (*app)->register_scheme(
        {"shell", true, false, false,
         [files, serve_options](platform::SchemeRequest request,
                                platform::SchemeResponder respond) {
             // Every request to the "shell" scheme is answered from the compiled files, using the
             // configured content security policy and this origin.
             auto served = assets::serve_request(*files, request.uri, serve_options);
             respond({served.status, std::move(served.headers), std::move(served.body)});
         }});
    (*app)->register_scheme(
        {"ipc", true, true, true,
         [&bridge](platform::SchemeRequest request, platform::SchemeResponder respond) {
             // Every ipc request is attributed to the window and webview "main"; only the page URL
             // comes from the request itself.
             const bridge::Caller caller{"main", "main", request.page_url};
             bridge.handle_request(
                 bridge::HttpRequest{std::move(request.method),
                                     std::move(request.path),
                                     std::move(request.headers),
                                     {},
                                     std::move(request.body)},
                 caller, [respond = std::move(respond)](bridge::HttpReply reply) {
                     respond({reply.status, std::move(reply.headers), std::move(reply.body)});
                 });
         }});

    const auto& settings = context.config.window_settings;
    // Copied out before the loop so that the lambda reads stable values; the window settings are
    // used by reference.
    const std::string identifier = context.config.identifier;
    const auto icon = context.default_window_icon;
    (*app)->run([&] {
        for (const auto& window : settings) {
            // Windows configured with create false are skipped and never get a view.
            if (!window.create) continue;
            platform::ViewOptions view;
            // For example, a window url "index.html" loads local_origin + "/index.html".
            view.url = std::string(local_origin) + "/" + window.url;
            view.local_origin = std::string(local_origin);
            view.scripts = bridge.page_scripts();
            view.frame_scripts = {std::string(bridge::guard_script())};
            view.devtools = devtools_enabled;
            // Without a known data folder the view keeps its own default one.
            if (const auto base = platform::local_data_dir()) view.data_dir = *base / identifier;
            // Messages from this view carry the window's label as both the window and the webview
            // of the caller.
            view.on_message = [&bridge, label = window.label](std::string text, std::string url) {
                bridge.handle_message(text, {label, label, std::move(url)});
            };
            auto created =
                dialogs_->app->create_window(window_options(window, icon), std::move(view));
            // Inside the loop a failure can no longer be returned, so it ends the process with
            // status 101.
            if (!created) panic("Failed to setup app: " + created.error());
            // Only the window labelled "main" is recorded; every dialog, script and built-in
            // window look-up depends on it.
            if (window.label == "main") dialogs_->window = *created;
        }
        // A test build posts a throwing task so that an exception escapes on the main thread and
        // goes through the uncaught-exception exit.
        if (test_fault("main thread")) {
            dialogs_->app->post([] { throw std::runtime_error("injected by the test build"); });
        }
    });
    // The last window is gone. Workers may still wait for a dialog that will never answer, so
    // the process ends here rather than unwinding them; an export still being written is given
    // up without a trace, and an update being unpacked stops and takes its folder away first.
    platform::end_process(0);
}

}  // namespace shell
