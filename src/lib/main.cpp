// The program's entry.
#include "lib/run.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) { shell::run(shell::platform::program_arguments(argc, argv)); }

#ifdef _WIN32
// Built with -municode, the run-time library starts the program here; the arguments come from
// the system's own command line either way.
int wmain(int, wchar_t**) { shell::run(shell::platform::program_arguments(0, nullptr)); }
#endif
