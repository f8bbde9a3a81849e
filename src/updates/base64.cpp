/*
 * Decodes padded standard Base64 with libsodium, after refusing bytes above 0x7F, and requires the
 * whole text to be consumed. A text such as "ab" followed by a byte above 0x7F fails at offset 2
 * before libsodium is called.
 */
#include "base64.hpp"

#include <sodium.h>

#include <algorithm>

namespace shell::updates {

namespace {

std::string invalid_at(std::size_t offset) {
    return "Invalid Base64 text: unexpected input at offset " + std::to_string(offset);
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (sodium_init() < 0) return fail("the cryptography library could not be initialised");
    // libsodium 1.0.18 reads every byte above 0x7F as "/", so those are refused here.
    const auto outside =
        std::ranges::find_if(text, [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
    if (outside != text.end())
        return fail(invalid_at(static_cast<std::size_t>(outside - text.begin())));
    // Room for the decoded bytes plus slack: 8 characters give 8 / 4 * 3 + 3 = 9 bytes, and
    // `length` later trims the vector to what was written.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return fail(invalid_at(end ? static_cast<std::size_t>(end - text.data()) : 0));
    }
    out.resize(length);
    return out;
}

}  // namespace shell::updates
