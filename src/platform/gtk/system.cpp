// Operating-system services of the Linux backend that GLib provides.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include "platform/platform.hpp"

namespace shell::platform {
std::string scheme_origin(std::string_view scheme) { return std::string(scheme) + "://localhost"; }

std::optional<std::filesystem::path> local_data_dir() {
    const char* dir = g_get_user_data_dir();
    // GLib may hand back a null or empty string, and both count as no folder here.
    if (!dir || !*dir) return std::nullopt;
    return std::filesystem::path(dir);
}

namespace {

// Turns a GLib directory string into a path; a null or empty string gives nothing, so callers
// never get an empty path.
std::optional<std::filesystem::path> folder(const char* dir) {
    if (!dir || !*dir) return std::nullopt;
    return std::filesystem::path(dir);
}

std::optional<std::filesystem::path> special(GUserDirectory kind) {
    return folder(g_get_user_special_dir(kind));
}

}  // namespace

std::optional<std::filesystem::path> known_folder(KnownFolder kind) {
    switch (kind) {
        // Every case returns, so an enumerator added later without a case falls through to nothing
        // at the end.
        case KnownFolder::home:
            return folder(g_get_home_dir());
        case KnownFolder::temp:
            return folder(g_get_tmp_dir());
        // Both kinds share one directory on this backend.
        case KnownFolder::data:
        case KnownFolder::local_data:
            return folder(g_get_user_data_dir());
        case KnownFolder::config:
            return folder(g_get_user_config_dir());
        case KnownFolder::cache:
            return folder(g_get_user_cache_dir());
        case KnownFolder::runtime:
            return folder(g_get_user_runtime_dir());
        case KnownFolder::executable: {
            std::error_code error;
            // The link names the running program's file; its parent is the program's folder, and a
            // system without /proc gives nothing rather than throwing.
            const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
            if (error) return std::nullopt;
            return program.parent_path();
        }
        case KnownFolder::desktop:
            return special(G_USER_DIRECTORY_DESKTOP);
        case KnownFolder::document:
            return special(G_USER_DIRECTORY_DOCUMENTS);
        case KnownFolder::download:
            return special(G_USER_DIRECTORY_DOWNLOAD);
        case KnownFolder::picture:
            return special(G_USER_DIRECTORY_PICTURES);
        case KnownFolder::audio:
            return special(G_USER_DIRECTORY_MUSIC);
        case KnownFolder::video:
            return special(G_USER_DIRECTORY_VIDEOS);
        case KnownFolder::public_share:
            return special(G_USER_DIRECTORY_PUBLIC_SHARE);
        case KnownFolder::templates:
            return special(G_USER_DIRECTORY_TEMPLATES);
        case KnownFolder::font: {
            auto data = folder(g_get_user_data_dir());
            // A missing data folder stays nothing; otherwise the result is "<user data
            // dir>/fonts".
            if (data) *data /= "fonts";
            return data;
        }
    }
    // Reached only for a value outside the listed enumerators.
    return std::nullopt;
}

// The page's icon, a PNG among the embedded files, serves as the window's icon here.
std::optional<Icon> program_icon(std::span<const std::uint8_t> embedded) {
    return decode_image(embedded);
}

std::optional<Icon> decode_image(std::span<const std::uint8_t> bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The loader takes the bytes in one write and decodes on close; the pixbuf is taken only when
    // both succeed, so truncated input gives nothing.
    const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
                         gdk_pixbuf_loader_close(loader, nullptr);
    // The loader owns this pixbuf, which is why only the loader is unreferenced at the end, after
    // the pixels are copied.
    GdkPixbuf* pixbuf = written ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<Icon> icon;
    // Only 8-bit RGB is accepted; any other sample depth or colorspace gives nothing.
    if (pixbuf && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
        gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
        const int width = gdk_pixbuf_get_width(pixbuf);
        const int height = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        icon.emplace();
        icon->width = static_cast<std::uint32_t>(width);
        icon->height = static_cast<std::uint32_t>(height);
        icon->rgba.reserve(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            // Rows are `stride` bytes apart, which may exceed width times channels because of
            // padding.
            const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                const guchar* p = row + x * channels;
                // A pixel without alpha is made opaque: an RGB pixel 10, 20, 30 becomes 10, 20,
                // 30, 255.
                icon->rgba.insert(icon->rgba.end(),
                                  {p[0], p[1], p[2], channels == 4 ? p[3] : guchar{255}});
            }
        }
    }
    g_object_unref(loader);
    return icon;
}

std::expected<void, std::string> launch_installer(const InstallerLaunch& launch) {
    // g_spawn_async takes mutable strings, so the program and its arguments are copied into locals
    // that outlive the call, and the list ends with a null.
    std::vector<gchar*> argv;
    std::string program_text = launch.program;
    argv.push_back(program_text.data());
    std::vector<std::string> copies(launch.arguments);
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                       &error)) {
        // A failure without a GError still reports which program could not be started.
        std::string text = error ? error->message : "cannot start " + program_text;
        g_clear_error(&error);
        return std::unexpected(std::move(text));
    }
    return {};
}

}  // namespace shell::platform
