/*
 * Checks amend_policy, which turns a configured content-security policy into the header for one
 * page. Hashes go into the directive of their kind. A missing "script-src" or "style-src" is
 * appended with 'self'. Spacing is normalised. Each nonce placeholder in the document gets a
 * distinct numeric nonce that also appears in the matching directive.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "assets/serve.hpp"

namespace shell::assets {
namespace {

// Two script hashes surround one style hash, so the first test shows that each kind is collected
// in list order despite the interleaving.
const std::vector<PolicyHash> hashes{
    {HashKind::script, "'sha256-AAA='"},
    {HashKind::style, "'sha256-SSS='"},
    {HashKind::script, "'sha256-BBB='"},
};

TEST(PolicyAmendment, AppendsHashesByKindKeepingDirectiveOrder) {
    const auto page = amend_policy("<p>no placeholders</p>",
                                   "default-src 'self'; style-src 'unsafe-inline'; "
                                   "script-src 'self' 'wasm-unsafe-eval'; font-src data:",
                                   hashes);
    EXPECT_EQ(page.document, "<p>no placeholders</p>");
    // "style-src" lacked 'self', so 'self' is added after 'unsafe-inline' and before the hash.
    // "script-src" already had 'self', so only the two script hashes follow. "font-src" is
    // untouched.
    EXPECT_EQ(page.policy,
              "default-src 'self'; style-src 'unsafe-inline' 'self' 'sha256-SSS='; "
              "script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB='; font-src data:");
}

TEST(PolicyAmendment, LeavesDirectivesWithoutNoncesOrHashesUnchanged) {
    // Doubled spaces and the missing space after a ';' are normalised even though nothing is
    // added.
    const std::string policy = "default-src 'self';  img-src 'self'  blob:;script-src 'self'";
    EXPECT_EQ(amend_policy("<p></p>", policy, {}).policy,
              "default-src 'self'; img-src 'self' blob:; script-src 'self'");
}

TEST(PolicyAmendment, CreatesMissingDirectivesAtTheEnd) {
    const std::vector<PolicyHash> scripts{{HashKind::script, "'sha256-AAA='"}};
    EXPECT_EQ(amend_policy("", "default-src 'self'", scripts).policy,
              "default-src 'self'; script-src 'self' 'sha256-AAA='");
}

TEST(PolicyAmendment, GivesEveryPlaceholderItsOwnNonceInDocumentOrder) {
    const std::string document =
        "<script nonce=\"__SHELL_SCRIPT_NONCE__\"></script>"
        "<style nonce=\"__SHELL_STYLE_NONCE__\"></style>"
        "<script nonce=\"__SHELL_SCRIPT_NONCE__\"></script>";
    const auto page =
        amend_policy(document, "script-src 'self'; default-src 'self'", {hashes.data(), 1});

    const std::regex nonce_attr("nonce=\"([0-9]+)\"");
    std::vector<std::string> nonces;
    for (auto it = std::sregex_iterator(page.document.begin(), page.document.end(), nonce_attr);
         it != std::sregex_iterator(); ++it) {
        nonces.push_back((*it)[1]);
    }
    ASSERT_EQ(nonces.size(), 3u);
    // Three distinct values: the two script placeholders get different nonces too.
    EXPECT_EQ(std::set<std::string>(nonces.begin(), nonces.end()).size(), 3u);
    EXPECT_EQ(page.document.find("__SHELL_"), std::string::npos);
    // Nonces go into their directive in document order (first and third for script, second for
    // style) and before the hashes. "style-src" did not exist, so it is appended last with 'self'.
    EXPECT_EQ(page.policy, "script-src 'self' 'nonce-" + nonces[0] + "' 'nonce-" + nonces[2] +
                               "' 'sha256-AAA='; default-src 'self'; style-src 'self' 'nonce-" +
                               nonces[1] + "'");

    // Fresh nonces per response.
    EXPECT_NE(amend_policy(document, "script-src 'self'", {}).document, page.document);
}

}  // namespace
}  // namespace shell::assets
