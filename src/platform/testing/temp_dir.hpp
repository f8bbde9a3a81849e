#pragma once
// A fresh private folder under the user's temporary folder for one test, removed with everything
// in it when the object goes, so that test runs leave nothing behind.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace shell::test_support {

class TempDir {
  public:
    /// The folder is named `prefix` + "-" + a random number; throws when none can be made.
    explicit TempDir(std::string_view prefix = "shell-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    /// Names of the entries directly inside the folder, as UTF-8.
    std::vector<std::string> listing() const;

  private:
    std::filesystem::path path_;
};

}  // namespace shell::test_support
