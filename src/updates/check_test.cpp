/*
 * Drives check_for_update through a FakeFetcher that maps each URL to a canned answer and records
 * the requests and URLs it was asked for. Each test builds a fresh fetcher and context, so no
 * answers carry over between tests. Table-driven suites cover the endpoint loop, the version rule
 * and the choice of the platform key. Standalone tests cover installer markers, the metadata
 * record, manifest type and date errors, date normalising, placeholders and headers. The shared
 * helpers make a running version of 0.2.7 and settings that hold only endpoints and a pubkey.
 */
#include "check.hpp"

#include <gtest/gtest.h>

#include "manifest.hpp"
#include "test_support.hpp"

namespace shell::updates {
namespace {

using testing::FakeAnswer;
using testing::FakeFetcher;
using testing::json_answer;

// A URL with no answer in the fetcher comes back as unreachable, with the client's
// connection-refused text, as the UnreachableGivesTheClientError case expects for `second`.
const std::string first = "https://one.test/updates/latest.json";
const std::string second = "https://two.test/updates/latest.json";

// The argument must be one complete member, since it is joined to the rest with a comma; for
// example, manifest_with(R"("version":"0.2.8")") starts {"version":"0.2.8","notes":.... The only
// platform key is windows-x86_64-nsis, which the default context finds first.
std::string manifest_with(const std::string& version_member) {
    return R"({)" + version_member +
           R"(,"notes":"修复","pub_date":"2026-12-01T08:00:00Z",
              "platforms":{"windows-x86_64-nsis":{"url":"https://dl.test/a.zip","signature":"c2ln"}}})";
}

// 0.2.8 is newer than the context's 0.2.7, so any endpoint answering this gives "update".
const std::string valid_manifest = manifest_with(R"("version":"0.2.8")");

// A valid manifest with a member the manifest ignores holding lists nested `depth` deep in all.
std::string manifest_nested(std::size_t depth) {
    // The outer object counts as one level; for example, depth 3 gives "x":[[]], two lists inside
    // the object. depth must be at least 1 for depth - 1 to be a count.
    return R"({"version":"0.2.8","url":"u","signature":"s","x":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
}

// With empty options there is no target, headers, timeout or proxy, so lookups use the os name.
// The installer kind comes from read_installer_kind, which InstallerKindMarkers expects to be
// "nsis" here.
UpdateContext context_0_2_7() {
    PackageInfo package{"澄禾显微AI", *text::parse_semantic_version("0.2.7")};
    auto c = make_update_context(package, {}, {"/opt/app"});
    return c;
}

// Other settings keep their defaults, so allow_downgrades stays off unless a test sets it.
UpdaterSettings settings_with(std::vector<std::string> endpoints) {
    UpdaterSettings s;
    s.endpoints = std::move(endpoints);
    s.pubkey = "k";
    return s;
}

// `asked` lists URLs in the order the fetcher saw them, so each case checks where the loop stopped
// as well as what it returned.
struct LoopCase {
    const char* name;
    std::vector<std::pair<std::string, FakeAnswer>> answers;
    std::string outcome;  // "update", "none", or the failure text
    std::vector<std::string> asked;
};

class EndpointLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(EndpointLoop, AsksInOrderAndStopsAsTheRulesSay) {
    FakeFetcher fetcher;
    for (const auto& [url, answer] : GetParam().answers) fetcher.answers[url] = answer;
    auto result = check_for_update(settings_with({first, second}), context_0_2_7(), fetcher);
    // The outcome is the error text on failure, "update" when an update was found, and "none" when
    // the check succeeded with null.
    std::string outcome = !result ? result.error() : *result ? "update" : "none";
    EXPECT_EQ(outcome, GetParam().outcome);
    EXPECT_EQ(fetcher.asked(), GetParam().asked);
}

// An answer carrying only a status code; 204 ends the check with no update, while 404 and 500 let
// the loop move on.
FakeAnswer status(long code) {
    FakeAnswer a;
    a.status = code;
    return a;
}

