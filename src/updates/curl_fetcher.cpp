#include "curl_fetcher.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.hpp"
#include "system_proxy.hpp"
#include "text/text.hpp"

namespace shell::updates {
namespace {

struct Transfer {
    CURL* handle = nullptr;
    const ChunkHandler* on_chunk = nullptr;
    HttpResponse response;
    bool status_known = false;
    bool deliver = false;
};

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (!t->status_known) {
        t->status_known = true;
        curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &t->response.status);
        curl_off_t length = -1;
        curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0) t->response.content_length = static_cast<std::uint64_t>(length);
        t->deliver = *t->on_chunk && t->response.status >= 200 && t->response.status <= 299;
    }
    auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    if (t->deliver)
        (*t->on_chunk)(std::span<const std::uint8_t>(bytes, n), t->response.content_length);
    else if (!*t->on_chunk)
        t->response.body.insert(t->response.body.end(), bytes, bytes + n);
    return n;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The scheme of `url` as libcurl reads it, in lower case; empty when it reads none.
std::string scheme_of(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    char* scheme = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return {};
    std::string out = text::ascii_lowercase(scheme);
    curl_free(scheme);
    return out;
}

// The proxy that the system's setting names for `url`, for a request that names none itself.
// A proxy environment variable for the scheme comes first, as libcurl reads those itself.
std::optional<std::string> system_proxy(const std::string& url) {
    const auto setting = platform::system_proxy_setting();
    if (!setting) return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    char* host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return std::nullopt;
    const std::string name(host);
    curl_free(host);
    const std::string scheme = scheme_of(url);
    std::string upper = scheme;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const auto& variable : {scheme + "_proxy", upper + "_PROXY", std::string("all_proxy"),
                                 std::string("ALL_PROXY")}) {
        if (const char* value = std::getenv(variable.c_str()); value && *value) return std::nullopt;
    }
    return proxy_for(*setting, scheme, name);
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

Result<HttpResponse> CurlFetcher::get(const HttpRequest& request, const ChunkHandler& on_chunk) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return fail("the HTTP client could not be created");
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) return fail("out of memory");
        headers.release();
        headers.reset(next);
    }

    Transfer t;
    t.handle = curl.get();
    t.on_chunk = &on_chunk;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, updater_user_agent);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request that starts on https stays there: a redirect must not turn a secure endpoint
    // into one read in clear. Only a request already in clear may be led to http.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR,
                     scheme_of(request.url) == "http" ? "http,https" : "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Larger pieces mean fewer progress messages to the page for a large package.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, request.accept_invalid_certs ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, request.accept_invalid_hostnames ? 0L : 2L);
    // libcurl carries a fixed path to the system's certificate store; the usual OpenSSL variables
    // that point the store elsewhere are honoured as OpenSSL itself would.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
        curl_easy_setopt(c, CURLOPT_CAINFO, file);
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
        curl_easy_setopt(c, CURLOPT_CAPATH, dir);
    if (request.timeout)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    // The page sets no time limit, and a large package may take long; but an endpoint or proxy
    // that has stopped sending would keep the check running for ever, and with it every later one.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stall_limit_.count()));
    // Without an explicit proxy libcurl reads http_proxy, https_proxy, all_proxy and no_proxy;
    // where the system keeps a proxy setting of its own, that one is used when none of them is set.
    if (request.proxy)
        curl_easy_setopt(c, CURLOPT_PROXY, request.proxy->c_str());
    else if (const auto proxy = system_proxy(request.url))
        curl_easy_setopt(c, CURLOPT_PROXY, proxy->c_str());

    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        std::string text = "error sending request for url (" + request.url + "): ";
        text += error[0] ? error : curl_easy_strerror(rc);
        return fail(text);
    }
    if (!t.status_known) {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
        curl_off_t length = -1;
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0) t.response.content_length = static_cast<std::uint64_t>(length);
    }
    return std::move(t.response);
}

}  // namespace shell::updates
