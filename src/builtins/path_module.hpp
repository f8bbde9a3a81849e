#pragma once
// The built-in module "path": path texts in the platform's own form, and the user's known
// folders.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/module.hpp"
#include "platform/queries.hpp"

namespace shell::builtins {

using FolderLookup = std::function<std::optional<std::filesystem::path>(platform::KnownFolder)>;

// A base folder by the name of its scope variable ("appData", "APPDATA", "download", …; letter
// case does not matter), the application's own folders under `identifier`. Fails with the text
// the page sees for an unknown name or a folder the system does not have.
std::expected<std::filesystem::path, std::string> base_directory(std::string_view name,
                                                                 std::string_view identifier,
                                                                 const FolderLookup& lookup);

bridge::HostModule path_module(std::string identifier, FolderLookup lookup);

}  // namespace shell::builtins
