// Starting an update installer: the Windows shell opens it like a double click would.
#include "platform/win32/installer.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/text.hpp"

namespace shell::platform {
namespace win32 {

std::string shell_execute_failure(long code,
                                  const std::function<std::string(long)>& system_message) {
    switch (code) {
        case 0:
            return "the system is out of memory or resources";
        case 2:   // file not found
        case 3:   // path not found
        case 5:   // access denied
        case 8:   // not enough memory
        case 11:  // bad format
            return system_message(code);
        case 26:
            return "a sharing violation occurred";
        case 27:
        case 31:
            return "no application is associated with the installer";
        case 28:
        case 29:
        case 30:
            return "the DDE transaction failed";
        case 32:
            return "the specified DLL was not found";
        default:
            return "ShellExecuteW failed with code " + std::to_string(code);
    }
}

}  // namespace win32

std::expected<void, std::string> launch_installer(const InstallerLaunch& launch) {
    const std::wstring program = win32::widen(launch.program);
    const std::wstring parameters = win32::widen(launch.parameters);
    // No working folder: the installer starts in the one the shell gives it.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOW));
    if (result > 32) return {};
    return std::unexpected(win32::shell_execute_failure(static_cast<long>(result), [](long code) {
        return win32::system_message(static_cast<unsigned long>(code));
    }));
}

}  // namespace shell::platform
