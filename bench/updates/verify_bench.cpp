// Download of a 200 MB update package from loopback and its signature check.
// Budgets: verification at least 500 MB/s; peak memory of download and verification at most
// 1.2 times the package size. Prints both.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "../budget.hpp"
#include "../peak_memory.hpp"
#include "updates/curl_fetcher.hpp"
#include "updates/install.hpp"
#include "updates/minisign.hpp"
#include "updates/test_support.hpp"

namespace {

using namespace shell::updates;
namespace fs = std::filesystem;

// Decimal megabytes, matching the 1e6 divisor of the MB/s figures below; it is no multiple of the
// 1 MiB block, so the last write is cut short: 200,000,000 − 190 × 1,048,576 leaves 770,560 bytes.
constexpr std::size_t package_size = 200u * 1000u * 1000u;

// The package on disk with its signature, made once with a key generated here.
struct Package {
    // Members initialise in declaration order, so dir must stay above path, which is built from
    // it.
    testing::TempDir dir;
    testing::MinisignKey key;
    fs::path path = dir.path() / "package.zip";
    std::string signature;

    Package() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium");
        std::vector<unsigned char> block(1 << 20);
        std::ofstream out(path, std::ios::binary);
        // These four bytes are set once; the first block's random fill starts after them so they
        // survive, and every later block is random throughout.
        block[0] = 'P';
        block[1] = 'K';
        block[2] = 3;
        block[3] = 4;
        for (std::size_t done = 0; done < package_size; done += block.size()) {
            randombytes_buf(block.data() + (done ? 0 : 4), block.size() - (done ? 0 : 4));
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(std::min(block.size(), package_size - done)));
        }
        out.close();
        // The signature is made over the written file with this comment text; the benchmarks check
        // it against the version "0.2.8".
        signature = key.sign_file(path, "timestamp:1\tfile:package.zip\tversion:0.2.8");
    }
};

// Made on the first call, so the 200 MB file and key are generated once per process and shared by
// both benchmarks.
Package& package() {
    static Package p;
    return p;
}

// Serves the package file over HTTP on loopback, straight from the disk.
class FileServer {
  public:
    // The port stays zero from the zeroed address, so the system picks a free one; getsockname
    // reads it back for the URL, and the thread starts only after fd_ and url_ are set.
    explicit FileServer(const fs::path& file) : file_(file) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/package.zip";
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting down the listening socket makes the blocked accept fail, which ends serve so that
    // join can return.
    ~FileServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    const std::string& url() const { return url_; }

  private:
    void serve() {
        for (;;) {
            // A failing accept is the only way out of the loop.
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            std::string head;
            // Reads only until the end of the request head; the request is not parsed, and every
            // request gets the whole file.
            while (head.find("\r\n\r\n") == std::string::npos) {
                auto n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            int file = ::open(file_.c_str(), O_RDONLY);
            struct stat st {};
            ::fstat(file, &st);
            std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                "Content-Length: " +
                std::to_string(st.st_size) + "\r\nConnection: close\r\n\r\n";
            // The head goes out first; sendfile then advances offset itself and the loop ends at
            // the file's size, on an error or on zero bytes sent.
            if (::write(c, reply.data(), reply.size()) > 0) {
                off_t offset = 0;
                while (offset < st.st_size)
                    if (::sendfile(c, file, &offset,
                                   static_cast<std::size_t>(st.st_size - offset)) <= 0)
                        break;
            }
            ::close(file);
            ::close(c);
        }
    }
    fs::path file_;
    int fd_ = -1;
    std::string url_;
    std::thread thread_;
};

// Drops every message sent to it, so the download pays nothing for them.
struct NullChannel final : ChannelSink {
    void send(const nlohmann::ordered_json&) override {}
};

UpdaterSettings settings() {
    UpdaterSettings s;
    s.pubkey = package().key.pubkey_base64();
    return s;
}

// The URL, the version and the signature all have to match the package for the check to pass.
FoundUpdate found(const std::string& url) {
    FoundUpdate u;
    u.version = "0.2.8";
    u.download_url = url;
    u.signature = package().signature;
    return u;
}

void BM_DownloadAndVerifyFromLoopback(benchmark::State& state) {
    auto& p = package();
    FileServer server(p.path);
    CurlFetcher fetcher;
    NullChannel channel;
    auto s = settings();
    auto update = found(server.url());
    double peak_ratio = 0;
    for (auto _ : state) {
        // The peak is reset before each download, so each iteration's rise is measured from the
        // resident size at that moment.
        const double before = bench::reset_peak();
        auto bytes = download_update(update, s, {}, fetcher, channel);
        if (!bytes || !verify_update(update, s, *bytes)) {
            state.SkipWithError("download or verification failed");
            return;
        }
        // A rise over the 200 MB package of, say, 230 MB gives 1.15; the largest of the three
        // iterations is kept, so the worst one is held against the 1.2 budget.
        peak_ratio = std::max(peak_ratio, (bench::peak_bytes() - before) / package_size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_size));
    state.counters["peak_over_package"] = peak_ratio;
    std::printf("download+verify peak memory: %.3f x package size (budget 1.2)\n", peak_ratio);
    bench::report_budget("update download and check, peak memory over the package", peak_ratio, 1.2,
                         "×", bench::Bound::at_most, 3);
}

// Meets just what the chrono clock requirements need for now() and its differences;
// CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time.
struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadCpuClock, duration>;
    static time_point now() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
    }
};

