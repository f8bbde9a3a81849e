// The program file on a system without a WebView2 runtime (Wine has none): the missing-runtime
// dialog appears, and once it is closed the program ends with 101 and its line on standard error.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/testing/build_path.hpp"
#include "platform/win32/testing/windows.hpp"
#include "platform/win32/text.hpp"

namespace shell::platform::win32 {
namespace {

// The program's path as the build names it.
std::wstring program_path() { return widen(test_support::build_path(SHELL_PROGRAM_FILE)); }

struct Started {
    PROCESS_INFORMATION process{};
    HANDLE error_output = nullptr;
};

// Starts the program with its standard error on a pipe.
Started start_program() {
    Started started;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!CreatePipe(&started.error_output, &write_end, &inherit, 0)) return started;
    SetHandleInformation(started.error_output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = write_end;
    std::wstring line = L"\"" + program_path() + L"\"";
    CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                   &started.process);
    CloseHandle(write_end);
    return started;
}

std::string read_all(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

TEST(Startup, WithoutARuntimeTheDialogShowsAndTheProgramEndsWith101) {
    const auto data = local_data_dir();
    ASSERT_TRUE(data);
    const auto data_folder = *data / "com.velmoc.water";
    std::error_code ignored;
    std::filesystem::remove_all(data_folder, ignored);

    Started started = start_program();
    ASSERT_NE(started.process.hProcess, nullptr) << "cannot start " << narrow(program_path());
    const HWND dialog =
        testing::wait_for_window(L"Error", started.process.dwProcessId, std::chrono::seconds(90));
    EXPECT_NE(dialog, nullptr) << "no dialog titled Error";
    if (dialog) {
        std::wstring all;
        for (const auto& text : testing::child_texts(dialog)) all += text + L"\n";
        EXPECT_NE(all.find(L"Could not find the WebView2 Runtime."), std::wstring::npos)
            << narrow(all);
        EXPECT_NE(all.find(L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/"),
                  std::wstring::npos)
            << narrow(all);
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
    std::string error_text = read_all(started.error_output);
    ASSERT_EQ(WaitForSingleObject(started.process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 0;
    GetExitCodeProcess(started.process.hProcess, &status);
    CloseHandle(started.process.hProcess);
    CloseHandle(started.process.hThread);
    CloseHandle(started.error_output);

    EXPECT_EQ(status, 101u);
    std::erase(error_text, '\r');  // the run-time library writes text with CR LF
    // One report line: the thread, the failed check's position, the message.
    const std::string_view head = "thread 'main' panicked at src/lib/shell_builder.cpp:";
    const std::string_view tail = ": Failed to setup app: could not find the WebView2 Runtime\n";
    EXPECT_TRUE(error_text.starts_with(head) && error_text.ends_with(tail) &&
                error_text.find_first_not_of("0123456789", head.size()) ==
                    error_text.size() - tail.size())
        << error_text;
    // The view's data folder was made under Local AppData before the runtime was looked for.
    EXPECT_TRUE(std::filesystem::is_directory(data_folder));
}

}  // namespace
}  // namespace shell::platform::win32
