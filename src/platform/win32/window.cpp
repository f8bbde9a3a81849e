// The window "main": its size in logical pixels at the monitor's scale, its minimum size, its
// icon, and the view inside it.
#include "platform/win32/window.hpp"

#include <system_error>

#include "platform/win32/save_dialog.hpp"
#include "platform/win32/text.hpp"

namespace shell::platform::win32 {
namespace {

// Registered once by register_class and shared by every MainWindow.
constexpr const wchar_t* window_class = L"velmoc-w window";

DWORD style_of(const WindowOptions& options) {
    DWORD style = WS_OVERLAPPEDWINDOW;
    // Without these styles the user cannot resize or maximize the window; the caption, system menu
    // and minimize box stay.
    if (!options.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    return style;
}

// The outer size of a window whose client area is `width` × `height` logical pixels.
SIZE outer_size(const WindowOptions& options, int width, int height, unsigned dpi) {
    // For example, 800×600 at 144 dpi gives a 1200×900 client area. AdjustWindowRectEx then adds
    // the frame and caption, with no menu and no extended style, to match CreateWindowExW.
    RECT rect{0, 0, scale(width, dpi), scale(height, dpi)};
    AdjustWindowRectEx(&rect, style_of(options), FALSE, 0);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void register_class() {
    // The static's initializer runs only once, even with threads. A failed registration is not
    // retried, and CreateWindowExW then fails in create.
    static const bool registered = [] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = DefWindowProcW;  // replaced per window at creation
        description.hInstance = GetModuleHandleW(nullptr);
        description.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        description.lpszClassName = window_class;
        return RegisterClassExW(&description) != 0;
    }();
    (void)registered;
}

// An icon handle from RGBA pixels, with their alpha.
HICON icon_from(const Icon& icon) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(icon.width);
    // A negative height makes the DIB top-down, so the first rgba row is the icon's top row.
    header.bV5Height = -static_cast<LONG>(icon.height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // These masks mean each pixel is stored as B, G, R, A in memory, so the loop swaps red and
    // blue.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    // For example, rgba bytes 10 20 30 40 are written as 30 20 10 40. The `i + 3` bound stops at
    // the last whole pixel.
    for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
        out[i] = icon.rgba[i + 2];
        out[i + 1] = icon.rgba[i + 1];
        out[i + 2] = icon.rgba[i];
        out[i + 3] = icon.rgba[i + 3];
    }
    HBITMAP mask =
        CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, nullptr);
    // TRUE marks an icon, not a cursor; the hotspot is unused for icons.
    ICONINFO parts{TRUE, 0, 0, mask, colour};
    HICON handle = CreateIconIndirect(&parts);
    // CreateIconIndirect copies the bitmaps, so these can be deleted whether or not it succeeded.
    DeleteObject(colour);
    DeleteObject(mask);
    return handle;
}

}  // namespace

unsigned window_dpi(HWND window) {
    // GetDpiForWindow exists from Windows 10 1607 on; before it, the screen's DPI.
    using DpiForWindow = UINT(WINAPI*)(HWND);
    static const auto dpi_for = reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    // A null window, as in create before the handle exists, falls back to the screen's DPI.
    if (dpi_for && window) return dpi_for(window);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    // 96, the 100% scale, is used when the device reports nothing.
    return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

// MulDiv rounds to the nearest value: 100 logical pixels at 144 dpi give 150, and 801 at 120 dpi
// give 1001.
int scale(int logical, unsigned dpi) { return MulDiv(logical, static_cast<int>(dpi), 96); }

std::expected<std::unique_ptr<MainWindow>, std::string> MainWindow::create(
    const WindowOptions& window, ViewOptions view, const std::vector<SchemeSettings>& schemes,
    std::function<void()> on_destroyed) {
    register_class();
    std::unique_ptr<MainWindow> self(new MainWindow(window.label, window));
    self->on_destroyed_ = std::move(on_destroyed);
    // No window exists yet, so the initial size uses the screen's DPI.
    const unsigned dpi = window_dpi(nullptr);
    const SIZE size = outer_size(window, window.width, window.height, dpi);
    HWND handle = CreateWindowExW(0, window_class, widen(window.title).c_str(), style_of(window),
                                  CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!handle) return std::unexpected(system_message(GetLastError()));
    self->handle_ = handle;
    // The user data is set before the procedure is swapped in, so every message the procedure sees
    // can find `self`. Messages sent while CreateWindowExW runs go to DefWindowProcW.
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
    SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::procedure));
    if (window.icon) self->set_icon(*window.icon);

    // The data folder is made before the view is attempted, so it exists even when the view fails.
    if (view.data_dir) {
        std::error_code error;
        std::filesystem::create_directories(*view.data_dir, error);
        // Every early return destroys `self`, and its destructor destroys the window, which was
        // never shown.
        if (error) return std::unexpected(error.message());
    }
    auto created = create_view(handle, std::move(view), schemes);
    if (!created) return std::unexpected(created.error());
    self->view_ = std::move(*created);
    // The window is shown only once the view exists.
    ShowWindow(handle, SW_SHOW);
    UpdateWindow(handle);
    return self;
}

