// The text rules every module applies to outside text: UTF-8 validity agrees with an independent
// decoding by code points, lossy decoding always gives UTF-8 and changes only invalid text, and
// percent-decoding undoes percent-encoding of any bytes.
#include <cstdint>
#include <string>

#include "check.hpp"
#include "text/header_list.hpp"
#include "text/text.hpp"

namespace {

// The rule stated by code points: decode each sequence by its lead byte, then refuse overlong
// forms, surrogates and values beyond U+10FFFF.
bool utf8_by_code_points(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t extra = c < 0x80         ? 0
                                  : c >> 5 == 0x06 ? 1
                                  : c >> 4 == 0x0E ? 2
                                  : c >> 3 == 0x1E ? 3
                                                   : 4;
        if (extra > 3 || s.size() - i <= extra) return false;
        std::uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if (d >> 6 != 2) return false;
            code = code << 6 | (d & 0x3F);
        }
        constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string percent_encode_every_byte(std::string_view bytes) {
    static constexpr char upper[] = "0123456789ABCDEF", lower[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const char* digits = i % 2 ? lower : upper;
        out += {'%', digits[b >> 4], digits[b & 15]};
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shell::text;
    const auto text = shell::fuzz::as_text(data, size);
    const bool valid = is_valid_utf8(text);
    FUZZ_CHECK(valid == utf8_by_code_points(text));
    const std::string lossy = utf8_lossy(text);
    FUZZ_CHECK(is_valid_utf8(lossy));
    FUZZ_CHECK((lossy == text) == valid);

    const std::string decoded = percent_decode(text);
    FUZZ_CHECK(decoded.size() <= text.size());
    if (text.find('%') == std::string_view::npos) FUZZ_CHECK(decoded == text);
    FUZZ_CHECK(percent_decode(percent_encode_every_byte(text)) == text);

    const std::string lowered = ascii_lowercase(text);
    FUZZ_CHECK(equals_ignoring_case(text, lowered) && starts_with_ignoring_case(text, lowered));
    FUZZ_CHECK(is_valid_utf8(lowered) == valid);  // only ASCII letters change
    HeaderList headers{{"x", "first"}, {std::string(text), "value"}};
    FUZZ_CHECK(headers.get(lowered) == (equals_ignoring_case(text, "x") ? "first" : "value"));
    return 0;
}
