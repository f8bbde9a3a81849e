// minisign public-key and signature texts, as decoded from the settings and the manifest. What
// parses writes back into a text that parses to the same; nothing verifies without the key.
#include <sodium.h>

#include <vector>

#include "check.hpp"
#include "text/text.hpp"
#include "updates/base64.hpp"
#include "updates/minisign.hpp"

namespace {

using namespace shell::updates;

std::string base64(const std::vector<std::uint8_t>& bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

template <std::size_t... N>
std::vector<std::uint8_t> concat(std::string_view algorithm,
                                 const std::array<std::uint8_t, N>&... parts) {
    std::vector<std::uint8_t> out(algorithm.begin(), algorithm.end());
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

// A key made for this run only; its secret half is never kept.
MinisignPublicKey run_key() {
    MinisignPublicKey key;
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
    FUZZ_CHECK(sodium_init() >= 0);
    crypto_sign_keypair(key.key.data(), secret.data());
    randombytes_buf(key.key_id.data(), key.key_id.size());
    return key;
}

void check_key(std::string_view text) {
    const auto key = parse_public_key(text);
    if (!key) return;
    const auto written =
        "untrusted comment: minisign public key\n" + base64(concat("Ed", key->key_id, key->key));
    const auto again = parse_public_key(written);
    FUZZ_CHECK(again && again->key_id == key->key_id && again->key == key->key);
}

void check_signature(std::string_view text) {
    const auto signature = parse_signature(text);
    if (!signature) return;
    // The trusted comment's line ends in CR LF: one CR before the LF belongs to the line end, so
    // a comment that itself ends in CR keeps it only when written so.
    const auto written = "untrusted comment: x\n" +
                         base64(concat(signature->prehashed ? "ED" : "Ed", signature->key_id,
                                       signature->signature)) +
                         "\ntrusted comment: " + signature->trusted_comment + "\r\n" +
                         base64(concat("", signature->global_signature));
    const auto again = parse_signature(written);
    FUZZ_CHECK(again && again->prehashed == signature->prehashed &&
               again->key_id == signature->key_id && again->signature == signature->signature &&
               again->trusted_comment == signature->trusted_comment &&
               again->global_signature == signature->global_signature);

    static const MinisignPublicKey key = run_key();
    const std::vector<std::uint8_t> package{'P', 'K', 3, 4};
    FUZZ_CHECK(!verify_minisign(package, *signature, key));
    auto same_id = key;
    same_id.key_id = signature->key_id;
    FUZZ_CHECK(!verify_minisign(package, *signature, same_id));
    (void)check_signed_version(signature->trusted_comment, "1.2.3", true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = shell::fuzz::as_text(data, size);
    check_key(text);
    check_signature(text);
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto encoded = base64(bytes);
    const auto decoded = decode_minisign_text(encoded);
    FUZZ_CHECK(decoded.has_value() == shell::text::is_valid_utf8(text));
    FUZZ_CHECK(!verify_update_signature(bytes, encoded, encoded, "1.2.3", false));
    return 0;
}
