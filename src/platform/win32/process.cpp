// Threads, the main thread's start and the program's arguments on Windows.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "platform/win32/text.hpp"

namespace shell::platform {
namespace {

// Stack kept back on the main thread for the overflow report below.
constexpr ULONG stack_guarantee = 20480;

thread_local std::string current_thread_name = "<unnamed>";

// Runs on the overflowing thread in the guaranteed stack; it only writes to standard error
// and lets the process end as the system ends it.
LONG CALLBACK report_stack_overflow(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
        std::fprintf(stderr,
                     "\nthread '%s' has overflowed its stack\nfatal runtime error: stack "
                     "overflow\n",
                     current_thread_name.c_str());
        std::fflush(stderr);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

struct ThreadWork {
    std::string name;
    std::function<void()> work;
};

DWORD WINAPI thread_main(void* data) {
    auto* work = static_cast<ThreadWork*>(data);
    name_current_thread(work->name);
    // Each thread has its own guarantee; the overflow report needs it here too.
    ULONG guarantee = stack_guarantee;
    SetThreadStackGuarantee(&guarantee);
    work->work();
    return 0;
}

std::string thread_error(DWORD code) {
    return win32::system_message(code) + " (os error " + std::to_string(code) + ")";
}

// One argument of a command line, in quotes, with the backslashes before a quote (and before
// the closing quote) doubled, so that the started program reads back exactly `text`.
std::wstring command_line_argument(std::string_view text) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : win32::widen(text)) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L'"';
}

}  // namespace

void prepare_main_thread() {
    AddVectoredExceptionHandler(0, report_stack_overflow);
    ULONG guarantee = stack_guarantee;
    SetThreadStackGuarantee(&guarantee);
    name_current_thread("main");
}

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    if (!arguments) return out;
    for (int i = 0; i < count; ++i) out.push_back(win32::narrow(arguments[i]));
    LocalFree(arguments);
    return out;
}

std::optional<std::string> environment_variable(const std::string& name) {
    const std::wstring wide_name = win32::widen(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            // Zero is also the length of a variable that is set but empty.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) return win32::narrow(std::wstring_view(value).substr(0, length));
        value.assign(length, L'\0');  // the size asked for, its terminating null included
    }
}

std::expected<void, std::string> run_on_thread(const std::string& name, std::size_t stack_size,
                                               std::function<void()> work) {
    ThreadWork data{name, std::move(work)};
    // The size is reserved address space; the system commits pages as the stack grows.
    HANDLE thread = CreateThread(nullptr, stack_size, thread_main, &data,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return std::unexpected(thread_error(GetLastError()));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

// The program is looked up as CreateProcess does: its own folder, the current folder, the system
// folders, then PATH, with ".exe" added to a name without one.
std::expected<int, std::string> run_and_wait(const std::string& program,
                                             const std::vector<std::string>& arguments) {
    std::wstring line = command_line_argument(program);
    for (const auto& argument : arguments) line += L' ' + command_line_argument(argument);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE discard = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = discard;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    const DWORD error = GetLastError();
    if (discard != INVALID_HANDLE_VALUE) CloseHandle(discard);
    if (!started) return std::unexpected(thread_error(error));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(status);
}

void name_current_thread(const std::string& name) {
    current_thread_name = name;
    // SetThreadDescription exists from Windows 10 1607 on; older systems keep no names.
    using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (describe) describe(GetCurrentThread(), win32::widen(name).c_str());
}

}  // namespace shell::platform
