#pragma once
// The host module "fs": writing a file that the user chose in the save dialog.

#include <memory>

#include "bridge/module.hpp"
#include "modules/file_scope.hpp"

namespace shell::modules {

bridge::HostModule fs_module(std::shared_ptr<FileScope> scope);

// "plugin:fs|write_file": bytes (raw, or a JSON array of numbers) with the headers "path" and
// "options". Exposed for tests.
bridge::CommandResult write_file(const bridge::Call& call, const FileScope& scope);

}  // namespace shell::modules
