#pragma once
// The host module "fs": writing a file that the user chose in the save dialog, at once or
// through a file handle.

#include <memory>

#include "bridge/module.hpp"
#include "modules/file_scope.hpp"

namespace shell::modules {

bridge::HostModule fs_module(std::shared_ptr<FileScope> scope);

// "plugin:fs|write_file": bytes (raw, or a JSON array of numbers) with the headers "path" and
// "options". Exposed for tests.
bridge::CommandResult write_file(const bridge::Call& call, const FileScope& scope);

// "plugin:fs|open" {path, options}: a file of the run-time file scope opened for writing, as a
// resource handle. "plugin:fs|write" {rid, data} (or the raw bytes with the header "rid"): writes
// all the bytes through the handle and answers their number.
bridge::CommandResult open_file(const bridge::Call& call, const FileScope& scope,
                                bridge::ResourceTable& resources);
bridge::CommandResult write_through(const bridge::Call& call, bridge::ResourceTable& resources);

}  // namespace shell::modules
