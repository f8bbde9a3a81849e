// Amending the page's content-security policy with per-response nonces and the script hashes.
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "assets/serve.hpp"

namespace shell::assets {

namespace {

using Directives = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Splits a policy into directives at each ";", drops items that are blank after trimming, and
// splits each remaining item at spaces into a name followed by its sources. For example, "
// script-src 'self' ;; img-src *" gives script-src with 'self' and img-src with *. Trimming makes
// the first token non-empty, so tokens.front() always has an element.
Directives parse_policy(std::string_view policy) {
    Directives out;
    std::size_t start = 0;
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        std::string_view item = policy.substr(start, end - start);
        start = end + 1;
        const auto first = item.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) continue;
        item = item.substr(first, item.find_last_not_of(" \t\r\n") - first + 1);
        std::vector<std::string> tokens;
        std::size_t pos = 0;
        while (pos <= item.size()) {
            std::size_t blank = item.find(' ', pos);
            if (blank == std::string_view::npos) blank = item.size();
            // Runs of spaces yield no empty tokens, since a token is kept only when blank lies
            // past pos.
            if (blank > pos) tokens.emplace_back(item.substr(pos, blank - pos));
            pos = blank + 1;
        }
        std::string name = std::move(tokens.front());
        tokens.erase(tokens.begin());
        out.emplace_back(std::move(name), std::move(tokens));
    }
    return out;
}

// Rejoins with "; " and single spaces, so the written policy takes this normal form even where the
// input was spaced differently.
std::string write_policy(const Directives& directives) {
    std::string out;
    for (const auto& [name, sources] : directives) {
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& source : sources) {
            out += ' ';
            out += source;
        }
    }
    return out;
}

std::uint64_t random_nonce() {
    // sodium_init is safe to call repeatedly and from several threads.
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();  // no cryptographic random source: nothing safe to serve
    std::uint64_t value;
    randombytes_buf(&value, sizeof value);
    return value;
}

// Replaces each occurrence of `placeholder` with a fresh nonce; the nonces in document order.
std::vector<std::uint64_t> replace_nonces(std::string& document, std::string_view placeholder) {
    std::vector<std::uint64_t> nonces;
    std::size_t pos = 0;
    while ((pos = document.find(placeholder, pos)) != std::string::npos) {
        const std::uint64_t nonce = random_nonce();
        const std::string text = std::to_string(nonce);
        document.replace(pos, placeholder.size(), text);
        // Continuing after the inserted digits means no nonce is searched again, and each
        // occurrence gets its own random value written in decimal.
        pos += text.size();
        nonces.push_back(nonce);
    }
    return nonces;
}

void amend_directive(Directives& directives, std::string_view name,
                     const std::vector<std::uint64_t>& nonces,
                     const std::vector<const PolicyHash*>& hashes) {
    // With nothing to add, the directive is left as it was, and an absent one is not created.
    if (nonces.empty() && hashes.empty()) return;
    auto it = std::ranges::find(directives, name, &Directives::value_type::first);
    if (it == directives.end()) {
        directives.emplace_back(std::string(name), std::vector<std::string>{});
        it = std::prev(directives.end());
    }
    auto& sources = it->second;
    // 'self' is added only when missing, before the nonces and hashes, which are appended in
    // order.
    if (std::ranges::find(sources, "'self'") == sources.end()) sources.emplace_back("'self'");
    for (const std::uint64_t nonce : nonces) {
        sources.push_back("'nonce-" + std::to_string(nonce) + "'");
    }
    for (const PolicyHash* hash : hashes) sources.push_back(hash->text);
}

}  // namespace

AmendedPage amend_policy(std::string_view document, std::string_view policy,
                         std::span<const PolicyHash> hashes) {
    AmendedPage out{std::string(document), {}};
    Directives directives = parse_policy(policy);
    std::vector<const PolicyHash*> scripts;
    std::vector<const PolicyHash*> styles;
    // Each hash goes to script-src or style-src by its kind; the pointers refer into the caller's
    // span, which outlives this call.
    for (const auto& hash : hashes) {
        (hash.kind == HashKind::script ? scripts : styles).push_back(&hash);
    }
    const auto script_nonces = replace_nonces(out.document, "__SHELL_SCRIPT_NONCE__");
    amend_directive(directives, "script-src", script_nonces, scripts);
    const auto style_nonces = replace_nonces(out.document, "__SHELL_STYLE_NONCE__");
    amend_directive(directives, "style-src", style_nonces, styles);
    // The policy is written back even when nothing was amended, so its spacing is always
    // normalised.
    out.policy = write_policy(directives);
    return out;
}

}  // namespace shell::assets
