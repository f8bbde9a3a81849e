#pragma once
// The program's start-up routine.

#include <string>
#include <vector>

#include "lib/shell_builder.hpp"

namespace shell {

// Appends the host modules "fs", "dialog" and "updater", in that order.
ShellBuilder register_host_modules(ShellBuilder builder);

// Registers the host modules "fs", "dialog" and "updater", builds the application context on
// its own thread, and runs the shell. Never returns: the process ends with status 0 when the
// window closes, 101 when start-up fails.
[[noreturn]] void run(std::vector<std::string> args);

}  // namespace shell
