/*
 * Tests the "path" module with a fixed folder lookup and one identifier. Table rows hold a
 * command, its arguments and the expected answer or failure text. The POSIX table is skipped on
 * Windows, while drive and share forms get a table for each platform. A last test checks that
 * base_directory accepts every folder name when the lookup always answers.
 */
#include "builtins/path_module.hpp"

#include <gtest/gtest.h>

#include "builtins/test_support.hpp"

namespace shell::builtins {
namespace {

using platform::KnownFolder;
using testing::ModuleUnderTest;

// A system with a home, a data and a config folder, and no download folder.
std::optional<std::filesystem::path> fake_folders(KnownFolder folder) {
    // data and local_data share one folder; every other folder is missing, "download" among them,
    // so that name fails below.
    switch (folder) {
        case KnownFolder::home:
            return "/home/u";
        case KnownFolder::data:
        case KnownFolder::local_data:
            return "/home/u/.local/share";
        case KnownFolder::config:
            return "/home/u/.config";
        case KnownFolder::temp:
            return "/tmp";
        default:
            return std::nullopt;
    }
}

class PathModule : public ::testing::Test {
  protected:
    ModuleUnderTest path{path_module("com.velmoc.water", fake_folders)};
};

TEST_F(PathModule, WorksOnPathTextInThePlatformsForm) {
#ifdef _WIN32
    GTEST_SKIP() << "this table is written in POSIX form; Windows paths need a table of their own";
#endif
    struct Case {
        const char* command;
        json args;
        json answer;
    };
    // The rows cover a trailing separator ("/a/b/" gives "b"), folding down to "." and an absolute
    // part that resets a join.
    const Case cases[] = {
        {"basename", {{"path", "/a/b/records.json"}}, "records.json"},
        {"basename", {{"path", "/a/b/records.json"}, {"ext", ".json"}}, "records"},
        {"basename", {{"path", "/a/b/"}}, "b"},
        {"dirname", {{"path", "/a/b/records.json"}}, "/a/b"},
        {"dirname", {{"path", "a/b"}}, "a"},
        {"extname", {{"path", "/a/b.tar.gz"}}, "gz"},
        {"is_absolute", {{"path", "/a"}}, true},
        {"is_absolute", {{"path", "a/../b"}}, false},
        {"normalize", {{"path", "/a/./b/../c/"}}, "/a/c"},
        {"normalize", {{"path", "a/.."}}, "."},
        {"join", {{"paths", {"/a", "b", "../c", "d.txt"}}}, "/a/c/d.txt"},
        {"join", {{"paths", {"a", "/b"}}}, "/b"},
        {"resolve", {{"paths", {"/x", "y/..", "z"}}}, "/x/z"},
        {"resolve_directory", {{"directory", "appData"}}, "/home/u/.local/share/com.velmoc.water"},
        {"resolve_directory",
         {{"directory", "APPCONFIG"}, {"path", "settings.json"}},
         "/home/u/.config/com.velmoc.water/settings.json"},
        {"resolve_directory",
         {{"directory", "appLog"}},
         "/home/u/.local/share/com.velmoc.water/logs"},
        {"resolve_directory", {{"directory", "home"}}, "/home/u"},
        {"resolve_directory", {{"directory", "temp"}, {"path", "a/b"}}, "/tmp/a/b"},
    };
    for (const auto& c : cases) EXPECT_EQ(path.answer(c.command, c.args), c.answer) << c.args;
    // A relative path resolves against the working folder.
    const auto resolved = path.answer("resolve", {{"paths", {"x"}}}).get<std::string>();
    // The expected text is built the same way as the answer, from the test process's current
    // folder.
    EXPECT_EQ(resolved, (std::filesystem::current_path() / "x").lexically_normal().string());
}

TEST_F(PathModule, FailsWithTextsThatNameTheProblem) {
    struct Case {
        const char* command;
        json args;
        const char* text;
    };
    const Case cases[] = {
        {"basename", {{"path", "/"}}, "the path has no file name: /"},
        {"dirname", {{"path", "/"}}, "the path has no parent folder: /"},
        {"extname", {{"path", "/a/b"}}, "the path has no extension: /a/b"},
        {"basename", json::object(), "invalid args `path` for command `basename`: missing"},
        {"is_absolute",
         {{"path", 3}},
         "invalid args `path` for command `is_absolute`: expected a string"},
        {"join",
         {{"paths", {"a", 1}}},
         "invalid args `paths` for command `join`: expected an array of strings"},
        {"join",
         {{"paths", "a"}},
         "invalid args `paths` for command `join`: expected an array of strings"},
        {"resolve_directory", {{"directory", "download"}}, "the system has no folder for download"},
        {"resolve_directory", {{"directory", "nowhere"}}, "unknown directory: nowhere"},
        {"resolve_directory",
         {{"directory", "home"}, {"path", false}},
         "invalid args `path` for command `resolve_directory`: expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(path.failure(c.command, c.args), c.text) << c.args;
}

// Texts that climb above the root, carry a NUL or name drives and shares are folded as text
// only: the module touches no file, so each gets its plain answer or error.
TEST_F(PathModule, FoldsClimbingAndForeignFormsAsText) {
    using namespace std::string_literals;
    struct Case {
        const char* command;
        json args;
        json answer;  // a text answer, or {"error": text}
    };
#ifdef _WIN32
    // Windows forms: a drive-relative "D:b" replaces the earlier parts, "C:" has no file name, and
    // ".." stops at the root of a share or of a "\\?\" path.
    const Case cases[] = {
        {"basename", {{"path", "\\\\server\\share\\dir\\f.json"}}, "f.json"},
        {"dirname", {{"path", "\\\\server\\share\\dir\\f.json"}}, "\\\\server\\share\\dir"},
        {"dirname", {{"path", "C:\\a"}}, "C:\\"},
        {"dirname", {{"path", "C:\\"}}, {{"error", "the path has no parent folder: C:\\"}}},
        {"basename", {{"path", "C:"}}, {{"error", "the path has no file name: C:"}}},
        {"normalize", {{"path", "C:\\a\\..\\..\\..\\b"}}, "C:\\b"},
        {"normalize", {{"path", "C:/a/./b/"}}, "C:\\a\\b"},
        {"join", {{"paths", {"C:\\a", "..\\..", "D:b"}}}, "D:b"},
        {"extname", {{"path", "C:\\a.b\\c"}}, {{"error", "the path has no extension: C:\\a.b\\c"}}},
        {"resolve", {{"paths", {"\\\\?\\C:\\x", "..", "y"}}}, "\\\\?\\C:\\y"},
        {"normalize", {{"path", "\\\\server\\share\\.\\a\\"}}, "\\\\server\\share\\a"},
        {"is_absolute", {{"path", "\\\\server\\share\\a"}}, true},
        {"is_absolute", {{"path", "\\a"}}, false},
        {"join", {{"paths", {"\\\\server\\share", "a"}}}, "\\\\server\\share\\a"},
    };
#else
    // POSIX forms: ".." above the root stays at the root, a relative path keeps its leading "..",
    // NUL bytes stay in the text, and a backslash is no separator, so the whole Windows-style text
    // is one file name.
    const Case cases[] = {
        {"normalize", {{"path", "/../../a/../../b"}}, "/b"},
        {"normalize", {{"path", "../a/../.."}}, "../.."},
        {"join", {{"paths", {"/a", "../../..", "b"}}}, "/b"},
        {"basename", {{"path", "a/.."}}, {{"error", "the path has no file name: a/.."}}},
        {"dirname", {{"path", ".."}}, {{"error", "the path has no parent folder: .."}}},
        {"basename", {{"path", "/a/b\0c"s}}, "b\0c"s},
        {"dirname", {{"path", "/a\0/b"s}}, "/a\0"s},
        {"basename", {{"path", "C:\\a\\b.txt"}}, "C:\\a\\b.txt"},
        {"resolve_directory", {{"directory", "home"}, {"path", "../../etc"}}, "/etc"},
    };
#endif
    // An object in the answer column means the call must fail with its "error" text.
    for (const auto& c : cases) {
        if (c.answer.is_object())
            EXPECT_EQ(path.failure(c.command, c.args), c.answer["error"]) << c.args;
        else
            EXPECT_EQ(path.answer(c.command, c.args), c.answer) << c.args;
    }
}

TEST(BaseDirectory, KnowsEveryFolderOfTheFileScopeVariables) {
    const char* names[] = {"appcache",  "appconfig", "appdata",  "applocaldata", "applog",
                           "audio",     "cache",     "config",   "data",         "desktop",
                           "document",  "download",  "exe",      "font",         "home",
                           "localdata", "log",       "picture",  "public",       "resource",
                           "runtime",   "temp",      "template", "video"};
    // The lookup answers every folder, so only an unknown name could fail here.
    const FolderLookup everywhere = [](KnownFolder) { return std::filesystem::path("/f"); };
    for (const auto* name : names)
        EXPECT_TRUE(base_directory(name, "id", everywhere).has_value()) << name;
}

}  // namespace
}  // namespace shell::builtins
