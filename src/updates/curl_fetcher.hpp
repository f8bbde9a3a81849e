#pragma once
// The HTTP client of the update module on libcurl: HTTPS with the system's certificates, the
// usual proxy environment variables or else the system's own proxy setting, and the module's
// user agent.

#include "http.hpp"

namespace shell::updates {

inline constexpr const char* updater_user_agent = "shell-plugin-updater/2.14.1";

class CurlFetcher final : public HttpFetcher {
  public:
    Result<HttpResponse> get(const HttpRequest& request,
                             const ChunkHandler& on_chunk = nullptr) override;
};

}  // namespace shell::updates
