// Base64 carries the update signature and the public key: a text decodes only when it is the one
// encoding of its bytes, and a decoded minisign text is always UTF-8.
#include <sodium.h>

#include <string>

#include "check.hpp"
#include "text/text.hpp"
#include "updates/base64.hpp"
#include "updates/minisign.hpp"

namespace {

std::string encode(const std::vector<std::uint8_t>& bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating zero
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = shell::fuzz::as_text(data, size);
    if (const auto decoded = shell::updates::decode_base64(text)) {
        FUZZ_CHECK(encode(*decoded) == text);
        const auto minisign = shell::updates::decode_minisign_text(text);
        const std::string_view plain(reinterpret_cast<const char*>(decoded->data()),
                                     decoded->size());
        FUZZ_CHECK(minisign.has_value() == shell::text::is_valid_utf8(plain));
        if (minisign) FUZZ_CHECK(*minisign == plain);
    } else {
        FUZZ_CHECK(!shell::updates::decode_minisign_text(text));
    }

    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto back = shell::updates::decode_base64(encode(bytes));
    FUZZ_CHECK(back && *back == bytes);
    return 0;
}
