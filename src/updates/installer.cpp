/*
 * Turns package bytes into an installer on disk and builds the command that starts it.
 * detect_package_kind picks the route by leading bytes. prepare_installer then makes a fresh
 * private folder and takes one of two paths. For a ZIP it unpacks the archive, after every entry
 * name and link flag is vetted, and picks a top-level .exe or .msi. Otherwise it writes the bare
 * bytes under a fixed name. All writing goes through write_in_pieces, which stops between 64 KiB
 * pieces once the process is ending. build_launch_command turns the InstallerFile and
 * LaunchSettings into msiexec or NSIS parameters, using the two quoting helpers.
 */
#include "installer.hpp"

#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/platform.hpp"

namespace shell::updates {
namespace fs = std::filesystem;

namespace {

// Formats a platform failure as its message, numeric code and UTF-8 path; a message M with code 2
// at C:\t gives "M (os error 2) at path `C:\t`".
std::string system_error_text(const platform::SystemError& error, const fs::path& path) {
    return error.message + " (os error " + std::to_string(error.code) + ") at path `" +
           platform::utf8_of(path) + "`";
}

// Reuses the same format for std::filesystem failures through the error code's value and message.
std::string system_error_text(const std::error_code& error, const fs::path& path) {
    return system_error_text(platform::SystemError{error.value(), error.message()}, path);
}

// The file-type bits of a Unix mode, as ZIP archives made on Unix keep it in an entry's external
// attributes, and their value for a symbolic link.
constexpr zip_uint32_t unix_type_bits = 0170000;
constexpr zip_uint32_t unix_symlink = 0120000;

// A new file for the installer or an unpacked entry: the name must be free, a link planted at it
// is not followed, and only the owner may use the file.
constexpr platform::WriteOptions new_private_file{
    .append = false, .create = true, .create_new = true, .follow_links = false, .mode = 0700};

// Each char is converted to unsigned before comparing, so signature bytes above 0x7F match. Input
// shorter than the prefix never matches.
bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Deleter for std::unique_ptr: zip_discard closes the read-only archive without writing anything
// back.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Copies the text before zip_error_fini releases the error's storage, so the returned string stays
// valid.
std::string zip_error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// The pieces in which an installer is written or unpacked: between two of them, the writer sees
// whether the program has begun to end.
constexpr std::size_t piece_size = std::size_t{1} << 16;

// The next piece of a file's content, empty at its end, or the failure's text.
using Piece = std::span<const std::uint8_t>;
using NextPiece = std::function<Result<Piece>()>;

// Writes a new file piece by piece. An update the ending program will never start is not written
// any further, so that its folder goes at once rather than after the whole of a large installer.
Result<void> write_in_pieces(const fs::path& target, const NextPiece& next) {
    auto out = platform::OutputFile::open(target, new_private_file);
    if (!out) return fail(system_error_text(out.error(), target));
    for (;;) {
        // Checked before every piece, including the first, so an ending process writes nothing
        // more; what was already written stays in the folder.
        if (platform::process_ending()) return fail("the program is ending");
        auto piece = next();
        if (!piece) return fail(piece.error());
        // An empty piece is the only end signal; the loop runs until the source yields one or
        // fails.
        if (piece->empty()) break;
        auto written = out->write(*piece);
        if (!written) return fail(system_error_text(written.error(), target));
    }
    // A failure at close is reported like a write failure, so success means the file was fully
    // written and closed.
    if (auto closed = out->close(); !closed) return fail(system_error_text(closed.error(), target));
    return {};
}

// Copies one archive member into a new file.
Result<void> extract_entry(zip_t* archive, zip_uint64_t index, const fs::path& target) {
    // Opened by the index recorded during checking, so the entry written is the one whose name was
    // vetted.
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) return fail(zip_strerror(archive));
    // One 64 KiB buffer is reused for every piece. Each returned span points into it and is
    // written before the next read overwrites it.
    std::vector<std::uint8_t> buffer(piece_size);
    return write_in_pieces(target, [&]() -> Result<Piece> {
        // zip_fread returns 0 at the entry's end, giving the empty piece that stops writing, and a
        // negative count on failure.
        auto n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0) return fail(zip_file_strerror(file.get()));
        return Piece(buffer).first(static_cast<std::size_t>(n));
    });
}

