// A 100 MB "plugin:fs|write_file" from a page against a bare POST of the same bytes to a scheme
// that reads the whole body and drops it (what the engine costs to hand the bytes over), in the
// same browser view: throughput, and the rise of the program's peak resident memory.
//
// Memory is measured on the first transfer of a fresh program: the engine keeps memory it has
// freed, so a later transfer reuses what an earlier one left behind and shows less than it needs.
// The benchmark therefore runs itself twice, once starting with each kind of transfer; both runs
// then alternate the two kinds for the throughput. Without a display it runs itself again under
// xvfb-run. Prints the figures and the budgets.
#include <unistd.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "../budget.hpp"
#include "../peak_memory.hpp"
#include "bridge/bridge.hpp"
#include "modules/fs_module.hpp"
#include "platform/platform.hpp"

namespace {

using namespace shell;

constexpr int megabytes = 100;
constexpr int rounds = 3;  // per run, of each kind
constexpr std::string_view report_prefix = "report ";

// FIRST is measured alone first (time and peak memory); then each round posts the bytes once to
// the bare scheme and writes them once through the bridge.
constexpr const char* page = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const call = (cmd, args, options) => window.__SHELL_INTERNALS__.invoke(cmd, args, options);
  const size = MEGABYTES * 1024 * 1024;
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
  const send = {
    bare: () => fetch("bare://localhost/post", { method: "POST", body: bytes, headers: { "Content-Type": "application/octet-stream" } }),
    bridge: () => call("plugin:fs|write_file", bytes, { headers: { path: encodeURIComponent(TARGET), options: "undefined" } }),
  };
  const time = async (name) => {
    const start = performance.now();
    await send[name]();
    return performance.now() - start;
  };
  await call("plugin:bench|mark");
  const report = { bare: [], bridge: [], first: FIRST, firstMs: await time(FIRST) };
  report.firstRise = await call("plugin:bench|peak");
  for (let round = 0; round < ROUNDS; round++) {
    for (const name of ["bare", "bridge"]) report[name].push(await time(name));
  }
  call("plugin:bench|report", report);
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

// Reads a body to its end, each piece over the last, and then answers.
void drain(std::shared_ptr<platform::BodyReader> body, std::shared_ptr<platform::Bytes> buffer,
           std::function<void()> done) {
    (*body)(*buffer, [=](std::expected<std::size_t, std::string> read) {
        if (read.value_or(0) > 0) return drain(body, buffer, done);
        done();
    });
}

// One run in this process: the page's report, printed on one line of standard output.
int measure_run(const std::string& first) {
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

    permissions::PermissionSet granted;
    for (const char* key : {"plugin:fs|write_file", "plugin:bench|mark", "plugin:bench|peak",
                            "plugin:bench|report"}) {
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
    // The resident size when the measured transfer began; the peak is reset with it.
    std::atomic<double> marked = 0;
    (void)bridge.add_module(
        {"bench",
         {},
         [&](const bridge::ModuleSetup&) -> std::expected<bridge::CommandTable, std::string> {
             bridge::CommandTable table;
             table["mark"] = [&](const bridge::Invocation&) -> bridge::CommandResult {
                 marked = bench::reset_peak();
                 return nlohmann::json(nullptr);
             };
             table["peak"] = [&](const bridge::Invocation&) -> bridge::CommandResult {
                 return nlohmann::json(bench::peak_bytes() - marked);
             };
             table["report"] = [&](const bridge::Invocation& i) -> bridge::CommandResult {
                 const auto value = std::get<nlohmann::json>(i.call.payload);
                 (*app)->post([&, value] {
                     std::filesystem::remove(target);
                     std::printf("%s%s\n", report_prefix.data(), value.dump().c_str());
                     std::fflush(stdout);
                     std::exit(value.contains("error") ? 1 : 0);
                 });
                 return nlohmann::json(nullptr);
             };
             return table;
         }},
        nullptr, "0", {});

    const std::string html =
        replace(replace(replace(replace(page, "MEGABYTES", std::to_string(megabytes)), "ROUNDS",
                                std::to_string(rounds)),
                        "TARGET", nlohmann::json(target).dump()),
                "FIRST", nlohmann::json(first).dump());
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
    // The bare scheme reads the whole body, in the pieces the bridge reads, and drops it.
    auto buffer = std::make_shared<platform::Bytes>(bridge::body_piece_size);
    (*app)->register_scheme(
        {"bare", true, true, true,
         [&, buffer](platform::SchemeRequest request, platform::SchemeResponder respond) {
             auto answer = [=] { respond(cors({200, {{"Content-Type", "text/plain"}}, {}})); };
             if (!request.body) return answer();
             drain(std::make_shared<platform::BodyReader>(std::move(request.body)), buffer, answer);
         }});
    (*app)->register_scheme(
        {"ipc", true, true, true,
         [&](platform::SchemeRequest request, platform::SchemeResponder respond) {
             bridge.handle_request(
                 bridge::HttpRequest{std::move(request.method),
                                     std::move(request.path),
                                     std::move(request.headers),
                                     {},
                                     std::move(request.body)},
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

// Runs this program for one run; its report, or an error object.
nlohmann::json run_child(const char* self, const std::string& first) {
    const std::string command = "'" + std::string(self) + "' --first=" + first;
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) return {{"error", "cannot start " + command}};
    nlohmann::json report = {{"error", "the run printed no report"}};
    char line[1 << 16];
    while (std::fgets(line, sizeof line, child)) {
        const std::string_view text = line;
        if (text.starts_with(report_prefix))
            report = nlohmann::json::parse(text.substr(report_prefix.size()), nullptr, false);
    }
    ::pclose(child);
    return report;
}

int print_figures(const nlohmann::json& by_bare, const nlohmann::json& by_bridge) {
    for (const auto* run : {&by_bare, &by_bridge}) {
        if (run->is_discarded() || run->contains("error")) {
            std::fprintf(stderr, "a run failed: %s\n", run->dump().c_str());
            return 1;
        }
    }
    const double body = megabytes * 1048576.0;
    auto all = [&](const char* name) {
        auto values = by_bare[name].get<std::vector<double>>();
        for (double v : by_bridge[name].get<std::vector<double>>()) values.push_back(v);
        return values;
    };
    const double bare = median(all("bare"));
    const double ours = median(all("bridge"));
    const double bare_rise = by_bare["firstRise"].get<double>() / body;
    const double our_rise = by_bridge["firstRise"].get<double>() / body;
    const double mb = body / 1e6;
    std::printf(
        "bare scheme POST     %7.1f ms  %7.1f MB/s (median of %d); peak memory of a fresh "
        "program +%.2f × the body\n",
        bare, mb / bare * 1000, 2 * rounds, bare_rise);
    std::printf(
        "plugin:fs|write_file %7.1f ms  %7.1f MB/s (median of %d); peak memory of a fresh "
        "program +%.2f × the body\n",
        ours, mb / ours * 1000, 2 * rounds, our_rise);
    bench::report_budget("plugin:fs|write_file throughput over a bare scheme POST's", bare / ours,
                         0.8, "×", bench::Bound::at_least, 2);
    bench::report_budget("plugin:fs|write_file peak memory over the body", our_rise, 1.2, "×",
                         bench::Bound::at_most, 2);
    // What the engine needs to hand the body over is not the shell's to cut; its own share is.
    bench::report_budget("plugin:fs|write_file peak memory beyond a bare POST's, over the body",
                         our_rise - bare_rise, 0.2, "×", bench::Bound::at_most, 2);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        ::execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1600x1200x24", argv[0], nullptr);
        std::perror("xvfb-run");
        return 1;
    }
    if (argc > 1) {
        const std::string_view flag = argv[1];
        if (flag == "--first=bare" || flag == "--first=bridge")
            return measure_run(std::string(flag.substr(flag.find('=') + 1)));
        std::fprintf(stderr, "usage: %s [--first=bare|--first=bridge]\n", argv[0]);
        return 2;
    }
    const auto by_bare = run_child(argv[0], "bare");
    const auto by_bridge = run_child(argv[0], "bridge");
    return print_figures(by_bare, by_bridge);
}