// The signature check against BLAKE2b-512 alone over the same bytes, in turn in each round, so that
// both see the same memory and the same load. The check hashes the package once; the rest of
// its work (two Ed25519 verifications, parsing the texts) is fixed and small. Both are timed in
// the thread's CPU time, which a shared machine's other work does not stretch.
void BM_VerifySignatureAgainstBlake2b(benchmark::State& state) {
    auto& p = package();
    std::ifstream in(p.path, std::ios::binary);
    // The whole package is read into memory once, before the loop, so reading the disk is never
    // timed.
    std::vector<std::uint8_t> bytes(package_size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto pubkey = p.key.pubkey_base64();
    using clock = ThreadCpuClock;
    clock::duration verifying{}, hashing{};
    for (auto _ : state) {
        auto start = clock::now();
        auto ok = verify_update_signature(bytes, p.signature, pubkey, "0.2.8", false);
        verifying += clock::now() - start;
        if (!ok) {
            state.SkipWithError(ok.error().c_str());
            return;
        }
        // crypto_generichash_BYTES_MAX is 64 bytes, the full 512-bit BLAKE2b output.
        unsigned char hash[crypto_generichash_BYTES_MAX];
        start = clock::now();
        crypto_generichash(hash, sizeof hash, bytes.data(), bytes.size(), nullptr, 0);
        hashing += clock::now() - start;
        benchmark::DoNotOptimize(hash);
    }
    // Five iterations give 1000 MB; if verifying took 1.6 s of CPU time, the rate is 625 MB/s.
    const double megabytes = static_cast<double>(state.iterations() * package_size) / 1e6;
    const double rate = megabytes / std::chrono::duration<double>(verifying).count();
    const double reference = megabytes / std::chrono::duration<double>(hashing).count();
    state.counters["verify_MBps"] = rate;
    state.counters["blake2b_MBps"] = reference;
    std::printf("verification: %.0f MB/s; BLAKE2b-512 alone over the same bytes: %.0f MB/s\n", rate,
                reference);
    bench::report_budget("update signature check of 200 MB", rate, 500, "MB/s",
                         bench::Bound::at_least, 0);
    // Asks the check to reach at least nine tenths of the speed of hashing alone over the same
    // bytes.
    bench::report_budget("update signature check over BLAKE2b alone", rate / reference, 0.9, "×",
                         bench::Bound::at_least, 2);
}

}  // namespace

// Iteration counts are fixed because each iteration moves 200 MB.
BENCHMARK(BM_DownloadAndVerifyFromLoopback)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifySignatureAgainstBlake2b)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
