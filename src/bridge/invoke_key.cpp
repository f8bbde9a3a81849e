#include "bridge/invoke_key.hpp"

#include <sodium.h>

#include <array>
#include <cstdlib>

#include "bridge/z85.hpp"

namespace shell::bridge {

std::string make_invoke_key() {
    // sodium_init is idempotent and only fails when no random source exists at all.
    if (sodium_init() < 0) std::abort();
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return *z85_encode(bytes);
}

}  // namespace shell::bridge
