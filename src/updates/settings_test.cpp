/*
 * Tests load_updater_settings, reading and validation together. A parameter table lists settings
 * that must stop start-up with the start of the text each fails with; the other tests check the
 * defaults, the hyphenated spellings, endpoints carrying placeholders and an empty endpoint list.
 */
#include "settings.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace shell::updates {
namespace {

using nlohmann::json;

struct RefusedCase {
    const char* name;
    const char* settings;
    const char* error_start;
};

class RefusedSettings : public ::testing::TestWithParam<RefusedCase> {};

// Only the start is compared because some texts continue with details, such as libcurl's reason
// after an invalid URL.
TEST_P(RefusedSettings, StopStartUpWithTheirText) {
    auto loaded = load_updater_settings(json::parse(GetParam().settings));
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().starts_with(GetParam().error_start)) << loaded.error();
}

// NullKey shows null counts as missing and that absent endpoints do not fail on their own;
// SecondEndpointPlain shows every endpoint is checked, not only the first; PlainHttp and the ftp
// row fail in validation, the others while reading.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSettings,
    ::testing::Values(
        RefusedCase{"MissingKey", R"({"endpoints":["https://u.test/updates/latest.json"]})",
                    "missing field `pubkey`"},
        RefusedCase{"NullKey", R"({"pubkey":null})", "missing field `pubkey`"},
        RefusedCase{"EndpointsNotAList", R"({"endpoints":"https://u.test","pubkey":"k"})",
                    "invalid type: string, expected a sequence at `endpoints`"},
        RefusedCase{"EndpointNotAUrl", R"({"endpoints":["not a url"],"pubkey":"k"})",
                    "invalid URL `not a url`"},
        RefusedCase{"SwitchNotBoolean", R"({"pubkey":"k","allowDowngrades":"yes"})",
                    "invalid type: string, expected a boolean at `allowDowngrades`"},
        RefusedCase{"UnknownInstallMode", R"({"pubkey":"k","windows":{"installMode":"silent"}})",
                    "unknown variant `silent`"},
        RefusedCase{"PlainHttp", R"({"endpoints":["http://u.test/latest.json"],"pubkey":"k"})",
                    "The configured updater endpoint must use a secure protocol like `https`."},
        RefusedCase{"SecondEndpointPlain",
                    R"({"endpoints":["https://a.test/x","ftp://b.test/x"],"pubkey":"k"})",
                    "The configured updater endpoint must use a secure protocol like `https`."}),
    [](const auto& info) { return info.param.name; });

// The pubkey is kept as given, not decoded; every switch left out reads as false and
// installer_args stays empty.
TEST(Settings, ReadsThisBuildsValuesWithDefaults) {
    auto s = load_updater_settings(json::parse(
        R"({"endpoints":["https://u.test/updates/latest.json"],"pubkey":"a2V5",
            "windows":{"installMode":"passive"}})"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->endpoints, std::vector<std::string>{"https://u.test/updates/latest.json"});
    EXPECT_EQ(s->pubkey, "a2V5");
    EXPECT_EQ(s->windows.install_mode, InstallMode::passive);
    EXPECT_TRUE(s->windows.installer_args.empty());
    EXPECT_FALSE(s->dangerous_insecure_transport_protocol || s->dangerous_accept_invalid_certs ||
                 s->dangerous_accept_invalid_hostnames || s->require_signed_version ||
                 s->allow_downgrades);
}

// The http endpoint passes only because the hyphenated insecure switch took effect before
// validation; the windows object takes hyphenated names too.
TEST(Settings, AcceptsTheHyphenatedSpellings) {
    auto s = load_updater_settings(json::parse(
        R"({"endpoints":["http://u.test/x"],"pubkey":"k",
            "dangerous-insecure-transport-protocol":true,"dangerous-accept-invalid-certs":true,
            "dangerous-accept-invalid-hostnames":true,"require-signed-version":true,
            "allow-downgrades":true,
            "windows":{"install-mode":"basicUi","installer-args":["/D=x"]}})"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_TRUE(s->dangerous_insecure_transport_protocol && s->dangerous_accept_invalid_certs &&
                s->dangerous_accept_invalid_hostnames && s->require_signed_version &&
                s->allow_downgrades);
    EXPECT_EQ(s->windows.install_mode, InstallMode::basic_ui);
    EXPECT_EQ(s->windows.installer_args, std::vector<std::string>{"/D=x"});
}

// Double braces and their percent-encoded form both pass libcurl's parser, so both endpoints are
// kept.
TEST(Settings, EndpointsMayHoldPlaceholders) {
    auto s = load_updater_settings(json::parse(
        R"({"endpoints":["https://u.test/{{target}}/{{arch}}/{{current_version}}.json",
                         "https://u.test/%7B%7Bbundle_type%7D%7D/latest.json"],"pubkey":"k"})"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->endpoints.size(), 2u);
}

// With no endpoints the https check has nothing to refuse.
TEST(Settings, AnEmptyEndpointListPassesStartUp) {
    auto s = load_updater_settings(json::parse(R"({"endpoints":[],"pubkey":"k"})"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->endpoints.empty());
}

}  // namespace
}  // namespace shell::updates
