// The user's known folders: Local AppData for the view's data, and the others by kind.
#include <windows.h>
// After windows.h, which these need.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/platform.hpp"

namespace shell::platform {

namespace {

// Gives nothing when the call fails or the folder path is empty.
std::optional<std::filesystem::path> known(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result) && path && *path) folder = std::filesystem::path(path);
    // The system allocates the text even when the call fails.
    CoTaskMemFree(path);
    return folder;
}

std::optional<std::filesystem::path> program_folder() {
    // Room for 32767 characters plus the terminating null.
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // When the name is cut short, GetModuleFileNameW returns the full buffer size. A length of the
    // size or more therefore counts as failure, as does 0.
    if (length == 0 || length >= path.size()) return std::nullopt;
    path.resize(length);
    // Drops the file name, so C:\App\shell.exe gives C:\App.
    return std::filesystem::path(path).parent_path();
}

}  // namespace

std::optional<std::filesystem::path> local_data_dir() { return known(FOLDERID_LocalAppData); }

std::optional<std::filesystem::path> known_folder(KnownFolder kind) {
    switch (kind) {
        case KnownFolder::home:
            return known(FOLDERID_Profile);
        case KnownFolder::temp:
            return temp_dir();
        case KnownFolder::data:
        case KnownFolder::config:
            // data and config share the roaming folder.
            return known(FOLDERID_RoamingAppData);
        case KnownFolder::local_data:
        case KnownFolder::cache:
            // local_data and cache share the local folder.
            return known(FOLDERID_LocalAppData);
        case KnownFolder::runtime:
            return std::nullopt;  // Windows has no such folder
        case KnownFolder::executable:
            return program_folder();
        case KnownFolder::desktop:
            return known(FOLDERID_Desktop);
        case KnownFolder::document:
            return known(FOLDERID_Documents);
        case KnownFolder::download:
            return known(FOLDERID_Downloads);
        case KnownFolder::picture:
            return known(FOLDERID_Pictures);
        case KnownFolder::audio:
            return known(FOLDERID_Music);
        case KnownFolder::video:
            return known(FOLDERID_Videos);
        case KnownFolder::public_share:
            return known(FOLDERID_Public);
        case KnownFolder::templates:
            return known(FOLDERID_Templates);
        case KnownFolder::font:
            return known(FOLDERID_Fonts);
    }
    // Reached only for a value outside the cases above.
    return std::nullopt;
}

}  // namespace shell::platform
