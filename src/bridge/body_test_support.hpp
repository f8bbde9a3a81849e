#pragma once
// Tests' stand-in for a body as the browser view hands it over: pieces of a given size, answered
// at once or through a "main thread" of the test's making, optionally breaking off.

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/body_stream.hpp"

namespace shell::bridge {

struct FakeBody {
    Bytes bytes = {};
    std::size_t piece = 300'000;  // at most this much per read
    // After this many bytes, a read fails with `failure` instead of answering.
    std::optional<std::size_t> fails_at = {};
    std::string failure = "connection lost";

    std::size_t offered = 0;  // bytes handed out so far
    int reads = 0;
    bool dropped = false;  // the reader and every copy of it are gone
};

// A reader over `body`; `answer` runs each answer (by default at once).
inline BodyReader fake_reader(std::shared_ptr<FakeBody> body, Executor answer = {}) {
    // Marks the body dropped when the last copy of the reader goes.
    auto alive = std::shared_ptr<void>(nullptr, [body](void*) { body->dropped = true; });
    return [body, alive, answer](std::span<std::uint8_t> into, BodyReadDone done) {
        ++body->reads;
        auto reply = [body, into, done = std::move(done)] {
            if (body->fails_at && body->offered >= *body->fails_at)
                return done(std::unexpected(body->failure));
            const auto n = std::min({into.size(), body->piece, body->bytes.size() - body->offered});
            if (n) std::memcpy(into.data(), body->bytes.data() + body->offered, n);
            body->offered += n;
            done(n);
        };
        if (answer) return answer(std::move(reply));
        reply();
    };
}

inline Bytes pattern_bytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

}  // namespace shell::bridge
