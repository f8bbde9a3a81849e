// Linux keeps the user's proxy in the environment variables, which libcurl reads itself.
#include "platform/platform.hpp"

namespace shell::platform {

std::optional<ProxySetting> system_proxy_setting() { return std::nullopt; }

}  // namespace shell::platform
