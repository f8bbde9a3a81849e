// Finding the WebView2 runtime the way its installer records it, and telling the user when it
// is missing.
#include "platform/win32/runtime.hpp"

#include <shellapi.h>

#include <array>

namespace shell::platform::win32 {
namespace {

// The runtime's client key; the installer keeps its version in "pv".
constexpr const wchar_t* machine_key =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// The same client key in the current user's own hive, for a runtime installed per user; it is read
// only when the machine-wide key gives no usable version.
constexpr const wchar_t* user_key =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Reads the key's "pv" string value. A missing key or value, a value that is not REG_SZ, or one
// too long for the buffer all give nothing.
std::optional<std::wstring> version_at(HKEY root, const wchar_t* key) {
    std::array<wchar_t, 128> value{};
    // RegGetValueW counts bytes, not characters: 128 wchar_t make 256 bytes.
    DWORD size = sizeof value;
    if (RegGetValueW(root, key, L"pv", RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::wstring version(value.data());
    if (version.empty() || version == L"0.0.0.0") return std::nullopt;
    return version;
}

// Built once on first use and kept for the program's life, so the pointer that
// missing_runtime_dialog takes from it stays valid while the dialog is up.
const std::wstring& dialog_content() {
    static const std::wstring text =
        std::wstring(
            L"Could not find the WebView2 Runtime.\n\n"
            L"Make sure it is installed or download it from <A href=\"") +
        runtime_download_page + L"\">" + runtime_download_page +
        L"</A>\n\n"
        L"You may have it installed on another user account, but it is not available for this "
        L"one.\n";
    return text;
}

// `data` carries the LinkOpener that missing_runtime_dialog stored as lpCallbackData, and `lparam`
// carries the clicked link's address. Every other event is ignored.
HRESULT CALLBACK on_dialog_event(HWND, UINT event, WPARAM, LPARAM lparam, LONG_PTR data) {
    // A clicked link opens; returning S_OK keeps the dialog open.
    if (event == TDN_HYPERLINK_CLICKED)
        reinterpret_cast<LinkOpener>(data)(reinterpret_cast<const wchar_t*>(lparam));
    return S_OK;
}

}  // namespace

std::optional<std::wstring> installed_runtime_version() {
    // The machine-wide key wins, and the user's key is read only when it gives nothing.
    if (auto version = version_at(HKEY_LOCAL_MACHINE, machine_key)) return version;
    return version_at(HKEY_CURRENT_USER, user_key);
}

// ShellExecuteW's result is not checked, so a link that fails to open has no effect.
void open_with_default_handler(const wchar_t* address) {
    ShellExecuteW(nullptr, nullptr, address, nullptr, nullptr, SW_SHOWNORMAL);
}

TASKDIALOGCONFIG missing_runtime_dialog(LinkOpener open_link) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = dialog_content().c_str();
    config.pfCallback = on_dialog_event;
    // The function pointer travels as an integer, and on_dialog_event casts it back.
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(open_link);
    return config;
}

void show_missing_runtime_dialog() {
    const TASKDIALOGCONFIG config = missing_runtime_dialog(open_with_default_handler);
    // Blocks until the dialog closes. Which button closed it, and any failure, are ignored.
    TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace shell::platform::win32
