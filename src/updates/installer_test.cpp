/*
 * Tests the path from package bytes to installer and the command-line building. It covers
 * leading-byte detection, entry-name checks, and a table of archives run through
 * prepare_installer. It also checks folder naming, bare installers written across several pieces,
 * and exact MSI and NSIS escaping and parameter texts. Each writing test uses its own TempDir, and
 * a failure must leave that parent empty.
 */
#include "installer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "platform/platform.hpp"
#include "test_support.hpp"

namespace shell::updates {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::bytes_of;
using testing::make_zip;
using testing::TempDir;
using testing::ZipItem;

// A non-ASCII product name, so folder and file names go through the UTF-8 path conversions.
const std::string product = "澄禾显微AI";
const std::string not_found = "binary for the current target not found in the archive";

// Reads the whole file in binary mode, so bytes compare exactly without newline translation.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PackageKind, RecognisedByLeadingBytes) {
    using namespace std::string_view_literals;
    // "M" fails the two-byte minimum. "PK\x01\x02" and the first four bytes of the MSI signature
    // match no signature.
    const std::pair<std::string_view, const char*> cases[] = {
        {""sv, "invalid"},
        {"M"sv, "invalid"},
        {"PK\x03\x04rest"sv, "zip"},
        {"PK\x05\x06"sv, "zip"},
        {"PK\x07\x08"sv, "zip"},
        {"PK00PK\x03\x04"sv, "zip"},
        {"PK\x01\x02"sv, "invalid"},
        {"MZ\x90\x00"sv, "nsis"},
        {"MZ"sv, "nsis"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest"sv, "msi"},
        {"\xD0\xCF\x11\xE0"sv, "invalid"},
        {"#!/bin/sh\n"sv, "invalid"},
    };
    for (const auto& [bytes, kind] : cases) {
        auto r = detect_package_kind(bytes_of(bytes));
        // Maps the result to a word, so one table holds failures and kinds alike.
        std::string got = !r                        ? "invalid"
                          : *r == PackageKind::zip  ? "zip"
                          : *r == PackageKind::nsis ? "nsis"
                                                    : "msi";
        EXPECT_EQ(got, kind) << ::testing::PrintToString(std::string(bytes));
        if (!r) {
            // Every failure shares one text, whatever the input.
            EXPECT_EQ(r.error(), "invalid updater binary format");
        }
    }
}

TEST(ZipEntries, UnsafeNamesAreRecognised) {
    // Covers both separators, UNC and drive forms, and a trailing ".." component.
    for (const char* bad : {"../evil.exe", "a/../../evil.exe", "a\\..\\evil.exe", "..",
                            "/tmp/evil.exe", "\\evil.exe", "\\\\server\\share\\evil.exe",
                            "//server/share/evil.exe", "C:\\evil.exe", "c:evil.exe", "dir/.."})
        EXPECT_TRUE(unsafe_entry_reason(bad)) << bad;
    // Dots inside a component, a folder entry and "." are allowed; only whole ".." components are
    // refused.
    for (const char* good : {"setup.exe", "dir/setup.exe", "..setup.exe", "a..b/c", "dir/", "./x"})
        EXPECT_FALSE(unsafe_entry_reason(good)) << good;
}

struct ArchiveCase {
    const char* name;
    std::vector<ZipItem> items;
    const char* outcome;  // installer file name, or the start of the failure text
};

class Archives : public ::testing::TestWithParam<ArchiveCase> {};

// Outcome is the installer's file name on success or the error text, matched by prefix so refusals
// need only their start.
TEST_P(Archives, UnpackIntoAFreshFolderOrRefuse) {
    TempDir parent;
    auto r = prepare_installer(make_zip(GetParam().items), parent.path(), product, "0.2.8");
    std::string outcome = r ? r->path.filename().string() : r.error();
    EXPECT_TRUE(outcome.starts_with(GetParam().outcome)) << outcome;
    if (r) {
        // The installer lies directly in the new folder, and that folder is the only thing in the
        // parent.
        EXPECT_EQ(r->path.parent_path(), r->folder);
        EXPECT_EQ(parent.listing().size(), 1u);
    } else {
        // A refused archive leaves nothing behind, inside the parent or beside it.
        EXPECT_TRUE(parent.listing().empty());
        EXPECT_FALSE(fs::exists(parent.path().parent_path() / "evil.exe"));
    }
}

// UpperCaseExtension and OnlyAFolder fail because the search is case-sensitive and looks only at
// the top level. ClimbsOut puts a refused entry after a good one, showing nothing is written
// before refusal. SymbolicLink is refused even though its name is harmless.
INSTANTIATE_TEST_SUITE_P(
    Table, Archives,
    ::testing::Values(
        ArchiveCase{"TextAndSetup", {{"readme.txt", "hi"}, {"setup.exe", "MZ"}}, "setup.exe"},
        ArchiveCase{"MsiPackage", {{"app.msi", "msi"}}, "app.msi"},
        ArchiveCase{"UpperCaseExtension", {{"SETUP.EXE", "MZ"}}, not_found.c_str()},
        ArchiveCase{
            "OnlyAFolder", {{"sub/", "", true}, {"sub/setup.exe", "MZ"}}, not_found.c_str()},
        ArchiveCase{"ClimbsOut",
                    {{"setup.exe", "MZ"}, {"../evil.exe", "MZ"}},
                    "refused archive entry `../evil.exe`"},
        ArchiveCase{"ClimbsOutDeeper",
                    {{"a/../../evil.exe", "MZ"}},
                    "refused archive entry `a/../../evil.exe`"},
        ArchiveCase{"Absolute", {{"/tmp/evil.exe", "MZ"}}, "refused archive entry `/tmp/evil.exe`"},
        ArchiveCase{
            "DriveLetter", {{"C:\\evil.exe", "MZ"}}, "refused archive entry `C:\\evil.exe`"},
        ArchiveCase{"Unc", {{"\\\\host\\share\\evil.exe", "MZ"}}, "refused archive entry"},
        ArchiveCase{"SymbolicLink",
                    {{"setup.exe", "/usr/bin/true", false, true}},
                    "refused archive entry `setup.exe`: the entry is a symbolic link"}),
    [](const auto& info) { return info.param.name; });

// Two identical requests must get different folders, and the installer inside holds the entry's
// bytes.
TEST(Installer, EachInstallerGetsAFreshFolderNamedWithARandomPart) {
    TempDir parent;
    auto a =
        prepare_installer(make_zip({{"setup.exe", "MZ-bytes"}}), parent.path(), product, "0.2.8");
    auto b =
        prepare_installer(make_zip({{"setup.exe", "MZ-bytes"}}), parent.path(), product, "0.2.8");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->folder, b->folder);
    // Dots in the version are escaped, and the random part must be exactly six letters or digits.
    std::regex name("澄禾显微AI-0\\.2\\.8-updater-[A-Za-z0-9]{6}");
    EXPECT_TRUE(std::regex_match(a->folder.filename().string(), name)) << a->folder;
    EXPECT_EQ(read_file(a->path), "MZ-bytes");
}

