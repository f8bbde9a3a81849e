#pragma once
// The scripts that the shell runs in the page before the page's own.

#include <string>
#include <string_view>
#include <vector>

namespace shell::bridge {

// The bridge object, then the transport that carries `invoke_key` in its closure.
std::vector<std::string> bridge_scripts(std::string_view invoke_key);

// Runs in every frame: keeps request bodies that the view cannot hand over (Blobs, forms with
// files, streams) from reaching the bridge scheme as such.
std::string_view guard_script();

}  // namespace shell::bridge
