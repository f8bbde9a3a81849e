/*
 * Checks verify_update_signature end to end against signatures made by the minisign tool, with the
 * two keys of TwoMinisignKeys. A parameter table covers hashed and legacy signatures, a foreign
 * key, a changed package byte and version fields in the trusted comment; further tests change the
 * trusted comment, require a signed version, break the signature file's layout and feed text that
 * is not Base64 or not UTF-8. The last two suites test check_signed_version and decode_base64 on
 * their own. Errors are compared as full texts, so any change of wording must be made here too.
 */
#include "minisign.hpp"

#include <gtest/gtest.h>

#include "base64.hpp"
#include "key_pair_fixture.hpp"
#include "test_support.hpp"

namespace shell::updates {
namespace {

using testing::base64_of;
using testing::Bytes;
using testing::bytes_of;
using testing::MinisignKey;

// The exact texts returned for a key id mismatch, a failed signature check and a malformed file
// layout.
const char* different_key = "The signature was created with a different key than the one provided";
const char* failed = "The signature verification failed";
const char* invalid = "Invalid encoding in minisign data";

class Minisign : public testing::TwoMinisignKeys {
  protected:
    const Bytes package = bytes_of("PK\x03\x04 pretend this is an installer archive");

    // Decodes a Base64 signature into its file text; it dereferences the result without checking,
    // so it needs valid Base64.
    std::string text_of(const std::string& b64) {
        auto bytes = decode_base64(b64);
        return std::string(bytes->begin(), bytes->end());
    }
};

// One table row: which key signs, whether the legacy form is used, whether a byte changes after
// signing, the trusted comment, the version the endpoint offers and the expected error.
struct SignCase {
    const char* name;
    bool legacy;
    bool other_key;
    bool tamper;
    const char* trusted_comment;
    const char* offered;
    const char* error;  // "" when accepted
};

class SignatureTable : public Minisign, public ::testing::WithParamInterface<SignCase> {};

TEST_P(SignatureTable, VerifiesAsTheReferenceToolSigned) {
    const auto& c = GetParam();
    // sign returns the Base64 form of the whole signature file, passed straight on; the public key
    // is always that of `key`, so the other_key rows must fail on the key id.
    auto signature = (c.other_key ? other : key)->sign(package, c.trusted_comment, c.legacy);
    Bytes data = package;
    // Flipping the low bit of byte 10 after signing leaves the signature valid for the original
    // bytes only.
    if (c.tamper) data[10] ^= 0x01;
    // require_signed_version is off, so comments without a version field pass.
    auto r = verify_update_signature(data, signature, key->pubkey_base64(), c.offered, false);
    EXPECT_EQ(r ? std::string() : r.error(), c.error);
}

const std::string wrong_version =
    "The update was signed for version 0.2.9 but the update endpoint announced version 0.2.8. "
    "The endpoint response may have been tampered with to force installing a different release.";

// NamesAnotherVersion names 0.2.9 while 0.2.8 is offered; NamesVersionWithV shows a leading "v" in
// the comment is ignored; the legacy rows repeat the key and tamper checks for signatures over the
// bytes themselves.
INSTANTIATE_TEST_SUITE_P(
    Table, SignatureTable,
    ::testing::Values(
        SignCase{"Hashed", false, false, false, "timestamp:1765600000\tfile:app.zip", "0.2.8", ""},
        SignCase{"Legacy", true, false, false, "timestamp:1765600000\tfile:app.zip", "0.2.8", ""},
        SignCase{"NamesOfferedVersion", false, false, false,
                 "timestamp:1765600000\tfile:app.zip\tversion:0.2.8", "0.2.8", ""},
        SignCase{"NamesVersionWithV", false, false, false, "version:v0.2.8\tfile:app.zip", "0.2.8",
                 ""},
        SignCase{"NamesAnotherVersion", false, false, false,
                 "timestamp:1765600000\tfile:app.zip\tversion:0.2.9", "0.2.8",
                 wrong_version.c_str()},
        SignCase{"OtherKey", false, true, false, "timestamp:1", "0.2.8", different_key},
        SignCase{"OtherKeyLegacy", true, true, false, "timestamp:1", "0.2.8", different_key},
        SignCase{"ChangedByte", false, false, true, "timestamp:1", "0.2.8", failed},
        SignCase{"ChangedByteLegacy", true, false, true, "timestamp:1", "0.2.8", failed}),
    [](const auto& info) { return info.param.name; });

// The replacement keeps the length and touches only the trusted comment; the file signature still
// matches, so the failure comes from the global signature alone and shares the text of a failed
// file check.
TEST_F(Minisign, ChangedTrustedCommentBreaksTheGlobalSignature) {
    auto text = text_of(key->sign(package, "timestamp:1\tfile:app.zip"));
    auto at = text.find("file:app.zip");
    text.replace(at, 12, "file:app.exe");
    auto r =
        verify_update_signature(package, base64_of(text), key->pubkey_base64(), "0.2.8", false);
    EXPECT_EQ(r.error(), failed);
}

// With the flag on, a comment lacking a version field is refused although every signature is good;
// naming the offered version makes the same call pass.
TEST_F(Minisign, RequireSignedVersionRefusesACommentWithoutOne) {
    auto signature = key->sign(package, "timestamp:1\tfile:app.zip");
    auto r = verify_update_signature(package, signature, key->pubkey_base64(), "0.2.8", true);
    EXPECT_TRUE(r.error().starts_with("The update signature does not specify the version"));
    auto named = key->sign(package, "timestamp:1\tversion:0.2.8");
    EXPECT_TRUE(verify_update_signature(package, named, key->pubkey_base64(), "0.2.8", true));
}

TEST_F(Minisign, MalformedSignaturesFailWithTheirTexts) {
    // Splitting on '\n' yields four lines only because every line, the last included, ends in a
    // newline.
    auto good = text_of(key->sign(package, "timestamp:1"));
    auto lines = [&] {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t at; (at = good.find('\n', start)) != std::string::npos; start = at + 1)
            out.push_back(good.substr(start, at - start));
        return out;
    }();
    ASSERT_EQ(lines.size(), 4u);
    auto join = [](std::vector<std::string> ls) {
        std::string out;
        for (const auto& l : ls) out += l + "\n";
        return out;
    };
    auto sig_bytes = *decode_base64(lines[1]);
    std::string other_alg(sig_bytes.begin(), sig_bytes.end());
    other_alg[1] = 'X';

