// The permission check's decision for a call, from the calling page's address (first line), the
// command key (second line) and the window label (third line). The origin decision is compared
// with an independent statement of the rule, and the admission with its promises.
#include <regex>

#include "check.hpp"
#include "permissions/manifests.hpp"
#include "permissions/permission_set.hpp"
#include "text/text.hpp"

namespace {

using namespace shell::permissions;

// Local: the local origin's scheme, an optional user part, one of the local host names, the
// scheme's default port (or none), then the end or the path, query or fragment. Browsers read
// "\" as "/" in http addresses; the "shell" scheme has no default port.
bool expected_local(std::string_view url, std::string_view local_origin) {
    static const std::regex shell_rule(
        R"(shell://([^/?#]*@)?(localhost|shell\.localhost|ipc\.localhost):?([/?#][\s\S]*)?)");
    static const std::regex http_rule(
        R"(http:[/\\]{2}([^/\\?#]*@)?(shell\.localhost|ipc\.localhost)(:(0*80)?)?([/\\?#][\s\S]*)?)");
    const auto text = shell::text::ascii_lowercase(url);
    return std::regex_match(text, local_origin.starts_with("shell") ? shell_rule : http_rule);
}

const PermissionSet& program_set() {
    static const PermissionSet set = *build_permission_set();
    return set;
}

void check_admission(std::string_view key, std::string_view window, const CallOrigin& origin) {
    const auto admission = authorize_call(program_set(), key, window, "main", origin);
    const bool plugin = key.starts_with("plugin:");
    if (!admission) {
        FUZZ_CHECK(admission.error() == refusal_text(key));
        FUZZ_CHECK(key != channel_fetch_key && (plugin || !origin.local));
        return;
    }
    switch (admission->route) {
        case Admission::Route::application:
            FUZZ_CHECK(origin.local && !plugin);
            break;
        case Admission::Route::channel_fetch:
            FUZZ_CHECK(key == channel_fetch_key);
            break;
        case Admission::Route::plugin:
            FUZZ_CHECK(!admission->grants.empty());
            for (const auto& grant : admission->grants)
                FUZZ_CHECK(grant.context.local == origin.local);
            FUZZ_CHECK(check_command_access(program_set(), key, window, "main", origin));
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = shell::fuzz::as_text(data, size);
    std::string_view lines[3];
    for (auto& line : lines) {
        const auto end = text.find('\n');
        line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    const std::vector<std::string> served{"shell", "ipc"};
    for (std::string_view local_origin : {"shell://localhost", "http://shell.localhost"}) {
        const auto origin = decide_origin(lines[0], local_origin, served);
        FUZZ_CHECK(origin.url == lines[0]);
        FUZZ_CHECK(origin.local == expected_local(lines[0], local_origin));
        check_admission(lines[1], lines[2], origin);
    }
    return 0;
}
