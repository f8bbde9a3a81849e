// The per-user local application-data folder (the known folder Local AppData).
#include <windows.h>
// After windows.h, which these need.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/platform.hpp"

namespace shell::platform {

std::optional<std::filesystem::path> local_data_dir() {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result) && path && *path) folder = std::filesystem::path(path);
    // The system allocates the text even when the call fails.
    CoTaskMemFree(path);
    return folder;
}

}  // namespace shell::platform
