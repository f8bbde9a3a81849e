#pragma once
// The built front end as the shell carries it: one Brotli stream per file, looked up by exact
// key, plus the policy hashes of its scripts.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::assets {

using Bytes = std::vector<std::uint8_t>;

enum class HashKind { script, style };

// A complete policy source expression such as "'sha256-…='".
struct PolicyHash {
    HashKind kind = HashKind::script;
    std::string text;
    bool operator==(const PolicyHash&) const = default;
};

struct EmbeddedFile {
    std::string key;                       // "/" + path below the built folder, "/" separated
    std::span<const std::uint8_t> brotli;  // one complete Brotli stream; storage outlives the table
    std::size_t plain_size = 0;            // length of the plain bytes as recorded; 0: unknown
};

class EmbeddedFileTable {
  public:
    EmbeddedFileTable() = default;
    EmbeddedFileTable(std::vector<EmbeddedFile> files, std::vector<PolicyHash> script_hashes,
                      std::map<std::string, std::vector<PolicyHash>, std::less<>> page_hashes);

    // The plain bytes of `key`, or nothing when the key is absent or its stream does not decode.
    // Every call decompresses anew; nothing is cached.
    std::optional<Bytes> get(std::string_view key) const;

    // Whether `key` is in the table (without decoding it).
    bool contains(std::string_view key) const;

    // The global script hashes in table order, then the page's own hashes.
    std::vector<PolicyHash> hashes_for_page(std::string_view page_key) const;

    std::span<const EmbeddedFile> files() const noexcept { return files_; }
    std::span<const PolicyHash> script_hashes() const noexcept { return script_hashes_; }

  private:
    const EmbeddedFile* find(std::string_view key) const;

    std::vector<EmbeddedFile> files_;  // sorted by key
    std::vector<PolicyHash> script_hashes_;
    std::map<std::string, std::vector<PolicyHash>, std::less<>> page_hashes_;
};

// Decodes one complete Brotli stream, writing in 4,096-byte steps into a buffer sized to
// `plain_size` (or the stored size when larger) that grows as needed. Nothing when the stream is
// damaged, incomplete or followed by other bytes.
std::optional<Bytes> decompress(std::span<const std::uint8_t> stream, std::size_t plain_size = 0);

}  // namespace shell::assets
