// UTF-8 and UTF-16 conversions and system error texts.
#include "platform/win32/text.hpp"

#include <windows.h>

namespace shell::platform::win32 {

// Two passes: the first measures the UTF-16 length, the second fills the string. Empty input
// returns early because a zero-length call fails. Invalid UTF-8 is replaced, not rejected, because
// flag 0 is passed.
std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

// Works the same way as widen; unpaired surrogates become replacement characters.
std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

// FormatMessageW allocates the buffer itself, and LocalFree releases it. Language 0 lets the
// system pick.
std::string system_message(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // For a code the system has no text for, such as 12345, the result is "Unknown error (os error
    // 12345)".
    if (length == 0 || !buffer) return "Unknown error (os error " + std::to_string(code) + ")";
    std::wstring text(buffer, length);
    LocalFree(buffer);
    // System messages end in CR LF, and some end in a space. All trailing ones are trimmed.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return narrow(text);
}

// Both "file exists" codes set the exists flag, so callers handle them alike.
SystemError system_error(unsigned long code) {
    return {static_cast<int>(code), system_message(code),
            code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS};
}

}  // namespace shell::platform::win32
