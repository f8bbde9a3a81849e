#pragma once
// The host module "dialog": the save-file dialog, and the page script that routes the page's
// alert and confirm through the module.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/module.hpp"
#include "modules/file_scope.hpp"

namespace shell::modules {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct SaveDialogRequest {
    std::optional<std::string> default_path;  // a bare name, proposed in the name field
    std::optional<std::string> title;
    std::vector<FileFilter> filters;
    bool can_create_directories = true;
    std::string owner_window = "main";
};

// Shows the dialog and blocks the calling worker until the user answers: the chosen path, or
// nothing when cancelled.
using SaveDialogPresenter = std::function<std::optional<std::string>(const SaveDialogRequest&)>;

bridge::HostModule dialog_module(std::shared_ptr<FileScope> scope, SaveDialogPresenter present);

// Reads the arguments of "plugin:dialog|save"; of the suggested path only its name is kept.
std::expected<SaveDialogRequest, std::string> read_save_request(const bridge::Value& payload);

}  // namespace shell::modules
