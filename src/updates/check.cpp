/*
 * Checks for an update. make_update_context gathers the running package, the installer kind
 * written in at packaging and the page's options. check_for_update then tries each endpoint in
 * turn: it fills placeholders in the URL, fetches through the given HttpFetcher and reads the
 * first usable manifest. The manifest's version decides whether an update is offered, and
 * choose_platform picks the download entry. update_metadata turns a found update into the JSON
 * returned to the page.
 */
#include "check.hpp"

#include "manifest.hpp"

// Packaging overwrites these 27 bytes in the built program file; reading them as volatile keeps
// the compiler from folding the text into the code that tests it.
extern "C" {
// Holds 27 characters plus a terminator; left unpatched, the text maps to "nsis" in
// installer_kind_from_marker.
[[gnu::used]] volatile char shell_bundle_type_marker[28] = "__SHELL_BUNDLE_TYPE_VAR_NSS";
}

namespace shell::updates {

namespace {

void replace_all(std::string& text, std::string_view from, const std::string& to) {
    // Searching resumes after the inserted text, so a value that itself contains the pattern is
    // not expanded again.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// Containers nested deeper than this fail the answer, as common JSON decoders refuse them: the
// whole answer goes back to the page, and copying or writing JSON recurses once per level, so a
// deeply nested answer would otherwise overflow the stack.
constexpr int max_answer_depth = 128;

Result<nlohmann::json> parse_answer(const std::vector<std::uint8_t>& body) {
    bool too_deep = false;
    // The reader calls back with the depth at which each container opens, the top level being 0;
    // once too deep, nothing more is kept.
    auto json = nlohmann::json::parse(
        body.begin(), body.end(),
        [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            // A container opening at depth 128 or more sets the flag, which never clears, so the
            // callback refuses every later element and parsing keeps nothing further.
            if ((event == nlohmann::json::parse_event_t::object_start ||
                 event == nlohmann::json::parse_event_t::array_start) &&
                depth >= max_answer_depth)
                too_deep = true;
            return !too_deep;
        },
        false);
    if (too_deep) return fail("error decoding response body: recursion limit exceeded");
    if (json.is_discarded()) return fail("error decoding response body: not valid JSON");
    return json;
}

}  // namespace

std::string installer_kind_from_marker(std::string_view marker) {
    static constexpr std::pair<std::string_view, const char*> kinds[] = {
        {"__SHELL_BUNDLE_TYPE_VAR_DEB", "deb"},      {"__SHELL_BUNDLE_TYPE_VAR_RPM", "rpm"},
        {"__SHELL_BUNDLE_TYPE_VAR_APP", "appimage"}, {"__SHELL_BUNDLE_TYPE_VAR_MSI", "msi"},
        {"__SHELL_BUNDLE_TYPE_VAR_NSS", "nsis"},
    };
    // All 27 characters must match exactly; any other marker, such as a partly overwritten one,
    // gives "unknown".
    for (const auto& [text, kind] : kinds)
        if (marker == text) return kind;
    return "unknown";
}

std::string read_installer_kind() {
    char copy[27];
    // Copies byte by byte through the volatile array, leaving out the terminator, so each read
    // takes the bytes as they stand in the program file.
    for (std::size_t i = 0; i < sizeof copy; ++i) copy[i] = shell_bundle_type_marker[i];
    return installer_kind_from_marker(std::string_view(copy, sizeof copy));
}

UpdateContext make_update_context(const PackageInfo& package, const CheckOptions& options,
                                  std::vector<std::string> launch_args) {
    UpdateContext c;
    c.product_name = package.product_name;
    c.current_version = package.version;
    c.installer_kind = read_installer_kind();
    c.target = options.target;
    c.launch_args = std::move(launch_args);
    c.headers = options.headers;
    c.timeout = options.timeout;
    c.proxy = options.proxy;
    return c;
}

// Four placeholders are replaced, first in percent-encoded form such as "%7B%7Barch%7D%7D", then
// in plain braces, so either spelling in a configured URL is filled.
std::string expand_endpoint(std::string url, const UpdateContext& context) {
    const std::string values[] = {context.current_version.to_string(), context.target_name(),
                                  context.arch, context.installer_kind};
    const std::string_view encoded[] = {"%7B%7Bcurrent_version%7D%7D", "%7B%7Btarget%7D%7D",
                                        "%7B%7Barch%7D%7D", "%7B%7Bbundle_type%7D%7D"};
    const std::string_view plain[] = {"{{current_version}}", "{{target}}", "{{arch}}",
                                      "{{bundle_type}}"};
    for (int i = 0; i < 4; ++i) replace_all(url, encoded[i], values[i]);
    for (int i = 0; i < 4; ++i) replace_all(url, plain[i], values[i]);
    return url;
}

Result<std::optional<FoundUpdate>> check_for_update(const UpdaterSettings& settings,
                                                    const UpdateContext& context,
                                                    HttpFetcher& fetcher) {
    if (settings.endpoints.empty()) return fail("Updater does not have any endpoints set.");
    if (auto ok = validate_headers(context.headers); !ok) return fail(ok.error());

    std::optional<std::string> remembered;
    std::optional<UpdateManifest> manifest;
    nlohmann::ordered_json raw;
    for (const auto& endpoint : settings.endpoints) {
        HttpRequest request;
        request.url = expand_endpoint(endpoint, context);
        // An unusable scheme fails the whole check instead of moving on to the next endpoint.
        if (auto scheme = url_scheme(request.url); !scheme) return fail(scheme.error());
        request.headers = context.headers;
        // The lookup ignores letter case, so a page-supplied "accept" header suppresses the
        // default.
        if (!request.headers.has("Accept")) request.headers.add("Accept", "application/json");
        request.timeout = context.timeout;
        request.proxy = context.proxy;
        request.accept_invalid_certs = settings.dangerous_accept_invalid_certs;
        request.accept_invalid_hostnames = settings.dangerous_accept_invalid_hostnames;

        auto response = fetcher.get(request);
        // Transport failures and manifest errors overwrite `remembered`, so the last of them is
        // reported if no endpoint succeeds.
        if (!response) {
            remembered = response.error();
            continue;
        }
        // A 204 answer ends the check at once with no update, even when later endpoints exist.
        if (response->status == 204) return std::optional<FoundUpdate>{};
        // Other statuses outside 2xx are skipped without touching `remembered`. If the first
        // endpoint fails to connect and the second answers 404, the check fails with the
        // connection error.
        if (response->status < 200 || response->status > 299) continue;

        auto json = parse_answer(response->body);
        // Unlike a fetch failure, an answer that is not JSON or nests too deep fails the whole
        // check.
        if (!json) return fail(json.error());
        // The page gets the answer with its members in the order the endpoint wrote them.
        auto ordered = nlohmann::ordered_json::parse(response->body.begin(), response->body.end());
        auto read = read_manifest(*json);
        if (!read) {
            remembered = read.error();
            continue;
        }
        // A usable manifest clears the errors from earlier endpoints and ends the search.
        remembered.reset();
        manifest = std::move(*read);
        raw = std::move(ordered);
        break;
    }
    if (remembered) return fail(*remembered);
    if (!manifest) return fail("Could not fetch a valid release JSON from the remote");

    auto order = text::compare_versions(manifest->version, context.current_version);
    // Without downgrades only a newer version is offered: with 0.2.7 current, 0.2.8 is offered and
    // 0.2.6 is not. With downgrades any different version is offered, and "0.2.8+1" differs from
    // "0.2.8" through its build metadata.
    bool offered = settings.allow_downgrades ? order != 0 : order > 0;
    if (!offered) return std::optional<FoundUpdate>{};

    // choose_platform receives the explicit target together with fallback keys built from the
    // system, architecture and installer kind.
    auto chosen =
        choose_platform(*manifest, context.target,
                        fallback_platform_keys(context.os, context.arch, context.installer_kind));
    if (!chosen) return fail(chosen.error());

    FoundUpdate found;
    found.version = manifest->version.to_string();
    found.current_version = context.current_version;
    found.date = manifest->pub_date;
    found.body = manifest->notes;
    found.raw_json = std::move(raw);
    found.download_url = chosen->entry.url;
    found.signature = chosen->entry.signature;
    found.platform_key = chosen->key;
    found.context = context;
    return std::optional<FoundUpdate>{std::move(found)};
}

// Keys appear in the order they are assigned, and a missing date or body becomes JSON null.
// rawJson carries the answer with its members in the endpoint's order.
nlohmann::ordered_json update_metadata(std::uint64_t rid, const FoundUpdate& update) {
    nlohmann::ordered_json out;
    out["rid"] = rid;
    out["currentVersion"] = update.current_version.to_string();
    out["version"] = update.version;
    out["date"] = update.date ? nlohmann::ordered_json(*update.date) : nullptr;
    out["body"] = update.body ? nlohmann::ordered_json(*update.body) : nullptr;
    out["rawJson"] = update.raw_json;
    return out;
}

}  // namespace shell::updates
