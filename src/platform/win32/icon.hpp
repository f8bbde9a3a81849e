#pragma once
// The window icon from the program file's icon group.

#include <cstdint>
#include <span>
#include <vector>

namespace shell::platform::win32 {

// The icon group resource the program file carries its icon under.
inline constexpr int program_icon_resource = 32512;

// RGBA pixels from an icon's 32-bit colour bitmap (blue, green, red, alpha per pixel) and its
// mask (one byte per pixel, 0 where the icon is opaque). When every alpha byte is 0 the bitmap
// has no alpha channel, and the mask decides: opaque where it is 0, transparent elsewhere.
std::vector<std::uint8_t> icon_rgba(std::span<const std::uint8_t> bgra,
                                    std::span<const std::uint8_t> mask);

// The system's large-icon size: SM_CXICON by SM_CYICON, each 32 when not positive.
std::pair<int, int> large_icon_size();

}  // namespace shell::platform::win32
