#include "assets/embedded_file_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace shell::assets {

namespace {
constexpr std::size_t step = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const noexcept {
        BrotliDecoderDestroyInstance(state);
    }
};
}  // namespace

std::optional<Bytes> decompress(std::span<const std::uint8_t> stream) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;

    Bytes out;
    out.reserve(std::max(stream.size(), step));
    std::uint8_t chunk[step];
    std::size_t consumed = 0;
    for (;;) {
        const std::size_t input_len = std::min(step, stream.size() - consumed);
        const std::uint8_t* next_in = stream.data() + consumed;
        std::size_t avail_in = input_len;
        BrotliDecoderResult result;
        do {
            std::uint8_t* next_out = chunk;
            std::size_t avail_out = step;
            result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out,
                                                   &next_out, nullptr);
            out.insert(out.end(), chunk, next_out);
        } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        consumed += input_len - avail_in;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the entry is not one clean stream.
                if (consumed != stream.size()) return std::nullopt;
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                if (consumed >= stream.size()) return std::nullopt;  // truncated
                break;
            default:
                return std::nullopt;
        }
    }
}

EmbeddedFileTable::EmbeddedFileTable(
    std::vector<EmbeddedFile> files, std::vector<PolicyHash> script_hashes,
    std::map<std::string, std::vector<PolicyHash>, std::less<>> page_hashes)
    : files_(std::move(files)),
      script_hashes_(std::move(script_hashes)),
      page_hashes_(std::move(page_hashes)) {
    std::ranges::stable_sort(files_, {}, &EmbeddedFile::key);
}

const EmbeddedFile* EmbeddedFileTable::find(std::string_view key) const {
    const auto it = std::ranges::lower_bound(files_, key, std::less<>{}, &EmbeddedFile::key);
    if (it == files_.end() || it->key != key) return nullptr;
    return &*it;
}

bool EmbeddedFileTable::contains(std::string_view key) const { return find(key) != nullptr; }

std::optional<Bytes> EmbeddedFileTable::get(std::string_view key) const {
    const EmbeddedFile* file = find(key);
    if (file == nullptr) return std::nullopt;
    return decompress(file->brotli);
}

std::vector<PolicyHash> EmbeddedFileTable::hashes_for_page(std::string_view page_key) const {
    std::vector<PolicyHash> out = script_hashes_;
    if (const auto it = page_hashes_.find(page_key); it != page_hashes_.end()) {
        out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
}

}  // namespace shell::assets
