// Versions from the update endpoint and the signed comment, one per line (up to three). A parsed
// version writes back as the very text it came from, and the order is a strict total order.
#include <array>
#include <optional>

#include "check.hpp"
#include "context/application_context.hpp"
#include "updates/version.hpp"

namespace {

using shell::updates::Version;

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : ".") + part;
    return out;
}

std::optional<Version> read(std::string_view text) {
    auto version = shell::updates::parse_version(text);
    // The start-up check of the program's own version reads the same texts the same way.
    const auto same = shell::parse_semantic_version(text);
    FUZZ_CHECK(version.has_value() == same.has_value());
    if (!version) return version;
    FUZZ_CHECK(version->to_string() == text);
    FUZZ_CHECK(shell::updates::parse_version(version->to_string()) == version);
    FUZZ_CHECK(same->major == version->major && same->minor == version->minor &&
               same->patch == version->patch);
    FUZZ_CHECK(same->pre == join(version->pre) && same->build == join(version->build));
    return version;
}

int sign(std::strong_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = shell::fuzz::as_text(data, size);
    std::vector<Version> versions;
    for (int i = 0; i < 3 && !text.empty(); ++i) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        read(shell::updates::strip_leading_v(line));
        if (auto version = read(line)) versions.push_back(std::move(*version));
    }
    using shell::updates::compare_versions;
    for (const auto& a : versions) {
        FUZZ_CHECK(compare_versions(a, a) == 0);
        for (const auto& b : versions) {
            const int ab = sign(compare_versions(a, b));
            FUZZ_CHECK(ab == -sign(compare_versions(b, a)));
            FUZZ_CHECK((ab == 0) == (a == b));
            for (const auto& c : versions) {
                if (ab <= 0 && sign(compare_versions(b, c)) <= 0)
                    FUZZ_CHECK(sign(compare_versions(a, c)) <= 0);
            }
        }
    }
    return 0;
}
