#pragma once
// What the shell needs of the operating system and the browser view. Backends implement it
// (gtk/ with posix/ on Linux, win32/ on Windows); nothing of theirs appears here, so the rest of
// the shell builds without them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/close_request.hpp"
#include "platform/queries.hpp"
#include "text/header_list.hpp"

namespace shell::platform {

using Bytes = std::vector<std::uint8_t>;
using HeaderList = text::HeaderList;

// Reads the next piece of a request's body into `into` and calls `done` with the number of bytes
// read (0 at the end of the body) or the failure's text. Main thread, one read at a time; the
// reader keeps the request's body until it is dropped, on the main thread too.
using BodyReadDone = std::function<void(std::expected<std::size_t, std::string>)>;
using BodyReader = std::function<void(std::span<std::uint8_t> into, BodyReadDone done)>;

// A request of the view to one of the shell's schemes.
struct SchemeRequest {
    std::string method;
    std::string uri;
    std::string path;  // after "<scheme>://<host>/", still percent-encoded
    HeaderList headers;
    BodyReader body;       // empty when the body is not handed over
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
    // Hand the request body over, to be read as it arrives (the bridge needs it, serving not).
    // Only POST bodies of the two types the bridge reads are handed over.
    bool read_body = false;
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
    // The user's close (close box, Alt+F4) asks the page's before-unload guard first and, when
    // it objects, this question (close_request.hpp holds the order and the page's script). None:
    // the window closes at once.
    std::optional<CloseQuestion> close_question;
};

struct ViewOptions {
    std::string url;                         // the first page, e.g. "shell://localhost/index.html"
    std::string local_origin;                // navigation never leaves it, e.g. "shell://localhost"
    std::vector<std::string> scripts;        // run before the page's own, in order, top frame
    std::vector<std::string> frame_scripts;  // run first in every frame, the top one included
    std::optional<std::filesystem::path> data_dir;  // none: the view's own default
    std::string message_handler = "ipc";
    bool devtools = false;  // the view's developer tools may be opened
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

class Window : public WindowQueries, public WindowMenus {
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

class App : public DisplayQueries, public StatusIcons {
  public:
    virtual ~App() = default;

