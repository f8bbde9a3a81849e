// The user's proxy from the Internet settings, which the system's own HTTP clients and the
// browser view follow.
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win32/text.hpp"

namespace shell::platform {
namespace {

constexpr const wchar_t* internet_settings =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::optional<std::string> text_value(const wchar_t* name) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, internet_settings, name, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The first call gives the size in bytes, terminating null included. The extra wide character
    // leaves room for a null that the find below can rely on; "a:1" reports 8 bytes and gets 5
    // characters.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    // The second call is given the whole buffer size in bytes.
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, internet_settings, name, RRF_RT_REG_SZ, nullptr,
                     value.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Cuts at the first null, which drops the spare room.
    value.resize(value.find(L'\0'));
    return win32::narrow(value);
}

}  // namespace

std::optional<ProxySetting> system_proxy_setting() {
    DWORD enabled = 0;
    DWORD size = sizeof enabled;
    // A missing ProxyEnable and a value of 0 both mean no proxy.
    if (RegGetValueW(HKEY_CURRENT_USER, internet_settings, L"ProxyEnable", RRF_RT_REG_DWORD,
                     nullptr, &enabled, &size) != ERROR_SUCCESS ||
        enabled == 0)
        return std::nullopt;
    auto servers = text_value(L"ProxyServer");
    if (!servers || servers->empty()) return std::nullopt;
    // A missing bypass list becomes an empty one.
    return ProxySetting{std::move(*servers), text_value(L"ProxyOverride").value_or("")};
}

}  // namespace shell::platform
