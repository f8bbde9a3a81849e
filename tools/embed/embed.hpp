#pragma once
// Build-time half of the embedded front end: read a built folder, compress every file and
// render the C++ source that the shell links.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace embed {

using Bytes = std::vector<std::uint8_t>;

struct SourceFile {
    std::string key;  // "/" + path below the folder, "/" as separator
    Bytes plain;
};

struct EmbeddedEntry {
    std::string key;
    Bytes brotli;
    std::size_t plain_size = 0;
};

struct Table {
    std::vector<EmbeddedEntry> entries;      // sorted by key
    std::vector<std::string> script_hashes;  // one per ".js" entry, same order
};

// Every regular file below `root`, sorted by key.
std::expected<std::vector<SourceFile>, std::string> read_folder(const std::filesystem::path& root);

// One complete Brotli stream at quality 11.
std::expected<Bytes, std::string> compress(const Bytes& plain);

// "'sha256-" + padded standard Base64 of the SHA-256 digest + "'".
std::string policy_hash(const Bytes& plain);

// The page document "/index.html" must be among the files, with every script in a file of its
// own; the table is built only from such a folder.
std::expected<void, std::string> check_page(const std::vector<SourceFile>& files);

std::expected<Table, std::string> build_table(const std::vector<SourceFile>& files);

// The C++ source implementing src/assets/generated_table.hpp.
std::string render_source(const Table& table);

// Writes `text` to `path`, replacing the file; fails when any byte, including the last ones
// that only leave the buffer when the file is closed, cannot be written.
std::expected<void, std::string> write_output(const std::filesystem::path& path,
                                              std::string_view text);

}  // namespace embed
