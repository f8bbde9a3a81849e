// The file and folder calls of the platform layer, on the real file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/platform.hpp"
#include "platform/testing/build_path.hpp"
#include "platform/testing/file_link.hpp"

namespace shell::platform {
namespace {
namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class Files : public testing::Test {
  protected:
    void SetUp() override {
        const auto base = temp_dir();
        ASSERT_TRUE(base);
        dir = *base / path_from_utf8("平台-" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(create_private_folder(dir));
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(Files, WritesTruncatesAppendsAndCreatesExclusively) {
    const auto file = dir / path_from_utf8("导出 records.json");
    ASSERT_TRUE(write_file(file, bytes("first line"), {}));
    ASSERT_TRUE(write_file(file, bytes("new"), {}));
    EXPECT_EQ(read(file), "new");
    ASSERT_TRUE(write_file(file, bytes("+more"), {.append = true}));
    EXPECT_EQ(read(file), "new+more");

    const auto taken = write_file(file, bytes("x"), {.create_new = true});
    ASSERT_FALSE(taken);
    EXPECT_TRUE(taken.error().exists);
    EXPECT_FALSE(taken.error().message.empty());
    EXPECT_EQ(read(file), "new+more");

    const auto missing = write_file(dir / "absent", bytes("x"), {.create = false});
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().exists);
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST_F(Files, WritesInPiecesAndReportsAFolderInTheWay) {
    auto out = OutputFile::open(dir / "pieces", {.create_new = true});
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->write(bytes("one ")));
    ASSERT_TRUE(out->write(bytes("two")));
    ASSERT_TRUE(out->close());
    EXPECT_EQ(read(dir / "pieces"), "one two");
    EXPECT_FALSE(write_file(dir, bytes("x"), {}));
}

TEST_F(Files, ExclusiveCreationDoesNotFollowALinkPlantedAtTheName) {
    const auto target = dir / "target";
    ASSERT_TRUE(write_file(target, bytes("kept"), {}));
    std::error_code ec;
    fs::create_symlink(target, dir / "planted", ec);
    if (ec) GTEST_SKIP() << "this account cannot make symbolic links: " << ec.message();
    const WriteOptions private_new{.create_new = true, .follow_links = false, .mode = 0700};
    EXPECT_FALSE(write_file(dir / "planted", bytes("evil"), private_new));
    EXPECT_FALSE(write_file(dir / "planted", bytes("evil"), {.follow_links = false}));
    EXPECT_EQ(read(target), "kept");
}

TEST_F(Files, PrivateFolderIsNewAndOwnersOnly) {
    const auto folder = dir / "private";
    ASSERT_TRUE(create_private_folder(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    const auto again = create_private_folder(folder);
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().exists);
    EXPECT_FALSE(create_private_folder(dir / "no" / "parent"));
#ifndef _WIN32
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

// A folder being filled goes with what it holds when dropped, also after being handed on; a kept
// one stays. A taken name is refused, as for any private folder.
TEST_F(Files, FolderUnderWayGoesWhenDroppedAndStaysWhenKept) {
    const auto dropped = dir / "dropped";
    {
        auto folder = FolderUnderWay::create(dropped);
        ASSERT_TRUE(folder);
        ASSERT_TRUE(write_file(dropped / "setup.exe", bytes("MZ"), {}));
        const auto taken = FolderUnderWay::create(dropped);
        ASSERT_FALSE(taken);
        EXPECT_TRUE(taken.error().exists);
        FolderUnderWay moved = std::move(*folder);
        EXPECT_EQ(moved.path(), dropped);
    }
    EXPECT_FALSE(fs::exists(dropped));

    const auto kept = dir / "kept";
    {
        auto folder = FolderUnderWay::create(kept);
        ASSERT_TRUE(folder);
        ASSERT_TRUE(write_file(kept / "setup.exe", bytes("MZ"), {}));
        folder->keep();
    }
    EXPECT_EQ(read(kept / "setup.exe"), "MZ");
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(utf8_of(entry.path().filename()));
    return names;
}

// The user chose a symbolic link as the export's file: the file it names takes the new content,
// and the link stays, still naming it.
TEST_F(Files, AReplacementThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
    const auto target = dir / "target.json";
    const auto link = dir / "link.json";
    ASSERT_TRUE(write_file(target, bytes("former export"), {}));
    auto made = test_support::FileLink::make("target.json", link);
    if (!made) GTEST_SKIP() << made.error();
    ASSERT_TRUE(
        replace_file(link, [](OutputFile& file) { return file.write(bytes("new export")); }));
    EXPECT_EQ(read(target), "new export");
    ASSERT_TRUE(write_file(target, bytes("later export"), {}));
    EXPECT_EQ(read(link), "later export");
    auto names = listing(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.json", "target.json"}));
}

// The window closes (or an installer starts) while an export is being written: the file the user
// chose keeps its former content, or stays absent, and nothing is left beside it.
TEST_F(Files, AProgramThatEndsInTheMiddleOfAReplacementLeavesTheFormerFileAndNothingElse) {
    std::string longest = ".json";  // 245 bytes: a folder holds the name, not the name and more
    for (int i = 0; i < 80; ++i) longest = "导" + longest;
    for (const auto& name : {std::string("导出 𝔸 records.json"), longest}) {
        const auto file = dir / path_from_utf8(name);
        for (const bool existed : {true, false}) {
            if (existed) {
                ASSERT_TRUE(write_file(file, bytes("former export"), {}));
            }
            const auto ended =
                run_and_wait(test_support::build_path(SHELL_END_DURING_WRITE), {utf8_of(file)});
            ASSERT_TRUE(ended) << ended.error();
            EXPECT_EQ(*ended, 0);
            EXPECT_EQ(listing(dir), existed ? std::vector{name} : std::vector<std::string>{});
            if (existed) {
                EXPECT_EQ(read(file), "former export");
            }
            fs::remove(file);
        }
    }
}

TEST(Paths, Utf8TextRoundTrips) {
    const std::string text = "澄禾显微AI-0.2.8-installer.exe";
    EXPECT_EQ(utf8_of(path_from_utf8(text)), text);
    EXPECT_EQ(path_from_utf8(text).extension(), ".exe");
}

#ifdef __linux__
// There the main thread's name is the process's name, which system monitors show and pgrep or
// killall match: preparing the main thread must leave the program's own name in place.
TEST(MainThread, KeepsTheProgramsNameForTheProcess) {
    const auto process_name = [] {
        std::ifstream in("/proc/self/comm");
        std::string name;
        std::getline(in, name);
        return name;
    };
    const std::string before = process_name();
    ASSERT_FALSE(before.empty());
    prepare_main_thread();
    EXPECT_EQ(process_name(), before);
}
#endif

}  // namespace
}  // namespace shell::platform
