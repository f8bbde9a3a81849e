// Redirects of the HTTP client against a real TLS server on loopback: a request that starts on
// https must not be led to plain http, while https to https, and anything from plain http, is
// still followed.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/ssl.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "curl_fetcher.hpp"
#include "loopback_listener.hpp"
#include "platform/testing/temp_dir.hpp"

namespace shell::updates {
namespace {

// A self-signed certificate for "localhost", made for this run only, which the client trusts
// through the certificate-file variable it honours, so that TLS is verified as in normal use.
class FreshCertificate {
  public:
    // Builds a self-signed certificate valid from a minute ago to an hour from now, writes it as
    // PEM into the temporary folder and points SSL_CERT_FILE at that file. Any failed step throws,
    // so a test never runs with a half-made certificate.
    FreshCertificate() {
        // RSA rather than an elliptic curve: Wine's chain check refuses the signature of a P-256
        // certificate as invalid.
        key_.reset(EVP_RSA_gen(2048));
        cert_.reset(X509_new());
        if (!key_ || !cert_) throw std::runtime_error("no key or certificate");
        // The value 2 is the zero-based encoding of X.509 version 3, which is needed for the
        // extensions added below.
        X509_set_version(cert_.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_.get()), 1);
        // notBefore is set 60 seconds in the past so that a small clock difference cannot make the
        // certificate not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(cert_.get()), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert_.get()), 3600);
        X509_set_pubkey(cert_.get(), key_.get());
        X509_NAME* name = X509_get_subject_name(cert_.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        // Issuer equals subject, so the certificate signs itself. Together with CA:TRUE, this lets
        // the file act as its own trusted root.
        X509_set_issuer_name(cert_.get(), name);
        add_extension(NID_basic_constraints, "critical,CA:TRUE");
        // A host name, not an address: Schannel matches only names against the request's host.
        add_extension(NID_subject_alt_name, "DNS:localhost");
        // Self-signed with its own key over SHA-256. OpenSSL reports failure as a value of 0 or
        // below.
        if (X509_sign(cert_.get(), key_.get(), EVP_sha256()) <= 0)
            throw std::runtime_error("the certificate could not be signed");
        const auto file = folder_.path() / "ca.pem";
        std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(file.string().c_str(), "w"),
                                                      BIO_free);
        if (!out || PEM_write_bio_X509(out.get(), cert_.get()) != 1)
            throw std::runtime_error("the certificate could not be written");
        trust_ = file.string();
        // Set only after the file is fully written, so the client never reads a path to a missing
        // or partial file.
        set_environment("SSL_CERT_FILE", trust_.c_str());
    }
    // Empties the variable rather than removing it. This happens in the destructor body, before
    // the members, including the folder holding the file, are destroyed.
    ~FreshCertificate() { set_environment("SSL_CERT_FILE", ""); }
    void use_in(asio::ssl::context& context) const {
        SSL_CTX_use_certificate(context.native_handle(), cert_.get());
        SSL_CTX_use_PrivateKey(context.native_handle(), key_.get());
    }

  private:
    void add_extension(int nid, const char* value) {
        X509V3_CTX context;
        // Subject and issuer are both this certificate, with no request or revocation list. That
        // is the context a self-signed certificate's extensions need.
        X509V3_set_ctx(&context, cert_.get(), cert_.get(), nullptr, nullptr, 0);
        std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
            X509V3_EXT_conf_nid(nullptr, &context, nid, value), X509_EXTENSION_free);
        if (!extension || X509_add_ext(cert_.get(), extension.get(), -1) != 1)
            throw std::runtime_error("the certificate extension could not be added");
    }
    // Overwrites any existing value, on Windows through _putenv_s and elsewhere through setenv.
    static void set_environment(const char* name, const char* value) {
#ifdef _WIN32
        _putenv_s(name, value);
#else
        setenv(name, value, 1);
#endif
    }

    // Declared first, so the folder exists before the constructor body writes into it and is
    // destroyed after every other member.
    test_support::TempDir folder_{"tls-test"};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> cert_{nullptr, X509_free};
    std::string trust_;
};

