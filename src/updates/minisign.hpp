#pragma once
// minisign signatures of update packages: the text formats and the verification on libsodium.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace shell::updates {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = true;  // "ED": over the BLAKE2b-512 hash; "Ed": over the bytes themselves
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

/// Reads the two lines of a public-key file (comment, key line).
Result<MinisignPublicKey> parse_public_key(std::string_view file_text);

/// Reads the four lines of a signature file.
Result<MinisignSignature> parse_signature(std::string_view file_text);

/// Decodes the Base64 text that carries a whole minisign file and checks it is UTF-8.
Result<std::string> decode_minisign_text(std::string_view base64_text);

/// Key id, file signature, then global signature over signature and trusted comment.
Result<void> verify_minisign(std::span<const std::uint8_t> data, const MinisignSignature& signature,
                             const MinisignPublicKey& key);

/// The version named by the trusted comment's "version:" field must be the offered one.
Result<void> check_signed_version(std::string_view trusted_comment, std::string_view offered,
                                  bool require_signed_version);

/// The whole check of a downloaded package: both texts are the Base64 forms from the manifest
/// and the settings. Nothing may be acted on unless this succeeds.
Result<void> verify_update_signature(std::span<const std::uint8_t> data,
                                     std::string_view signature_base64,
                                     std::string_view pubkey_base64, std::string_view offered,
                                     bool require_signed_version);

}  // namespace shell::updates
