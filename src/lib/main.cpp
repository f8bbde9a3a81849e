// The program's entry.
#include "lib/run.hpp"

int main(int argc, char** argv) { shell::run({argv, argv + argc}); }
