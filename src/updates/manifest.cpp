/*
 * Turns the update endpoint's JSON answer into an UpdateManifest and picks which download to use.
 * read_manifest checks the version, the optional notes and publication date, then takes either a
 * `platforms` map of url/signature entries or a top-level url/signature pair. choose_platform asks
 * entry_for about a target key or about each fallback key in turn, and entry_for reads whichever
 * of the two shapes the manifest holds. Every failure comes back as the text the command fails
 * with.
 */
#include "manifest.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "json_read.hpp"

namespace shell::updates {
namespace {

// Reads exactly n ASCII digits starting at `at` into `out`, failing when they would run past the
// end or a character is not a digit; no sign or space is taken, so "2 " fails for n = 2.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// Expects month in 1..12, which normalize_rfc3339 checks before calling; by the Gregorian rule
// 2000 is leap (divisible by 400) and 1900 is not (divisible by 100 only).
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Each platform entry must be an object holding `url` and `signature` strings; the map key names
// the entry in a type error.
Result<PlatformEntry> read_entry(const std::string& key, const nlohmann::json& value) {
    if (!value.is_object()) return fail(json_type_error(key, "a platform entry", value));
    JsonObjectReader r(value);
    auto url = r.required_string("url", {});
    if (!url) return fail(url.error());
    auto signature = r.required_string("signature", {});
    if (!signature) return fail(signature.error());
    return PlatformEntry{*url, *signature};
}

}  // namespace

std::optional<std::string> normalize_rfc3339(std::string_view s) {
    int year, month, day, hour, minute, second;
    // The fixed 19-character head is checked field by field; digits guards its own bounds, and the
    // size test runs before any direct index such as s[4]. A lower-case "t" is accepted and
    // written back as "T".
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) ||
        s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
        !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
        !digits(s, 17, 2, second))
        return std::nullopt;
    // Ranges are checked only after parsing: hour 24 and second 60 are refused, and day 29 passes
    // in February of a leap year only.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    std::size_t at = 19;
    std::string fraction;
    // One to nine fraction digits; trailing zeros are dropped, so ".500" becomes ".5" and ".000"
    // leaves nothing, which also drops the dot from the output.
    if (at < s.size() && s[at] == '.') {
        ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') fraction += s[at++];
        if (fraction.empty() || fraction.size() > 9) return std::nullopt;
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    }
    std::string offset;
    // An offset is required: "Z" or "z", or a sign with hh up to 23 and mm up to 59; "+00:00" and
    // "-00:00" both become "Z", while "-05:30" is kept as written.
    if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
        offset = "Z";
        ++at;
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        int oh, om;
        // digits(at + 1) already proves at + 3 <= size; the at + 3 test makes sure the colon
        // exists before it is read, and digits(at + 4) proves the six characters substr takes.
        if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' ||
            !digits(s, at + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset = (oh == 0 && om == 0) ? "Z" : std::string(s.substr(at, 6));
        at += 6;
    } else {
        return std::nullopt;
    }
    // Any text after the offset fails the whole parse.
    if (at != s.size()) return std::nullopt;
    char head[64];
    // Rebuilt from the parsed numbers, so the output has the fixed zero-padded form whatever
    // letter case the input used.
    std::snprintf(head, sizeof head, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    std::string out = head;
    if (!fraction.empty()) out += "." + fraction;
    return out + offset;
}

