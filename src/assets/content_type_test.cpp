/*
 * Checks content_type and sniff_content_type against a table of names and contents. Each
 * parameterised case calls content_type as for a file served under its own key. Recognition by
 * leading bytes therefore runs first, and the extension table decides only when recognition finds
 * nothing or the extension is trusted. Separate tests cover fallbacks, which always get the page
 * type, and contents that must not be recognised.
 */
#include <gtest/gtest.h>

#include "assets/serve.hpp"
#include "assets/test_support.hpp"

namespace shell::assets {
namespace {

using testing::bytes_of;
using namespace std::string_literals;

struct TypeCase {
    std::string name;
    std::string content;
    std::string type;
    // Lets the test runner print a failing case as its name and expected type.
    friend void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name << " → " << c.type; }
};

class ContentTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypes, FromLeadingBytesThenExtension) {
    const TypeCase& c = GetParam();
    EXPECT_EQ(content_type(c.name, bytes_of(c.content), true), c.type);
}

// Cases worth tracing: "clip.mp4" matches "ftyp" at offset 4, not 0. "a.JS" gives "text/html"
// because neither the trusted list nor the extension table ignores case. "empty.txt" sniffs
// nothing from empty content and falls to the table's "text/plain". "archive.tar" has no table
// entry and gets the default.
const TypeCase type_cases[] = {
    // Recognised by content, whatever the name says.
    {"image.bin", "\x89PNG\r\n\x1A\n...."s, "image/png"},
    {"photo", "\xFF\xD8\xFF\xE0..JFIF"s, "image/jpeg"},
    {"a.txt", "GIF89a....", "image/gif"},
    {"a.json", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
    {"icon", "\0\0\1\0\1\0\x10\x10"s, "image/vnd.microsoft.icon"},
    {"paper.txt", "%PDF-1.7\n", "application/pdf"},
    {"bundle", "PK\x03\x04\x14\0"s, "application/zip"},
    {"f.bin", "wOF2\0\1\0\0"s, "font/woff2"},
    {"f.bin", "wOFF\0\1\0\0"s, "font/woff"},
    {"f", "\0\1\0\0\0\x10\0\x80"s, "font/ttf"},
    {"f", "OTTO\0\x0A", "font/otf"},
    {"clip.mp4",
     "\0\0\0\x18"
     "ftypmp42"s,
     "video/mp4"},
    {"sound", "OggS\0\2"s, "audio/ogg"},
    {"page.txt", "  \n<!DOCTYPE html><html></html>", "text/html"},
    {"page.json", "<HTML lang=\"zh\">", "text/html"},
    {"data.csv", "<?xml version=\"1.0\"?><r/>", "text/xml"},
    // Vector images are text and skip recognition.
    {"favicon.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
    {"favicon.svg", "<html>", "image/svg+xml"},
    // Our scripts and stylesheets are never taken for anything else.
    {"assets/a.js", "#!/usr/bin/env node\n", "text/javascript"},
    {"assets/a.js", "<!-- legacy comment\n", "text/javascript"},
    {"assets/a.js", "GIF89a=1;", "text/javascript"},
    {"assets/a.js", "OTTO.run()", "text/javascript"},
    {"assets/a.js", "ID3v2.parse()", "text/javascript"},
    {"assets/a.js", "<html>", "text/javascript"},
    {"assets/a.mjs", "PK=1", "text/javascript"},
    {"assets/a.css", "<!-- --> body{}", "text/css"},
    {"assets/a.css", "%PDF-{}", "text/css"},
    // Unrecognised content: the extension table, else "text/html".
    {"a.css", "body{}", "text/css"},
    {"data.json", "{\"a\":1}", "application/json"},
    {"data.jsonld", "{}", "application/ld+json"},
    {"notes.txt", "plain", "text/plain"},
    {"table.csv", "a,b", "text/csv"},
    {"doc.rtf", "{\\rtf1}", "application/rtf"},
    {"blob.bin", "xyz", "application/octet-stream"},
    {"old.ico", "not an icon", "image/vnd.microsoft.icon"},
    {"archive.tar", "xyz", "text/html"},
    {"recognize", "xyz", "text/html"},
    {"a.JS", "x", "text/html"},
    {"empty.txt", "", "text/plain"},
};

INSTANTIATE_TEST_SUITE_P(Table, ContentTypes, ::testing::ValuesIn(type_cases));

TEST(ContentTypesOfFallbacks, AreAlwaysThePageDocument) {
    for (const std::string name : {"favicon.ico", "missing.js", "x.css", "recognize"}) {
        // With served_under_own_key false, neither the name nor the content is inspected.
        EXPECT_EQ(content_type(name, bytes_of("<!doctype html>"), false), "text/html") << name;
    }
}

TEST(Sniffing, LeavesPlainTextAlone) {
    // Each is a near miss: "<htmlx>" fails on the character after "<html", "PK" is shorter than
    // any zip signature, and "RIFF....WEBX" carries an unknown kind at offset 8.
    for (const std::string text : {"", "hello", "<div>", "<htmlx>", "PK", "RIFF....WEBX"}) {
        EXPECT_EQ(sniff_content_type(bytes_of(text)), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace shell::assets
