// The texts for a failed start through the Windows shell.
#include "platform/win32/installer.hpp"

#include <gtest/gtest.h>

namespace shell::platform::win32 {
namespace {

TEST(ShellExecute, FailureTexts) {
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
    for (const auto& [code, text] : cases) EXPECT_EQ(shell_execute_failure(code, system), text);
}

}  // namespace
}  // namespace shell::platform::win32
