/*
 * Converts between bytes and Z85 text, turning each four bytes into five characters from an
 * 85-character alphabet. Both directions refuse partial groups rather than padding them. Decoding
 * looks each character up in a table built at compile time.
 */
#include "bridge/z85.hpp"

#include <array>

namespace shell::bridge {
namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

constexpr std::array<int, 256> decoding_table() {
    std::array<int, 256> table{};
    // Every byte that is not in the alphabet stays -1, which z85_decode treats as an invalid
    // character.
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr auto decoding = decoding_table();

}  // namespace

std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) return std::nullopt;
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // The four bytes are read big-endian, so the bytes {0,0,0,1} give the value 1 and the text
        // 00001.
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) |
                              (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        char chunk[5];
        // Digits are written from the last position backwards, so the most significant base-85
        // digit comes first.
        for (int j = 4; j >= 0; --j) {
            chunk[j] = alphabet[value % 85];
            value /= 85;
        }
        text.append(chunk, 5);
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
    if (text.size() % 5 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 5 * 4);
    for (std::size_t i = 0; i < text.size(); i += 5) {
        // Five base-85 digits can reach 85^5 - 1, which is more than 32 bits can hold. The sum is
        // therefore kept in 64 bits and checked after the loop.
        std::uint64_t value = 0;
        for (std::size_t j = 0; j < 5; ++j) {
            const int digit = decoding[static_cast<unsigned char>(text[i + j])];
            if (digit < 0) return std::nullopt;
            value = value * 85 + static_cast<std::uint64_t>(digit);
        }
        if (value > 0xFFFFFFFFu) return std::nullopt;
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    return bytes;
}

}  // namespace shell::bridge
