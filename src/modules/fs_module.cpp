#include "modules/fs_module.hpp"

#include <mutex>
#include <span>

#include "platform/platform.hpp"
#include "text/text.hpp"

namespace shell::modules {
namespace {

using bridge::Bytes;
using nlohmann::json;

using platform::WriteOptions;

std::expected<Bytes, std::string> body_bytes(const bridge::Value& payload) {
    if (const auto* bytes = std::get_if<Bytes>(&payload)) return *bytes;
    const auto& value = std::get<json>(payload);
    if (!value.is_array()) return std::unexpected("unexpected invoke body");
    Bytes bytes;
    bytes.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_number_integer() || item.get<std::int64_t>() < 0 ||
            item.get<std::int64_t>() > 255) {
            return std::unexpected("unexpected invoke body");
        }
        bytes.push_back(item.get<std::uint8_t>());
    }
    return bytes;
}

// The body's bytes where they are (bodies of files run to hundreds of megabytes); a JSON array of
// numbers is converted into `storage`.
std::expected<std::span<const std::uint8_t>, std::string> body_view(const bridge::Value& payload,
                                                                    Bytes& storage) {
    if (const auto* bytes = std::get_if<Bytes>(&payload)) return *bytes;
    auto converted = body_bytes(payload);
    if (!converted) return std::unexpected(converted.error());
    storage = std::move(*converted);
    return storage;
}

// "/C:/a" of "file:///C:/a" names "C:\a" where paths begin with a drive ("/C:/a" would be
// relative to the current drive there), in the system's own separators as the save dialog
// gives it; elsewhere the URL's path is the path.
std::string local_path(const std::string& url_path) {
    auto native = platform::path_from_utf8(std::string_view(url_path).substr(1));
    return native.has_root_name() ? platform::utf8_of(native.make_preferred()) : url_path;
}

// A file URL ("file:///tmp/a%20b", "file://localhost/tmp/a", "file:///C:/a") becomes its path.
std::expected<std::string, std::string> path_from(std::string text) {
    if (!text.starts_with("file:")) return text;
    std::string_view rest = std::string_view(text).substr(5);
    if (!rest.starts_with("//")) return std::unexpected("path is not a valid file URL: " + text);
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const auto host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") {
        return std::unexpected("path is not a local file URL: " + text);
    }
    if (slash == std::string_view::npos)
        return std::unexpected("path is not a valid file URL: " + text);
    const auto path =
        text::percent_decode(rest.substr(slash).substr(0, rest.substr(slash).find_first_of("?#")));
    if (!text::is_valid_utf8(path)) return std::unexpected("path is not a valid UTF-8");
    return local_path(path);
}

std::expected<WriteOptions, std::string> read_options(std::optional<std::string_view> header) {
    WriteOptions options;
    if (!header || header->empty() || *header == "undefined" || *header == "null") return options;
    const auto value = json::parse(*header, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::unexpected("invalid write file options " + std::string(*header));
    }
    auto flag = [&](const char* name, bool& target) -> bool {
        const auto it = value.find(name);
        if (it == value.end() || it->is_null()) return true;
        if (!it->is_boolean()) return false;
        target = it->get<bool>();
        return true;
    };
    if (!flag("append", options.append) || !flag("create", options.create) ||
        !flag("createNew", options.create_new)) {
        return std::unexpected("invalid write file options " + std::string(*header));
    }
    if (const auto mode = value.find("mode"); mode != value.end() && !mode->is_null()) {
        if (!mode->is_number_unsigned() || mode->get<std::uint64_t>() > 07777) {
            return std::unexpected("invalid write file options " + std::string(*header));
        }
        options.mode = mode->get<unsigned>();
    }
    if (const auto base = value.find("baseDir"); base != value.end() && !base->is_null()) {
        // The page writes only paths that the save dialog returned, which are absolute.
        return std::unexpected("invalid write file options baseDir is not supported");
    }
    return options;
}

std::string write_failure(const std::string& path, const platform::SystemError& error) {
    return "failed to write bytes to file at path: " + path + " with error: " + error.message;
}

// Writes a body as it arrives. A body that cannot be read to its end fails like a write.
std::expected<void, platform::SystemError> write_stream(platform::OutputFile& file,
                                                        bridge::BodyStream& body) {
    for (;;) {
        const auto piece = body.next();
        if (!piece) return std::unexpected(platform::SystemError{0, piece.error()});
        if (piece->empty()) return {};
        if (auto written = file.write(*piece); !written) return written;
    }
}

// The path as the page names it (a path or a file URL), if the run-time file scope allows it.
std::expected<std::string, std::string> scoped_path(std::string named, const FileScope& scope) {
    if (!text::is_valid_utf8(named)) return std::unexpected("path is not a valid UTF-8");
    auto path = path_from(std::move(named));
    if (!path) return std::unexpected(path.error());
    if (!scope.allows(*path)) return std::unexpected("forbidden path: " + *path);
    return path;
}

