#include "platform/testing/file_link.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/platform.hpp"

namespace shell::test_support {

#ifdef _WIN32

namespace {

bool present(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Wine answers that it made a Windows link without making one, but follows the links of the Unix
// system beneath it as Windows follows its own. Such a link is made and removed by that system's
// tools (Wine's own removal would take the file it names instead), which Wine starts in `folder`
// as it starts a Windows program, though without a handle to wait on: `done` says when they are.
bool run_unix_tool(const wchar_t* program, std::wstring line, const std::filesystem::path& folder,
                   bool (*done)(const std::filesystem::path&), const std::filesystem::path& link) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process))
        return false;
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    for (int wait = 0; wait < 1000 && !done(link); ++wait) Sleep(10);
    return done(link);
}

}  // namespace

std::expected<FileLink, std::string> FileLink::make(std::string_view target,
                                                    const std::filesystem::path& link) {
    // Without the privilege, only an account in developer mode may make one.
    const BOOL made = CreateSymbolicLinkW(link.c_str(), platform::path_from_utf8(target).c_str(),
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD error = GetLastError();
    if (made && present(link)) return FileLink(link);
    if (!under_wine()) {
        return std::unexpected("this account cannot make symbolic links (error " +
                               std::to_string(error) + ")");
    }
    const std::wstring line = L"ln -s \"" + platform::path_from_utf8(target).wstring() + L"\" \"" +
                              link.filename().wstring() + L"\"";
    if (!run_unix_tool(L"Z:\\bin\\ln", line, link.parent_path(), present, link))
        return std::unexpected("Wine's Unix ln made no link");
    return FileLink(link);
}

FileLink::~FileLink() {
    if (path_.empty()) return;
    if (!under_wine()) {
        DeleteFileW(path_.c_str());
        return;
    }
    run_unix_tool(
        L"Z:\\bin\\rm", L"rm -f \"" + path_.filename().wstring() + L"\"", path_.parent_path(),
        [](const std::filesystem::path& link) { return !present(link); }, path_);
}

#else

std::expected<FileLink, std::string> FileLink::make(std::string_view target,
                                                    const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_symlink(platform::path_from_utf8(target), link, error);
    if (error)
        return std::unexpected("this account cannot make symbolic links: " + error.message());
    return FileLink(link);
}

FileLink::~FileLink() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

#endif

}  // namespace shell::test_support
