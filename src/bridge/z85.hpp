#pragma once
// Z85: ZeroMQ's base-85 text encoding, five characters for every four bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::bridge {

// Encodes bytes whose count is a multiple of four; other lengths give nothing.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);
// Decodes a text whose length is a multiple of five; other lengths or characters give nothing.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace shell::bridge
