#pragma once
// The files that the page may write in this run: exactly the paths the save dialog returned.

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace shell::modules {

class FileScope {
  public:
    void allow(std::string path);
    // Compares the path as given: no pattern, no normalisation.
    bool allows(std::string_view path) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> paths_;
};

}  // namespace shell::modules
