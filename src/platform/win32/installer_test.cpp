// The texts for a failed start through the Windows shell.
#include "platform/win32/installer.hpp"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/platform.hpp"
#include "platform/win32/testing/windows.hpp"
#include "platform/win32/text.hpp"
#include "updates/install.hpp"
#include "updates/installer.hpp"

namespace shell::platform::win32 {
namespace {
namespace fs = std::filesystem;

// Its non-ASCII characters go through the UTF-8 and wide-text conversions into the installer's
// file name, which the first test checks.
constexpr std::string_view product = "澄禾显微AI";

// The program that writes down its own command line, read from this test program's folder; a
// missing file gives an empty vector.
std::vector<std::uint8_t> recorder_program() {
    std::ifstream in(testing::program_folder() / "record_command_line.exe", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Starts `command` as the update module does and returns the command line the started program
// recorded.
std::string start_and_record(const updates::LaunchCommand& command, const fs::path& record) {
    // The started program inherits this process's environment, and this variable tells it where to
    // write the line.
    SetEnvironmentVariableW(L"RECORD_COMMAND_LINE_TO", record.c_str());
    const auto started =
        launch_installer({command.program, command.parameter_text(), command.arguments});
    // On failure the error text goes into the test output, and the empty line returned makes the
    // caller's size assertions fail instead of waiting.
    EXPECT_TRUE(started) << (started ? "" : started.error());
    if (!started) return {};
    // Waits up to 30 seconds for the started program to write the file.
    return testing::wait_for_file(record, std::chrono::seconds(30));
}

std::vector<std::string> split_like_a_program(const std::string& line) {
    int count = 0;
    // CommandLineToArgvW splits the recorded line as the system splits a command line into
    // arguments. The lists below are therefore the arguments the installer would see.
    wchar_t** parts = CommandLineToArgvW(widen(line).c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(narrow(parts[i]));
    LocalFree(parts);
    return out;
}

TEST(InstallerStart, NsisInstallerReceivesTheUpdateSwitchesAndAnArgumentWithASpace) {
    testing::ScratchFolder folder;
    const auto installer =
        updates::prepare_installer(recorder_program(), folder.path(), product, "0.2.8");
    ASSERT_TRUE(installer) << installer.error();
    updates::LaunchSettings settings;
    // The space must not split this argument in two.
    settings.relaunch_args = {"C:\\My Files\\a b.txt"};
    const auto command = updates::build_launch_command(*installer, settings);

    const auto line = start_and_record(command, folder.path() / "record.txt");
    const auto received = split_like_a_program(line);
    // Six items: the program path, four switches and the relaunch argument.
    ASSERT_EQ(received.size(), 6u) << line;
    EXPECT_TRUE(received[0].ends_with("澄禾显微AI-0.2.8-installer.exe")) << received[0];
    EXPECT_EQ(std::vector(received.begin() + 1, received.end()),
              (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS", "C:\\My Files\\a b.txt"}));
}

TEST(InstallerStart, MsiPackageGoesToMsiexecUnderTheSystemRoot) {
    testing::ScratchFolder folder;
    // A stand-in system folder whose msiexec records what it was given.
    const auto root = folder.path() / "Windows";
    // A folder laid out like a system root, whose System32 holds the recording program under the
    // name msiexec.exe.
    fs::create_directories(root / "System32");
    fs::copy_file(testing::program_folder() / "record_command_line.exe",
                  root / "System32" / "msiexec.exe");
    // These bytes are passed as the package; the command built from them is expected to name
    // msiexec, as the next lines check.
    std::vector<std::uint8_t> package = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 'm'};
    const auto installer = updates::prepare_installer(package, folder.path(), product, "0.2.8");
    ASSERT_TRUE(installer) << installer.error();
    updates::LaunchSettings settings;
    settings.relaunch_args = {"a b"};
    // The systemroot setting decides which msiexec the command names, as the check on the next
    // line shows.
    settings.systemroot = utf8_of(root);
    const auto command = updates::build_launch_command(*installer, settings);
    EXPECT_EQ(command.program, utf8_of(root) + "\\System32\\msiexec.exe");

    const auto line = start_and_record(command, folder.path() / "record.txt");
    // The recorded line must end with the exact parameter text, so the shell passed it on
    // unchanged.
    EXPECT_TRUE(line.ends_with(" " + command.parameter_text())) << line;
    const auto received = split_like_a_program(line);
    ASSERT_GE(received.size(), 5u) << line;
    EXPECT_EQ(received[1], "/i");
    // Comparing paths rather than text means only the location must match, not the spelling of the
    // UTF-8.
    EXPECT_EQ(fs::path(widen(received[2])), installer->path);
    EXPECT_EQ(received[3], "/passive");
    EXPECT_EQ(received[4], "/promptrestart");
}

// Sets environment variables for one test, through the run-time library as a program's own
// start-up would see them, and puts the former values back.
class ScopedEnvironment {
  public:
    void set(const std::wstring& name, const std::wstring& value) {
        // _wgetenv gives null for an unset variable, which is saved as nullopt.
        const wchar_t* former = _wgetenv(name.c_str());
        saved_.emplace_back(name, former ? std::optional<std::wstring>(former) : std::nullopt);
        // _wputenv changes both the run-time library's copy and the process environment, which
        // programs started later inherit.
        _wputenv((name + L"=" + value).c_str());
    }
    ~ScopedEnvironment() {
        // Restoring in reverse order leaves a name set twice with its first saved value. An unset
        // variable goes back as "NAME=", which _wputenv takes as a removal.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            _wputenv((it->first + L"=" + it->second.value_or(L"")).c_str());
    }

  private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// A user whose name has a space and Chinese characters, on a system installed under such a
// folder: the package is written under the user's temporary folder and reaches the msiexec of
// that system, as the environment names both.
TEST(InstallerStart, MsiPackageFromAUsersFolderWithAChineseNameReachesTheSystemsMsiexec) {
    testing::ScratchFolder folder;
    const auto temp = folder.path() / L"张 三" / L"Temp";
    const auto root = folder.path() / L"视窗 系统";
    fs::create_directories(temp);
    fs::create_directories(root / "System32");
    fs::copy_file(testing::program_folder() / "record_command_line.exe",
                  root / "System32" / "msiexec.exe");
    ScopedEnvironment environment;
    // TMP and TEMP are both set, so the folder found does not depend on which one is read.
    environment.set(L"TMP", temp.wstring());
    environment.set(L"TEMP", temp.wstring());
    environment.set(L"SYSTEMROOT", root.wstring());

    const auto found = updates::current_install_environment();
    // The system names the folder with a separator at its end.
    EXPECT_EQ(found.temp_parent, temp / "");
    ASSERT_TRUE(found.systemroot);
    EXPECT_EQ(*found.systemroot, utf8_of(root));
    std::vector<std::uint8_t> package = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 'm'};
    const auto installer = updates::prepare_installer(package, found.temp_parent, product, "0.2.8");
    ASSERT_TRUE(installer) << installer.error();
    updates::LaunchSettings settings;
    settings.systemroot = found.systemroot;
    const auto command = updates::build_launch_command(*installer, settings);

    const auto received =
        split_like_a_program(start_and_record(command, folder.path() / "record.txt"));
    // Seven items: the program is at index 0, the package path at 2 and the relaunch property at
    // 5.
    ASSERT_EQ(received.size(), 7u);
    // fs::equivalent compares the files themselves, so a short or differently written form of the
    // same path still matches; both files must exist.
    EXPECT_TRUE(fs::equivalent(fs::path(widen(received[0])), root / "System32" / "msiexec.exe"))
        << received[0];
    EXPECT_TRUE(fs::equivalent(fs::path(widen(received[2])), installer->path)) << received[2];
    EXPECT_EQ(received[5], "AUTOLAUNCHAPP=True");
}

TEST(InstallerStart, AProgramThatIsNotThereFailsWithTheSystemsText) {
    testing::ScratchFolder folder;
    const auto started = launch_installer(
        {utf8_of(folder.path() / "missing" / "setup.exe"), "/P /UPDATE", {"/P", "/UPDATE"}});
    ASSERT_FALSE(started);
    // A missing folder may be reported as either code. Both texts come from system_message, which
    // shows that codes 2 and 3 reach it.
    EXPECT_TRUE(started.error() == system_message(ERROR_FILE_NOT_FOUND) ||
                started.error() == system_message(ERROR_PATH_NOT_FOUND))
        << started.error();
}

TEST(ShellExecute, FailureTexts) {
    // The text carries the code, so each case shows which codes were handed to the system text.
    auto system = [](long code) { return "system text " + std::to_string(code); };
    const std::pair<long, const char*> cases[] = {
        {0, "the system is out of memory or resources"},
        {2, "system text 2"},
        {3, "system text 3"},
        {5, "system text 5"},
        {8, "system text 8"},
        {11, "system text 11"},
        {26, "a sharing violation occurred"},
        {27, "no application is associated with the installer"},
        {31, "no application is associated with the installer"},
        {28, "the DDE transaction failed"},
        {29, "the DDE transaction failed"},
        {30, "the DDE transaction failed"},
        {32, "the specified DLL was not found"},
        {4, "ShellExecuteW failed with code 4"},
    };
    // Code 4 is in none of the listed groups and checks the default text.
    for (const auto& [code, text] : cases) EXPECT_EQ(shell_execute_failure(code, system), text);
}

}  // namespace
}  // namespace shell::platform::win32
