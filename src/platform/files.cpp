// What every backend shares on top of its own file calls.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>

#include "platform/landing_path.hpp"
#include "platform/platform.hpp"

namespace shell::platform {
namespace {

namespace fs = std::filesystem;

// A fresh name beside `path` for the bytes on their way: the file's own name, a random part and
// ".part", so that one left by a crash says what it was; `shortened`, only the random part and
// ".part", for a name that leaves no room for more within the system's limits.
fs::path part_name(const fs::path& path, bool shortened) {
    static thread_local std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    const std::string name = shortened ? std::string() : utf8_of(path.filename());
    return path.parent_path() / path_from_utf8(name + suffix);
}

SystemError ending_error() { return {0, "the program is ending"}; }

// The new files of the replacements under way, so that an ending process can take them away.
// A part file is created, and takes its target's name, only under the lock and only while the
// process is not ending.
class PartFiles {
  public:
    std::expected<OutputFile, SystemError> create(const fs::path& part,
                                                  const WriteOptions& options) {
        std::lock_guard lock(mutex_);
        if (ending_) return std::unexpected(ending_error());
        auto file = OutputFile::open(part, options);
        if (file) parts_.insert(part);
        return file;
    }

    std::expected<void, SystemError> move_to(const fs::path& part, const fs::path& target) {
        std::lock_guard lock(mutex_);
        if (ending_) return std::unexpected(ending_error());
        parts_.erase(part);
        return move_over(part, target);
    }

    // After a failure, once the part file is gone.
    void forget(const fs::path& part) {
        std::lock_guard lock(mutex_);
        parts_.erase(part);
    }

    bool ending() {
        std::lock_guard lock(mutex_);
        return ending_;
    }

    void remove_all() {
        std::lock_guard lock(mutex_);
        ending_ = true;
        std::error_code ignored;
        for (const auto& part : parts_) fs::remove(part, ignored);
    }

  private:
    std::mutex mutex_;
    std::set<fs::path> parts_;
    bool ending_ = false;
};

// Never destroyed: workers may still use it while the process ends.
PartFiles& part_files() {
    static auto* files = new PartFiles;
    return *files;
}

// How many folders are being filled (FolderUnderWay). Their holders remove a folder that is not
// kept themselves, once they have stopped writing into it: removing it from under a writer could
// fail on Windows, or see it made again by the writer's next step.
class FoldersUnderWay {
  public:
    std::expected<void, SystemError> create(const fs::path& folder) {
        std::lock_guard lock(mutex_);
        if (ending_) return std::unexpected(ending_error());
        auto created = create_private_folder(folder);
        if (created) ++held_;
        return created;
    }

    void release() {
        std::lock_guard lock(mutex_);
        --held_;
        released_.notify_all();
    }

    bool ending() {
        std::lock_guard lock(mutex_);
        return ending_;
    }

    // No folder is made from now on; returns once every one is released.
    void end() {
        std::unique_lock lock(mutex_);
        ending_ = true;
        released_.wait(lock, [this] { return held_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    int held_ = 0;
    bool ending_ = false;
};

// Never destroyed, as the part files.
FoldersUnderWay& folders_under_way() {
    static auto* folders = new FoldersUnderWay;
    return *folders;
}

}  // namespace

void end_process(int status) {
    folders_under_way().end();
    part_files().remove_all();
    std::fflush(nullptr);
    std::_Exit(status);
}

bool process_ending() { return folders_under_way().ending(); }

std::expected<FolderUnderWay, SystemError> FolderUnderWay::create(const fs::path& path) {
    if (auto created = folders_under_way().create(path); !created)
        return std::unexpected(created.error());
    return FolderUnderWay(path);
}

FolderUnderWay::FolderUnderWay(FolderUnderWay&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

FolderUnderWay& FolderUnderWay::operator=(FolderUnderWay&& other) noexcept {
    if (this != &other) {
        release(true);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

FolderUnderWay::~FolderUnderWay() { release(true); }

void FolderUnderWay::keep() noexcept { release(false); }

void FolderUnderWay::release(bool remove) noexcept {
    if (path_.empty()) return;
    std::error_code ignored;
    if (remove) fs::remove_all(path_, ignored);
    path_.clear();
    folders_under_way().release();
}

std::expected<void, SystemError> write_file(const fs::path& path, const WriteOptions& options,
                                            const FileFill& fill) {
    auto file = OutputFile::open(path, options);
    if (!file) return std::unexpected(file.error());
    if (auto written = fill(*file); !written) return written;
    return file->close();
}

std::expected<void, SystemError> write_file(const fs::path& path,
                                            std::span<const std::uint8_t> bytes,
                                            const WriteOptions& options) {
    return write_file(path, options, [bytes](OutputFile& file) { return file.write(bytes); });
}

std::expected<void, SystemError> replace_file(const fs::path& path, const FileFill& fill) {
    const auto target = landing_path(path);
    std::error_code error;
    const auto status = fs::status(target, error);
    const bool exists = fs::exists(status);
    if (exists && (!fs::is_regular_file(status) ||
                   (status.permissions() & fs::perms::owner_write) == fs::perms::none)) {
        return write_file(path, {}, fill);
    }
    WriteOptions options{.create_new = true, .follow_links = false};
    if (exists) options.mode = static_cast<std::uint32_t>(status.permissions() & fs::perms::mask);
    fs::path part;
    std::optional<OutputFile> file;
    bool shortened = false;
    for (int attempt = 0; attempt < 8 && !file; ++attempt) {
        part = part_name(target, shortened);
        auto opened = part_files().create(part, options);
        if (opened) {
            file.emplace(std::move(*opened));
        } else if (part_files().ending()) {
            return std::unexpected(opened.error());
        } else if (!opened.error().exists) {
            if (shortened) return write_file(path, {}, fill);
            shortened = true;  // a long name may leave no room for the suffix
        }
    }
    if (!file) return write_file(path, {}, fill);
    // The creation mask may have narrowed the former file's permissions.
    if (exists) fs::permissions(part, status.permissions() & fs::perms::mask, error);
    // On the disk before it takes the name: a power cut must not leave the name on bytes that
    // were still only in the cache.
    auto done = fill(*file);
    if (done) done = file->sync();
    if (done) done = file->close();
    if (done) done = part_files().move_to(part, target);
    if (!done) {
        file.reset();
        fs::remove(part, error);
        part_files().forget(part);
    }
    return done;
}

}  // namespace shell::platform