Result<UpdateManifest> read_manifest(const nlohmann::json& value) {
    if (!value.is_object()) return fail(json_type_error("update manifest", "an object", value));
    JsonObjectReader r(value);
    UpdateManifest m;
    // `name` is read when `version` is missing or null; leading "v"s are stripped before parsing,
    // but the error quotes the text as given.
    const auto* version = r.find("version", "name");
    if (!version) return fail("missing field `version`");
    if (!version->is_string()) return fail(json_type_error("version", "a string", *version));
    auto parsed =
        text::parse_semantic_version(text::strip_leading_v(version->get_ref<const std::string&>()));
    if (!parsed)
        return fail("invalid semantic version `" + version->get<std::string>() + "` at `version`");
    m.version = std::move(*parsed);

    auto notes = r.optional_string("notes", {});
    if (!notes) return fail(notes.error());
    m.notes = std::move(*notes);

    auto date = r.optional_string("pub_date", {});
    if (!date) return fail(date.error());
    // A present date must normalise; an absent or null one leaves pub_date empty.
    if (*date) {
        m.pub_date = normalize_rfc3339(**date);
        if (!m.pub_date) return fail("invalid RFC 3339 date-time `" + **date + "` at `pub_date`");
    }

    // With a non-null `platforms` member the top-level url and signature are never read; the first
    // bad entry ends the read.
    if (const auto* platforms = r.find("platforms", {})) {
        if (!platforms->is_object()) return fail(json_type_error("platforms", "a map", *platforms));
        std::map<std::string, PlatformEntry> entries;
        for (const auto& [key, entry] : platforms->items()) {
            auto read = read_entry(key, entry);
            if (!read) return fail(read.error());
            entries.emplace(key, std::move(*read));
        }
        m.platforms = std::move(entries);
    } else {
        // Without platforms, type errors in either field are reported before either field is found
        // missing.
        auto url = r.optional_string("url", {});
        if (!url) return fail(url.error());
        auto signature = r.optional_string("signature", {});
        if (!signature) return fail(signature.error());
        if (!*url) return fail("the `url` field was not set on the updater response");
        if (!*signature) return fail("the `signature` field was not set on the updater response");
        m.url = std::move(*url);
        m.signature = std::move(*signature);
    }
    return m;
}

// Example: "linux", "x86_64", "appimage" gives ["linux-x86_64-appimage", "linux-x86_64"]; the kind
// "unknown" leaves only "linux-x86_64".
std::vector<std::string> fallback_platform_keys(const std::string& os, const std::string& arch,
                                                const std::string& installer_kind) {
    std::vector<std::string> keys;
    if (installer_kind != "unknown") keys.push_back(os + "-" + arch + "-" + installer_kind);
    keys.push_back(os + "-" + arch);
    return keys;
}

namespace {

// The download for one key: the key's entry, or the top-level pair when there are no platforms.
std::optional<PlatformEntry> entry_for(const UpdateManifest& m, const std::string& key) {
    // Once a platforms map exists, a key it lacks is not filled from the top-level pair.
    if (m.platforms) {
        auto it = m.platforms->find(key);
        if (it == m.platforms->end()) return std::nullopt;
        return it->second;
    }
    // Without platforms every key gets the same pair; read_manifest sets both fields then, so the
    // first key tried matches.
    if (!m.url || !m.signature) return std::nullopt;
    return PlatformEntry{*m.url, *m.signature};
}

}  // namespace

Result<ChosenDownload> choose_platform(const UpdateManifest& manifest,
                                       const std::optional<std::string>& target,
                                       const std::vector<std::string>& fallback_keys) {
    // A target is exclusive: the fallback keys are not tried when it is missing.
    if (target) {
        auto entry = entry_for(manifest, *target);
        if (!entry)
            return fail("the platform `" + *target +
                        "` was not found in the response `platforms` object");
        return ChosenDownload{*target, *entry};
    }
    for (const auto& key : fallback_keys) {
        if (auto entry = entry_for(manifest, key)) return ChosenDownload{key, *entry};
    }
    // The error lists the keys tried, such as ["a", "b"]; an empty list prints "[]".
    std::string list = "[";
    for (std::size_t i = 0; i < fallback_keys.size(); ++i)
        list += (i ? ", \"" : "\"") + fallback_keys[i] + "\"";
    list += "]";
    return fail("None of the fallback platforms `" + list +
                "` were found in the response `platforms` object");
}

}  // namespace shell::updates
