#pragma once
// What each backend's file calls give the file calls that all of them share (files.cpp).

#include <filesystem>

namespace shell::platform {

// The file that a write to `path` lands in: a symbolic link is followed to the file it names;
// any other path, a missing one or a link that names nothing, is `path` itself. Each backend asks
// its own system, which alone sees every kind of link it has.
std::filesystem::path landing_path(const std::filesystem::path& path);

// Whether this process may write the existing file `path`, as its system decides: a file it may
// not write is not replaced either, though its folder would let the process put a new one there.
bool may_write(const std::filesystem::path& path);

}  // namespace shell::platform
