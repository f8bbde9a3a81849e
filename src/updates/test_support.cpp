/*
 * Helpers for the update tests. Keys and signatures are made by running the minisign program in a
 * temporary folder, and ZIP packages are built with libzip. A fake fetcher answers from a URL map
 * and records every request. Key and signature files are returned as base64 of the whole file
 * text, ready to be placed in JSON settings and answers.
 */
#include "test_support.hpp"

#include <sodium.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/platform.hpp"

namespace shell::updates::testing {
namespace fs = std::filesystem;

// The Unix mode of a symbolic link open to everyone, as ZIP archives made on Unix store it.
constexpr zip_uint32_t unix_symlink_mode = 0120777;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string base64_of(std::string_view bytes) {
    // The encoded length includes a terminating NUL. For example, 3 bytes give 4 characters plus
    // 1, and the resize below drops the NUL so 4 remain.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

static void write_file(const fs::path& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

int run_program(const std::vector<std::string>& argv) {
    const auto status =
        platform::run_and_wait(argv.at(0), std::vector<std::string>(argv.begin() + 1, argv.end()));
    // A program that could not be run, or whose status is unavailable, reports -1. That is not 0,
    // so callers treat it as a failure. An empty argv throws from at().
    return status ? *status : -1;
}

MinisignKey::MinisignKey() {
    auto pub = dir_.path() / "key.pub", sec = dir_.path() / "key.sec";
    // -W makes a key without a password and -f overwrites any key already in the folder.
    if (run_program({"minisign", "-G", "-f", "-W", "-p", platform::utf8_of(pub), "-s",
                     platform::utf8_of(sec)}) != 0)
        throw std::runtime_error("minisign -G failed");
    // The public key is the base64 of the entire .pub file, comment line included.
    pubkey_base64_ = base64_of(read_file(pub));
}

std::string MinisignKey::sign(const Bytes& data, const std::string& trusted_comment,
                              bool legacy) const {
    // Every call writes the same "package" path in the key's folder, overwriting the previous
    // data.
    auto file = dir_.path() / "package";
    write_file(file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return sign_file(file, trusted_comment, legacy);
}

std::string MinisignKey::sign_file(const fs::path& file, const std::string& trusted_comment,
                                   bool legacy) const {
    auto sig = dir_.path() / "package.minisig";
    std::vector<std::string> argv = {"minisign", "-S",
                                     "-s",       platform::utf8_of(dir_.path() / "key.sec"),
                                     "-m",       platform::utf8_of(file),
                                     "-x",       platform::utf8_of(sig),
                                     "-t",       trusted_comment};
    // With legacy set, -l is added to the minisign arguments.
    if (legacy) argv.push_back("-l");
    if (run_program(argv) != 0) throw std::runtime_error("minisign -S failed");
    return base64_of(read_file(sig));
}

Bytes make_zip(const std::vector<ZipItem>& items) {
    TempDir dir;
    auto path = dir.path() / "package.zip";
    int error = 0;
    zip_t* archive = zip_open(platform::utf8_of(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed");
    std::vector<std::string> keep;  // libzip reads the buffers when the archive is closed
    // The reserve keeps push_back from reallocating. A reallocation would move short strings'
    // inline storage and leave earlier zip sources pointing at freed memory before zip_close reads
    // them.
    keep.reserve(items.size());
    for (const auto& item : items) {
        zip_int64_t index;
        if (item.directory) {
            index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            keep.push_back(item.content);
            zip_source_t* src =
                zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
            index = zip_file_add(archive, item.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0) throw std::runtime_error(zip_strerror(archive));
        // The Unix mode goes in the upper 16 bits of the external attributes, which is where ZIP
        // tools on Unix read it.
        if (item.symlink)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, unix_symlink_mode << 16);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
    // The archive exists on disk only after zip_close, so it is read back from the file.
    return bytes_of(read_file(path));
}

FakeAnswer json_answer(const std::string& body) {
    FakeAnswer a;
    a.chunks = {body};
    a.content_length = body.size();
    return a;
}

Result<HttpResponse> FakeFetcher::get(const HttpRequest& request, const ChunkHandler& on_chunk) {
    requests.push_back(request);
    auto it = answers.find(request.url);
    if (it == answers.end())
        return fail("error sending request for url (" + request.url + "): Connection refused");
    const auto& a = it->second;
    if (a.error) return fail(*a.error);
    HttpResponse r;
    r.status = a.status;
    r.content_length = a.content_length;
    // Only 2xx answers are streamed to on_chunk. A non-2xx answer with a handler delivers no
    // chunks, while with no handler every chunk is collected into the body whatever the status.
    bool ok = a.status >= 200 && a.status <= 299;
    for (const auto& chunk : a.chunks) {
        auto bytes = bytes_of(chunk);
        if (on_chunk && ok)
            on_chunk(bytes, a.content_length);
        else if (!on_chunk)
            r.body.insert(r.body.end(), bytes.begin(), bytes.end());
    }
    return r;
}

// Returns the URLs in the order they were requested, duplicates included.
std::vector<std::string> FakeFetcher::asked() const {
    std::vector<std::string> urls;
    for (const auto& r : requests) urls.push_back(r.url);
    return urls;
}

}  // namespace shell::updates::testing
