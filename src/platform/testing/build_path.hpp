#pragma once
// A file of the build (a stand-in program beside a test) as a test program reaches it.

#include <string>

namespace shell::test_support {

/// `path` as the build names it; under Wine, a path of the build machine is reached through the
/// drive Z:, which Wine maps to its root.
std::string build_path(std::string path);

}  // namespace shell::test_support
