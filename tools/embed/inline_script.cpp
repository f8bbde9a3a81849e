/*
 * Scans HTML for the first script written into the text itself and returns a description of it.
 * find_inline_script walks a lower-cased copy from one "<" to the next, skipping comments and any
 * "<" that opens no tag. It hands each start tag to read_start_tag, which returns the tag's
 * lower-cased name, its attribute names and its end. Lower-casing byte by byte keeps positions in
 * the copy and the original equal, so an offset found in one indexes the other.
 */
#include "inline_script.hpp"

#include <algorithm>
#include <vector>

namespace embed {
namespace {

constexpr std::string_view space = " \t\n\f\r";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), lower);
    return out;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Tag {
    std::string name;                     // lower case
    std::vector<std::string> attributes;  // names, lower case
    std::size_t end = 0;                  // just past the closing ">"
};

// Reads the start tag whose name begins at `at` (just past "<"). Attribute values may hold ">"
// inside quotes, so they are skipped as values, not searched for the tag's end.
Tag read_start_tag(std::string_view html, std::size_t at) {
    Tag tag;
    // The name runs to whitespace, "/" or ">", so "<br/>" gives "br".
    std::size_t i = html.find_first_of(" \t\n\f\r/>", at);
    if (i == std::string_view::npos) i = html.size();
    tag.name = lowered(html.substr(at, i - at));
    while (i < html.size() && html[i] != '>') {
        if (space.find(html[i]) != std::string_view::npos || html[i] == '/') {
            ++i;
            continue;
        }
        std::size_t name_end = html.find_first_of(" \t\n\f\r/>=", i + 1);
        if (name_end == std::string_view::npos) name_end = html.size();
        tag.attributes.push_back(lowered(html.substr(i, name_end - i)));
        i = html.find_first_not_of(space, name_end);
        // An attribute without "=" has no value to skip; npos ends the loop because it is past the
        // end.
        if (i == std::string_view::npos || html[i] != '=') continue;
        i = html.find_first_not_of(space, i + 1);
        if (i == std::string_view::npos) break;
        if (html[i] == '"' || html[i] == '\'') {
            i = html.find(html[i], i + 1);
            i = i == std::string_view::npos ? html.size() : i + 1;
        } else {
            // An unquoted value ends at whitespace or ">"; npos here also ends the loop.
            i = html.find_first_of(" \t\n\f\r>", i);
        }
    }
    tag.end = i == std::string_view::npos || i >= html.size() ? html.size() : i + 1;
    return tag;
}

// Elements whose content is text, not markup: a "<script" inside them starts nothing.
bool holds_raw_text(const std::string& name) {
    return name == "script" || name == "style" || name == "title" || name == "textarea";
}

}  // namespace

std::optional<std::string> find_inline_script(std::string_view html) {
    const std::string folded = lowered(html);
    std::size_t at = 0;
    while ((at = folded.find('<', at)) != std::string::npos) {
        if (folded.compare(at, 4, "<!--") == 0) {
            const auto close = folded.find("-->", at + 4);
            // An unclosed comment hides the rest of the text, so nothing is found.
            if (close == std::string::npos) return std::nullopt;
            at = close + 3;
            continue;
        }
        // A "<" followed by no letter, as in "</p>", "<!doctype" or "a < b", opens no start tag.
        if (at + 1 >= html.size() || !is_letter(html[at + 1])) {
            ++at;
            continue;
        }
        const Tag tag = read_start_tag(html, at + 1);
        // Handler attributes are checked first, so "<script onload=x>" is reported as a handler
        // even without "src".
        for (const auto& attribute : tag.attributes)
            if (attribute.starts_with("on"))
                return "the event-handler attribute \"" + attribute + "\" of <" + tag.name + ">";
        if (tag.name == "script" &&
            std::ranges::find(tag.attributes, "src") == tag.attributes.end())
            return std::string("a <script> element without \"src\"");
        at = tag.end;
        if (holds_raw_text(tag.name)) {
            // Raw-text content is skipped to its closing tag, so the "<script>" in "<title>a
            // <script></title>" starts nothing; with no closing tag, nothing more is found.
            at = folded.find("</" + tag.name, at);
            if (at == std::string::npos) return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace embed
