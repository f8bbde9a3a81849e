#include "system_proxy.hpp"

#include <algorithm>
#include <vector>

#include "text/text.hpp"

namespace shell::updates {
namespace {

// The entries of a list that the setting separates by semicolons (and, as typed, spaces).
std::vector<std::string_view> entries(std::string_view list) {
    std::vector<std::string_view> out;
    constexpr std::string_view separators = "; \t\r\n";
    // The loop skips runs of separators. For example, " ; a;b c" yields "a", "b" and "c", while an
    // empty or all-separator list yields nothing.
    for (std::size_t at = 0; at < list.size();) {
        const auto start = list.find_first_not_of(separators, at);
        if (start == std::string_view::npos) break;
        // At the last entry, find_first_of returns npos, and the clamp to size makes that entry
        // run to the end of the list.
        const auto end = std::min(list.find_first_of(separators, start), list.size());
        out.push_back(list.substr(start, end - start));
        at = end;
    }
    return out;
}

// The system's clients never send this machine's own addresses through a proxy.
bool is_loopback(std::string_view host) {
    if (text::equals_ignoring_case(host, "localhost") || host == "[::1]") return true;
    // The rest must be digits and dots only, so "127.example.cn" is not loopback.
    return host.starts_with("127.") &&
           host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Every entry is applied regardless of order: one "<-loopback>" anywhere turns the loopback rule
// off, and "<local>" matches any host without a dot.
bool bypassed(std::string_view bypass, std::string_view host) {
    bool loopback_direct = true;
    bool listed = false;
    for (auto entry : entries(bypass)) {
        if (entry == "<-loopback>") {
            loopback_direct = false;
        } else if (entry == "<local>") {
            listed = listed || host.find('.') == std::string_view::npos;
        } else {
            if (const auto scheme_end = entry.find("://"); scheme_end != std::string_view::npos)
                entry.remove_prefix(scheme_end + 3);
            listed = listed || text::wildcard_match(entry, host, text::LetterCase::ignored);
        }
    }
    return listed || (loopback_direct && is_loopback(host));
}

}  // namespace

std::optional<std::string> proxy_for(const platform::ProxySetting& setting, std::string_view scheme,
                                     std::string_view host) {
    if (bypassed(setting.bypass, host)) return std::nullopt;
    std::optional<std::string_view> for_scheme;
    std::optional<std::string_view> for_all;
    for (const auto entry : entries(setting.servers)) {
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            // Only the first bare entry and the first matching scheme entry are kept. The scheme
            // is compared ignoring case.
            if (!for_all) for_all = entry;
        } else if (!for_scheme && text::equals_ignoring_case(entry.substr(0, equals), scheme)) {
            for_scheme = entry.substr(equals + 1);
        }
    }
    const auto chosen = for_scheme ? for_scheme : for_all;
    // An entry such as "https=" selects an empty server, and the request goes direct rather than
    // falling back to a bare entry.
    if (!chosen || chosen->empty()) return std::nullopt;
    // A bare "host:port" is a proxy spoken to in plain HTTP, as the system uses it.
    if (chosen->find("://") != std::string_view::npos) return std::string(*chosen);
    return "http://" + std::string(*chosen);
}

}  // namespace shell::updates
