// Ends the process the way the shell does when its window closes while an export is still being
// written: a worker replaces the file named by the one argument, and once part of the new content
// is written (and the worker waits for more of the page's body), the program ends.
#include <chrono>
#include <future>
#include <thread>

#include "platform/platform.hpp"

int main(int argc, char** argv) {
    namespace platform = shell::platform;
    const auto args = platform::program_arguments(argc, argv);
    if (args.size() != 2) return 2;
    std::promise<void> begun;
    std::thread([&] {
        (void)platform::replace_file(platform::path_from_utf8(args[1]),
                                     [&](platform::OutputFile& file) {
                                         const std::uint8_t half[] = {'h', 'a', 'l', 'f'};
                                         auto written = file.write(half);
                                         begun.set_value();
                                         std::this_thread::sleep_for(std::chrono::hours(1));
                                         return written;
                                     });
    }).detach();
    begun.get_future().wait();
    platform::end_process(0);
}
