// Z85 carries byte answers to the page: decoding must reject what encoding cannot produce, and
// the two must undo each other.
#include <algorithm>
#include <span>

#include "bridge/z85.hpp"
#include "check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = shell::fuzz::as_text(data, size);
    if (const auto decoded = shell::bridge::z85_decode(text)) {
        FUZZ_CHECK(text.size() % 5 == 0 && decoded->size() == text.size() / 5 * 4);
        // Each group of five stands for one value below 2^32, so the text is the only encoding.
        FUZZ_CHECK(shell::bridge::z85_encode(*decoded) == text);
    } else {
        FUZZ_CHECK(text.size() % 5 != 0 || !text.empty());
    }

    const std::span bytes(data, size - size % 4);
    const auto encoded = shell::bridge::z85_encode(bytes);
    FUZZ_CHECK(encoded && encoded->size() == bytes.size() / 4 * 5);
    const auto back = shell::bridge::z85_decode(*encoded);
    FUZZ_CHECK(back && std::ranges::equal(*back, bytes));
    FUZZ_CHECK(!shell::bridge::z85_encode(std::span(data, size)) == (size % 4 != 0));
    return 0;
}
