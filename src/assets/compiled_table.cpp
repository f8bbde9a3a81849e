/*
 * Builds the runtime file table from the arrays generated at build time. Each key and hash text is
 * copied into an owned string, while each Brotli span is passed on still pointing at the generated
 * storage. Per-page hashes are gathered into a map keyed by page key.
 */
#include "assets/compiled_table.hpp"

#include "assets/generated_table.hpp"

namespace shell::assets {

namespace {
HashKind kind_of(generated::HashKind kind) {
    // Every generated kind other than style maps to script.
    return kind == generated::HashKind::style ? HashKind::style : HashKind::script;
}

std::vector<PolicyHash> hashes_of(std::span<const generated::RawPolicyHash> raw) {
    std::vector<PolicyHash> out;
    out.reserve(raw.size());
    for (const auto& hash : raw) out.push_back({kind_of(hash.kind), std::string(hash.text)});
    return out;
}
}  // namespace

EmbeddedFileTable compiled_file_table() {
    std::vector<EmbeddedFile> files;
    for (const auto& file : generated::files()) {
        files.push_back({std::string(file.key), file.brotli, file.plain_size});
    }
    std::map<std::string, std::vector<PolicyHash>, std::less<>> pages;
    for (const auto& page : generated::page_hashes()) {
        pages.emplace(std::string(page.page), hashes_of(page.hashes));
    }
    return EmbeddedFileTable(std::move(files), hashes_of(generated::script_hashes()),
                             std::move(pages));
}

}  // namespace shell::assets
