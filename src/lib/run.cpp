/*
 * Starts the program. The main thread is prepared and named, uncaught exceptions are routed to the
 * status-101 report, and the host modules are registered on a default builder. The application
 * context is then built on its own named thread with an 8 MiB stack, from the compiled file table
 * and an icon decoder. A failure there is reported on that thread and leaves the context empty, so
 * the main thread exits with one more line. Otherwise the builder runs the shell, and a start
 * error becomes a panic; std::exit(0) is reached only if that run returns without an error.
 */
#include "lib/run.hpp"

#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

#include "assets/compiled_table.hpp"
#include "context/application_context.hpp"
#include "lib/panic.hpp"
#include "lib/shell_builder.hpp"
#include "lib/test_faults.hpp"
#include "modules/dialog_module.hpp"
#include "modules/fs_module.hpp"
#include "platform/platform.hpp"
#include "updates/updater_module.hpp"

namespace shell {
namespace {

// Goes into the updater's settings and into the start-failure message at the end of run.
constexpr std::string_view product_name = "澄禾显微AI";
constexpr const char* context_thread_name = "generated shell context creation";
// 8 * 1024 * 1024 = 8388608 bytes, the "8MiB" named in the thread-creation panic.
constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

std::optional<RgbaImage> decode_icon(std::span<const std::uint8_t> bytes) {
    auto icon = platform::program_icon(bytes);
    if (!icon) return std::nullopt;
    return RgbaImage{std::move(icon->rgba), icon->width, icon->height};
}

}  // namespace

ShellBuilder register_host_modules(ShellBuilder builder) {
    builder.module(modules::fs_module(builder.file_scope()));
    builder.module(modules::dialog_module(builder.file_scope(), builder.save_dialog_presenter()));
    builder.module(updates::updater_module(
        {std::string(product_name),
         std::make_shared<updates::ProcessLauncher>(
             [](const updates::LaunchCommand& command) -> updates::Result<void> {
                 return platform::launch_installer(
                     {command.program, command.parameter_text(), command.arguments});
             })}));
    return builder;
}

void run(std::vector<std::string> args) {
    platform::prepare_main_thread();
    name_thread_for_reports("main");
    exit_101_on_uncaught_exceptions();
    auto builder = register_host_modules(ShellBuilder::with_defaults());

    std::optional<ApplicationContext> context;
    // `context` is captured by reference and read once run_on_thread has returned; every failure
    // path inside the lambda leaves it empty.
    const auto thread = platform::run_on_thread(context_thread_name, context_thread_stack, [&] {
        name_thread_for_reports(context_thread_name);
        try {
            // In a test build, the exception injected here takes the same catch and report path as
            // a real exception from building the context.
            if (test_fault("context")) throw std::runtime_error("injected by the test build");
            auto built = build_application_context(assets::compiled_file_table(), decode_icon);
            if (built) {
                context = std::move(*built);
            } else {
                report_panic(built.error());
            }
        } catch (const std::exception& e) {
            report_panic(e.what());
        }
    });
    if (!thread) panic("unable to create thread with 8MiB stack: " + thread.error());
    // The context thread has written its own report.
    if (!context) exit_with_line("the generated Shell `Context` panicked during creation");

    const auto result = std::move(builder).run(std::move(*context), std::move(args));
    if (!result)
        panic(std::string(product_name) + " application failed to start: " + result.error());
    std::exit(0);
}

}  // namespace shell