// A 204 or a manifest stops the loop at that endpoint. A failing status or network error moves on.
// A field error is remembered and returned only if no later endpoint yields a manifest. A body
// that is not JSON, or that nests past 128 levels, ends the check without asking `second`. When
// both endpoints fail with a status, the generic text is returned. When the last one is
// unreachable, the client's error is returned instead.
INSTANTIATE_TEST_SUITE_P(
    Table, EndpointLoop,
    ::testing::Values(
        LoopCase{"NoContentFirstEndsTheCheck",
                 {{first, status(204)}, {second, json_answer(valid_manifest)}},
                 "none",
                 {first}},
        LoopCase{"NetworkFailureThenManifest",
                 {{second, json_answer(valid_manifest)}},
                 "update",
                 {first, second}},
        LoopCase{"ManifestOnFirstNeverAsksSecond",
                 {{first, json_answer(valid_manifest)}, {second, json_answer(valid_manifest)}},
                 "update",
                 {first}},
        LoopCase{"FailingStatusesRememberNothing",
                 {{first, status(404)}, {second, status(500)}},
                 "Could not fetch a valid release JSON from the remote",
                 {first, second}},
        LoopCase{"UnreachableGivesTheClientError",
                 {{first, status(404)}},
                 "error sending request for url (" + second + "): Connection refused",
                 {first, second}},
        LoopCase{"ReadingErrorIsRemembered",
                 {{first, json_answer(R"({"notes":"x"})")}, {second, status(404)}},
                 "missing field `version`",
                 {first, second}},
        LoopCase{"LaterManifestForgetsTheError",
                 {{first, json_answer(R"({"version":7})")}, {second, json_answer(valid_manifest)}},
                 "update",
                 {first, second}},
        LoopCase{"BodyThatIsNotJsonEndsTheCheck",
                 {{first, json_answer("<html>")}, {second, json_answer(valid_manifest)}},
                 "error decoding response body: not valid JSON",
                 {first}},
        LoopCase{"NestingOf128LevelsIsRead",
                 {{first, json_answer(manifest_nested(128))}},
                 "update",
                 {first}},
        // The answer goes back to the page whole, and copying or writing it recurses per level.
        LoopCase{
            "DeeperNestingEndsTheCheck",
            {{first, json_answer(manifest_nested(129))}, {second, json_answer(valid_manifest)}},
            "error decoding response body: recursion limit exceeded",
            {first}}),
    [](const auto& info) { return info.param.name; });

// One fetcher serves both calls: `first` answers 404, giving the generic text, while `second` has
// no answer and is unreachable.
TEST(Check, SingleEndpointAnswering404OrUnreachable) {
    FakeFetcher fetcher;
    fetcher.answers[first] = status(404);
    auto missing = check_for_update(settings_with({first}), context_0_2_7(), fetcher);
    EXPECT_EQ(missing.error(), "Could not fetch a valid release JSON from the remote");
    auto unreachable = check_for_update(settings_with({second}), context_0_2_7(), fetcher);
    EXPECT_EQ(unreachable.error(),
              "error sending request for url (" + second + "): Connection refused");
}

// An empty endpoint list fails before any request is made.
TEST(Check, WithoutEndpointsEveryCheckFails) {
    FakeFetcher fetcher;
    auto r = check_for_update(settings_with({}), context_0_2_7(), fetcher);
    EXPECT_EQ(r.error(), "Updater does not have any endpoints set.");
}

struct VersionCase {
    const char* member;
    // The "!" prefix marks a failure; only the start of the error is compared, so the text after
    // it may be a prefix.
    const char* offered;  // "" for no update, "!" + text for a failure
};

class VersionRule : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionRule, AgainstRunningVersion027) {
    FakeFetcher fetcher;
    fetcher.answers[first] = json_answer(manifest_with(GetParam().member));
    auto r = check_for_update(settings_with({first}), context_0_2_7(), fetcher);
    std::string expected = GetParam().offered;
    if (expected.starts_with("!")) {
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(expected.substr(1))) << r.error();
    } else {
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r ? (*r)->version : "", expected);
    }
}

// A leading "v" is dropped. Build metadata (0.2.7+1) counts as newer than 0.2.7, but a prerelease
// (0.2.7-beta) does not. A "name" member is read when "version" is absent. "0.2" lacks a patch and
// fails, and a null version counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionRule,
    ::testing::Values(VersionCase{R"("version":"v0.2.8")", "0.2.8"},
                      VersionCase{R"("version":"0.2.7")", ""},
                      VersionCase{R"("version":"0.2.7+1")", "0.2.7+1"},
                      VersionCase{R"("version":"0.2.7-beta")", ""},
                      VersionCase{R"("version":"0.2.6")", ""},
                      VersionCase{R"("name":"0.3.0")", "0.3.0"},
                      VersionCase{R"("version":"0.2")", "!invalid semantic version `0.2`"},
                      VersionCase{R"("version":null)", "!missing field `version`"}));