TEST(Installer, BareInstallersAreWrittenUnderTheirFixedNames) {
    TempDir parent;
    // Longer than a piece of the writing, and not a whole number of pieces.
    std::string exe = "MZ\x90\x00 installer";
    // Grows the text to 200003 bytes: three 65536-byte pieces and one of 3395.
    for (int i = 0; exe.size() < 200'003; ++i) exe += static_cast<char>(i % 251);
    auto nsis = prepare_installer(bytes_of(exe), parent.path(), product, "0.2.8");
    ASSERT_TRUE(nsis) << nsis.error();
    // A bare package gets the fixed name, with the extension chosen by the detected kind.
    EXPECT_EQ(platform::utf8_of(nsis->path.filename()), "澄禾显微AI-0.2.8-installer.exe");
    EXPECT_EQ(nsis->kind, InstallerKind::nsis);
    EXPECT_EQ(read_file(nsis->path), exe);

    // Only the leading signature matters for detection; the rest is arbitrary.
    const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package";
    auto package = prepare_installer(bytes_of(msi), parent.path(), product, "0.2.8");
    ASSERT_TRUE(package);
    EXPECT_EQ(platform::utf8_of(package->path.filename()), "澄禾显微AI-0.2.8-installer.msi");
    EXPECT_EQ(package->kind, InstallerKind::msi);
}

TEST(Installer, BrokenArchiveFailsWithTheReadersText) {
    TempDir parent;
    // The ZIP signature passes detection, so the failure comes from opening the archive, after the
    // folder was made. The empty parent shows the folder went again.
    auto r = prepare_installer(bytes_of("PK\x03\x04 not really a zip archive"), parent.path(),
                               product, "0.2.8");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    EXPECT_TRUE(parent.listing().empty());
}

TEST(Escaping, MsiRelaunchArguments) {
    // For `say "hi"`, each inner quote becomes four and doubled quotes wrap the whole, giving
    // `""say """"hi""""""`.
    const std::pair<const char*, const char*> cases[] = {
        {"", R"("""")"},
        {"plain", "plain"},
        {"C:\\path\\file", "C:\\path\\file"},
        {"with space", R"(""with space"")"},
        {R"(say "hi")", R"(""say """"hi"""""")"},
        {R"(a"b)", R"(""a""""b"")"},
        {"-key=value", "-key=value"},
        {"-key=two words", R"(-key=""two words"")"},
        {"--name=a \"b\"", R"(--name=""a """"b"""""")"},
        {"key=two words", R"(""key=two words"")"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escape_msi_argument(in), out) << in;
}

TEST(Escaping, NsisRelaunchArguments) {
    // Covers a trailing backslash before the closing quote, a backslash before a quote, a '/' that
    // forces quoting, and backslashes that stay single elsewhere.
    const std::pair<const char*, const char*> cases[] = {
        {"", R"("")"},
        {"plain", "plain"},
        {"with space", R"("with space")"},
        {"tab\there", "\"tab\there\""},
        {"/flag", R"("/flag")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\my dir\)", R"("C:\my dir\\")"},
        {R"(a\"b)", R"(a\\\"b)"},
        {R"(C:\path\file)", R"(C:\path\file)"},
        {R"(x\\ "y")", R"("x\\ \"y\"")"},
        {"-key=value", "-key=value"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(quote_windows_argument(in), out) << in;
}

TEST(CommandLine, NsisParametersPerMode) {
    // The paths need not exist; command building only reads them.
    InstallerFile file{"/t", "/t/setup.exe", InstallerKind::nsis};
    struct Case {
        InstallMode mode;
        bool relaunch;
        std::vector<std::string> args;
        std::vector<std::string> installer_args;
        const char* text;
    } cases[] = {
        {InstallMode::passive, true, {}, {}, "/P /UPDATE /R /ARGS"},
        {InstallMode::quiet, true, {}, {}, "/S /UPDATE /R /ARGS"},
        {InstallMode::basic_ui, true, {}, {}, "/UPDATE /ARGS"},
        {InstallMode::passive, false, {}, {}, "/P /UPDATE"},
        {InstallMode::passive,
         true,
         {"--open", "my file.png"},
         {},
         "/P /UPDATE /R /ARGS --open \"my file.png\""},
        {InstallMode::passive, true, {"x"}, {"/D=C:\\Apps"}, "/P /UPDATE /R /ARGS x /D=C:\\Apps"},
    };
    for (const auto& c : cases) {
        // Settings are given in field order: mode, installer_args, relaunch, relaunch_args,
        // systemroot.
        auto cmd = build_launch_command(file, {c.mode, c.installer_args, c.relaunch, c.args, {}});
        EXPECT_EQ(cmd.program, "/t/setup.exe");
        EXPECT_EQ(cmd.parameter_text(), c.text);
    }
    // The received arguments keep "my file.png" unquoted, unlike parameter_text.
    auto cmd = build_launch_command(file, {InstallMode::passive, {}, true, {"my file.png"}, {}});
    EXPECT_EQ(cmd.arguments,
              (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS", "my file.png"}));
}

TEST(CommandLine, MsiParameters) {
    InstallerFile file{"C:\\T", "C:\\T\\app.msi", InstallerKind::msi};
    // With no relaunch arguments, LAUNCHAPPARGS is still written, holding an empty quoted value.
    auto cmd = build_launch_command(file, {InstallMode::passive, {}, true, {}, "C:\\Windows"});
    EXPECT_EQ(cmd.program, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(
        cmd.parameter_text(),
        "/i \"C:\\T\\app.msi\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
    // Without SYSTEMROOT the bare msiexec.exe is used, and the installer argument precedes the
    // relaunch properties.
    cmd = build_launch_command(
        file, {InstallMode::quiet, {"TARGETDIR=x"}, true, {"a b", "-k=v w"}, std::nullopt});
    EXPECT_EQ(cmd.program, "msiexec.exe");
    EXPECT_EQ(cmd.parameter_text(),
              "/i \"C:\\T\\app.msi\" /quiet /promptrestart TARGETDIR=x AUTOLAUNCHAPP=True "
              "LAUNCHAPPARGS=\"\"\"a b\"\" -k=\"\"v w\"\"\"");
    // With no relaunch, both AUTOLAUNCHAPP and LAUNCHAPPARGS are left out, and basic_ui maps to
    // /qb+.
    cmd = build_launch_command(file, {InstallMode::basic_ui, {}, false, {}, std::nullopt});
    EXPECT_EQ(cmd.parameter_text(), "/i \"C:\\T\\app.msi\" /qb+ /promptrestart");
}

}  // namespace
}  // namespace shell::updates
