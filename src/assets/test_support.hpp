#pragma once
// Small tables of front-end files for the tests, compressed here with the real encoder.

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/embedded_file_table.hpp"

namespace shell::assets::testing {

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline Bytes brotli(const Bytes& plain) {
    Bytes out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(), plain.data(),
                          &size, out.data());
    out.resize(size);
    return out;
}

// SHA-256 by OpenSSL, independent of the code under test.
inline std::string sha256_source(const Bytes& plain) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(plain.data(), plain.size(), digest, &length, EVP_sha256(), nullptr);
    unsigned char b64[64];
    const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(length));
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) +
           "'";
}

// Owns the compressed streams the table points into.
struct TableBuilder {
    std::deque<Bytes> streams;
    std::vector<EmbeddedFile> files;
    std::map<std::string, PolicyHash> hashes;  // by key, so they come out in table order

    TableBuilder& add(std::string key, const Bytes& plain) {
        const bool script = key.ends_with(".js");
        return add_stream(std::move(key), brotli(plain), script ? &plain : nullptr);
    }
    TableBuilder& add(std::string key, std::string_view plain) {
        return add(std::move(key), bytes_of(plain));
    }
    // Stores `stream` as it is (for damaged entries).
    TableBuilder& add_stream(std::string key, Bytes stream, const Bytes* plain_script = nullptr) {
        if (plain_script) hashes[key] = {HashKind::script, sha256_source(*plain_script)};
        streams.push_back(std::move(stream));
        files.push_back({std::move(key), streams.back()});
        return *this;
    }
    EmbeddedFileTable build() const {
        std::map<std::string, std::vector<PolicyHash>, std::less<>> pages{{"/index.html", {}}};
        std::vector<PolicyHash> ordered;
        for (const auto& [key, hash] : hashes) ordered.push_back(hash);
        return EmbeddedFileTable(files, ordered, pages);
    }
};

}  // namespace shell::assets::testing