MainWindow::~MainWindow() {
    // The view goes first, then the window. Clearing the user data first means the destroy
    // messages reach DefWindowProcW, and on_destroyed_ does not run.
    view_.reset();
    if (handle_) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
    // The icon is released only after the window that used it is gone.
    if (icon_) DestroyIcon(icon_);
}

void MainWindow::set_icon(const Icon& icon) {
    icon_ = icon_from(icon);
    if (!icon_) return;
    // The same icon serves both sizes, and the system scales it.
    SendMessageW(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(handle_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
}

void MainWindow::evaluate_script(const std::string& script) {
    if (view_) view_->evaluate_script(script);
}

std::string MainWindow::current_url() const { return view_ ? view_->current_url() : ""; }

void MainWindow::show_save_dialog(const SaveDialogOptions& options,
                                  std::function<void(std::optional<std::string>)> done) {
    // Once the window is gone, `done` gets nothing right away on the caller's thread. Otherwise it
    // runs on the dialog's thread.
    if (!handle_) return done(std::nullopt);
    show_save_dialog_on_own_thread(handle_, options, std::move(done));
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // `self` is null when the user data is unset or has been cleared by the destructor.
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle_message(message, wparam, lparam);
}

LRESULT MainWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            // The minimum follows the window's current DPI, so it is rescaled after a monitor
            // change. For example, min_width 400 at 144 dpi gives a 600-pixel client area plus the
            // frame.
            const unsigned dpi = window_dpi(handle_);
            const SIZE least = outer_size(options_, options_.min_width.value_or(0),
                                          options_.min_height.value_or(0), dpi);
            // Only the minimums that are set replace the system's; the 0 from value_or only fills
            // the unused axis.
            if (options_.min_width) limits->ptMinTrackSize.x = least.cx;
            if (options_.min_height) limits->ptMinTrackSize.y = least.cy;
            return 0;
        }
        case WM_DPICHANGED: {
            // The system proposes the window's rectangle at the new monitor's scale.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            // Taking the suggested rectangle keeps the window's logical size when it moves between
            // monitors.
            SetWindowPos(handle_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            // Before create stores the view, a resize does nothing.
            if (view_) {
                RECT bounds{};
                GetClientRect(handle_, &bounds);
                view_->resize(bounds);
            }
            return 0;
        case WM_NCDESTROY: {
            // The view goes with its window; the object stays, and does nothing from now on.
            view_.reset();
            // A local copy is kept because handle_ is cleared before on_destroyed_ runs, and
            // DefWindowProcW still needs it. With handle_ null, the destructor skips DestroyWindow
            // and show_save_dialog gives nothing.
            HWND handle = handle_;
            handle_ = nullptr;
            if (on_destroyed_) on_destroyed_();
            return DefWindowProcW(handle, message, wparam, lparam);
        }
        default:
            return DefWindowProcW(handle_, message, wparam, lparam);
    }
}

}  // namespace shell::platform::win32
