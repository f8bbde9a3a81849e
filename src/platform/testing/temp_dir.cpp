/*
 * Makes a randomly named private folder under the temporary folder, retrying on clashes, lists its
 * entries, and deletes it with its contents on destruction.
 */
#include "platform/testing/temp_dir.hpp"

#include <random>
#include <stdexcept>

#include "platform/platform.hpp"

namespace shell::test_support {

TempDir::TempDir(std::string_view prefix) {
    const auto base = platform::temp_dir();
    if (!base) throw std::runtime_error("no folder for temporary files");
    std::random_device random;
    // Up to 100 names are tried; any failed creation, a clash or otherwise, moves on to a new
    // name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ =
            *base / platform::path_from_utf8(std::string(prefix) + "-" + std::to_string(random()));
        if (platform::create_private_folder(path_)) return;
    }
    throw std::runtime_error("no fresh temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are swallowed so the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(platform::utf8_of(entry.path().filename()));
    return names;
}

}  // namespace shell::test_support
