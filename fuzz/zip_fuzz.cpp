// A downloaded update package in memory, as the installer step receives it after the signature
// check. Whatever the archive holds, nothing is written outside the new folder, no link is made,
// and a refused package leaves nothing behind.
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "check.hpp"
#include "updates/installer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace shell::updates;

// The folder the packages are unpacked under, made once per process in the temporary folder
// (scripts/fuzz.sh gives each run its own and removes it).
const fs::path& parent() {
    static const fs::path folder = [] {
        std::string name = (fs::temp_directory_path() / "zip-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(name.data()) != nullptr);
        return fs::path(name);
    }();
    return folder;
}

bool inside(const fs::path& base, const fs::path& path) {
    const auto relative = path.lexically_relative(base);
    return !relative.empty() && *relative.begin() != "..";
}

// A name the check lets through stays inside the folder it is unpacked into.
void check_names(std::span<const std::uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source) zip_source_free(source);
        return;
    }
    const fs::path base = "/unpack/here";
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name || unsafe_entry_reason(name)) continue;
        std::string plain = name;
        std::replace(plain.begin(), plain.end(), '\\', '/');
        const auto target = (base / plain).lexically_normal();
        FUZZ_CHECK(inside(base, target));
    }
    zip_discard(archive);
}

void check_left_behind(const Result<InstallerFile>& installer) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(parent(), ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        FUZZ_CHECK(!ec);
        FUZZ_CHECK(installer.has_value());  // a refused package leaves nothing
        FUZZ_CHECK(!it->is_symlink());
        FUZZ_CHECK(inside(installer->folder, it->path()) || it->path() == installer->folder);
    }
    if (!installer) return;
    FUZZ_CHECK(inside(installer->folder, installer->path));
    FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(installer->path)));
    const auto extension = installer->path.extension();
    FUZZ_CHECK(extension == ".exe" || extension == ".msi");
    fs::remove_all(installer->folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    check_names(bytes);
    if (size >= 2 && data[0] != 'P') (void)unsafe_entry_reason(shell::fuzz::as_text(data, size));
    check_left_behind(prepare_installer(bytes, parent(), "fuzz", "1.0.0"));
    return 0;
}
