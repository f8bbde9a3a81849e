#pragma once
// UTF-8 and UTF-16 for the Windows backend, and the system's texts for its error codes.

#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace shell::platform::win32 {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The system's own message for an error code (GetLastError and the like), without the line end.
std::string system_message(unsigned long code);

// `code` with its message, as the file calls report it.
SystemError system_error(unsigned long code);

}  // namespace shell::platform::win32