    // Each row breaks one thing: a missing fourth line, the 17-character "trusted comment: "
    // prefix replaced by "comment: ", a signature line four Base64 characters short (still
    // decodable, but too short), a line outside Base64, and a truncated global signature, all
    // giving the encoding error. Changing the second byte of the decoded signature line alters its
    // algorithm name and gives the unsupported-algorithm text instead.
    const std::pair<std::string, std::string> cases[] = {
        {join({lines[0], lines[1], lines[2]}), invalid},
        {join({lines[0], lines[1], "comment: " + lines[2].substr(17), lines[3]}), invalid},
        {join({lines[0], lines[1].substr(4), lines[2], lines[3]}), invalid},
        {join({lines[0], "not*base64", lines[2], lines[3]}), invalid},
        {join({lines[0], lines[1], lines[2], lines[3].substr(0, 40)}), invalid},
        {join({lines[0], base64_of(other_alg), lines[2], lines[3]}),
         "This signature algorithm is not supported by this implementation"},
    };
    for (const auto& [text, error] : cases) {
        auto r =
            verify_update_signature(package, base64_of(text), key->pubkey_base64(), "0.2.8", false);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), error) << text;
    }
    // Windows line ends are read too.
    std::string crlf;
    // The same four lines, each ended with "\r\n" instead of "\n".
    for (const auto& l : lines) crlf += l + "\r\n";
    EXPECT_TRUE(
        verify_update_signature(package, base64_of(crlf), key->pubkey_base64(), "0.2.8", false));
}

TEST_F(Minisign, TextsThatAreNotBase64OrUtf8) {
    // Text outside the Base64 alphabet fails in decoding, with the decoder's own message.
    auto r =
        verify_update_signature(package, "%%%not base64", key->pubkey_base64(), "0.2.8", false);
    EXPECT_TRUE(r.error().starts_with("Invalid Base64 text")) << r.error();
    // Valid Base64 whose decoded bytes hold 0xE9, which is not valid UTF-8 there, fails the UTF-8
    // check; the message quotes the Base64 text itself.
    const std::string latin1 = base64_of("untrusted comment: caf\xe9\n");
    r = verify_update_signature(package, latin1, key->pubkey_base64(), "0.2.8", false);
    EXPECT_EQ(r.error(), "The signature " + latin1 +
                             " could not be decoded, please check if it is a valid base64 string. "
                             "The signature must be the contents of the `.sig` file generated by "
                             "the Shell bundler, as a string.");
    // The key is read first and fails the same way.
    r = verify_update_signature(package, key->sign(package, "t"), latin1, "0.2.8", false);
    EXPECT_TRUE(r.error().starts_with("The signature " + latin1 + " could not be decoded"));
}

// The rows show the rules: no version field passes while the requirement is off; leading "v"s are
// stripped on both sides; build metadata "+1" must match exactly; non-semantic text like "nightly"
// is compared as text; with two version fields, a comment whose first one matches passes;
// "Version:" is not read, as the field name is case-sensitive.
TEST(SignedVersion, ComparesParsedVersionsOrElseTheTexts) {
    struct Case {
        const char* comment;
        const char* offered;
        bool accepted;
    } cases[] = {
        {"timestamp:1\tfile:a", "0.2.8", true},
        {"version:0.2.8", "0.2.8", true},
        {"version:vv0.2.8", "v0.2.8", true},
        {"version:0.2.8+1", "0.2.8", false},
        {"version:0.2.8+1", "0.2.8+1", true},
        {"version:nightly", "nightly", true},
        {"version:nightly", "0.2.8", false},
        {"file:a\tversion:0.2.8\tversion:0.2.9", "0.2.8", true},
        {"Version:0.2.9", "0.2.8", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bool(check_signed_version(c.comment, c.offered, false)), c.accepted)
            << c.comment << " / " << c.offered;
}

// Offsets count bytes: in the third row the error points at 4, the first byte of the two-byte
// UTF-8 sequence.
TEST(Base64Text, RefusesBytesOutsideTheAlphabet) {
    // Bytes above 0x7F are not Base64 characters; they must not decode as some other character.
    const struct {
        std::string_view text;
        std::size_t offset;
    } cases[] = {{"QUJ\xFF", 3}, {"\x80QUJ", 0}, {"QUJD\xC3\xA9==", 4}, {"QU*D", 2}};
    for (const auto& c : cases) {
        const auto r = decode_base64(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(),
                  "Invalid Base64 text: unexpected input at offset " + std::to_string(c.offset));
    }
    // Four valid characters decode to three bytes.
    EXPECT_EQ(decode_base64("QUJD"), (std::vector<std::uint8_t>{'A', 'B', 'C'}));
}

}  // namespace
}  // namespace shell::updates
