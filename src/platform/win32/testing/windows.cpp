/*
 * Finds the running test program's folder, and polls the window system and the file system until a
 * deadline. wait_for_window and wait_for_file loop on steady_clock with 100 ms sleeps and give an
 * empty result, not an error, when time runs out. child_texts collects the visible texts of a
 * window that wait_for_window found.
 */
#include "platform/win32/testing/windows.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "platform/platform.hpp"

namespace shell::platform::win32::testing {

std::filesystem::path program_folder() {
    wchar_t path[MAX_PATH];
    // The returned character count, not a terminating null, sets the path's length.
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

HWND wait_for_window(const std::wstring& title, DWORD process, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        // With no parent, FindWindowExW walks the top-level windows with this title. Passing the
        // last match continues the walk after it.
        for (HWND window = FindWindowExW(nullptr, nullptr, nullptr, title.c_str()); window;
             window = FindWindowExW(nullptr, window, nullptr, title.c_str())) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // Hidden matches are skipped, so a window that is created but not yet shown is found
            // on a later pass.
            if (IsWindowVisible(window) && (process == 0 || owner == process)) return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

std::vector<std::wstring> child_texts(HWND window) {
    std::vector<std::wstring> texts;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            // Texts longer than 2047 characters come back cut short.
            wchar_t text[2048];
            const int length = GetWindowTextW(child, text, 2048);
            if (length > 0)
                reinterpret_cast<std::vector<std::wstring>*>(data)->emplace_back(
                    text, static_cast<std::size_t>(length));
            // Returning TRUE keeps the enumeration going through every descendant.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

std::string wait_for_file(const std::filesystem::path& path, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        // The file is read as soon as it exists. A writer that moves a finished file into place,
        // as record_command_line does, means the whole content is read.
        if (std::filesystem::exists(path)) {
            std::ifstream in(path, std::ios::binary);
            return {std::istreambuf_iterator<char>(in), {}};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // An empty result is the same for a timeout and for an empty file.
    return {};
}

}  // namespace shell::platform::win32::testing
