#pragma once
// The listening half of the tests' small servers: accepts connections on a free loopback port,
// one at a time on a thread of its own, and hands each to the server's own handler. Declared as
// the last member of the server, so that it stops before what the handler uses goes away.

#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace shell::updates::testing {

class LoopbackListener {
  public:
    using Handler = std::function<void(asio::ip::tcp::socket&)>;

    explicit LoopbackListener(Handler handler)
        : handler_(std::move(handler)),
          acceptor_(io_, {asio::ip::address_v4::loopback(), 0}),
          port_(acceptor_.local_endpoint().port()),
          thread_([this] { accept_all(); }) {}
    ~LoopbackListener() {
        // The thread waits in accept; one last connection wakes it to stop.
        stopping_ = true;
        asio::error_code ignored;
        asio::ip::tcp::socket wake(io_);
        wake.connect({asio::ip::address_v4::loopback(), port_}, ignored);
        thread_.join();
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    unsigned short port() const { return port_; }

  private:
    void accept_all() {
        for (;;) {
            asio::ip::tcp::socket client(io_);
            asio::error_code error;
            acceptor_.accept(client, error);
            if (error || stopping_) return;
            handler_(client);
        }
    }

    Handler handler_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    unsigned short port_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

// A one-connection-at-a-time HTTP/1.1 server on loopback: keeps the head of every request it
// receives and answers it with what `reply` makes of that head (a whole answer, head and body).
class HeadKeepingServer {
  public:
    using Reply = std::function<std::string(const std::string& head)>;

    explicit HeadKeepingServer(Reply reply) : reply_(std::move(reply)) {}

    unsigned short port() const { return listener_.port(); }
    std::vector<std::string> heads() {
        std::lock_guard lock(mutex_);
        return heads_;
    }

  private:
    void answer(asio::ip::tcp::socket& client) {
        asio::error_code error;
        asio::streambuf buffer;
        asio::read_until(client, buffer, "\r\n\r\n", error);
        const std::string head(asio::buffers_begin(buffer.data()),
                               asio::buffers_end(buffer.data()));
        {
            std::lock_guard lock(mutex_);
            heads_.push_back(head);
        }
        asio::write(client, asio::buffer(reply_(head)), error);
    }

    Reply reply_;
    std::mutex mutex_;
    std::vector<std::string> heads_;
    LoopbackListener listener_{[this](asio::ip::tcp::socket& c) { answer(c); }};
};

}  // namespace shell::updates::testing
