#pragma once
// Failures that only a test build makes on request: built with the CMake option
// SHELL_TEST_FAULTS, the program fails where the environment variable SHELL_TEST_FAULT names, so
// that the end-to-end suite sees its own fatal exits. The shipped program has no such switch and
// reads no such variable.

#include <cstdlib>
#include <string_view>

namespace shell {

// Whether the test build was told to fail at the point called `name`.
inline bool test_fault([[maybe_unused]] std::string_view name) {
#ifdef SHELL_TEST_FAULTS
    const char* chosen = std::getenv("SHELL_TEST_FAULT");
    return chosen && name == chosen;
#else
    return false;
#endif
}

}  // namespace shell
