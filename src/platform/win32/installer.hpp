#pragma once
// Starting an update installer through the Windows shell.

#include <functional>
#include <string>

namespace shell::platform::win32 {

// The text for a ShellExecuteW result of 32 or less; `system_message` gives the system's text
// for the codes that are also system error codes.
std::string shell_execute_failure(long code,
                                  const std::function<std::string(long)>& system_message);

}  // namespace shell::platform::win32
