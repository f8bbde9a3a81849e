#pragma once
// Standard Base64 (RFC 4648 alphabet, padded) on libsodium.

#include <cstdint>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace shell::updates {

/// Decodes the whole text or fails with the offset of the first byte that is not Base64.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace shell::updates
