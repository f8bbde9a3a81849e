#pragma once
// Request bodies as they arrive. The browser view hands a body over as a reader that runs on the
// main thread; a command on a worker takes it piece by piece from a `BodyStream`, which keeps only
// a few pieces in memory however large the body is (files run to hundreds of megabytes).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace shell::bridge {

using Bytes = std::vector<std::uint8_t>;
using Task = std::function<void()>;
using Executor = std::function<void(Task)>;

// Reads the next piece of a body into `into` and calls `done` with the number of bytes read (0 at
// the end) or the failure's text. Runs on the main thread, one read at a time; dropped there too.
using BodyReadDone = std::function<void(std::expected<std::size_t, std::string>)>;
using BodyReader = std::function<void(std::span<std::uint8_t> into, BodyReadDone done)>;

// Pieces are read in this size; at most `body_pieces_ahead` wait for the command at once.
inline constexpr std::size_t body_piece_size = std::size_t{1} << 20;
inline constexpr std::size_t body_pieces_ahead = 4;

class BodyStream {
  public:
    // `main` runs a task on the thread that owns the reader.
    BodyStream(BodyReader reader, Executor main);
    // Stops reading; the reader is dropped on the main thread.
    ~BodyStream();
    BodyStream(const BodyStream&) = delete;
    BodyStream& operator=(const BodyStream&) = delete;

    // Waits for the next piece: its bytes (valid until the next call), none at the end of the
    // body, or the reader's failure. Not on the main thread, which does the reading.
    std::expected<std::span<const std::uint8_t>, std::string> next();

  private:
    struct Piece {
        std::unique_ptr<std::uint8_t[]> bytes;  // body_piece_size of them
        std::size_t size = 0;
    };
    struct Shared;
    static void pump(const std::shared_ptr<Shared>& shared);
    std::shared_ptr<Shared> shared_;
    Piece current_;
};

// Reads a whole body on the main thread into one buffer; `size_hint` (the announced length, 0
// when unknown) spares growing it step by step.
void read_whole_body(BodyReader reader, std::size_t size_hint,
                     std::function<void(std::expected<Bytes, std::string>)> done);

}  // namespace shell::bridge
