#pragma once
// The HTTP client of the update module on libcurl: HTTPS with the system's certificates, the
// usual proxy environment variables or else the system's own proxy setting, and the module's
// user agent.

#include <chrono>

#include "http.hpp"

namespace shell::updates {

inline constexpr const char* updater_user_agent = "shell-plugin-updater/2.14.1";

class CurlFetcher final : public HttpFetcher {
  public:
    /// `stall_limit`: how long a request may go without receiving a byte before it fails.
    explicit CurlFetcher(std::chrono::seconds stall_limit = std::chrono::seconds(60))
        : stall_limit_(stall_limit) {}

    Result<HttpResponse> get(const HttpRequest& request,
                             const ChunkHandler& on_chunk = nullptr) override;

  private:
    std::chrono::seconds stall_limit_;
};

}  // namespace shell::updates
