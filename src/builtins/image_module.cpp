/*
 * Builds the shell's "image" module, which turns raw pixels, encoded bytes or a file read by path
 * into pictures kept as shared resources and reads them back by handle. Every command that makes a
 * picture ends in keep, which adds the picture to the resource table and answers with its handle.
 * The commands that read a picture go through picture_of to look it up by `rid`. The caller
 * supplies the decoder and the file reader, and the command lambdas capture them by value, so this
 * code neither decodes nor opens files itself.
 */
#include "builtins/image_module.hpp"

#include "builtins/args.hpp"

namespace shell::builtins {
namespace {

using bridge::Bytes;
using bridge::CommandResult;
using bridge::Invocation;

// Bytes as the page sends them: the raw body, or a JSON array of numbers under `name`.
Result<Bytes> bytes_of(const Invocation& invocation, std::string_view name) {
    // A raw body wins whatever `name` is, and the argument object is parsed only when the payload
    // is not raw bytes.
    if (const auto* raw = std::get_if<Bytes>(&invocation.call.payload)) return *raw;
    auto args = Args::of(invocation);
    if (!args) return std::unexpected(args.error());
    const auto& list = args->get(name);
    Bytes bytes;
    // Anything but an array, such as the string "PNG", goes straight to the failure below, where
    // null is reported as missing.
    if (list.is_array()) {
        bytes.reserve(list.size());
        for (const auto& item : list) {
            // The first element that is not an integer from 0 to 255 stops the loop and leaves
            // fewer bytes than elements. For example, [1, 2, 3, 256] gives 3 bytes for 4 elements,
            // which the size test below rejects.
            if (!item.is_number_integer() || item.get<std::int64_t>() < 0 ||
                item.get<std::int64_t>() > 255)
                break;
            bytes.push_back(item.get<std::uint8_t>());
        }
        // An empty array passes this test and yields no bytes.
        if (bytes.size() == list.size()) return bytes;
    }
    return std::unexpected(args->invalid(name, list.is_null() ? "missing" : "expected bytes"));
}

// Reads a width or height as a non-negative integer and accepts it only from 1 to 2^32−1. Zero is
// refused, so holds_pixels never divides by it.
Result<std::uint32_t> dimension(const Args& args, std::string_view name) {
    auto value = args.id(name);
    if (!value) return std::unexpected(value.error());
    if (*value == 0 || *value > 0xFFFFFFFFu)
        return std::unexpected(args.invalid(name, "expected a size from 1 to 4294967295"));
    return static_cast<std::uint32_t>(*value);
}

// Whether `size` bytes are exactly width × height pixels of 4 bytes. Divides rather than
// multiplies: the product of two 32-bit sizes and 4 may pass 2^64 and wrap to a small count.
bool holds_pixels(std::size_t size, std::uint32_t width, std::uint32_t height) {
    // For example, 8 bytes with width 2 and height 1 give 2 pixels; 2 % 2 == 0 and 2 / 2 == 1, so
    // the result is true. Six bytes fail the first test.
    if (size % 4 != 0) return false;
    const std::uint64_t pixels = size / 4;
    return pixels % width == 0 && pixels / width == height;
}

// Stores the picture in the resource table as a shared resource and answers with the new handle as
// JSON.
CommandResult keep(bridge::ModuleServices& services, Picture picture) {
    return json(services.resources().add(std::make_shared<Picture>(std::move(picture))));
}

// When the decoder returns nothing, this becomes a failure text; a picture it does return is
// stored as it is.
CommandResult decoded(bridge::ModuleServices& services, const PictureDecoder& decode,
                      const Bytes& bytes) {
    auto picture = decode(bytes);
    if (!picture)
        return std::unexpected(std::string("the bytes are not an image of a known format"));
    return keep(services, std::move(*picture));
}

// Resolves `rid` to a Picture resource; the tests show that a closed or unknown handle fails with
// the resource table's own text.
Result<std::shared_ptr<Picture>> picture_of(bridge::ModuleServices& services, const Args& args) {
    auto rid = args.rid("rid");
    if (!rid) return std::unexpected(rid.error());
    return services.resources().expect<Picture>(*rid);
}

}  // namespace

bridge::HostModule image_module(PictureDecoder decode, FileReader read) {
    bridge::HostModule module;
    module.name = "image";
    // Runs once for each setup and builds the command table against that setup's services; the
    // command lambdas keep a reference to those services.
    module.init = [decode, read](const bridge::ModuleSetup& setup) -> Result<bridge::CommandTable> {
        auto& services = setup.services;
        bridge::CommandTable commands = command_table({
            {"new",
             [&services](const Invocation& invocation, const Args& args) -> CommandResult {
                 auto rgba = bytes_of(invocation, "rgba");
                 if (!rgba) return std::unexpected(rgba.error());
                 auto width = dimension(args, "width");
                 if (!width) return std::unexpected(width.error());
                 auto height = dimension(args, "height");
                 if (!height) return std::unexpected(height.error());
                 // This runs only after both sizes passed dimension, so width is never zero here.
                 if (!holds_pixels(rgba->size(), *width, *height))
                     return std::unexpected(
                         args.invalid("rgba", "expected width × height × 4 bytes"));
                 Picture picture;
                 picture.rgba = std::move(*rgba);
                 picture.width = *width;
                 picture.height = *height;
                 return keep(services, std::move(picture));
             }},
            {"from_path",
             [&services, decode, read](const Invocation&, const Args& args) -> CommandResult {
                 auto path = args.text("path");
                 if (!path) return std::unexpected(path.error());
                 auto bytes = read(*path);
                 if (!bytes) return std::unexpected(bytes.error());
                 return decoded(services, decode, *bytes);
             }},
            {"rgba",
             [&services](const Invocation&, const Args& args) -> CommandResult {
                 auto picture = picture_of(services, args);
                 if (!picture) return std::unexpected(picture.error());
                 // Answers with the raw pixel bytes rather than JSON, which is why callers must
                 // read the answer as Bytes.
                 return (*picture)->rgba;
             }},
            {"size",
             [&services](const Invocation&, const Args& args) -> CommandResult {
                 auto picture = picture_of(services, args);
                 if (!picture) return std::unexpected(picture.error());
                 return json{{"width", (*picture)->width}, {"height", (*picture)->height}};
             }},
        });
        // Encoded bytes may come as the raw body, which is not an object of arguments.
        commands["from_bytes"] = [&services,
                                  decode](const Invocation& invocation) -> CommandResult {
            auto bytes = bytes_of(invocation, "bytes");
            if (!bytes) return std::unexpected(bytes.error());
            return decoded(services, decode, *bytes);
        };
        return commands;
    };
    return module;
}

}  // namespace shell::builtins
