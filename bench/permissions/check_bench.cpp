// One permission check as the bridge makes it for every call. Budget: at most 1 µs.
#include <benchmark/benchmark.h>

#include "permissions/manifests.hpp"
#include "permissions/permission_set.hpp"

namespace {

using namespace shell::permissions;

// Built on the first call and shared by all three benchmarks, so building the set never falls
// inside a timed loop; the result of build_permission_set is taken to hold a value.
const PermissionSet& program_set() {
    static const PermissionSet set = *build_permission_set();
    return set;
}

// The origin is made once before the loop, so only the check_command_access call for this command,
// window and webview is timed.
void check_granted_call(benchmark::State& state) {
    const auto& set = program_set();
    const auto origin = CallOrigin::local_content("shell://localhost/index.html");
    for (auto _ : state) {
        auto grants = check_command_access(set, "plugin:fs|write_file", "main", "main", origin);
        benchmark::DoNotOptimize(grants);
    }
}
BENCHMARK(check_granted_call);

// The same call shape as above with another command, so the figures for the two commands can be
// set side by side.
void check_refused_call(benchmark::State& state) {
    const auto& set = program_set();
    const auto origin = CallOrigin::local_content("shell://localhost/index.html");
    for (auto _ : state) {
        auto grants = check_command_access(set, "plugin:dialog|open", "main", "main", origin);
        benchmark::DoNotOptimize(grants);
    }
}
BENCHMARK(check_refused_call);

// The whole decision from the page's URL: origin, route and grants.
void authorize_call_from_url(benchmark::State& state) {
    const auto& set = program_set();
    const std::vector<std::string> served{"shell", "ipc"};
    for (auto _ : state) {
        // Unlike the two benchmarks above, the origin is decided inside the loop from the page
        // URL, the local origin and the served schemes, so that decision is part of the timed
        // cost.
        const auto origin =
            decide_origin("shell://localhost/index.html", "shell://localhost", served);
        auto admission = authorize_call(set, "plugin:updater|check", "main", "main", origin);
        benchmark::DoNotOptimize(admission);
    }
}
BENCHMARK(authorize_call_from_url);

}  // namespace

BENCHMARK_MAIN();
