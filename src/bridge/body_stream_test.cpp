/*
 * Tests BodyStream, which turns a callback-driven BodyReader into blocking next() calls. Each call
 * yields a non-empty piece, an empty piece once the body has ended, or the reader's error text. A
 * MainThread helper runs the reader's answers on its own thread, in posting order, while the test
 * thread blocks in next(); this mirrors the browser view's main thread. The tests check the order
 * of the bytes, how a failure is handed over, how far reading may run ahead of the consumer, that
 * a stream given up releases its reader on that thread, and read_whole_body.
 */
#include "bridge/body_stream.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "bridge/body_test_support.hpp"

namespace shell::bridge {
namespace {

// A thread that runs posted tasks in order, standing in for the browser view's main thread.
class MainThread {
  public:
    // thread_ is declared after mutex_, wake_ and tasks_, so those members exist before loop()
    // starts on the new thread.
    MainThread() : thread_([this] { loop(); }) {}
    ~MainThread() {
        // An empty Task is the signal for loop() to return, so every task posted before it still
        // runs before the join.
        post({});
        thread_.join();
    }
    void post(Task task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }
    // Waits until every task posted so far has run.
    void settle() {
        std::promise<void> done;
        // done lives on this stack; the wait below keeps it alive until the task has set it, and
        // since tasks run in order every earlier task has finished by then.
        post([&] { done.set_value(); });
        done.get_future().wait();
    }
    Executor executor() {
        // The executor captures this, so it must not be called after the MainThread is destroyed.
        return [this](Task task) { post(std::move(task)); };
    }
    std::thread::id id() const { return thread_.get_id(); }

  private:
    void loop() {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !tasks_.empty(); });
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            // The lock is released before the task runs, because a task may call post(), which
            // takes mutex_ again.
            lock.unlock();
            if (!task) return;
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::thread thread_;
};

// Everything the stream hands over, or its failure.
std::expected<Bytes, std::string> read_all(BodyStream& stream) {
    Bytes all;
    for (;;) {
        const auto piece = stream.next();
        if (!piece) return std::unexpected(piece.error());
        // An empty piece marks the end of the body; an error aborts the whole read.
        if (piece->empty()) return all;
        all.insert(all.end(), piece->begin(), piece->end());
    }
}

TEST(BodyStream, HandsOverTheWholeBodyInOrderThenItsEnd) {
    MainThread main;
    // The sizes are an empty body, a single byte, and five full pieces plus 17 bytes, so the last
    // piece is a partial one.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, 5 * body_piece_size + 17}) {
        auto body = std::make_shared<FakeBody>(FakeBody{.bytes = pattern_bytes(size)});
        BodyStream stream(fake_reader(body, main.executor()), main.executor());
        EXPECT_EQ(read_all(stream), body->bytes) << size;
        EXPECT_TRUE(stream.next()->empty()) << "the end stays the end";
    }
}

TEST(BodyStream, HandsOverWhatArrivedBeforeAFailureThenTheFailure) {
    auto body = std::make_shared<FakeBody>(
        FakeBody{.bytes = pattern_bytes(1'000'000), .piece = 300'000, .fails_at = 600'000});
    // This executor runs each answer inline, so every read completes synchronously. With pieces of
    // 300,000 and fails_at 600,000, two reads hand over 300,000 bytes each; the third finds
    // offered >= 600,000 and fails.
    BodyStream stream(fake_reader(body), [](Task task) { task(); });
    EXPECT_EQ(stream.next()->size(), 300'000u);
    EXPECT_EQ(stream.next()->size(), 300'000u);
    EXPECT_EQ(stream.next().error(), "connection lost");
}

TEST(BodyStream, KeepsOnlyAFewPiecesAheadOfItsReader) {
    MainThread main;
    auto body = std::make_shared<FakeBody>(
        FakeBody{.bytes = pattern_bytes(16 * body_piece_size), .piece = body_piece_size});
    std::atomic<std::size_t> taken = 0;
    std::size_t most_ahead = 0;  // main thread only
    auto inner = fake_reader(body, main.executor());
    BodyStream stream(
        [&, inner](std::span<std::uint8_t> into, BodyReadDone done) {
            // Runs on the main thread each time the stream asks for more: offered minus taken is
            // how many bytes the reader has produced that the consumer has not yet counted. taken
            // is atomic because the test thread writes it.
            most_ahead = std::max(most_ahead, body->offered - taken.load());
            inner(into, std::move(done));
        },
        main.executor());
    for (;;) {
        const auto piece = stream.next();
        ASSERT_TRUE(piece);
        if (piece->empty()) break;
        // A slow disk, slowest at first: the reader has time to run far ahead if it may.
        std::this_thread::sleep_for(std::chrono::milliseconds(taken ? 1 : 50));
        taken += piece->size();
    }
    // Lets any read still queued on the main thread finish before most_ahead is read.
    main.settle();
    EXPECT_EQ(taken, body->bytes.size());
    EXPECT_LE(most_ahead, (body_pieces_ahead + 1) * body_piece_size);
}

TEST(BodyStream, AStreamGivenUpStopsReadingAndDropsItsReaderOnTheMainThread) {
    MainThread main;
    auto body = std::make_shared<FakeBody>(
        FakeBody{.bytes = pattern_bytes(16 * body_piece_size), .piece = body_piece_size});
    std::thread::id dropped_on;
    {
        // The test keeps no copy of the reader: the stream holds the only ones.
        auto witness =
            std::shared_ptr<void>(nullptr, [&](void*) { dropped_on = std::this_thread::get_id(); });
        // The lambda owns the only reader and the witness; the witness's deleter records which
        // thread destroys the last copy of the lambda.
        BodyStream stream(
            [inner = fake_reader(body, main.executor()), witness = std::move(witness)](
                std::span<std::uint8_t> into, BodyReadDone done) { inner(into, std::move(done)); },
            main.executor());
        // Reading one piece guarantees reading is under way when the stream goes out of scope at
        // the closing brace.
        ASSERT_EQ(stream.next()->size(), body_piece_size);
    }
    main.settle();
    main.settle();  // a read in flight when the stream was given up answers first
    EXPECT_EQ(dropped_on, main.id());
    EXPECT_TRUE(body->dropped);
    // Far fewer reads than the 16 pieces of the body show that reading stopped once the stream was
    // given up.
    EXPECT_LE(body->reads, static_cast<int>(body_pieces_ahead) + 2);
}

TEST(ReadWholeBody, GathersEveryPieceOrReportsTheFailure) {
    auto body = std::make_shared<FakeBody>(FakeBody{.bytes = pattern_bytes(2'500'000)});
    std::optional<std::expected<Bytes, std::string>> result;
    // With no executor the reader answers at once, so the completion has already run when
    // read_whole_body returns. 0 is the size passed when no length is announced.
    read_whole_body(fake_reader(body), 0, [&](auto read) { result = std::move(read); });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, body->bytes);

    // offered is reset so the same body is read again from the start. With 300,000-byte pieces,
    // reads hand over 300,000, 600,000 and 900,000 bytes; the fourth read then meets fails_at and
    // fails.
    body->offered = 0;
    body->fails_at = 900'000;
    result.reset();
    read_whole_body(fake_reader(body), body->bytes.size(),
                    [&](auto read) { result = std::move(read); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error(), "connection lost");
}

}  // namespace
}  // namespace shell::bridge