// A file open for writing, named by a resource handle of the page.
class FileHandle final : public bridge::Resource {
  public:
    FileHandle(platform::OutputFile file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}

    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) {
        std::lock_guard lock(mutex_);  // writes from two workers never interleave
        if (auto written = file_.write(bytes); !written)
            return std::unexpected(write_failure(path_, written.error()));
        return {};
    }

  private:
    std::mutex mutex_;
    platform::OutputFile file_;
    std::string path_;
};

}  // namespace

bridge::CommandResult write_file(const bridge::Call& call, const FileScope& scope) {
    Bytes storage;
    const auto data = body_view(call.payload, storage);
    if (!data) return std::unexpected(data.error());
    const auto header = call.headers.get("path");
    if (!header) return std::unexpected("missing file path");
    const auto options = read_options(call.headers.get("options"));
    if (!options) return std::unexpected(options.error());
    const auto path = scoped_path(text::percent_decode(*header), scope);
    if (!path) return std::unexpected(path.error());

    const auto fill = [&](platform::OutputFile& file) {
        return call.body_stream ? write_stream(file, *call.body_stream) : file.write(*data);
    };
    const auto native = platform::path_from_utf8(*path);
    // A plain write replaces the file whole or not at all; appending and the like write in place.
    const bool replaces =
        !options->append && options->create && !options->create_new && !options->mode;
    const auto written = replaces ? platform::replace_file(native, fill)
                                  : platform::write_file(native, *options, fill);
    if (!written) return std::unexpected(write_failure(*path, written.error()));
    return json(nullptr);
}

bridge::CommandResult open_file(const bridge::Call& call, const FileScope& scope,
                                bridge::ResourceTable& resources) {
    const auto* args = std::get_if<json>(&call.payload);
    if (!args || !args->is_object()) return std::unexpected("unexpected invoke body");
    const auto text = args->find("path");
    if (text == args->end() || !text->is_string()) return std::unexpected("missing file path");
    const auto given = args->find("options");
    const auto options = read_options(given == args->end() || given->is_null()
                                          ? std::nullopt
                                          : std::optional<std::string>(given->dump()));
    if (!options) return std::unexpected(options.error());
    const auto path = scoped_path(text->get<std::string>(), scope);
    if (!path) return std::unexpected(path.error());
    auto file = platform::OutputFile::open(platform::path_from_utf8(*path), *options);
    if (!file) return std::unexpected(write_failure(*path, file.error()));
    return json(resources.add(std::make_shared<FileHandle>(std::move(*file), *path)));
}

bridge::CommandResult write_through(const bridge::Call& call, bridge::ResourceTable& resources) {
    std::optional<bridge::ResourceTable::Rid> rid;
    bridge::Bytes data;
    if (const auto* bytes = std::get_if<Bytes>(&call.payload)) {
        // Raw bytes name their handle in the header "rid".
        if (const auto header = call.headers.get("rid"))
            rid = bridge::read_rid(json::parse(*header, nullptr, false));
        data = *bytes;
    } else {
        const auto& args = std::get<json>(call.payload);
        if (!args.is_object()) return std::unexpected("unexpected invoke body");
        if (const auto it = args.find("rid"); it != args.end()) rid = bridge::read_rid(*it);
        const auto it = args.find("data");
        auto given = body_bytes(it == args.end() ? json(nullptr) : *it);
        if (!given) return std::unexpected(given.error());
        data = std::move(*given);
    }
    if (!rid) return std::unexpected("missing file handle `rid`");
    const auto file = resources.expect<FileHandle>(*rid);
    if (!file) return std::unexpected(file.error());
    if (auto written = (*file)->write(data); !written) return std::unexpected(written.error());
    return json(data.size());
}

bridge::HostModule fs_module(std::shared_ptr<FileScope> scope) {
    // "write_file" writes the body as its bytes arrive, so the shell never holds a whole file.
    return {"fs",
            {},
            [scope](const bridge::ModuleSetup& setup) {
                // The configuration gives this module no settings of its own; any section it had
                // would only narrow what the run-time scope already decides.
                auto& resources = setup.services.resources();
                bridge::CommandTable commands;
                commands["write_file"] = [scope](const bridge::Invocation& invocation) {
                    return write_file(invocation.call, *scope);
                };
                commands["open"] = [scope, &resources](const bridge::Invocation& invocation) {
                    return open_file(invocation.call, *scope, resources);
                };
                commands["write"] = [&resources](const bridge::Invocation& invocation) {
                    return write_through(invocation.call, resources);
                };
                return std::expected<bridge::CommandTable, std::string>(std::move(commands));
            },
            false,
            {"write_file"}};
}

}  // namespace shell::modules
