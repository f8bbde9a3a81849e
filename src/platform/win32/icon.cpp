// The default window icon: icon group 32512 of the program file at the large-icon size.
#include "platform/win32/icon.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/platform.hpp"

namespace shell::platform {
namespace win32 {
namespace {

// Reads a bitmap as top-down rows of 32-bit pixels.
std::vector<std::uint8_t> bitmap_pixels(HDC dc, HBITMAP bitmap, int width, int height) {
    // A 32-bit BI_RGB request gives 4 bytes per pixel and rows need no padding, so the buffer is
    // exactly width times height times 4; a 32 by 32 icon takes 4096 bytes.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    // GetDIBits returns the number of rows it copied. Anything short of every row gives an empty
    // vector, and read_icon then makes no Icon.
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS) !=
        height)
        return {};
    return pixels;
}

// The pixels of `icon`, or nothing when its bitmaps cannot be read.
std::optional<Icon> read_icon(HICON icon) {
    ICONINFO parts{};
    // GetIconInfo gives the caller its own colour and mask bitmaps. Both are deleted at the end,
    // whether or not reading succeeds.
    if (!GetIconInfo(icon, &parts)) return std::nullopt;
    std::optional<Icon> out;
    BITMAP colour{};
    // An icon without a colour bitmap, or with an empty one, yields no Icon.
    if (parts.hbmColor && GetObjectW(parts.hbmColor, sizeof colour, &colour) &&
        colour.bmWidth > 0 && colour.bmHeight > 0) {
        const int width = colour.bmWidth;
        const int height = colour.bmHeight;
        HDC dc = GetDC(nullptr);
        const auto bgra = bitmap_pixels(dc, parts.hbmColor, width, height);
        // The mask read as 32-bit pixels: black (0) where the icon is opaque.
        const auto mask32 = parts.hbmMask ? bitmap_pixels(dc, parts.hbmMask, width, height)
                                          : std::vector<std::uint8_t>{};
        ReleaseDC(nullptr, dc);
        // Only the first byte of each 32-bit mask pixel is kept, which gives the one byte per
        // pixel that icon_rgba takes. With no mask bitmap the mask is empty, so the size check
        // below fails.
        std::vector<std::uint8_t> mask(mask32.size() / 4);
        for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = mask32[i * 4];
        if (!bgra.empty() && mask.size() * 4 == bgra.size())
            out = Icon{icon_rgba(bgra, mask), static_cast<std::uint32_t>(width),
                       static_cast<std::uint32_t>(height)};
    }
    if (parts.hbmColor) DeleteObject(parts.hbmColor);
    if (parts.hbmMask) DeleteObject(parts.hbmMask);
    return out;
}

}  // namespace

std::vector<std::uint8_t> icon_rgba(std::span<const std::uint8_t> bgra,
                                    std::span<const std::uint8_t> mask) {
    std::vector<std::uint8_t> rgba(bgra.begin(), bgra.end());
    bool has_alpha = false;
    // A single nonzero alpha byte means the bitmap carries its own alpha. That alpha is then kept
    // as it is, and the mask is ignored.
    for (std::size_t i = 3; i < rgba.size(); i += 4) has_alpha = has_alpha || rgba[i] != 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        std::swap(rgba[i], rgba[i + 2]);
        // The swap turns blue-green-red into red-green-blue. Without alpha, a pixel whose mask
        // byte is 0 gets 255, and any other pixel gets 0, including pixels past the end of a short
        // mask; all-zero alpha with mask {0, 255} gives alphas 255, then 0.
        if (!has_alpha) rgba[i + 3] = i / 4 < mask.size() && mask[i / 4] == 0 ? 255 : 0;
    }
    return rgba;
}

std::pair<int, int> large_icon_size() {
    const int width = GetSystemMetrics(SM_CXICON);
    const int height = GetSystemMetrics(SM_CYICON);
    // A metric of 0 or less (a failed call) falls back to 32.
    return {width > 0 ? width : 32, height > 0 ? height : 32};
}

}  // namespace win32

// The byte span is not used; the icon always comes from the running program's own module.
std::optional<Icon> program_icon(std::span<const std::uint8_t>) {
    const auto [width, height] = win32::large_icon_size();
    auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                              MAKEINTRESOURCEW(win32::program_icon_resource),
                                              IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    if (!icon) return std::nullopt;
    auto pixels = win32::read_icon(icon);
    // read_icon has already copied the pixels out, so the handle is destroyed on both outcomes.
    DestroyIcon(icon);
    return pixels;
}

}  // namespace shell::platform
