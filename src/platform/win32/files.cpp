// Files and folders on Windows.
#include <windows.h>
// After windows.h, which these need.
#include <sddl.h>

#include <string>

#include "platform/landing_path.hpp"
#include "platform/win32/text.hpp"

namespace shell::platform {
namespace {

using win32::system_error;

HANDLE handle_of(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

DWORD disposition(const WriteOptions& options) {
    if (options.create_new) return CREATE_NEW;
    if (options.append) return options.create ? OPEN_ALWAYS : OPEN_EXISTING;
    return options.create ? CREATE_ALWAYS : TRUNCATE_EXISTING;
}

// A security descriptor that gives the current user full control, and no other user any access:
// the system's own account and the administrators keep theirs, as in the user's temporary folder,
// since Windows Installer's service (running as the system) reads an update's package from there
// for an installation for all users. Nothing when the user's identity cannot be read.
PSECURITY_DESCRIPTOR private_descriptor() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    wchar_t* sid = nullptr;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        // Protected from inheritance; full access for that user, the system (SY) and the
        // administrators (BA) to the folder and what it holds.
        const std::wstring text =
            L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
        LocalFree(sid);
        ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                             &descriptor, nullptr);
    }
    CloseHandle(token);
    return descriptor;
}

// The name of the file `file` is open on, as the system resolved it: every link on the way
// followed, in the long form ("\\?\C:\..." or "\\?\UNC\server\..."); empty on failure.
std::wstring final_name(HANDLE file) {
    std::wstring name(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < name.size()) return name.substr(0, length);
        name.assign(length, L'\0');  // the size asked for, its terminating null included
    }
    return {};
}

// A long-form name in the usual form, which every file call takes (the standard library's status
// calls among them); empty when it does not fit the usual limit in that form.
std::wstring usual_form(std::wstring name) {
    if (name.starts_with(LR"(\\?\UNC\)")) {
        name.replace(0, 8, LR"(\\)");
    } else if (name.starts_with(LR"(\\?\)") && name.size() > 6 && name[5] == L':') {
        name.erase(0, 4);
    } else {
        return name;
    }
    return name.size() < MAX_PATH ? name : std::wstring();
}

}  // namespace

// MinGW's std::filesystem does not see the system's symbolic links (it takes one for the file it
// names), so the system itself is asked which file opening `path` reaches.
std::filesystem::path landing_path(const std::filesystem::path& path) {
    // Opened for no access at all: only its name is wanted, and no sharing is refused.
    HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    const std::wstring reached = usual_form(final_name(file));
    CloseHandle(file);
    if (reached.empty()) return path;
    // No link on the way: the caller's own spelling of the name stays.
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (!error &&
        CompareStringOrdinal(absolute.c_str(), -1, reached.c_str(), -1, TRUE) == CSTR_EQUAL)
        return path;
    return reached;
}

// The read-only attribute is what refuses a write here, which the standard library shows as the
// owner's missing write permission.
bool may_write(const std::filesystem::path& path) {
    std::error_code error;
    const auto permissions = std::filesystem::status(path, error).permissions();
    return !error &&
           (permissions & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
}

std::expected<OutputFile, SystemError> OutputFile::open(const std::filesystem::path& path,
                                                        const WriteOptions& options) {
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    // Opening the link itself: a new file cannot be created through it, an existing one is not
    // a regular file and is refused below.
    if (!options.follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD access = options.append ? FILE_APPEND_DATA : GENERIC_WRITE;
    // Others may write the same file meanwhile, as on POSIX: the page may hold two handles to
    // one file, one of them appending. It may be removed while open, as on POSIX, so that an
    // ending program can take away the new file of a replacement that another thread writes.
    HANDLE file =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition(options), flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::unexpected(system_error(GetLastError()));
    if (!options.follow_links) {
        FILE_ATTRIBUTE_TAG_INFO info{};
        if (GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info) &&
            (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            CloseHandle(file);
            return std::unexpected(system_error(ERROR_CANT_ACCESS_FILE));
        }
    }
    return OutputFile(reinterpret_cast<std::intptr_t>(file));
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) CloseHandle(handle_of(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (handle_ != -1) CloseHandle(handle_of(handle_));
}

std::expected<void, SystemError> OutputFile::write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD step = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_of(handle_), bytes.data() + done, step, &written, nullptr))
            return std::unexpected(system_error(GetLastError()));
        done += written;
    }
    return {};
}

std::expected<void, SystemError> OutputFile::sync() {
    if (!FlushFileBuffers(handle_of(handle_))) return std::unexpected(system_error(GetLastError()));
    return {};
}

std::expected<void, SystemError> OutputFile::close() {
    HANDLE file = handle_of(handle_);
    handle_ = -1;
    if (!CloseHandle(file)) return std::unexpected(system_error(GetLastError()));
    return {};
}

std::expected<void, SystemError> move_over(const std::filesystem::path& from,
                                           const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::unexpected(system_error(GetLastError()));
    return {};
}

std::expected<void, SystemError> create_private_folder(const std::filesystem::path& path) {
    PSECURITY_DESCRIPTOR descriptor = private_descriptor();
    if (!descriptor) return std::unexpected(system_error(GetLastError()));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const BOOL created = CreateDirectoryW(path.c_str(), &attributes);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (!created) return std::unexpected(system_error(error));
    return {};
}

std::optional<std::filesystem::path> temp_dir() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
    if (length == 0 || length > MAX_PATH + 1) return std::nullopt;
    return std::filesystem::path(std::wstring(buffer, length));
}

}  // namespace shell::platform
