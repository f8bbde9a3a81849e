/*
 * Implements the "path" module. Each command reads its arguments, turns the path text into the
 * platform's path form and works on it as text only, using std::filesystem's lexical operations,
 * then answers with UTF-8 text. tidy is the shared normaliser for every answer. resolve_directory
 * goes through base_directory, which maps a folder name to a known folder by way of the lookup and
 * adds the identifier and "logs" for the application's own folders. Only "resolve" reads process
 * state, namely the working folder.
 */
#include "builtins/path_module.hpp"

#include <array>
#include <utility>

#include "builtins/args.hpp"
#include "platform/platform.hpp"
#include "text/text.hpp"

namespace shell::builtins {
namespace {

using bridge::CommandResult;
using bridge::Invocation;
using platform::KnownFolder;
using platform::path_from_utf8;
const auto path_to_utf8 = [](const std::filesystem::path& path) { return platform::utf8_of(path); };
namespace fs = std::filesystem;

// Whether a base is the application's own folder below a known one, and which.
enum class Own { none, app, app_logs };

// One row of the name table: `name` is matched ignoring letter case, `folder` is asked of the
// lookup, and `own` says what is added below that folder.
struct Base {
    std::string_view name;
    KnownFolder folder;
    Own own;
};

// The names are distinct, so the order of the rows does not matter. Some names share a folder:
// "exe" and "resource" both give the executable folder, and "applog" and "log" both give <local
// data>/<identifier>/logs.
constexpr std::array<Base, 24> bases{{
    {"appconfig", KnownFolder::config, Own::app},
    {"appdata", KnownFolder::data, Own::app},
    {"applocaldata", KnownFolder::local_data, Own::app},
    {"appcache", KnownFolder::cache, Own::app},
    {"applog", KnownFolder::local_data, Own::app_logs},
    {"log", KnownFolder::local_data, Own::app_logs},
    {"audio", KnownFolder::audio, Own::none},
    {"cache", KnownFolder::cache, Own::none},
    {"config", KnownFolder::config, Own::none},
    {"data", KnownFolder::data, Own::none},
    {"localdata", KnownFolder::local_data, Own::none},
    {"desktop", KnownFolder::desktop, Own::none},
    {"document", KnownFolder::document, Own::none},
    {"download", KnownFolder::download, Own::none},
    {"exe", KnownFolder::executable, Own::none},
    {"resource", KnownFolder::executable, Own::none},
    {"font", KnownFolder::font, Own::none},
    {"home", KnownFolder::home, Own::none},
    {"picture", KnownFolder::picture, Own::none},
    {"public", KnownFolder::public_share, Own::none},
    {"runtime", KnownFolder::runtime, Own::none},
    {"temp", KnownFolder::temp, Own::none},
    {"template", KnownFolder::templates, Own::none},
    {"video", KnownFolder::video, Own::none},
}};

// Whether the path begins like a network share or a device path on Windows ("\\server\share",
// "\\?\C:\x"). The standard library here takes those two separators for a plain root folder,
// which it would fold into one and then place on the current drive.
bool share_form(const fs::path& path) {
    // Where the preferred separator is not a backslash, nothing counts as a share form, and the
    // path is left entirely to std::filesystem.
    if constexpr (fs::path::preferred_separator != '\\') return false;
    const auto& text = path.native();
    const auto separator = [](auto c) { return c == '\\' || c == '/'; };
    // Exactly two separators followed by something else: "\\server" qualifies, "\\\x" does not,
    // and "\\" on its own is too short.
    return text.size() > 2 && separator(text[0]) && separator(text[1]) && !separator(text[2]);
}

// Share forms count as absolute even if path.is_absolute() would answer no.
bool is_absolute(const fs::path& path) { return share_form(path) || path.is_absolute(); }

// The path with "." and ".." steps folded and without a separator at its end (but the root's).
fs::path tidy(const fs::path& path) {
    // For example, "/a/./b/../c/" becomes "/a/c/", which keeps a trailing separator for the next
    // step to remove.
    auto normal = path.lexically_normal();
    // An empty input gives an empty result, which is answered as ".".
    if (normal.empty()) return ".";
    // A trailing separator leaves an empty file name, so "/a/c/" becomes "/a/c". The root "/" has
    // no relative path and is kept as it is.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    // If normalising folded the two leading backslashes into one, one more is put in front to
    // restore the share form.
    if (share_form(path) && !share_form(normal)) return fs::path("\\") += normal;
    return normal;
}

// Each part is joined with /=, so an absolute part replaces everything before it: {"a", "/b"}
// gives "/b". An empty list gives an empty path, which tidy turns into ".".
Result<fs::path> joined(const Args& args) {
    auto parts = args.texts("paths");
    if (!parts) return std::unexpected(parts.error());
    fs::path path;
    for (const auto& part : *parts) path /= path_from_utf8(part);
    return tidy(path);
}

using PathQuery = std::function<Result<json>(const fs::path&, const Args&)>;

// Reads the "path" argument and hands it to the query; a failure in reading the argument or in the
// query becomes the command's failure.
Handler on_path(PathQuery query) {
    return [query](const Invocation&, const Args& args) -> CommandResult {
        auto text = args.text("path");
        if (!text) return std::unexpected(text.error());
        auto answer = query(path_from_utf8(*text), args);
        if (!answer) return std::unexpected(answer.error());
        return std::move(*answer);
    };
}

// Works on the tidied path, so "/a/b/" gives "b", while "/" and "a/.." have no name. The "ext"
// suffix is cut only if it is non-empty, shorter than the name and at its end: "records.json" with
// ".json" gives "records", but a name equal to the suffix is kept whole.
Result<json> basename(const fs::path& path, const Args& args) {
    const auto name = tidy(path).filename();
    if (name.empty() || name == "." || name == "..")
        return std::unexpected("the path has no file name: " + path_to_utf8(path));
    auto text = path_to_utf8(name);
    auto ext = args.optional_text("ext");
    if (!ext) return std::unexpected(ext.error());
    if (*ext && !(*ext)->empty() && text.size() > (*ext)->size() && text.ends_with(**ext))
        text.resize(text.size() - (*ext)->size());
    return text;
}

// "a/b" gives "a". "/" has no relative path, and ".." has a relative path but no parent, so both
// fail.
Result<json> dirname(const fs::path& path, const Args&) {
    const auto tidied = tidy(path);
    if (!tidied.has_relative_path() || !tidied.has_parent_path())
        return std::unexpected("the path has no parent folder: " + path_to_utf8(path));
    return path_to_utf8(tidied.parent_path());
}

// extension() includes the dot, which substr(1) drops: "/a/b.tar.gz" gives ".gz" and then "gz".
Result<json> extname(const fs::path& path, const Args&) {
    const auto extension = tidy(path).extension();
    if (extension.empty())
        return std::unexpected("the path has no extension: " + path_to_utf8(path));
    return path_to_utf8(extension).substr(1);
}

}  // namespace

// Uses the first row whose name matches. A folder the lookup does not have fails with the name as
// the caller wrote it. For "appLog" with local data at "/home/u/.local/share", the result is
// "/home/u/.local/share/<identifier>/logs".
std::expected<fs::path, std::string> base_directory(std::string_view name,
                                                    std::string_view identifier,
                                                    const FolderLookup& lookup) {
    for (const auto& base : bases) {
        if (!text::equals_ignoring_case(base.name, name)) continue;
        auto folder = lookup(base.folder);
        if (!folder) return std::unexpected("the system has no folder for " + std::string(name));
        if (base.own != Own::none) *folder /= path_from_utf8(identifier);
        if (base.own == Own::app_logs) *folder /= "logs";
        return *folder;
    }
    return std::unexpected("unknown directory: " + std::string(name));
}

bridge::HostModule path_module(std::string identifier, FolderLookup lookup) {
    bridge::HostModule module;
    module.name = "path";
    module.on_main_thread = true;
    // The identifier and the lookup are captured by copy, both here and in resolve_directory's
    // handler, so they live as long as the command table.
    module.init = [identifier, lookup](const bridge::ModuleSetup&) -> Result<bridge::CommandTable> {
        return command_table({
            {"basename", on_path(basename)},
            {"dirname", on_path(dirname)},
            {"extname", on_path(extname)},
            {"is_absolute", on_path([](const fs::path& path, const Args&) -> Result<json> {
                 return is_absolute(path);
             })},
            {"normalize", on_path([](const fs::path& path, const Args&) -> Result<json> {
                 return path_to_utf8(tidy(path));
             })},
            {"join",
             [](const Invocation&, const Args& args) -> CommandResult {
                 auto path = joined(args);
                 if (!path) return std::unexpected(path.error());
                 return path_to_utf8(*path);
             }},
            {"resolve",
             [](const Invocation&, const Args& args) -> CommandResult {
                 auto path = joined(args);
                 if (!path) return std::unexpected(path.error());
                 // A relative result is taken from the program's working folder.
                 std::error_code error;
                 // A relative result is made absolute against the working folder at the time of
                 // the call, and an error from fs::absolute becomes the failure text.
                 const auto absolute = is_absolute(*path) ? *path : fs::absolute(*path, error);
                 if (error) return std::unexpected(error.message());
                 return path_to_utf8(tidy(absolute));
             }},
            {"resolve_directory",
             [identifier, lookup](const Invocation&, const Args& args) -> CommandResult {
                 auto name = args.text("directory");
                 if (!name) return std::unexpected(name.error());
                 auto tail = args.optional_text("path");
                 if (!tail) return std::unexpected(tail.error());
                 auto base = base_directory(*name, identifier, lookup);
                 if (!base) return std::unexpected(base.error());
                 // The tail is joined with /=, so an absolute tail replaces the base, and tidy
                 // folds ".." steps: "home" with "../../etc" gives "/etc".
                 if (*tail) *base /= path_from_utf8(**tail);
                 return path_to_utf8(tidy(*base));
             }},
        });
    };
    return module;
}

}  // namespace shell::builtins