// With downgrades allowed, 0.2.6 is offered, but the equal version 0.2.7 still gives null. The
// second check reuses the fetcher after its answer is replaced.
TEST(Check, AllowDowngradesOffersAnyOtherVersion) {
    FakeFetcher fetcher;
    fetcher.answers[first] = json_answer(manifest_with(R"("version":"0.2.6")"));
    auto s = settings_with({first});
    s.allow_downgrades = true;
    auto r = check_for_update(s, context_0_2_7(), fetcher);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->version, "0.2.6");
    fetcher.answers[first] = json_answer(manifest_with(R"("version":"0.2.7")"));
    EXPECT_FALSE(*check_for_update(s, context_0_2_7(), fetcher));
}

struct PlatformCase {
    const char* name;
    const char* download_members;
    const char* target;   // "" for none
    const char* outcome;  // the chosen URL or the failure text
};

class PlatformChoice : public ::testing::TestWithParam<PlatformCase> {};

// The context gets a target only when the case names one, and its launch args stay empty.
TEST_P(PlatformChoice, PicksTheDownload) {
    FakeFetcher fetcher;
    fetcher.answers[first] =
        json_answer(std::string(R"({"version":"0.2.8",)") + GetParam().download_members + "}");
    CheckOptions options;
    if (*GetParam().target) options.target = GetParam().target;
    auto context =
        make_update_context({"澄禾显微AI", *text::parse_semantic_version("0.2.7")}, options, {});
    auto r = check_for_update(settings_with({first}), context, fetcher);
    std::string outcome = r ? (*r)->download_url : r.error();
    EXPECT_EQ(outcome, GetParam().outcome);
}

// With no target, the keys windows-x86_64-nsis and then windows-x86_64 are tried, and letter case
// must match. A platforms map wins over top-level url and signature. Without a platforms map, the
// top-level pair serves every key, and each member is required. With a target, only that key is
// looked up, with no fallbacks, and its own error text is used.
INSTANTIATE_TEST_SUITE_P(
    Table, PlatformChoice,
    ::testing::Values(
        PlatformCase{"KindKeyFirst",
                     R"("platforms":{"windows-x86_64":{"url":"u:plain","signature":"s"},
                                     "windows-x86_64-nsis":{"url":"u:nsis","signature":"s"}})",
                     "", "u:nsis"},
        PlatformCase{"FallsBackToPlainKey",
                     R"("platforms":{"windows-x86_64":{"url":"u:plain","signature":"s"}})", "",
                     "u:plain"},
        PlatformCase{"NoMatchingKey",
                     R"("platforms":{"windows-x86_64-msi":{"url":"u:msi","signature":"s"}})", "",
                     "None of the fallback platforms `[\"windows-x86_64-nsis\", "
                     "\"windows-x86_64\"]` were found in the response `platforms` object"},
        PlatformCase{"LetterCaseMatters",
                     R"("platforms":{"Windows-x86_64":{"url":"u:x","signature":"s"}})", "",
                     "None of the fallback platforms `[\"windows-x86_64-nsis\", "
                     "\"windows-x86_64\"]` were found in the response `platforms` object"},
        PlatformCase{"PlatformsWinOverTopLevel",
                     R"("url":"u:top","signature":"s",
                        "platforms":{"windows-x86_64":{"url":"u:plain","signature":"s"}})",
                     "", "u:plain"},
        PlatformCase{"TopLevelServesEveryKey", R"("url":"u:top","signature":"s")", "", "u:top"},
        PlatformCase{"TopLevelWithoutUrl", R"("signature":"s")", "",
                     "the `url` field was not set on the updater response"},
        PlatformCase{"TopLevelWithoutSignature", R"("url":"u:top")", "",
                     "the `signature` field was not set on the updater response"},
        PlatformCase{"EntryWithoutSignature", R"("platforms":{"windows-x86_64":{"url":"u:plain"}})",
                     "", "missing field `signature`"},
        PlatformCase{"TargetAlone",
                     R"("platforms":{"windows-x86_64-nsis":{"url":"u:nsis","signature":"s"},
                                     "linux-x86_64":{"url":"u:linux","signature":"s"}})",
                     "linux-x86_64", "u:linux"},
        PlatformCase{"TargetMissing",
                     R"("platforms":{"windows-x86_64-nsis":{"url":"u:nsis","signature":"s"}})",
                     "darwin-aarch64",
                     "the platform `darwin-aarch64` was not found in the response `platforms` "
                     "object"}),
    [](const auto& info) { return info.param.name; });

