// Ends the process the way the shell does when its window closes while an update is being
// installed: a worker has written or unpacked the package named by the second argument into a
// fresh folder under the first, and the program ends before the installer is started.
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "platform/platform.hpp"
#include "updates/install.hpp"

namespace {

using namespace shell;

// Tells the main thread that the installer is ready to start, then goes on only once the program
// has begun to end, as a start that comes just after the window closed would.
class LateLauncher final : public updates::Launcher {
  public:
    explicit LateLauncher(std::promise<void>& ready) : ready_(ready) {}
    void prepare_exit() override {
        ready_.set_value();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!platform::process_ending() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    updates::Result<void> launch(const updates::LaunchCommand&) override { return {}; }
    void exit_process(int status) override { platform::end_process(status); }

  private:
    std::promise<void>& ready_;
};

}  // namespace

int main(int argc, char** argv) {
    const auto args = platform::program_arguments(argc, argv);
    if (args.size() != 3) return 2;
    std::ifstream in(platform::path_from_utf8(args[2]), std::ios::binary);
    const std::vector<std::uint8_t> package{std::istreambuf_iterator<char>(in), {}};
    updates::FoundUpdate update;
    update.version = "0.2.8";
    update.context.product_name = "澄禾显微AI";
    const updates::InstallEnvironment environment{platform::path_from_utf8(args[1]), {}};

    std::promise<void> ready;
    LateLauncher launcher(ready);
    std::thread([&] {
        (void)updates::install_update(update, {}, package, true, launcher, environment);
    }).detach();
    ready.get_future().wait();
    platform::end_process(0);
}
