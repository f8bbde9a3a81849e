// "minisign.exe" for the Windows tests under Wine: the update tests sign with the reference
// minisign tool, which exists here only as the build machine's own program. This stand-in
// turns each Windows path among its arguments into the machine's path (Wine's
// wine_get_unix_file_name) and runs that program with them, returning its exit status. Wine
// starts programs of the build machine but cannot wait for them, so the machine's shell runs
// the tool and then writes its exit status to a file, which this waits for.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/win32/text.hpp"

namespace {

using UnixName = char*(CDECL*)(LPCWSTR);

// "C:\x\y" and the like; every other argument passes unchanged.
bool is_windows_path(const std::wstring& text) {
    return text.size() > 2 && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/');
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name) {
        std::fprintf(stderr, "minisign stand-in: runs only under Wine\n");
        return 127;
    }
    wchar_t temp[MAX_PATH + 1];
    const std::wstring status_file = std::wstring(temp, GetTempPathW(MAX_PATH + 1, temp)) +
                                     L"minisign-status-" + std::to_wstring(GetCurrentProcessId());
    DeleteFileW(status_file.c_str());
    char* status_name = unix_name(status_file.c_str());
    if (!status_name) return 127;
    std::vector<std::string> arguments = {
        "-c",
        R"(status=$1; shift; /usr/bin/minisign "$@"; echo $? >"$status.part"; )"
        R"(mv "$status.part" "$status")",
        "sh", status_name};
    HeapFree(GetProcessHeap(), 0, status_name);
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        char* name = is_windows_path(argument) ? unix_name(argument.c_str()) : nullptr;
        arguments.push_back(name ? std::string(name) : shell::platform::win32::narrow(argument));
        if (name) HeapFree(GetProcessHeap(), 0, name);
    }
    if (const auto started = shell::platform::run_and_wait("Z:\\bin\\sh", arguments); !started) {
        std::fprintf(stderr, "minisign stand-in: %s\n", started.error().c_str());
        return 127;
    }
    for (int waited = 0; GetFileAttributesW(status_file.c_str()) == INVALID_FILE_ATTRIBUTES;
         waited += 10) {
        if (waited > 60'000) return 127;
        Sleep(10);
    }
    int status = 127;
    std::ifstream(std::filesystem::path(status_file)) >> status;
    DeleteFileW(status_file.c_str());
    return status;
}
