// The manifest's publication date (RFC 3339). A date that reads is written in one normal form,
// which reads back as itself.
#include "check.hpp"
#include "updates/manifest.hpp"

namespace {

bool digit_at(std::string_view text, std::size_t at) { return text[at] >= '0' && text[at] <= '9'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = shell::fuzz::as_text(data, size);
    const auto normal = shell::updates::normalize_rfc3339(text);
    if (!normal) return 0;
    FUZZ_CHECK(shell::updates::normalize_rfc3339(*normal) == normal);
    FUZZ_CHECK(normal->size() >= 20 && normal->size() <= text.size());
    for (std::size_t at : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u})
        FUZZ_CHECK(digit_at(*normal, at));
    FUZZ_CHECK(normal->substr(4, 1) == "-" && (*normal)[10] == 'T' && (*normal)[13] == ':');
    FUZZ_CHECK(normal->ends_with('Z') || (*normal)[normal->size() - 6] == '+' ||
               (*normal)[normal->size() - 6] == '-');
    // The normal form differs from the text only in letter case, the fraction's trailing zeros
    // and a zero offset.
    FUZZ_CHECK(normal->substr(0, 10) == text.substr(0, 10));
    FUZZ_CHECK(normal->substr(11, 8) == text.substr(11, 8));
    return 0;
}