    // Before any window: the schemes of the view's context.
    virtual void register_scheme(SchemeSettings settings) = 0;
    // Main thread, loop running. The window object lives as long as the app: once the user has
    // closed the window, its calls do nothing (work posted before the close still runs after it).
    virtual std::expected<Window*, std::string> create_window(const WindowOptions& window,
                                                              ViewOptions view) = 0;
    // Runs the event loop; `ready` runs once it is running. Returns when the last window is gone.
    virtual void run(std::function<void()> ready) = 0;
    // Runs `task` on the main thread; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
};

// Sets up the windowing system (fails without a display).
std::expected<std::unique_ptr<App>, std::string> create_app(const AppOptions& options);

// Sets up the calling thread as the program's main thread: names it "main" where that does not
// rename the whole process (not on Linux) and, where the system offers them, reports a stack
// overflow on standard error and reserves stack for that report. Called first thing in the
// program.
void prepare_main_thread();

// The program's arguments as UTF-8, the program path first. `argc`/`argv` are those of `main`;
// a system whose own command line is not UTF-8 reads it from the system instead.
std::vector<std::string> program_arguments(int argc, char** argv);

// The value of the process's environment variable `name` as UTF-8, nothing when it is unset.
// Windows keeps the environment in UTF-16; its narrow copy (getenv) is in the system's code page,
// which loses the characters outside it.
std::optional<std::string> environment_variable(const std::string& name);

// The origin under which the view shows what the shell serves on `scheme`: "shell://localhost"
// where the engine keeps custom schemes as they are (WebKitGTK), "http://shell.localhost" where
// it maps them onto http (WebView2).
std::string scheme_origin(std::string_view scheme);

// The proxy the user has set for the whole system, as the system keeps it.
struct ProxySetting {
    // "host:port" for every scheme, or entries per scheme: "http=host:port;https=host:port".
    std::string servers;
    // Hosts reached without it: "<local>" (names without a dot) and patterns like "*.corp.cn".
    std::string bypass;
};

// The current user's proxy setting where the system keeps one apart from the environment
// (Windows: the Internet settings in the registry); nothing when it is switched off or the system
// keeps none (on Linux the proxy environment variables are the setting).
std::optional<ProxySetting> system_proxy_setting();

// The per-user folder for application data that is not roamed, or nothing.
std::optional<std::filesystem::path> local_data_dir();

// The user's folder for temporary files, or nothing when the system names none.
std::optional<std::filesystem::path> temp_dir();

// Runs `work` on a new thread with that name and stack size and waits for it. The stack is
// reserved address space, committed only as it is used. Fails with the system's error when the
// thread cannot be created.
std::expected<void, std::string> run_on_thread(const std::string& name, std::size_t stack_size,
                                               std::function<void()> work);

// Names the calling thread (debuggers and crash reports show the name).
void name_current_thread(const std::string& name);

// The program's icon as pixels for the window: Windows reads the program file's own icon group
// at the system's large-icon size; other systems decode `embedded` (the page's PNG icon).
std::optional<Icon> program_icon(std::span<const std::uint8_t> embedded);

// Decodes encoded image bytes (PNG, JPEG and the like) into RGBA pixels; nothing for bytes it
// cannot read.
std::optional<Icon> decode_image(std::span<const std::uint8_t> bytes);

// Paths to and from UTF-8 text, the shell's one encoding of text (a plain std::string would be
// taken in the system's code page on Windows).
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}
inline std::string utf8_of(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A failed file-system call: the system's code and its own text for it.
struct SystemError {
    int code = 0;
    std::string message;
    bool exists = false;  // the name was already taken
};

struct WriteOptions {
    bool append = false;       // write at the end; otherwise an existing file is truncated
    bool create = true;        // create the file when it is missing
    bool create_new = false;   // fail when the name exists, whatever it names
    bool follow_links = true;  // false: a link at the path itself is refused, not followed
    std::optional<std::uint32_t> mode = {};  // permission bits of a created file where the system
                                             // has them (0666 less the process's mask by default)
};

// A file open for writing; closed by `close` or, ignoring errors, when dropped.
class OutputFile {
  public:
    static std::expected<OutputFile, SystemError> open(const std::filesystem::path& path,
                                                       const WriteOptions& options);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    ~OutputFile();

    // Writes all of `bytes`.
    std::expected<void, SystemError> write(std::span<const std::uint8_t> bytes);
    // Returns once what was written is on the disk, not only in the system's cache.
    std::expected<void, SystemError> sync();
    std::expected<void, SystemError> close();

  private:
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

// Opens, writes all of `bytes` and closes.
std::expected<void, SystemError> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes,
                                            const WriteOptions& options);

// Writes a file's content into it, piece by piece or at once.
using FileFill = std::function<std::expected<void, SystemError>(OutputFile&)>;

// Opens with `options`, writes what `fill` writes and closes.
std::expected<void, SystemError> write_file(const std::filesystem::path& path,
                                            const WriteOptions& options, const FileFill& fill);

// Gives the file at `path` what `fill` writes, all or nothing: the bytes go to a new file beside
// it, which takes the name only once all of them are written and on the disk, so a write that
// fails half-way, or a power cut, leaves the former file as it was and no fragment behind. A link
// at `path` is followed and its target replaced; the former file's permissions carry over. A file
// the user may not write, a name that holds no regular file and a link whose file is not there
// (which the write makes, as a write through the link does) are written in place. Where no new
// file can be added beside it (a folder that takes none, a disk without a free entry), a file is
// also written in place, but only once all of the bytes have arrived in the temporary folder and
// the disk has room for them: a write that fails before leaves the former file as it was.
std::expected<void, SystemError> replace_file(const std::filesystem::path& path,
                                              const FileFill& fill);

// Ends the process at once with `status`, without unwinding the other threads: output is flushed,
// and replacements still under way (replace_file) are given up with their new files removed, so
// that the files they were to replace keep their former content and nothing is left beside them.
// Folders still being filled (FolderUnderWay) are waited for first, until each is removed or kept.
[[noreturn]] void end_process(int status);

// True once end_process has begun: work whose result only the ending process would use may stop.
bool process_ending();

// Moves the file `from` to `to` in the same folder, replacing a file there in one step.
std::expected<void, SystemError> move_over(const std::filesystem::path& from,
                                           const std::filesystem::path& to);

// Creates one folder that no other user can read, write or enter (the system and, on Windows, the
// administrators keep their access, as to the user's temporary folder). Fails (with `exists`)
// when the name is taken, so a caller that picks fresh names never reuses anyone's folder.
std::expected<void, SystemError> create_private_folder(const std::filesystem::path& path);

// A private folder that this process makes and fills for a while (an update's installer is
// written or unpacked into one). Dropped, it goes with everything in it, unless it was kept; the
// process does not end while one is held, so a folder cut short by the end of the program is
// never left behind. A thread that holds one drops or keeps it before it ends the process.
class FolderUnderWay {
  public:
    // Creates the folder as create_private_folder does; once the process is ending, creates
    // nothing and fails.
    static std::expected<FolderUnderWay, SystemError> create(const std::filesystem::path& path);
    FolderUnderWay() = default;  // holds no folder
    FolderUnderWay(FolderUnderWay&& other) noexcept;
    FolderUnderWay& operator=(FolderUnderWay&& other) noexcept;
    ~FolderUnderWay();

    const std::filesystem::path& path() const noexcept { return path_; }
    // Leaves the folder in place, past the end of the process.
    void keep() noexcept;

  private:
    explicit FolderUnderWay(std::filesystem::path path) : path_(std::move(path)) {}
    void release(bool remove) noexcept;
    std::filesystem::path path_;  // empty once released
};

// Runs a program with `arguments` (no shell between), its standard output discarded, and waits
// for it: its exit status, or the system's text when it cannot be started.
std::expected<int, std::string> run_and_wait(const std::string& program,
                                             const std::vector<std::string>& arguments);

// An update installer to start.
struct InstallerLaunch {
    std::string program;
    std::string parameters;              // as written on a Windows command line
    std::vector<std::string> arguments;  // the same, as the started program receives them
};

// Starts the installer without waiting for it (Windows: through the shell, operation "open",
// shown normally); fails with the system's text.
std::expected<void, std::string> launch_installer(const InstallerLaunch& launch);

}  // namespace shell::platform
