// Readings of the window "main" and the displays for the built-in modules, in physical pixels.
#include <windows.h>

#include "platform/win32/text.hpp"
#include "platform/win32/window.hpp"

namespace shell::platform::win32 {
namespace {

// A reversed rectangle gives 0 rather than wrapping to a huge unsigned size.
PhysicalSize size_of(const RECT& rect) {
    return {static_cast<std::uint32_t>(std::max(0L, rect.right - rect.left)),
            static_cast<std::uint32_t>(std::max(0L, rect.bottom - rect.top))};
}

unsigned monitor_dpi(HMONITOR monitor) {
    // GetDpiForMonitor lives in shcore.dll from Windows 8.1 on; before it, the screen's DPI.
    using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // The static lambda runs once, and shcore.dll stays loaded for the rest of the process.
    static const auto dpi_for = [] {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return reinterpret_cast<DpiForMonitor>(
            reinterpret_cast<void*>(shcore ? GetProcAddress(shcore, "GetDpiForMonitor") : nullptr));
    }();
    UINT x = 96;
    UINT y = 96;
    // Only the horizontal DPI is used. Without the function, or when it fails, the DPI window_dpi
    // gives for no window is used instead.
    if (dpi_for && SUCCEEDED(dpi_for(monitor, 0, &x, &y))) return x;
    return window_dpi(nullptr);
}

std::optional<MonitorInfo> monitor_info(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    // A null monitor, such as one from MONITOR_DEFAULTTONULL, gives nothing.
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    MonitorInfo out;
    out.name = narrow(info.szDevice);
    out.position = {info.rcMonitor.left, info.rcMonitor.top};
    out.size = size_of(info.rcMonitor);
    out.work_area_position = {info.rcWork.left, info.rcWork.top};
    out.work_area_size = size_of(info.rcWork);
    // 96 DPI is scale 1; 144 DPI gives 144 / 96 = 1.5.
    out.scale_factor = monitor_dpi(monitor) / 96.0;
    return out;
}

// Returning TRUE keeps the enumeration going, so a monitor that cannot be read is skipped rather
// than ending the list.
BOOL CALLBACK collect(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    if (auto info = monitor_info(monitor))
        reinterpret_cast<std::vector<MonitorInfo>*>(list)->push_back(std::move(*info));
    return TRUE;
}

bool apps_use_dark_theme() {
    DWORD light = 1;
    DWORD size = sizeof light;
    const auto read = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // A missing value counts as light.
    return read == ERROR_SUCCESS && light == 0;
}

}  // namespace

WindowState MainWindow::state() const {
    WindowState state;
    if (!handle_) return state;  // closed
    const HWND window = handle_;
    const int length = GetWindowTextLengthW(window);
    // One extra character for the terminating null. GetWindowTextW returns the count copied
    // without it, and the resize trims to that count.
    std::wstring title(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), length + 1)));
    state.title = narrow(title);
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    // The client area's top-left corner, converted to screen coordinates.
    ClientToScreen(window, &origin);
    state.inner_position = {origin.x, origin.y};
    state.inner_size = size_of(client);
    RECT outer{};
    GetWindowRect(window, &outer);
    state.outer_position = {outer.left, outer.top};
    state.outer_size = size_of(outer);
    state.scale_factor = window_dpi(window) / 96.0;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto extended = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    state.focused = GetForegroundWindow() == window;
    state.visible = IsWindowVisible(window);
    state.enabled = IsWindowEnabled(window);
    state.decorated = (style & WS_CAPTION) != 0;
    state.resizable = (style & WS_THICKFRAME) != 0;
    state.maximizable = (style & WS_MAXIMIZEBOX) != 0;
    state.minimizable = (style & WS_MINIMIZEBOX) != 0;
    HMENU system = GetSystemMenu(window, FALSE);
    // Closable when there is no system menu or its Close item is not grayed.
    state.closable = !system || !(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    state.maximized = IsZoomed(window);
    state.minimized = IsIconic(window);
    state.always_on_top = (extended & WS_EX_TOPMOST) != 0;
    state.theme = apps_use_dark_theme() ? Theme::dark : Theme::light;
    return state;
}

std::optional<MonitorInfo> MainWindow::current_monitor() const {
    // Null when the window touches no monitor or has no handle.
    return monitor_info(MonitorFromWindow(handle_, MONITOR_DEFAULTTONULL));
}

void MainWindow::toggle_maximize() {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE));
    // A window without a maximize box is left as it is.
    if (!(style & WS_MAXIMIZEBOX)) return;
    ShowWindow(handle_, IsZoomed(handle_) ? SW_RESTORE : SW_MAXIMIZE);
}

std::vector<MonitorInfo> monitors() {
    std::vector<MonitorInfo> list;
    EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&list));
    return list;
}

std::optional<MonitorInfo> primary_monitor() {
    // MONITOR_DEFAULTTOPRIMARY gives the primary monitor even if no monitor contains the point.
    return monitor_info(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

PhysicalPosition cursor_position() {
    POINT point{};
    GetCursorPos(&point);
    return {point.x, point.y};
}

}  // namespace shell::platform::win32

namespace shell::platform {

// Decoding pictures through the Windows Imaging Component is still to come; until then the
// image module reports that it does not know the format.
std::optional<Icon> decode_image(std::span<const std::uint8_t>) { return std::nullopt; }

}  // namespace shell::platform
