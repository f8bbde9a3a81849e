/*
 * On Windows, "/tmp/x" becomes "Z:\tmp\x"; other paths, and every path elsewhere, return
 * unchanged.
 */
#include "platform/testing/build_path.hpp"

#include <algorithm>

namespace shell::test_support {

std::string build_path(std::string path) {
#ifdef _WIN32
    if (path.starts_with('/')) {
        path = "Z:" + path;
        std::replace(path.begin(), path.end(), '/', '\\');
    }
#endif
    return path;
}

}  // namespace shell::test_support
