#pragma once
// The system's save-file dialog (the common item dialog).

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace shell::platform::win32 {

// Shows the dialog on a short-lived thread of its own, modal to `owner`, and hands the chosen
// path (or nothing) to `done` on that thread. Without filters the list holds "All Files" (*.*).
void show_save_dialog_on_own_thread(HWND owner, SaveDialogOptions options,
                                    std::function<void(std::optional<std::string>)> done);

}  // namespace shell::platform::win32