// Writes a bare installer into a new file.
Result<void> write_installer(std::span<const std::uint8_t> bytes, const fs::path& target) {
    // The mutable lambda keeps its own span and shrinks it by each piece. For example, 200003
    // bytes give three pieces of 65536, then one of 3395, then an empty one.
    auto next = [rest = bytes]() mutable -> Result<Piece> {
        auto piece = rest.first(std::min(rest.size(), piece_size));
        rest = rest.subspan(piece.size());
        return piece;
    };
    return write_in_pieces(target, next);
}

// Joins with single spaces, with no leading or trailing space; an empty list gives an empty
// string.
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

}  // namespace

// Tries the ZIP signatures first, then the NSIS and MSI ones. Fewer than two bytes, or no match,
// fails with one shared text.
Result<PackageKind> detect_package_kind(std::span<const std::uint8_t> bytes) {
    const std::string invalid = "invalid updater binary format";
    if (bytes.size() < 2) return fail(invalid);
    using namespace std::string_view_literals;
    for (auto zip : {"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv, "PK00PK\x03\x04"sv})
        if (starts_with_bytes(bytes, zip)) return PackageKind::zip;
    if (starts_with_bytes(bytes, "MZ")) return PackageKind::nsis;
    if (starts_with_bytes(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return PackageKind::msi;
    return fail(invalid);
}

Result<platform::FolderUnderWay> create_update_folder(const fs::path& parent,
                                                      std::string_view product,
                                                      std::string_view version) {
    // An empty parent would place the folder relative to the working directory, so it is refused.
    if (parent.empty()) return fail("no folder for temporary files");
    // sodium_init must succeed before randombytes_uniform is used; a repeated call returns 1 and
    // passes this test.
    if (sodium_init() < 0) return fail("the cryptography library could not be initialised");
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = std::string(product) + "-" + std::string(version) + "-updater-";
        // sizeof counts the closing null, hence the minus one, leaving 62 choices drawn without
        // bias. Product "app" and version "1.0" give names such as "app-1.0-updater-q7Ze0B".
        for (int i = 0; i < 6; ++i) name += alphabet[randombytes_uniform(sizeof alphabet - 1)];
        fs::path folder = parent / platform::path_from_utf8(name);
        auto created = platform::FolderUnderWay::create(folder);
        if (created) return std::move(*created);
        // Only a name clash leads to another attempt. Any other failure ends the search at once,
        // and after 1000 clashes it gives up.
        if (!created.error().exists) return fail(system_error_text(created.error(), folder));
    }
    return fail("too many temporary files exist");
}

std::optional<std::string> unsafe_entry_reason(std::string_view name) {
    if (name.empty()) return "the entry has no name";
    // Tested before the absolute-path rule, since a UNC name also starts with a separator and
    // would otherwise get that rule's text.
    if (name.starts_with("\\\\") || name.starts_with("//")) return "the entry names a UNC path";
    if (name.front() == '/' || name.front() == '\\') return "the entry names an absolute path";
    // A letter followed by a colon is refused with or without a separator after it, so
    // "c:evil.exe" counts too.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return "the entry names a drive";
    std::string_view rest = name;
    // Walks the components between '/' or '\'. Only a component exactly equal to ".." is refused,
    // so "..setup.exe" and "a..b/c" pass while "dir/.." does not.
    for (;;) {
        auto at = rest.find_first_of("/\\");
        // With no separator left, substr takes the last component, so a trailing ".." is caught
        // before the loop ends.
        if (rest.substr(0, at) == "..") return "the entry climbs out of the folder";
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 1);
    }
    return std::nullopt;
}

Result<void> unpack_zip(std::span<const std::uint8_t> bytes, const fs::path& folder) {
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source borrows the bytes without copying (its free flag is 0), so `bytes` must
    // outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) return fail(zip_error_text(&error));
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    // On a failed open, the source still belongs to this code and is freed here. On success the
    // archive owns it.
    if (!archive) {
        zip_source_free(source);
        return fail(zip_error_text(&error));
    }
    // The error struct was needed only for opening; later failures are read from the archive
    // itself.
    zip_error_fini(&error);

    struct Entry {
        zip_uint64_t index;
        std::string name;
    };
    std::vector<Entry> entries;
    auto count = zip_get_num_entries(archive.get(), 0);
    // Every entry is checked before anything is written, so a refused archive leaves nothing.
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        // ZIP_FL_ENC_GUESS lets libzip guess the name's encoding and hand it back as UTF-8.
        const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (!raw) return fail(zip_strerror(archive.get()));
        std::string name = raw;
        if (auto reason = unsafe_entry_reason(name))
            return fail("refused archive entry `" + name + "`: " + *reason);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Unix-made archives keep the mode in the high 16 bits of the external attributes. An
        // entry whose attributes cannot be read, or that comes from another system, passes this
        // test.
        if (zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && ((attributes >> 16) & unix_type_bits) == unix_symlink)
            return fail("refused archive entry `" + name + "`: the entry is a symbolic link");
        // Backslashes become '/', so names made on Windows produce subfolders and a trailing '\'
        // still marks a folder.
        std::replace(name.begin(), name.end(), '\\', '/');
        entries.push_back({index, std::move(name)});
    }

    const fs::path base = folder.lexically_normal();
    for (const auto& entry : entries) {
        fs::path target = (base / platform::path_from_utf8(entry.name)).lexically_normal();
        // A second guard: every component of the normalised base must lead the normalised target,
        // so no entry can land outside the folder.
        auto [end, _] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
        if (end != base.end()) return fail("refused archive entry `" + entry.name + "`");
        std::error_code ec;
        // A trailing '/' marks a folder entry, which gets only a folder and no file; names are
        // non-empty here, so back() is valid.
        if (entry.name.back() == '/') {
            fs::create_directories(target, ec);
            if (ec) return fail(system_error_text(ec, target));
            continue;
        }
        // Parent folders are created because a file entry may sit in subfolders that have no
        // entries of their own.
        fs::create_directories(target.parent_path(), ec);
        if (ec) return fail(system_error_text(ec, target.parent_path()));
        if (auto ok = extract_entry(archive.get(), entry.index, target); !ok) return ok;
    }
    return {};
}

Result<InstallerFile> prepare_installer(std::span<const std::uint8_t> bytes, const fs::path& parent,
                                        std::string_view product, std::string_view version) {
    // Detection comes first, so an unknown package fails before any folder exists.
    auto kind = detect_package_kind(bytes);
    if (!kind) return fail(kind.error());
    auto hold = create_update_folder(parent, product, version);
    if (!hold) return fail(hold.error());
    // From here on, a failure drops the hold, which removes the folder with what it holds.
    const fs::path folder = hold->path();
    // The hold moves into the result, so the folder lives as long as the returned InstallerFile;
    // the kind set here is replaced below.
    InstallerFile out{folder, {}, InstallerKind::nsis, std::move(*hold)};

    if (*kind == PackageKind::zip) {
        if (auto ok = unpack_zip(bytes, folder); !ok) return fail(ok.error());
        std::error_code ec;
        // Only the top level is searched, and the extension match is case-sensitive, so
        // "sub/setup.exe" or "SETUP.EXE" count as not found. With several candidates, the first in
        // the unspecified directory order wins.
        for (const auto& item : fs::directory_iterator(folder, ec)) {
            if (!item.is_regular_file(ec)) continue;
            auto ext = item.path().extension();
            if (ext == ".exe" || ext == ".msi") {
                out.path = item.path();
                out.kind = ext == ".exe" ? InstallerKind::nsis : InstallerKind::msi;
                return out;
            }
        }
        // A listing failure takes precedence over the not-found text.
        if (ec) return fail(system_error_text(ec, folder));
        return fail("binary for the current target not found in the archive");
    }

    out.kind = *kind == PackageKind::msi ? InstallerKind::msi : InstallerKind::nsis;
    out.path = folder / platform::path_from_utf8(
                            std::string(product) + "-" + std::string(version) + "-installer" +
                            (out.kind == InstallerKind::msi ? ".msi" : ".exe"));
    if (auto ok = write_installer(bytes, out.path); !ok) return fail(ok.error());
    return out;
}

// Arguments with no space or quote pass unchanged. Otherwise each quote becomes four and the whole
// is wrapped in doubled quotes, except a leading '-' with '=', where only the value is wrapped. So
// `-key=two words` gives `-key=""two words""`, `a"b` gives `""a""""b""`, and an empty argument
// gives four quotes.
std::string escape_msi_argument(std::string_view argument) {
    if (argument.empty()) return "\"\"\"\"";
    if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
    std::string text;
    for (char c : argument) {
        if (c == '"')
            text += "\"\"\"\"";
        else
            text += c;
    }
    if (text.front() == '-') {
        if (auto eq = text.find('='); eq != std::string::npos)
            return text.substr(0, eq) + "=\"\"" + text.substr(eq + 1) + "\"\"";
    }
    return "\"\"" + text + "\"\"";
}

// Quotes when empty or holding a space, tab or '/'. Backslashes are copied and counted; n before a
// quote gain n+1 more, and n before the closing quote gain n more. So `a\"b` becomes `a\\\"b` and
// `C:\my dir\` becomes `"C:\my dir\\"`.
std::string quote_windows_argument(std::string_view argument) {
    bool quote = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
    std::string out;
    if (quote) out += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else {
            // Backslashes before a quote are doubled, and the quote itself escaped, so that the
            // program reads them back as written; elsewhere they stand for themselves.
            if (c == '"') out.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        out += c;
    }
    if (quote) {
        out.append(backslashes, '\\');
        out += '"';
    }
    return out;
}

std::string LaunchCommand::parameter_text() const { return join(parameters); }

// parameters and arguments grow together through add, so index i in each is the same parameter, as
// written and as received.
LaunchCommand build_launch_command(const InstallerFile& installer, const LaunchSettings& settings) {
    LaunchCommand cmd;
    auto add = [&](std::string written, std::string received) {
        cmd.parameters.push_back(std::move(written));
        cmd.arguments.push_back(std::move(received));
    };
    if (installer.kind == InstallerKind::msi) {
        // Without SYSTEMROOT, the bare name is left for the system's program search.
        cmd.program = settings.systemroot ? *settings.systemroot + "\\System32\\msiexec.exe"
                                          : std::string("msiexec.exe");
        add("/i", "/i");
        // The path is quoted only in the written form; arguments carries it raw.
        std::string quoted(1, '"');
        quoted += platform::utf8_of(installer.path);
        quoted += '"';
        add(std::move(quoted), platform::utf8_of(installer.path));
        // Any mode other than basic_ui and quiet falls through to /passive.
        const char* mode = settings.mode == InstallMode::basic_ui ? "/qb+"
                           : settings.mode == InstallMode::quiet  ? "/quiet"
                                                                  : "/passive";
        add(mode, mode);
        add("/promptrestart", "/promptrestart");
        // For MSI the caller's installer arguments precede the relaunch properties; for NSIS they
        // come last.
        for (const auto& a : settings.installer_args) add(a, a);
        if (settings.relaunch) {
            add("AUTOLAUNCHAPP=True", "AUTOLAUNCHAPP=True");
            std::vector<std::string> escaped;
            for (const auto& a : settings.relaunch_args) escaped.push_back(escape_msi_argument(a));
            std::string value = join(escaped);
            // The written form wraps the joined value in quotes, while the received form has none.
            // Thus {"a b", "-k=v w"} is written LAUNCHAPPARGS="""a b"" -k=""v w""", and with no
            // relaunch arguments it is LAUNCHAPPARGS="".
            add("LAUNCHAPPARGS=\"" + value + "\"", "LAUNCHAPPARGS=" + value);
        }
        return cmd;
    }
    // An NSIS installer is itself the program; basic_ui adds neither /S nor /P.
    cmd.program = platform::utf8_of(installer.path);
    if (settings.mode == InstallMode::quiet) add("/S", "/S");
    if (settings.mode == InstallMode::passive) add("/P", "/P");
    add("/UPDATE", "/UPDATE");
    if (settings.relaunch) {
        // /R is left out in basic_ui, so only /ARGS follows /UPDATE there.
        if (settings.mode != InstallMode::basic_ui) add("/R", "/R");
        add("/ARGS", "/ARGS");
        // Each relaunch argument is Windows-quoted in the written form and kept raw in arguments.
        for (const auto& a : settings.relaunch_args) add(quote_windows_argument(a), a);
    }
    for (const auto& a : settings.installer_args) add(a, a);
    return cmd;
}

}  // namespace shell::updates
