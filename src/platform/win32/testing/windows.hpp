#pragma once
// Helpers of the Windows-only tests: the folder of the running test program, a fresh private
// folder, and the top-level windows of a process.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.hpp"

namespace shell::platform::win32::testing {

// The folder that holds the running program (the tests' helper programs sit beside it).
std::filesystem::path program_folder();

// A new private folder under the temporary folder, removed with the object.
using ScratchFolder = test_support::TempDir;

// Waits up to `limit` for a visible top-level window titled `title` (of process `process`, or of
// any process when it is 0).
HWND wait_for_window(const std::wstring& title, DWORD process, std::chrono::seconds limit);

// The texts of a window's descendants, in the order the system lists them.
std::vector<std::wstring> child_texts(HWND window);

// Waits up to `limit` for a file to appear and returns its content; empty when it does not.
std::string wait_for_file(const std::filesystem::path& path, std::chrono::seconds limit);

}  // namespace shell::platform::win32::testing
