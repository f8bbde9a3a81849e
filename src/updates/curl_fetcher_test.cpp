/*
 * Tests CurlFetcher against real sockets on loopback. LoopbackServer, built on
 * testing::HeadKeepingServer, answers from a fixed table and records each request head, so a test
 * can check both what the client sent and what it got back. The tests cover the user agent and
 * headers, chunk delivery for 2xx answers only, a 404 reached through download_update, a refused
 * connection, and a server that accepts a request but never answers, which must end through the
 * fetcher's stall limit. Error texts are compared only by their prefix.
 */
#include "curl_fetcher.hpp"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "install.hpp"
#include "loopback_listener.hpp"

namespace shell::updates {
namespace {

// A server on loopback that answers from a fixed table and keeps the request heads it received.
class LoopbackServer {
  public:
    // Uses the numeric loopback address, so no name lookup is needed; the port is whichever one
    // the listener was given.
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    // Heads come in arrival order. The tests read at(0), which throws if no request reached the
    // server.
    std::vector<std::string> heads() { return server_.heads(); }

  private:
    // Only a head that starts with "GET /package " gets 200 with the 11-byte body; the trailing
    // space keeps a path such as "/packages" out. Any other head, for example "/nothing", gets 404
    // with "missing". Both replies close the connection.
    static std::string reply(const std::string& head) {
        if (head.starts_with("GET /package "))
            return "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
                   "hello world";
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\nConnection: close\r\n\r\n"
               "missing";
    }
    testing::HeadKeepingServer server_{reply};
};

// Only the URL is set: no headers, no timeout, the default proxy handling and certificate checks
// left on.
HttpRequest get_of(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

// Throws progress messages away, because download_update needs a sink and this test checks only
// its result.
struct NullChannel final : ChannelSink {
    void send(const nlohmann::ordered_json&) override {}
};

TEST(CurlFetcher, SendsTheUserAgentAndHeadersAndReadsTheAnswer) {
    LoopbackServer server;
    CurlFetcher fetcher;
    HttpRequest request;
    request.url = server.url("/package");
    request.headers = {{"Accept", "application/json"}, {"x-test", "1"}};
    auto r = fetcher.get(request);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->content_length, 11u);
    EXPECT_EQ(std::string(r->body.begin(), r->body.end()), "hello world");
    auto head = server.heads().at(0);
    EXPECT_NE(head.find("User-Agent: shell-plugin-updater/2.14.1\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Accept: application/json\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("x-test: 1\r\n"), std::string::npos) << head;
}

TEST(CurlFetcher, HandsPiecesOverOnlyForSuccess) {
    LoopbackServer server;
    CurlFetcher fetcher;
    std::string received;
    std::optional<std::uint64_t> length;
    // Each call appends one piece. `length` keeps the last Content-Length passed in, which is 11
    // for "/package".
    auto collect = [&](std::span<const std::uint8_t> piece, std::optional<std::uint64_t> l) {
        received.append(piece.begin(), piece.end());
        length = l;
    };
    auto ok = fetcher.get(get_of(server.url("/package")), collect);
    ASSERT_TRUE(ok);
    EXPECT_EQ(received, "hello world");
    EXPECT_EQ(length, 11u);
    EXPECT_TRUE(ok->body.empty());
    received.clear();
    // The 404 still comes back as a value, since any status counts as an answer, but no piece
    // reaches the handler because only 2xx bodies are handed over.
    auto missing = fetcher.get(get_of(server.url("/nothing")), collect);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_TRUE(received.empty());
}

TEST(CurlFetcher, DownloadOf404AndUnreachableServer) {
    LoopbackServer server;
    CurlFetcher fetcher;
    FoundUpdate update;
    update.download_url = server.url("/nothing");
    NullChannel channel;
    auto r = download_update(update, {}, {}, fetcher, channel);
    EXPECT_EQ(r.error(), "`Download request failed with status: 404 Not Found`");
    auto head = server.heads().at(0);
    EXPECT_NE(head.find("Accept: application/octet-stream\r\n"), std::string::npos) << head;

    // A port that was just closed again has nobody listening.
    unsigned short closed_port = 0;
    {
        // Binding to port 0 lets the system choose a free port. Leaving the block closes the
        // acceptor, so the port is known but nothing listens on it.
        asio::io_context io;
        asio::ip::tcp::acceptor unused(io, {asio::ip::address_v4::loopback(), 0});
        closed_port = unused.local_endpoint().port();
    }
    auto down = fetcher.get(get_of("http://127.0.0.1:" + std::to_string(closed_port) + "/"));
    ASSERT_FALSE(down);
    EXPECT_TRUE(down.error().starts_with("error sending request for url (")) << down.error();
}

// A server that takes the request and then says nothing, as a stalled proxy or endpoint does: the
// check or download ends with the client's error instead of waiting for ever (it would hold every
// later check, and "检查更新" would do nothing until the program restarts).
TEST(CurlFetcher, AServerThatStopsAnsweringEndsTheRequest) {
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    // The handler blocks on the listener's thread until `done` is set, which keeps the connection
    // open and silent. Only the client's own stall limit can end the request.
    testing::LoopbackListener silent([&](asio::ip::tcp::socket&) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return done; });
    });
    // A one-second stall limit keeps the test short.
    CurlFetcher fetcher(std::chrono::seconds(1));
    auto answer = fetcher.get(get_of("http://127.0.0.1:" + std::to_string(silent.port()) + "/"));
    {
        // Released only after get() has returned, so the handler can return and the listener's
        // thread can finish.
        std::lock_guard lock(mutex);
        done = true;
    }
    released.notify_all();
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("error sending request for url (")) << answer.error();
}

}  // namespace
}  // namespace shell::updates
