// Files and folders on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/landing_path.hpp"
#include "platform/platform.hpp"

namespace shell::platform {
namespace {

// The exists flag is set only for EEXIST, as when an exclusive create meets a taken name or a
// folder already exists.
SystemError error_of(int code) { return {code, std::strerror(code), code == EEXIST}; }

int open_flags(const WriteOptions& options) {
    int flags = O_WRONLY | O_CLOEXEC;
    // Without append, opening cuts the file to zero length, so a write replaces all former bytes.
    flags |= options.append ? O_APPEND : O_TRUNC;
    if (options.create) flags |= O_CREAT;
    // O_EXCL with O_CREAT fails with EEXIST when the name is taken, a symbolic link at the name
    // included.
    if (options.create_new) flags |= O_CREAT | O_EXCL;
    if (!options.follow_links) flags |= O_NOFOLLOW;
    return flags;
}

}  // namespace

std::expected<OutputFile, SystemError> OutputFile::open(const std::filesystem::path& path,
                                                        const WriteOptions& options) {
    // The mode, 0666 unless given, is narrowed by the umask and applies only when the file is
    // created.
    const int fd = ::open(path.c_str(), open_flags(options), options.mode.value_or(0666));
    if (fd < 0) return std::unexpected(error_of(errno));
    return OutputFile(fd);
}

// The source keeps -1 so that its destructor closes nothing.
OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::expected<void, SystemError> OutputFile::write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Short writes advance `done`; 10 bytes written as 6 then 4 take two calls.
        const auto n = ::write(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes is reported as EIO rather than looping forever.
        if (n <= 0) return std::unexpected(error_of(n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, SystemError> OutputFile::sync() {
    if (::fsync(static_cast<int>(handle_)) != 0) return std::unexpected(error_of(errno));
    return {};
}

std::expected<void, SystemError> OutputFile::close() {
    const int fd = static_cast<int>(handle_);
    // The handle is cleared before closing, so the destructor never closes it again, even when
    // close fails.
    handle_ = -1;
    if (::close(fd) != 0) return std::unexpected(error_of(errno));
    return {};
}

std::expected<void, SystemError> move_over(const std::filesystem::path& from,
                                           const std::filesystem::path& to) {
    // rename replaces an existing `to` in one step, but only within one file system.
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(error_of(errno));
    return {};
}

std::expected<void, SystemError> create_private_folder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(error_of(errno));
    return {};
}

std::filesystem::path landing_path(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
    // canonical fails when the link's target is missing; the link's own path is then returned.
    auto target = std::filesystem::canonical(path, error);
    return error ? path : target;
}

// Asked of the system, which knows the file's owner, group and access lists and the process's
// identity (its effective one, which opening the file uses).
bool may_write(const std::filesystem::path& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::optional<std::filesystem::path> temp_dir() {
    std::error_code ec;
    // The error-code form reports failure in `ec` instead of throwing.
    auto dir = std::filesystem::temp_directory_path(ec);
    // Without TMPDIR and the like, the standard library still names /tmp.
    if (ec || dir.empty()) return std::filesystem::path("/tmp");
    return dir;
}

}  // namespace shell::platform
