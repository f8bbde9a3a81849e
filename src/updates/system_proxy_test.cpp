// The system's proxy setting as the update client reads it for one request.
#include "system_proxy.hpp"

#include <gtest/gtest.h>

namespace shell::updates {
namespace {

struct ProxyCase {
    const char* servers;
    const char* bypass;
    const char* scheme;
    const char* host;
    std::optional<std::string> proxy;
};

TEST(SystemProxy, ServersPerSchemeAndHostsThatGoDirect) {
    const std::optional<std::string> direct;
    const ProxyCase cases[] = {
        // One proxy for every scheme, written bare or with its own scheme.
        {"proxy.corp:8080", "", "https", "updates.velmoc.cn", "http://proxy.corp:8080"},
        {"http://proxy.corp:8080", "", "http", "updates.velmoc.cn", "http://proxy.corp:8080"},
        // Entries per scheme: the request's own, else none at all.
        {"http=p1:80;https=p2:443", "", "https", "updates.velmoc.cn", "http://p2:443"},
        {"http=p1:80;https=p2:443", "", "http", "updates.velmoc.cn", "http://p1:80"},
        {"HTTPS=p2:443", "", "https", "updates.velmoc.cn", "http://p2:443"},
        {"http=p1:80", "", "https", "updates.velmoc.cn", direct},
        {"ftp=p3:21; p4:3128", "", "https", "updates.velmoc.cn", "http://p4:3128"},
        {" ; ", "", "https", "updates.velmoc.cn", direct},
        // The bypass list: names without a dot, patterns, and loopback unless it is taken out.
        {"p:1", "<local>", "https", "intranet", direct},
        {"p:1", "<local>", "https", "updates.velmoc.cn", "http://p:1"},
        {"p:1", "*.velmoc.cn; 10.*", "https", "Updates.Velmoc.CN", direct},
        {"p:1", "*.velmoc.cn;10.*", "https", "10.1.2.3", direct},
        {"p:1", "*.velmoc.cn", "https", "velmoc.cn.evil.example", "http://p:1"},
        {"p:1", "https://dl.velmoc.cn", "https", "dl.velmoc.cn", direct},
        {"p:1", "", "http", "127.0.0.1", direct},
        {"p:1", "", "http", "localhost", direct},
        {"p:1", "", "http", "[::1]", direct},
        {"p:1", "<-loopback>", "http", "127.0.0.1", "http://p:1"},
        {"p:1", "", "http", "127.example.cn", "http://p:1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proxy_for({c.servers, c.bypass}, c.scheme, c.host), c.proxy)
            << c.servers << " | " << c.bypass << " | " << c.scheme << "://" << c.host;
    }
}

}  // namespace
}  // namespace shell::updates
