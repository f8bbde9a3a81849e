#pragma once
// The proxy that the system's own setting names for a request, read the way the system's HTTP
// clients read it.

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace shell::updates {

/// The proxy for a request with `scheme` to `host` (as the URL writes it, "[::1]" for an IPv6
/// address) under `setting`, as an address libcurl takes ("http://proxy:8080"); none when the
/// request goes direct: no entry for the scheme, a host the bypass list names, or loopback.
std::optional<std::string> proxy_for(const platform::ProxySetting& setting, std::string_view scheme,
                                     std::string_view host);

}  // namespace shell::updates
