// The content type of a served file, from its leading bytes and from the requested name.
#include <algorithm>
#include <array>
#include <cstring>

#include "assets/serve.hpp"
#include "text/text.hpp"

namespace shell::assets {

namespace {

struct Signature {
    std::size_t offset;
    std::string_view bytes;
    std::string_view type;
};

using namespace std::string_view_literals;

// Binary formats that no text file of ours begins with.
constexpr std::array signatures{
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"sv},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"sv},
    Signature{0, "%PDF-"sv, "application/pdf"sv},
    Signature{0, "PK\x03\x04"sv, "application/zip"sv},
    Signature{0, "PK\x05\x06"sv, "application/zip"sv},
    Signature{0, "PK\x07\x08"sv, "application/zip"sv},
    Signature{0, "\x1F\x8B"sv, "application/gzip"sv},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"sv},
    Signature{0, "wOFF"sv, "font/woff"sv},
    Signature{0, "wOF2"sv, "font/woff2"sv},
    Signature{0, "OTTO"sv, "font/otf"sv},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"sv},
    Signature{0, "ttcf"sv, "font/collection"sv},
    Signature{0, "ID3"sv, "audio/mpeg"sv},
    Signature{0, "OggS"sv, "audio/ogg"sv},
    Signature{0, "fLaC"sv, "audio/x-flac"sv},
    Signature{4, "ftyp"sv, "video/mp4"sv},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"sv},
};

// RIFF containers name their kind at offset 8.
constexpr std::array riff_kinds{
    Signature{8, "WEBP"sv, "image/webp"sv},
    Signature{8, "WAVE"sv, "audio/x-wav"sv},
    Signature{8, "AVI "sv, "video/x-msvideo"sv},
};

bool has_at(std::string_view text, std::size_t offset, std::string_view bytes) {
    return text.size() >= offset + bytes.size() && text.substr(offset, bytes.size()) == bytes;
}

// Markup: after leading white space, a document type or one of the elements that only start
// an HTML document, followed by a blank or ">".
std::optional<std::string_view> sniff_markup(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const auto start = text.find_first_not_of(" \t\r\n\f");
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    if (text.starts_with("<?xml")) return "text/xml";
    static constexpr std::array html_openings{"<!doctype html"sv, "<html"sv, "<head"sv, "<body"sv};
    for (const std::string_view opening : html_openings) {
        if (!shell::text::starts_with_ignoring_case(text, opening)) continue;
        if (text.size() == opening.size()) return std::nullopt;
        const char next = text[opening.size()];
        if (next == '>' || next == ' ' || next == '\t' || next == '\r' || next == '\n') {
            return "text/html";
        }
    }
    if (text.starts_with("#!")) return "text/x-shellscript";
    return std::nullopt;
}

std::string_view extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

std::string_view type_by_extension(std::string_view extension) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> table{{
        {"bin", "application/octet-stream"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    }};
    for (const auto& [ext, type] : table) {
        if (ext == extension) return type;
    }
    return "text/html";
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> content) {
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    for (const auto& signature : signatures) {
        if (has_at(text, signature.offset, signature.bytes)) return signature.type;
    }
    if (has_at(text, 0, "RIFF")) {
        for (const auto& kind : riff_kinds) {
            if (has_at(text, kind.offset, kind.bytes)) return kind.type;
        }
    }
    return sniff_markup(text);
}

std::string content_type(std::string_view name, std::span<const std::uint8_t> content,
                         bool served_under_own_key) {
    // Every fallback is a page document, whatever the requested name says.
    if (!served_under_own_key) return "text/html";
    const std::string_view extension = extension_of(name);
    // Our own scripts and stylesheets are text whose first bytes may look like anything (a
    // "#!" line, "<!--", an identifier such as "GIF89a"); their extension is the truth. Vector
    // images are text too.
    const bool trust_extension =
        name.ends_with(".svg") || extension == "js" || extension == "mjs" || extension == "css";
    if (!trust_extension) {
        if (const auto sniffed = sniff_content_type(content); sniffed) return std::string(*sniffed);
    }
    return std::string(type_by_extension(extension));
}

}  // namespace shell::assets
