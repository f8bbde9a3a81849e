#pragma once
// The settings of one window of the shell. Member defaults are the shell's defaults for a
// window; names follow the configuration's keys.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell {

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };  // visible: the standard frame
enum class ScrollBarStyle { default_style, fluentOverlay };
enum class BackgroundThrottling { disabled, suspend, throttle };

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Color> color;
    bool operator==(const WindowEffects&) const = default;
};

struct WindowSettings {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";  // a page of the embedded files
    std::optional<std::string> userAgent;
    bool dragDropEnabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800;
    double height = 600;
    std::optional<double> minWidth;
    std::optional<double> minHeight;
    std::optional<double> maxWidth;
    std::optional<double> maxHeight;
    std::optional<bool> preventOverflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title = "Shell";
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool alwaysOnBottom = false;
    bool alwaysOnTop = false;
    bool visibleOnAllWorkspaces = false;
    bool contentProtected = false;
    bool skipTaskbar = false;
    std::optional<std::string> windowClassname;
    bool noRedirectionBitmap = false;
    std::optional<Theme> theme;  // none: follow the system's light or dark setting
    TitleBarStyle titleBarStyle = TitleBarStyle::visible;
    std::optional<LogicalPosition> trafficLightPosition;
    bool hiddenTitle = false;
    bool acceptFirstMouse = false;
    std::optional<std::string> tabbingIdentifier;
    std::optional<std::string> additionalBrowserArgs;
    bool shadow = true;
    std::optional<WindowEffects> windowEffects;
    bool incognito = false;
    std::optional<std::string> parent;    // label of the parent window
    std::optional<std::string> proxyUrl;  // none: the system's proxy settings
    bool zoomHotkeysEnabled = false;
    bool browserExtensionsEnabled = false;
    bool useHttpsScheme = false;  // false: the page's local origin uses "http"
    std::optional<bool> devtools;
    std::optional<Color> backgroundColor;
    std::optional<BackgroundThrottling> backgroundThrottling;
    bool scriptsDisabled = false;
    bool allowLinkPreview = true;
    bool disableInputAccessoryView = false;
    std::optional<std::string> dataDirectory;
    std::optional<std::string> dataStoreIdentifier;  // 16 bytes as hex text when set
    ScrollBarStyle scrollBarStyle = ScrollBarStyle::default_style;
    bool limitNavigationsToAppBoundDomains = false;
    std::optional<std::string> activityName;
    std::optional<std::string> createdByActivityName;
    std::optional<std::string> requestedBySceneIdentifier;
    bool generalAutofillEnabled = true;

    bool operator==(const WindowSettings&) const = default;
};

}  // namespace shell
