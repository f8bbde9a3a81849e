#pragma once
// The built-in module "image": pictures held by the shell as resources, made from pixels, from
// encoded bytes or from a file of the run-time file scope, and read back by their handle.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "bridge/module.hpp"

namespace shell::builtins {

// RGBA pixels, 4 bytes per pixel, rows from top to bottom.
struct Picture final : bridge::Resource {
    bridge::Bytes rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Encoded bytes (PNG and the like) to pixels; nothing when they are no picture it knows.
using PictureDecoder = std::function<std::optional<Picture>(std::span<const std::uint8_t>)>;
// The bytes of a file the page may use, or the failure text.
using FileReader = std::function<std::expected<bridge::Bytes, std::string>(const std::string&)>;

bridge::HostModule image_module(PictureDecoder decode, FileReader read);

}  // namespace shell::builtins
