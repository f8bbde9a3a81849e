// Replacing a file on POSIX systems where the system refuses this user something (a folder that
// takes no new file, a disk without a free entry, a file of another owner) or the name is a link
// that names nothing. The refusals run in a child process, as the user "nobody" when the tests run
// as root (who is refused nothing), so that they are the ones a user meets.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>

#include "platform/platform.hpp"

namespace shell::platform {
namespace {
namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// An export whose bytes all arrive, and one whose body breaks off after its first bytes.
std::expected<void, SystemError> whole(OutputFile& file) { return file.write(bytes("new export")); }
std::expected<void, SystemError> broken_off(OutputFile& file) {
    if (auto written = file.write(bytes("new ex")); !written) return written;
    return std::unexpected(SystemError{0, "the body broke off"});
}

// What a child saw, or why it could not set its case up (the case is then skipped).
using Seen = std::expected<std::string, std::string>;

// Runs `body` in a child process and returns what it saw. When `as_nobody` and this process is
// root, the child first becomes "nobody".
Seen in_child(bool as_nobody, const std::function<Seen()>& body) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return std::unexpected("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        Seen seen = std::unexpected("cannot become nobody");
        if (!as_nobody || ::geteuid() != 0 ||
            (::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0))
            seen = body();
        const std::string message = (seen ? "+" : "-") + (seen ? *seen : seen.error());
        (void)!::write(pipe_ends[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (message.empty()) return "the child ended without an answer";
    if (message[0] == '-') return std::unexpected(message.substr(1));
    return message.substr(1);
}

// Replaces `file` with `fill` and tells its error text, or "written", and what the file holds
// (its beginning).
std::string replace_and_look(const fs::path& file, const FileFill& fill) {
    const auto done = replace_file(file, fill);
    return (done ? std::string("written") : done.error().message) + " | " +
           read(file).substr(0, 40);
}

// The names in `folder`, or only those of part files.
std::string listing(const fs::path& folder, bool only_parts = false) {
    std::string names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = utf8_of(entry.path().filename());
        if (!only_parts || name.ends_with(".part")) names += name + " ";
    }
    return names;
}
std::string parts(const fs::path& folder) { return listing(folder, true); }

class Replacing : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("替换-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir / "stage");
        fs::create_directory(dir / "folder");
        fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec);
        file = dir / "folder" / "导出 records.json";
        std::ofstream(file) << "former export";
        // The folder, the file and the temporary folder belong to the user that acts.
        if (::geteuid() == 0) {
            for (const auto& path : {dir / "stage", dir / "folder", file})
                ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        }
        if (const char* former = std::getenv("TMPDIR")) former_tmpdir = former;
        ASSERT_EQ(::setenv("TMPDIR", (dir / "stage").c_str(), 1), 0);
    }
    void TearDown() override {
        if (former_tmpdir)
            ::setenv("TMPDIR", former_tmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        fs::permissions(dir / "folder", fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
    fs::path file;
    std::optional<std::string> former_tmpdir;
};

// The part file beside the export cannot be made: the folder lets the user write its files but
// not add one, or the disk has no free entry for a new file. The export is still written over the
// file, but only once all of its bytes have arrived: one whose body breaks off leaves the former
// file as it was, and nothing stays behind in the temporary folder.
TEST_F(Replacing, AnExportWhosePartFileCannotBeMadeKeepsTheFormerFileUntilAllOfItArrived) {
    const auto folder = dir / "folder";
    const auto both_exports = [&]() -> std::string {
        const auto broken = replace_and_look(file, broken_off);
        const auto written = replace_and_look(file, whole);
        return broken + " / " + written + " / left: " + listing(dir / "stage") + parts(folder);
    };
    struct Case {
        const char* name;
        bool as_nobody;
        std::function<Seen()> body;
    };
    const Case cases[] = {
        {"a folder that takes no new file", true,
         [&]() -> Seen {
             if (::chmod(folder.c_str(), 0555) != 0) return std::unexpected("no chmod");
             return both_exports();
         }},
        {"a disk without a free entry for a new file", false,
         [&]() -> Seen {
             // A small disk of its own, seen only by the child.
             if (::unshare(CLONE_NEWNS) != 0 ||
                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,nr_inodes=4") != 0)
                 return std::unexpected("this account cannot mount a small disk");
             std::ofstream(file) << "former export";
             for (int i = 0; std::ofstream(folder / std::to_string(i)); ++i) {
             }
             return both_exports();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto seen = in_child(c.as_nobody, c.body);
        if (!seen) {
            std::cout << "[ skipped  ] " << c.name << ": " << seen.error() << "\n";
            continue;
        }
        EXPECT_EQ(*seen, "the body broke off | former export / written | new export / left: ");
    }
}

// The disk is full, entries and room alike, and the new export is larger than the former one:
// it is refused before the file is touched, instead of being cut off by the full disk.
TEST_F(Replacing, AnExportLargerThanAFullDiskHoldsIsRefusedBeforeTheFileIsTouched) {
    const auto folder = dir / "folder";
    const auto seen = in_child(false, [&]() -> Seen {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,nr_inodes=4") != 0)
            return std::unexpected("this account cannot mount a small disk");
        std::ofstream(file) << "former export";
        std::ofstream filler(folder / "filler");
        for (int i = 0; i < 100000 && filler.put('f'); ++i) filler.flush();
        for (int i = 0; std::ofstream(folder / std::to_string(i)); ++i) {
        }
        const std::string large(256 * 1024, 'x');
        return replace_and_look(file, [&](OutputFile& out) { return out.write(bytes(large)); }) +
               " / left: " + listing(dir / "stage") + parts(folder);
    });
    if (!seen) GTEST_SKIP() << seen.error();
    EXPECT_EQ(*seen, "No space left on device | former export / left: ");
}

// A file of another owner that the user may not write, in the user's own folder: the export is
// refused as a write to it would be, and the file stays as it was, its owner's.
TEST_F(Replacing, AFileTheUserMayNotWriteIsNotReplacedThoughItsFolderIsTheUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give the file another owner";
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const auto seen = in_child(true, [&]() -> Seen { return replace_and_look(file, whole); });
    if (!seen) GTEST_SKIP() << seen.error();
    EXPECT_EQ(*seen, "Permission denied | former export");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(parts(dir / "folder"), "");
}

// The user chose a link whose file is not there (yet): the export becomes that file, as a write
// through the link would make it, and the link stays, now naming it. A link into a folder that is
// not there is refused as such a write is.
TEST_F(Replacing, AnExportToALinkThatNamesNothingMakesTheFileItNames) {
    const auto folder = dir / "folder";
    const auto link = folder / "link.json";
    fs::create_symlink("named.json", link);
    EXPECT_EQ(replace_and_look(link, whole), "written | new export");
    EXPECT_EQ(read(folder / "named.json"), "new export");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));

    const auto astray = folder / "astray.json";
    fs::create_symlink("no folder/named.json", astray);
    EXPECT_EQ(replace_and_look(astray, whole), "No such file or directory | ");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(astray)));
    EXPECT_EQ(parts(folder), "");
}

}  // namespace
}  // namespace shell::platform
