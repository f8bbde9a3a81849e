#include "bridge/body_stream.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace shell::bridge {

// What the main thread (reading) and the command's worker (taking pieces) share.
struct BodyStream::Shared {
    Executor main;
    BodyReader reader;  // main thread only
    Piece filling;      // the piece being read; main thread only

    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Piece> ready;   // read, not yet taken
    std::vector<Piece> spare;  // taken and given back, reused for the next reads
    bool reading = false;
    bool ended = false;
    bool abandoned = false;
    std::optional<std::string> failure;
};

BodyStream::BodyStream(BodyReader reader, Executor main) : shared_(std::make_shared<Shared>()) {
    shared_->main = std::move(main);
    shared_->reader = std::move(reader);
    shared_->ended = !shared_->reader;
}

BodyStream::~BodyStream() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->abandoned = true;
    }
    shared_->main([shared = shared_] { pump(shared); });
}

// Main thread: starts the next read unless one is running, enough pieces wait, or the stream is
// done; a done stream drops its reader here, on the thread that owns it.
void BodyStream::pump(const std::shared_ptr<Shared>& shared) {
    BodyReader finished;  // dropped on leaving, outside the lock
    {
        std::lock_guard lock(shared->mutex);
        if (shared->abandoned || shared->ended || shared->failure) {
            finished = std::move(shared->reader);
            shared->reader = nullptr;
            return;
        }
        if (shared->reading || shared->ready.size() >= body_pieces_ahead) return;
        shared->reading = true;
        if (!shared->spare.empty()) {
            shared->filling = std::move(shared->spare.back());
            shared->spare.pop_back();
        }
    }
    // Not zeroed: the reader overwrites what it reports.
    if (!shared->filling.bytes) shared->filling.bytes.reset(new std::uint8_t[body_piece_size]);
    const std::span<std::uint8_t> into(shared->filling.bytes.get(), body_piece_size);
    // A copy runs, so that a reader that answers at once may see the stream end and drop it.
    const BodyReader reader = shared->reader;
    reader(into, [shared](std::expected<std::size_t, std::string> read) {
        {
            std::lock_guard lock(shared->mutex);
            shared->reading = false;
            if (!read) {
                shared->failure = std::move(read.error());
            } else if (*read == 0) {
                shared->ended = true;
            } else {
                shared->filling.size = *read;
                shared->ready.push_back(std::move(shared->filling));
            }
        }
        shared->arrived.notify_all();
        pump(shared);
    });
}

std::expected<std::span<const std::uint8_t>, std::string> BodyStream::next() {
    std::unique_lock lock(shared_->mutex);
    if (current_.bytes) shared_->spare.push_back(std::move(current_));
    current_ = {};
    const bool restart = !shared_->reading && !shared_->ended && !shared_->failure &&
                         shared_->ready.size() < body_pieces_ahead;
    if (restart) {
        lock.unlock();
        shared_->main([shared = shared_] { pump(shared); });
        lock.lock();
    }
    shared_->arrived.wait(lock, [&] {
        return !shared_->ready.empty() || shared_->ended || shared_->failure.has_value();
    });
    // Pieces that arrived before a failure still count: the command has them all.
    if (!shared_->ready.empty()) {
        current_ = std::move(shared_->ready.front());
        shared_->ready.pop_front();
        const bool resume = !shared_->reading && !shared_->ended && !shared_->failure;
        lock.unlock();
        if (resume) shared_->main([shared = shared_] { pump(shared); });
        return std::span<const std::uint8_t>(current_.bytes.get(), current_.size);
    }
    if (shared_->failure) return std::unexpected(*shared_->failure);
    return std::span<const std::uint8_t>();
}

namespace {

// One whole-body read: the buffer grows by a piece at a time beyond the announced size.
struct WholeBody {
    BodyReader reader;
    Bytes body;
    std::size_t filled = 0;
    std::function<void(std::expected<Bytes, std::string>)> done;
};

void read_rest(std::shared_ptr<WholeBody> whole) {
    if (whole->body.size() < whole->filled + body_piece_size)
        whole->body.resize(whole->filled + body_piece_size);
    auto into = std::span<std::uint8_t>(whole->body).subspan(whole->filled, body_piece_size);
    whole->reader(into, [whole](std::expected<std::size_t, std::string> read) {
        if (!read) return whole->done(std::unexpected(std::move(read.error())));
        if (*read == 0) {
            whole->body.resize(whole->filled);
            return whole->done(std::move(whole->body));
        }
        whole->filled += *read;
        read_rest(whole);
    });
}

}  // namespace

void read_whole_body(BodyReader reader, std::size_t size_hint,
                     std::function<void(std::expected<Bytes, std::string>)> done) {
    auto whole = std::make_shared<WholeBody>();
    whole->reader = std::move(reader);
    whole->done = std::move(done);
    // One buffer of the announced size: growing by doubling would copy the body over and over
    // and hold up to twice its size at once. A hint beyond 4 GiB is not believed.
    if (size_hint > 0 && size_hint <= (std::size_t{1} << 32))
        whole->body.reserve(size_hint + body_piece_size);
    read_rest(std::move(whole));
}

}  // namespace shell::bridge
