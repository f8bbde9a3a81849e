// The update client behind the proxy the user has set in the Internet settings (as on a network
// that lets nothing out without it), under Wine in CI.
#include <gtest/gtest.h>
// After the run-time library's headers, which name the Windows version asio is built for.
#include "updates/loopback_listener.hpp"
// After asio, whose winsock2.h must come first.
#include <windows.h>

#include <cstdlib>

#include "updates/curl_fetcher.hpp"

namespace shell::platform::win32 {
namespace {

// A stand-in proxy on loopback: answers every request with 200 and keeps its request lines.
class StandInProxy {
  public:
    unsigned short port() const { return server_.port(); }
    std::vector<std::string> request_lines() {
        std::vector<std::string> lines;
        for (const auto& head : server_.heads()) lines.push_back(head.substr(0, head.find("\r\n")));
        return lines;
    }

  private:
    updates::testing::HeadKeepingServer server_{[](const std::string&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    }};
};

// The current user's Internet settings, given back as they were at the end of the test.
class InternetSettings : public ::testing::Test {
  protected:
    static constexpr const wchar_t* key =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    static constexpr const wchar_t* names[] = {L"ProxyEnable", L"ProxyServer", L"ProxyOverride"};

    void SetUp() override {
        for (const auto* name : names) {
            Saved saved{name, 0, std::vector<BYTE>(4096)};
            DWORD size = static_cast<DWORD>(saved.data.size());
            if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &saved.type,
                             saved.data.data(), &size) == ERROR_SUCCESS) {
                saved.data.resize(size);
                saved_.push_back(std::move(saved));
            }
        }
        // The proxy environment variables would come first; this machine's are not the test's.
        for (const char* variable :
             {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            _putenv((std::string(variable) + "=").c_str());
    }
    void TearDown() override {
        for (const auto* name : names) RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
        for (const auto& saved : saved_)
            RegSetKeyValueW(HKEY_CURRENT_USER, key, saved.name, saved.type, saved.data.data(),
                            static_cast<DWORD>(saved.data.size()));
    }
    void set_proxy(DWORD enabled, const std::wstring& servers, const std::wstring& bypass) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"ProxyEnable", REG_DWORD, &enabled,
                                  sizeof enabled),
                  ERROR_SUCCESS);
        set_text(L"ProxyServer", servers);
        set_text(L"ProxyOverride", bypass);
    }

  private:
    struct Saved {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    void set_text(const wchar_t* name, const std::wstring& text) {
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, text.c_str(), bytes),
                  ERROR_SUCCESS);
    }
    std::vector<Saved> saved_;
};

updates::Result<updates::HttpResponse> fetch(const std::string& url) {
    updates::HttpRequest request;
    request.url = url;
    return updates::CurlFetcher().get(request);
}

TEST_F(InternetSettings, UpdateRequestsGoThroughTheUsersProxyAndLoopbackGoesDirect) {
    StandInProxy proxy;
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    set_proxy(1, std::wstring(address.begin(), address.end()), L"<local>");

    const auto through = fetch("http://updates.velmoc.test/latest.json");
    ASSERT_TRUE(through) << through.error();
    EXPECT_EQ(through->status, 200);
    // Loopback never goes through a proxy: the same stand-in, asked directly.
    const auto direct = fetch("http://" + address + "/direct");
    ASSERT_TRUE(direct) << direct.error();
    EXPECT_EQ(proxy.request_lines(),
              (std::vector<std::string>{"GET http://updates.velmoc.test/latest.json HTTP/1.1",
                                        "GET /direct HTTP/1.1"}));
}

TEST_F(InternetSettings, AProxySwitchedOffIsNotUsed) {
    StandInProxy proxy;
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    set_proxy(0, std::wstring(address.begin(), address.end()), L"");
    // Nothing resolves the name, so the request fails without reaching the stand-in.
    EXPECT_FALSE(fetch("http://updates.velmoc.test/latest.json"));
    EXPECT_TRUE(proxy.request_lines().empty());
}

}  // namespace
}  // namespace shell::platform::win32
