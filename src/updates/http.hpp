#pragma once
// The one HTTP operation the update module needs, behind an interface so that the check and the
// download can be driven by a fake in tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "result.hpp"
#include "text/header_list.hpp"

namespace shell::updates {

using HeaderList = text::HeaderList;

struct HttpRequest {
    std::string url;
    HeaderList headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;  // none: the system's and the usual environment settings
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
};

struct HttpResponse {
    long status = 0;
    std::optional<std::uint64_t> content_length;
    std::vector<std::uint8_t> body;  // empty when the body went to a chunk handler
};

/// Receives each piece of a successful (2xx) body as it arrives, with the answer's
/// "Content-Length" (none when absent).
using ChunkHandler =
    std::function<void(std::span<const std::uint8_t>, std::optional<std::uint64_t>)>;

class HttpFetcher {
  public:
    virtual ~HttpFetcher() = default;
    /// Sends GET. No answer at all (connection, TLS, time-out) is an error value with the
    /// client's message; any status is an answer. With `on_chunk`, a 2xx body is handed over
    /// piece by piece instead of being collected into `body`.
    virtual Result<HttpResponse> get(const HttpRequest& request,
                                     const ChunkHandler& on_chunk = nullptr) = 0;
};

/// "404 Not Found": the code with its standard reason phrase.
std::string status_with_reason(long status);

/// Checks header names and values as an HTTP library would before sending them.
Result<void> validate_headers(const HeaderList& headers);

}  // namespace shell::updates
