#pragma once
// Whether a WebView2 runtime is installed, and the dialog shown when none is.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <optional>
#include <string>

namespace shell::platform::win32 {

// The installed runtime's version, from its client key under EdgeUpdate (machine-wide, then the
// user's own): the "pv" value when it is set and not "0.0.0.0".
std::optional<std::wstring> installed_runtime_version();

// Where the runtime can be downloaded; the dialog links to it.
inline constexpr const wchar_t* runtime_download_page =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// Opens a link with the system's default handler.
using LinkOpener = void (*)(const wchar_t* address);
void open_with_default_handler(const wchar_t* address);

// The missing-runtime task dialog: no owner, titled "Error", the error icon, one OK button,
// Escape and the close box allowed, links enabled; `open_link` gets a clicked link's address and
// the dialog stays open.
TASKDIALOGCONFIG missing_runtime_dialog(LinkOpener open_link);

// Shows it and waits until the user closes it; a failure to show it is ignored.
void show_missing_runtime_dialog();

}  // namespace shell::platform::win32
