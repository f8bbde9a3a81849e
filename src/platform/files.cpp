// What every backend shares on top of its own file calls.
#include "platform/platform.hpp"

namespace shell::platform {

std::expected<void, SystemError> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes,
                                            const WriteOptions& options) {
    auto file = OutputFile::open(path, options);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return written;
    return file->close();
}

}  // namespace shell::platform
