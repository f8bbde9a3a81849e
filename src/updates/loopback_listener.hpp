#pragma once
// The listening half of the tests' small servers: accepts connections on a free loopback port,
// one at a time on a thread of its own, and hands each to the server's own handler. Declared as
// the last member of the server, so that it stops before what the handler uses goes away.

#include <asio/ip/tcp.hpp>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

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

}  // namespace shell::updates::testing
