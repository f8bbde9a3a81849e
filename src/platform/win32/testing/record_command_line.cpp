// A stand-in for an installer (or msiexec): appends the command line it was started with, as
// UTF-8, to the file named by the environment variable RECORD_COMMAND_LINE_TO, and ends.
#include <windows.h>

#include <string>

int wmain() {
    wchar_t target[MAX_PATH];
    if (!GetEnvironmentVariableW(L"RECORD_COMMAND_LINE_TO", target, MAX_PATH)) return 2;
    const wchar_t* line = GetCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), size, nullptr, nullptr);
    // Written under a temporary name and moved into place, so a reader never sees half of it.
    const std::wstring partial = std::wstring(target) + L".partial";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
