#pragma once
// A symbolic link for a test, where the system and the account can make one.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace shell::test_support {

/// A symbolic link in a test's folder; the link, not the file it names, goes when this goes.
class FileLink {
  public:
    /// Makes a link at `link` to `target`, a name in the same folder; fails with the reason none
    /// could be made (the test that needs one is then skipped).
    static std::expected<FileLink, std::string> make(std::string_view target,
                                                     const std::filesystem::path& link);
    FileLink(FileLink&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    FileLink& operator=(FileLink&&) = delete;
    ~FileLink();

  private:
    explicit FileLink(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace shell::test_support
