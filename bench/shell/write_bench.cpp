// Throughput of "plugin:fs|write_file" from a page against a bare POST of the same bytes to a
// scheme that reads the whole body and drops it (what the engine costs to hand the bytes over), in
// the same browser view and the same run. Without a display it runs itself again under xvfb-run;
// prints the figures and the budget.
#include <unistd.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../budget.hpp"
#include "bridge/bridge.hpp"
#include "modules/fs_module.hpp"
#include "platform/platform.hpp"

namespace {

using namespace shell;

constexpr int megabytes = 100;
constexpr int rounds = 5;

// Each round posts the bytes once to the bare scheme and writes them once through the bridge.
constexpr const char* page = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const size = MEGABYTES * 1024 * 1024;
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
  const bare = [], bridge = [];
  for (let round = 0; round < ROUNDS; round++) {
    let start = performance.now();
    await fetch("bare://localhost/post", { method: "POST", body: bytes, headers: { "Content-Type": "application/octet-stream" } });
    bare.push(performance.now() - start);
    start = performance.now();
    await window.__SHELL_INTERNALS__.invoke("plugin:fs|write_file", bytes, { headers: { path: encodeURIComponent(TARGET), options: "undefined" } });
    bridge.push(performance.now() - start);
  }
  window.__SHELL_INTERNALS__.invoke("plugin:bench|report", { bare, bridge });
})().catch((error) => window.__SHELL_INTERNALS__.invoke("plugin:bench|report", { error: String(error) }));
</script>)";

std::string replace(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        ::execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1600x1200x24", argv[0], nullptr);
        std::perror("xvfb-run");
        return 1;
    }
    const auto target = (std::filesystem::temp_directory_path() /
                         ("write-throughput-" + std::to_string(::getpid()) + ".bin"))
                            .string();
    auto app = platform::create_app({"write throughput", "0", false});
    if (!app) {
        std::fprintf(stderr, "cannot start: %s (run under Xvfb)\n", app.error().c_str());
        return 1;
    }
    asio::thread_pool pool(4);
    platform::Window* window = nullptr;
    nlohmann::json report;

    permissions::PermissionSet granted;
    for (const char* key : {"plugin:fs|write_file", "plugin:bench|report"}) {
        granted.grants[key] = {permissions::PermissionGrant{
            permissions::ExecutionContext{}, {permissions::WindowPattern("main")}, {}, {}}};
    }
    bridge::BridgeOptions options;
    options.invoke_key = "benchbenchbenchbench";
    options.permissions = &granted;
    options.local_origin = "bench://localhost";
    options.served_schemes = {"bench", "ipc"};
    options.pool = [&pool](bridge::Task task) { asio::post(pool, std::move(task)); };
    options.main = [&](bridge::Task task) { (*app)->post(std::move(task)); };
    options.run_script = [&](std::string script) {
        if (window) window->evaluate_script(script);
    };
    options.diagnostic = [](std::string_view) {};
    bridge::Bridge bridge(std::move(options));
    auto scope = std::make_shared<modules::FileScope>();
    scope->allow(target);
    (void)bridge.add_module(modules::fs_module(scope), nullptr, "0", {});
    (void)bridge.add_module(
        {"bench",
         {},
         [&](const bridge::ModuleSetup&) -> std::expected<bridge::CommandTable, std::string> {
             bridge::CommandTable table;
             table["report"] = [&](const bridge::Invocation& i) -> bridge::CommandResult {
                 auto value = std::get<nlohmann::json>(i.call.payload);
                 (*app)->post([&, value] {
                     report = value;
                     std::exit([&] {
                         if (report.contains("error")) {
                             std::fprintf(stderr, "page failed: %s\n",
                                          report["error"].dump().c_str());
                             return 1;
                         }
                         const double bare = median(report["bare"].get<std::vector<double>>());
                         const double ours = median(report["bridge"].get<std::vector<double>>());
                         const double mb = megabytes * 1.048576;
                         std::printf("bare scheme POST     %7.1f ms  %7.1f MB/s (median of %d)\n",
                                     bare, mb / bare * 1000, rounds);
                         std::printf("plugin:fs|write_file %7.1f ms  %7.1f MB/s (median of %d)\n",
                                     ours, mb / ours * 1000, rounds);
                         std::printf(
                             "ratio %.2f of the bare POST's throughput (budget: at least 0.80)\n",
                             bare / ours);
                         bench::report_budget(
                             "plugin:fs|write_file throughput over a bare scheme POST's",
                             bare / ours, 0.8, "×", bench::Bound::at_least, 2);
                         std::filesystem::remove(target);
                         return 0;
                     }());
                 });
                 return nlohmann::json(nullptr);
             };
             return table;
         }},
        nullptr, "0", {});

    const std::string html = replace(replace(replace(page, "MEGABYTES", std::to_string(megabytes)),
                                             "ROUNDS", std::to_string(rounds)),
                                     "TARGET", nlohmann::json(target).dump());
    auto cors = [](platform::SchemeResponse response) {
        response.headers.add("Access-Control-Allow-Origin", "*");
        return response;
    };
    (*app)->register_scheme({"bench", true, false, false,
                             [&](platform::SchemeRequest, platform::SchemeResponder respond) {
                                 respond({200,
                                          {{"Content-Type", "text/html"}},
                                          platform::Bytes(html.begin(), html.end())});
                             }});
    (*app)->register_scheme(
        {"bare", true, true, true, [&](platform::SchemeRequest, platform::SchemeResponder respond) {
             respond(cors({200, {{"Content-Type", "text/plain"}}, {}}));
         }});
    (*app)->register_scheme(
        {"ipc", true, true, true,
         [&](platform::SchemeRequest request, platform::SchemeResponder respond) {
             bridge.handle_request(
                 bridge::HttpRequest{std::move(request.method), std::move(request.path),
                                     std::move(request.headers), std::move(request.body)},
                 {"main", "main", request.page_url}, [respond](bridge::HttpReply reply) {
                     respond({reply.status, std::move(reply.headers), std::move(reply.body)});
                 });
         }});
    (*app)->run([&] {
        platform::ViewOptions view;
        view.url = "bench://localhost/";
        view.local_origin = "bench://localhost";
        view.scripts = bridge.page_scripts();
        platform::WindowOptions options;
        options.title = "write throughput";
        auto created = (*app)->create_window(options, std::move(view));
        if (!created) {
            std::fprintf(stderr, "cannot open the window: %s\n", created.error().c_str());
            std::exit(1);
        }
        window = *created;
    });
    return 0;
}
