#pragma once
// What the fuzz targets share: an invariant check that stops the run with the input kept, and
// the input as text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// libFuzzer keeps the input of any run that aborts; the message says which rule broke.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace shell::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace shell::fuzz
