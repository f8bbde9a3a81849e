// The update endpoint's answer, read as the update check reads it. A manifest that reads keeps a
// version that writes back, a normal-form date, and a download that is one of its own entries.
#include <nlohmann/json.hpp>

#include "check.hpp"
#include "text/semantic_version.hpp"
#include "updates/manifest.hpp"

namespace {

using namespace shell::updates;

void check_choice(const UpdateManifest& manifest, const std::optional<std::string>& target) {
    const auto keys = fallback_platform_keys("windows", "x86_64", "nsis");
    const auto chosen = choose_platform(manifest, target, keys);
    if (!chosen) return;
    if (manifest.platforms) {
        const auto entry = manifest.platforms->find(chosen->key);
        FUZZ_CHECK(entry != manifest.platforms->end());
        FUZZ_CHECK(entry->second.url == chosen->entry.url);
        FUZZ_CHECK(entry->second.signature == chosen->entry.signature);
        if (target) FUZZ_CHECK(chosen->key == *target);
    } else {
        FUZZ_CHECK(manifest.url == chosen->entry.url);
        FUZZ_CHECK(manifest.signature == chosen->entry.signature);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded()) return 0;
    // The check also keeps the answer in the order it was written; that must read too.
    const auto ordered = nlohmann::ordered_json::parse(data, data + size);
    FUZZ_CHECK(ordered.size() == json.size());
    const auto manifest = read_manifest(json);
    if (!manifest) {
        FUZZ_CHECK(!manifest.error().empty());
        return 0;
    }
    FUZZ_CHECK(shell::text::parse_semantic_version(manifest->version.to_string()) ==
               manifest->version);
    if (manifest->pub_date)
        FUZZ_CHECK(normalize_rfc3339(*manifest->pub_date) == manifest->pub_date);
    FUZZ_CHECK(manifest->platforms.has_value() !=
               (manifest->url.has_value() && manifest->signature.has_value()));
    check_choice(*manifest, std::nullopt);
    check_choice(*manifest, "linux-x86_64");
    return 0;
}
