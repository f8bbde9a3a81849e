// What every backend shares on top of its own file calls.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <vector>

#include "platform/landing_path.hpp"
#include "platform/platform.hpp"

namespace shell::platform {
namespace {

namespace fs = std::filesystem;

// A fresh name in `folder` for the bytes on their way to the file `name`: its name, a random part
// and ".part", so that one left by a crash says what it was; `shortened`, only the random part and
// ".part", for a name that leaves no room for more within the system's limits.
fs::path part_name(const fs::path& folder, const fs::path& name, bool shortened) {
    static thread_local std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    const std::string kept = shortened ? std::string() : utf8_of(name.filename());
    return folder / path_from_utf8(kept + suffix);
}

SystemError ending_error() { return {0, "the program is ending"}; }

SystemError error_of(std::error_code error) { return {error.value(), error.message()}; }
SystemError error_of(std::errc code) { return error_of(std::make_error_code(code)); }

// Writes the bytes of the file `from` over the file `to`, which is emptied first. Refused before
// anything is written when the disk has no room for them even with the former content gone.
std::expected<void, SystemError> copy_in_place(const fs::path& from, const fs::path& to) {
    std::error_code error;
    const auto size = fs::file_size(from, error);
    if (error) return std::unexpected(error_of(error));
    const auto former = fs::file_size(to, error);
    const auto room = fs::space(to, error);
    // A file system that tells no capacity (some network ones) tells nothing about its room.
    if (!error && room.capacity > 0 && size > former && size - former > room.available)
        return std::unexpected(error_of(std::errc::no_space_on_device));
    std::ifstream in(from, std::ios::binary);
    if (!in) return std::unexpected(error_of(std::errc::io_error));
    return write_file(to, {}, [&in](OutputFile& file) -> std::expected<void, SystemError> {
        std::vector<std::uint8_t> buffer(1 << 16);
        while (in) {
            in.read(reinterpret_cast<char*>(buffer.data()), std::ssize(buffer));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (auto written = file.write({buffer.data(), got}); !written) return written;
        }
        if (in.bad()) return std::unexpected(error_of(std::errc::io_error));
        return file.sync();
    });
}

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

    // Copies the gathered bytes of `part` over `target` in place. Under the lock, so that an ending
    // process waits for the copy instead of leaving the file half-written.
    std::expected<void, SystemError> copy_over(const fs::path& part, const fs::path& target) {
        std::lock_guard lock(mutex_);
        if (ending_) return std::unexpected(ending_error());
        return copy_in_place(part, target);
    }

    // After a failure, or a copy, once the part file is gone.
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

namespace {

// A new part file in `folder` for the bytes on their way to the file `name`, and its path.
std::expected<std::pair<fs::path, OutputFile>, SystemError> new_part(const fs::path& folder,
                                                                     const fs::path& name,
                                                                     const WriteOptions& options) {
    SystemError last;
    bool shortened = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto part = part_name(folder, name, shortened);
        auto opened = part_files().create(part, options);
        if (opened) return std::pair{std::move(part), std::move(*opened)};
        if (part_files().ending()) return std::unexpected(opened.error());
        if (!opened.error().exists) {
            if (shortened) return std::unexpected(opened.error());
            shortened = true;  // a long name may leave no room for the suffix
        }
        last = opened.error();
    }
    return std::unexpected(last);
}

// Fills the part file, and the file takes it: moved over `target`, or copied over it in place.
std::expected<void, SystemError> fill_and_land(fs::path part, OutputFile file, const FileFill& fill,
                                               const fs::path& target, bool in_place) {
    auto done = fill(file);
    // On the disk before it takes the name: a power cut must not leave the name on bytes that
    // were still only in the cache.
    if (done && !in_place) done = file.sync();
    if (done) done = file.close();
    if (done)
        done = in_place ? part_files().copy_over(part, target) : part_files().move_to(part, target);
    if (done && !in_place) return done;
    { const auto closed = std::move(file); }  // closed before it goes, as Windows needs
    std::error_code ignored;
    fs::remove(part, ignored);
    part_files().forget(part);
    return done;
}

}  // namespace

std::expected<void, SystemError> replace_file(const fs::path& path, const FileFill& fill) {
    const auto target = landing_path(path);
    std::error_code error;
    const auto status = fs::status(target, error);
    const bool exists = fs::exists(status);
    // Written in place, where the system then refuses what the user may not do.
    if (exists && (!fs::is_regular_file(status) || !may_write(target)))
        return write_file(path, {}, fill);
    // A link whose file is not there: written through, so that the system makes the file it names
    // (or refuses, as for a folder that is not there) with the checks it applies to links, rather
    // than the link giving way to a plain file. Nothing is there to lose. (The Windows build's
    // standard library sees no link of that system; its links are found by landing_path alone.)
    if (!exists && fs::is_symlink(fs::symlink_status(path, error)))
        return write_file(path, {}, fill);
    WriteOptions options{.create_new = true, .follow_links = false};
    if (exists) options.mode = static_cast<std::uint32_t>(status.permissions() & fs::perms::mask);
    auto part = new_part(target.parent_path(), target, options);
    if (part) {
        // The creation mask may have narrowed the former file's permissions.
        if (exists) fs::permissions(part->first, status.permissions() & fs::perms::mask, error);
        return fill_and_land(std::move(part->first), std::move(part->second), fill, target, false);
    }
    if (part_files().ending()) return std::unexpected(part.error());
    // No file beside it: the folder takes no new one (the user may write its files but not add
    // any), or the disk has no free entry. A new file loses nothing if written straight away; an
    // existing one is written over only once all the bytes have arrived in the temporary folder,
    // so that a write that breaks off leaves it as it was.
    if (!exists) return write_file(path, {}, fill);
    // Only a failure of the disk during the copy itself could still leave it part-written.
    const auto folder = temp_dir();
    if (!folder) return std::unexpected(part.error());
    const WriteOptions gathered{.create_new = true, .follow_links = false, .mode = 0600};
    auto staged = new_part(*folder, target, gathered);
    if (!staged) return std::unexpected(part_files().ending() ? staged.error() : part.error());
    return fill_and_land(std::move(staged->first), std::move(staged->second), fill, target, true);
}

}  // namespace shell::platform
