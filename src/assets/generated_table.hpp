#pragma once
// The front end as compiled into the program: written by tools/embed at build time from dist/.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace shell::assets::generated {

enum class HashKind { script, style };

struct RawPolicyHash {
    HashKind kind;
    std::string_view text;  // "'sha256-<base64>'"
};

struct RawFile {
    std::string_view key;                  // "/" + path below dist/
    std::span<const std::uint8_t> brotli;  // one complete Brotli stream of the plain bytes
    std::size_t plain_size;                // length of the plain bytes
};

struct RawPageHashes {
    std::string_view page;  // key of an HTML file
    std::span<const RawPolicyHash> hashes;
};

// Files in table order (sorted by key).
std::span<const RawFile> files() noexcept;
// One script hash per ".js" file, in table order.
std::span<const RawPolicyHash> script_hashes() noexcept;
// Hashes of each page's inline scripts; the built page has none.
std::span<const RawPageHashes> page_hashes() noexcept;

}  // namespace shell::assets::generated