// The kind "unknown" adds no kind-suffixed key; a known kind puts os-arch-kind before os-arch.
TEST(Check, UnknownInstallerKindTriesOnlyThePlainKey) {
    EXPECT_EQ(fallback_platform_keys("windows", "x86_64", "unknown"),
              std::vector<std::string>{"windows-x86_64"});
    EXPECT_EQ(fallback_platform_keys("windows", "x86_64", "nsis"),
              (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
}

// read_installer_kind reads the marker packaging wrote into this test binary, which is expected to
// be NSS.
TEST(Check, InstallerKindMarkers) {
    const std::pair<const char*, const char*> cases[] = {
        {"__SHELL_BUNDLE_TYPE_VAR_DEB", "deb"},      {"__SHELL_BUNDLE_TYPE_VAR_RPM", "rpm"},
        {"__SHELL_BUNDLE_TYPE_VAR_APP", "appimage"}, {"__SHELL_BUNDLE_TYPE_VAR_MSI", "msi"},
        {"__SHELL_BUNDLE_TYPE_VAR_NSS", "nsis"},     {"__SHELL_BUNDLE_TYPE_VAR_UNK", "unknown"},
    };
    for (const auto& [marker, kind] : cases) EXPECT_EQ(installer_kind_from_marker(marker), kind);
    EXPECT_EQ(read_installer_kind(), "nsis");
}

// rawJson keeps the manifest as received, in member order, with the unknown "zeta" and the "v"
// prefix. "version" is in normal form. The date .500+00:00 becomes .5Z: trailing zeros are dropped
// and a zero offset is written as Z. "notes" becomes "body".
TEST(Check, AnswersTheMetadataRecordInOrder) {
    FakeFetcher fetcher;
    fetcher.answers[first] = json_answer(
        R"({"zeta":1,"version":"v0.2.8","pub_date":"2026-12-01T08:00:00.500+00:00",
            "notes":"第一行\n第二行","url":"https://dl.test/a.zip","signature":"c2ln"})");
    auto r = check_for_update(settings_with({first}), context_0_2_7(), fetcher);
    ASSERT_TRUE(r && *r) << (r ? "" : r.error());
    auto meta = update_metadata(4, **r);
    EXPECT_EQ(
        meta.dump(),
        R"({"rid":4,"currentVersion":"0.2.7","version":"0.2.8",)"
        R"("date":"2026-12-01T08:00:00.5Z","body":"第一行\n第二行",)"
        R"("rawJson":{"zeta":1,"version":"v0.2.8","pub_date":"2026-12-01T08:00:00.500+00:00",)"
        R"("notes":"第一行\n第二行","url":"https://dl.test/a.zip","signature":"c2ln"}})");
    EXPECT_EQ((*r)->platform_key, "windows-x86_64-nsis");
}

// A missing pub_date and a null notes member both come back as null rather than as absent keys.
TEST(Check, AbsentDateAndNotesAnswerNull) {
    FakeFetcher fetcher;
    fetcher.answers[first] =
        json_answer(R"({"version":"0.2.8","notes":null,"url":"u","signature":"s"})");
    auto r = check_for_update(settings_with({first}), context_0_2_7(), fetcher);
    ASSERT_TRUE(r && *r);
    auto meta = update_metadata(1, **r);
    EXPECT_TRUE(meta["date"].is_null());
    EXPECT_TRUE(meta["body"].is_null());
}

// The dates fail on month 13, on free text, and on 29 February in 2026, which is not a leap year.
// Each error names the member at fault, and a top-level array is reported at `update manifest`.
TEST(Check, ManifestsWithWrongTypesOrDatesFail) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"version":"0.2.8","pub_date":"2026-13-01T00:00:00Z","url":"u","signature":"s"})",
         "invalid RFC 3339 date-time `2026-13-01T00:00:00Z` at `pub_date`"},
        {R"({"version":"0.2.8","pub_date":"yesterday","url":"u","signature":"s"})",
         "invalid RFC 3339 date-time `yesterday` at `pub_date`"},
        {R"({"version":"0.2.8","pub_date":"2026-02-29T00:00:00Z","url":"u","signature":"s"})",
         "invalid RFC 3339 date-time `2026-02-29T00:00:00Z` at `pub_date`"},
        {R"({"version":"0.2.8","notes":5,"url":"u","signature":"s"})",
         "invalid type: number, expected a string at `notes`"},
        {R"({"version":"0.2.8","platforms":[]})",
         "invalid type: array, expected a map at `platforms`"},
        {R"(["0.2.8"])", "invalid type: array, expected an object at `update manifest`"},
    };
    for (const auto& [body, error] : cases) {
        FakeFetcher fetcher;
        fetcher.answers[first] = json_answer(body);
        auto r = check_for_update(settings_with({first}), context_0_2_7(), fetcher);
        ASSERT_FALSE(r) << body;
        EXPECT_EQ(r.error(), error);
    }
}

