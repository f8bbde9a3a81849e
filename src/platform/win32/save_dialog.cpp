// The save-file dialog on a thread of its own, so the main thread keeps serving the page.
#include "platform/win32/save_dialog.hpp"

#include <shobjidl.h>

#include <thread>
#include <vector>

#include "platform/win32/text.hpp"

namespace shell::platform::win32 {
namespace {

struct FileType {
    std::wstring name;
    std::wstring pattern;
};

std::vector<FileType> file_types(const std::vector<FileFilter>& filters) {
    if (filters.empty()) return {{L"All Files", L"*.*"}};
    std::vector<FileType> types;
    for (const auto& filter : filters) {
        std::wstring pattern;
        for (const auto& extension : filter.extensions) {
            if (!pattern.empty()) pattern += L';';
            pattern += L"*." + widen(extension);
        }
        types.push_back({widen(filter.name), pattern.empty() ? L"*.*" : pattern});
    }
    return types;
}

// The chosen path, or nothing when the user cancelled or the dialog could not be shown.
std::optional<std::string> ask(HWND owner, const SaveDialogOptions& options) {
    IFileSaveDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileSaveDialog, reinterpret_cast<void**>(&dialog))))
        return std::nullopt;
    const auto types = file_types(options.filters);
    std::vector<COMDLG_FILTERSPEC> specs;
    for (const auto& type : types) specs.push_back({type.name.c_str(), type.pattern.c_str()});
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    if (options.default_name) dialog->SetFileName(widen(*options.default_name).c_str());
    if (options.title) dialog->SetTitle(widen(*options.title).c_str());
    // The common item dialog always lets the user make folders; `can_create_directories` has
    // nothing to switch here.
    std::optional<std::string> chosen;
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&item))) {
        wchar_t* path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) chosen = narrow(path);
        CoTaskMemFree(path);
        item->Release();
    }
    dialog->Release();
    return chosen;
}

}  // namespace

void show_save_dialog_on_own_thread(HWND owner, SaveDialogOptions options,
                                    std::function<void(std::optional<std::string>)> done) {
    std::thread([owner, options = std::move(options), done = std::move(done)] {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        auto chosen = SUCCEEDED(com) ? ask(owner, options) : std::nullopt;
        if (SUCCEEDED(com)) CoUninitialize();
        done(std::move(chosen));
    }).detach();
}

}  // namespace shell::platform::win32
