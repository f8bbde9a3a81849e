#include "assets/embedded_file_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>

namespace shell::assets {

namespace {
constexpr std::size_t step = 4096;

// The decoder's window buffer is the largest allocation of a request. Fresh memory costs a page
// fault per 4 KiB on first touch, which on some machines outweighs the decoding itself, so each
// thread keeps its last large block for the next request (at most one block, a few MiB). Only
// scratch memory is kept, never content.
class ScratchAllocator {
  public:
    ScratchAllocator() = default;
    ScratchAllocator(const ScratchAllocator&) = delete;
    ScratchAllocator& operator=(const ScratchAllocator&) = delete;
    ~ScratchAllocator() { std::free(cached_); }

    static void* allocate(void* opaque, std::size_t size) noexcept {
        return static_cast<ScratchAllocator*>(opaque)->take(size);
    }
    static void release(void* opaque, void* address) noexcept {
        static_cast<ScratchAllocator*>(opaque)->give_back(address);
    }

  private:
    // Every block carries its usable size in front of it.
    static constexpr std::size_t header = alignof(std::max_align_t);
    static constexpr std::size_t large = 64 * 1024;

    void* take(std::size_t size) noexcept {
        if (size >= large && cached_ != nullptr && size_of(cached_) >= size) {
            void* block = cached_;
            cached_ = nullptr;
            return static_cast<char*>(block) + header;
        }
        void* block = std::malloc(size + header);
        if (block == nullptr) return nullptr;
        *static_cast<std::size_t*>(block) = size;
        return static_cast<char*>(block) + header;
    }

    void give_back(void* address) noexcept {
        if (address == nullptr) return;
        void* block = static_cast<char*>(address) - header;
        if (size_of(block) >= large && (cached_ == nullptr || size_of(cached_) < size_of(block))) {
            std::free(cached_);
            cached_ = block;
            return;
        }
        std::free(block);
    }

    static std::size_t size_of(void* block) { return *static_cast<std::size_t*>(block); }

    void* cached_ = nullptr;
};

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const noexcept {
        BrotliDecoderDestroyInstance(state);
    }
};
}  // namespace

std::optional<Bytes> decompress(std::span<const std::uint8_t> stream, std::size_t plain_size) {
    thread_local ScratchAllocator scratch;
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(
        &ScratchAllocator::allocate, &ScratchAllocator::release, &scratch));
    if (!state) return std::nullopt;

    // The whole stream is handed over at once: it is in memory anyway, and feeding it in small
    // chunks makes the decoder resume mid-block so often that a large script decodes ten times
    // slower. The output is written in steps of 4,096 bytes into one buffer of the recorded
    // plain size (fresh memory per request is costly, so it is allocated once), which grows
    // should the record be short.
    const std::uint8_t* next_in = stream.data();
    std::size_t avail_in = stream.size();
    Bytes out(std::max({plain_size, stream.size(), step}));
    std::size_t produced = 0;
    for (;;) {
        if (produced == out.size()) out.resize(out.size() * 2);
        std::uint8_t* next_out = out.data() + produced;
        std::size_t avail_out = std::min(step, out.size() - produced);
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        produced = static_cast<std::size_t>(next_out - out.data());
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the entry is not one clean stream.
                if (avail_in != 0) return std::nullopt;
                out.resize(produced);
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                break;
            default:  // damaged, or truncated (it wants input that does not exist)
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
    return decompress(file->brotli, file->plain_size);
}

std::vector<PolicyHash> EmbeddedFileTable::hashes_for_page(std::string_view page_key) const {
    std::vector<PolicyHash> out = script_hashes_;
    if (const auto it = page_hashes_.find(page_key); it != page_hashes_.end()) {
        out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
}

}  // namespace shell::assets