// Answers every request on loopback with one fixed reply, over TLS or in clear.
class OneAnswerServer {
  public:
    // A null certificate gives a plain HTTP server. Otherwise the certificate and key are loaded
    // into context_.
    OneAnswerServer(const FreshCertificate* certificate, std::string reply)
        : tls_(certificate != nullptr), reply_(std::move(reply)) {
        if (certificate) certificate->use_in(context_);
    }
    // Uses the name "localhost" rather than an address, because the certificate names only that
    // host.
    std::string url(const std::string& path) const {
        return (tls_ ? "https://localhost:" : "http://localhost:") +
               std::to_string(listener_.port()) + path;
    }
    // Atomic, because serve() runs on the listener's thread while the test reads the count.
    int requests() const { return requests_; }

  private:
    // Reads up to the blank line that ends the head and counts the request only if the head
    // arrived complete. It then sends the fixed reply whatever the method or path. Read and write
    // errors end the exchange silently.
    template <class Stream>
    void answer(Stream& stream) {
        asio::error_code error;
        asio::streambuf buffer;
        asio::read_until(stream, buffer, "\r\n\r\n", error);
        if (error) return;
        ++requests_;
        asio::write(stream, asio::buffer(reply_), error);
    }
    // A failed TLS handshake, for example one the client breaks off after rejecting the
    // certificate, returns before answer(), so it is never counted as a request.
    void serve(asio::ip::tcp::socket& client) {
        if (!tls_) return answer(client);
        asio::ssl::stream<asio::ip::tcp::socket&> secure(client, context_);
        asio::error_code error;
        secure.handshake(asio::ssl::stream_base::server, error);
        if (error) return;
        answer(secure);
        secure.shutdown(error);
    }

    bool tls_;
    std::string reply_;
    asio::ssl::context context_{asio::ssl::context::tls_server};
    std::atomic<int> requests_ = 0;
    // Declared last, so the members serve() uses are built before the listener starts and
    // destroyed only after it.
    testing::LoopbackListener listener_{[this](asio::ip::tcp::socket& c) { serve(c); }};
};

// A 302 with an empty body that closes the connection, so the client must follow Location to get
// anything.
std::string redirect_to(const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// A 200 whose body is the 2-byte JSON "{}".
const std::string manifest = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";

// Makes a fresh fetcher for each call, with the default 60-second stall limit and no extra
// headers.
Result<HttpResponse> get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return CurlFetcher().get(request);
}

// Each test gets its own certificate, and SSL_CERT_FILE points at it for that test's duration.
class Redirects : public ::testing::Test {
  protected:
    FreshCertificate certificate;
};

// An https server redirects to a plain http one. The request must fail after one request to the
// secure server and none to the clear one.
TEST_F(Redirects, NeverLeadFromHttpsToPlainHttp) {
    OneAnswerServer clear(nullptr, manifest);
    OneAnswerServer secure(&certificate, redirect_to(clear.url("/updates/latest.json")));
    const auto answer = get(secure.url("/updates/latest.json"));
    EXPECT_FALSE(answer) << "followed to " << clear.url("/") << " with status " << answer->status;
    EXPECT_EQ(secure.requests(), 1);
    EXPECT_EQ(clear.requests(), 0);
}

// Covers both redirects that must still be followed: https to https (verified against the same
// certificate) and http to http. Each must end with the target's 200.
TEST_F(Redirects, AreFollowedWhereTheyDoNotWeakenTheTransport) {
    OneAnswerServer secure_target(&certificate, manifest);
    OneAnswerServer secure(&certificate, redirect_to(secure_target.url("/latest.json")));
    const auto https_to_https = get(secure.url("/"));
    ASSERT_TRUE(https_to_https) << https_to_https.error();
    EXPECT_EQ(https_to_https->status, 200);

    OneAnswerServer clear_target(nullptr, manifest);
    OneAnswerServer clear(nullptr, redirect_to(clear_target.url("/package")));
    const auto http_to_http = get(clear.url("/"));
    ASSERT_TRUE(http_to_http) << http_to_http.error();
    EXPECT_EQ(http_to_http->status, 200);
}

}  // namespace
}  // namespace shell::updates