// A lower-case t and z are upper-cased. The fraction .120 becomes .12. -00:00 becomes Z, while
// +08:00 is kept, and 29 February 2024 is a leap day. A date alone, a missing offset, hour 24, an
// empty fraction and an offset without a colon are refused.
TEST(Check, NormalisesRfc3339Dates) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-17T08:03:05Z", "2024-05-17T08:03:05Z"},
        {"2024-05-17t08:03:05z", "2024-05-17T08:03:05Z"},
        {"2024-05-17T08:03:05.120-00:00", "2024-05-17T08:03:05.12Z"},
        {"2024-02-29T23:59:59+08:00", "2024-02-29T23:59:59+08:00"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_rfc3339(in), out) << in;
    for (const char* bad : {"2024-05-17", "2024-05-17T08:03:05", "2024-05-17T24:00:00Z",
                            "2024-05-17T08:03:05.Z", "2024-05-17T08:03:05+0800"})
        EXPECT_FALSE(normalize_rfc3339(bad)) << bad;
}

// Both plain {{...}} and percent-encoded placeholders are filled. The target falls back to the os
// "windows", and bundle_type takes the installer kind, nsis. The 204 answer makes the check
// succeed with no update.
TEST(Check, SendsAcceptAndFillsPlaceholders) {
    FakeFetcher fetcher;
    const std::string url =
        "https://u.test/{{target}}/{{arch}}/%7B%7Bcurrent_version%7D%7D"
        "?kind={{bundle_type}}";
    fetcher.answers["https://u.test/windows/x86_64/0.2.7?kind=nsis"] = status(204);
    EXPECT_TRUE(check_for_update(settings_with({url}), context_0_2_7(), fetcher));
    ASSERT_EQ(fetcher.requests.size(), 1u);
    EXPECT_EQ(fetcher.requests[0].url, "https://u.test/windows/x86_64/0.2.7?kind=nsis");
    EXPECT_EQ(fetcher.requests[0].headers, (HeaderList{{"Accept", "application/json"}}));

    // Caller headers are sent exactly as given: the lower-case accept replaces the default Accept
    // rather than adding to it. The timeout is passed through to the request.
    CheckOptions options;
    options.headers = {{"accept", "text/plain"}, {"x-channel", "beta"}};
    options.timeout = std::chrono::milliseconds(1500);
    auto context = make_update_context({"p", *text::parse_semantic_version("0.2.7")}, options, {});
    EXPECT_TRUE(check_for_update(settings_with({url}), context, fetcher));
    EXPECT_EQ(fetcher.requests[1].headers, options.headers);
    EXPECT_EQ(fetcher.requests[1].timeout, std::chrono::milliseconds(1500));
}

// Headers are checked before any request, so neither refusal reaches the fetcher. The second call
// edits context.headers directly, which shows that the check reads headers from the context, not
// from the options.
TEST(Check, RefusesInvalidHeaderOptions) {
    FakeFetcher fetcher;
    CheckOptions options;
    options.headers = {{"bad name", "x"}};
    auto context = make_update_context({"p", *text::parse_semantic_version("0.2.7")}, options, {});
    EXPECT_EQ(check_for_update(settings_with({first}), context, fetcher).error(),
              "invalid HTTP header name");
    context.headers = {{"x-ok", "line\r\nbreak"}};
    EXPECT_EQ(check_for_update(settings_with({first}), context, fetcher).error(),
              "failed to parse header value");
    EXPECT_TRUE(fetcher.requests.empty());
}

}  // namespace
}  // namespace shell::updates
