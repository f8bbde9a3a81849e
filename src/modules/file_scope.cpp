/*
 * Holds a mutex-guarded set of exact path strings, added by allow and tested by allows.
 */
#include "modules/file_scope.hpp"

namespace shell::modules {

void FileScope::allow(std::string path) {
    std::lock_guard lock(mutex_);
    paths_.insert(std::move(path));
}

bool FileScope::allows(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return paths_.contains(path);
}

}  // namespace shell::modules
