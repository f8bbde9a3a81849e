/*
 * Unit tests for the protocol functions: request parsing, message parsing, turning answers into
 * replies, and script values. post builds a request that passes every check, and each test changes
 * one part of it or hands parse_message a literal message. The malformed-request cases run as one
 * parameterised test that rebuilds the headers with a single header dropped or replaced, and each
 * case must end in a plain-text 500 reply.
 */
#include "bridge/protocol.hpp"

#include <gtest/gtest.h>

#include "text/text.hpp"

namespace shell::bridge {
namespace {

// Reads a reply body as text so it can be compared with string literals.
std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

HttpRequest post(std::string path, std::string content_type, std::string body) {
    HttpRequest request{"POST", std::move(path), {}, Bytes(body.begin(), body.end())};
    request.headers.add("Origin", "shell://localhost");
    // An empty content type leaves the header out altogether.
    if (!content_type.empty()) request.headers.add("Content-Type", std::move(content_type));
    request.headers.add("Shell-Callback", "12");
    // 4294967295 is the largest 32-bit value, so the valid request already sits at the top of the
    // id range.
    request.headers.add("Shell-Error", "4294967295");
    request.headers.add("Shell-Invoke-Key", "key");
    return request;
}

TEST(ParseRequest, ReadsKeyIdsAndJsonBody) {
    auto request = post("plugin%3Adialog%7Csave", "application/json", R"({"options":{}})");
    // Extra headers pass through still percent-encoded, and the upper-case lookup below shows that
    // names compare without regard to case.
    request.headers.add("path", "%2Ftmp%2Fa");
    const auto call = parse_request(request);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->cmd, "plugin:dialog|save");
    EXPECT_EQ(call->callback, 12u);
    EXPECT_EQ(call->error, 4294967295u);
    EXPECT_EQ(call->invoke_key, "key");
    EXPECT_EQ(std::get<nlohmann::json>(call->payload), nlohmann::json::parse(R"({"options":{}})"));
    EXPECT_EQ(call->headers.get("PATH"), "%2Ftmp%2Fa");
}

TEST(ParseRequest, KeepsRawBytes) {
    const auto call = parse_request(
        post("plugin%3Afs%7Cwrite_file", "application/octet-stream", std::string("\0\xff\x01", 3)));
    ASSERT_TRUE(call);
    EXPECT_EQ(std::get<Bytes>(call->payload), (Bytes{0, 0xff, 1}));
}

TEST(ParseRequest, AnswersOptionsAndRefusesOtherMethods) {
    // OPTIONS needs no other header, because the preflight reply comes back before any check.
    const auto options = parse_request({"OPTIONS", "x", {}, {}});
    ASSERT_FALSE(options);
    EXPECT_EQ(options.error().status, 200);
    EXPECT_EQ(options.error().headers.get("Access-Control-Allow-Headers"), "*");
    EXPECT_TRUE(options.error().body.empty());
    for (const char* method : {"GET", "PUT", "DELETE"}) {
        const auto reply = parse_request({method, "x", {}, {}});
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().status, 405);
        EXPECT_EQ(reply.error().headers.get("Content-Type"), "text/plain");
        EXPECT_EQ(text_of(reply.error().body), "only POST and OPTIONS are allowed");
        EXPECT_EQ(reply.error().headers.get("Access-Control-Allow-Origin"), "*");
    }
}

struct Malformed {
    const char* name;
    const char* header;  // header to replace (empty value removes it)
    const char* value;
    const char* body;
};

class MalformedRequest : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedRequest, IsAnsweredWithStatus500AndPlainText) {
    const auto& c = GetParam();
    auto base = post("cmd", "application/json", c.body);
    // The request is rebuilt rather than changed in place: every header is copied except the named
    // one, which takes the case's value or is left out when that value is empty.
    HttpRequest request{"POST", "cmd", {}, base.body};
    for (const auto& entry : base.headers.entries()) {
        if (text::equals_ignoring_case(entry.name, c.header)) {
            if (*c.value) request.headers.add(entry.name, c.value);
        } else {
            request.headers.add(entry.name, entry.value);
        }
    }
    const auto reply = parse_request(request);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().status, 500);
    EXPECT_EQ(reply.error().headers.get("Content-Type"), "text/plain");
    EXPECT_FALSE(reply.error().body.empty());
}

// Each case breaks one check: a missing id, an id with a letter, one past the 32-bit range, a
// negative id, no key, no origin, an origin without a scheme, no content type, a type other than
// the two accepted, or JSON that does not parse.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedRequest,
    testing::Values(Malformed{"no_callback", "Shell-Callback", "", "{}"},
                    Malformed{"callback_not_decimal", "Shell-Callback", "12a", "{}"},
                    Malformed{"callback_too_large", "Shell-Callback", "4294967296", "{}"},
                    Malformed{"negative_error", "Shell-Error", "-1", "{}"},
                    Malformed{"no_key", "Shell-Invoke-Key", "", "{}"},
                    Malformed{"no_origin", "Origin", "", "{}"},
                    Malformed{"origin_not_url", "Origin", "localhost", "{}"},
                    Malformed{"no_content_type", "Content-Type", "", "{}"},
                    Malformed{"form_body", "Content-Type", "text/plain", "{}"},
                    Malformed{"bad_json", "Content-Type", "application/json", "{"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToHttp, MarksValuesAndFailuresAndExposesTheMark) {
    const auto ok = to_http(Answer::value(nlohmann::json{{"a", 1}}));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.headers.get("Shell-Response"), "ok");
    EXPECT_EQ(ok.headers.get("Content-Type"), "application/json");
    EXPECT_EQ(ok.headers.get("Access-Control-Expose-Headers"), "Shell-Response");
    EXPECT_EQ(text_of(ok.body), R"({"a":1})");

    // A failure keeps status 200 and differs from a value only by its mark, with its text sent as
    // a quoted JSON string.
    const auto failed = to_http(Answer::failure("forbidden path: /x"));
    EXPECT_EQ(failed.headers.get("Shell-Response"), "error");
    EXPECT_EQ(text_of(failed.body), R"("forbidden path: /x")");

    const auto bytes = to_http(Answer::bytes({1, 2}));
    EXPECT_EQ(bytes.headers.get("Content-Type"), "application/octet-stream");
    EXPECT_EQ(bytes.body, (Bytes{1, 2}));
}

TEST(ParseMessage, ReadsTheCallWithHeadersInEitherForm) {
    // The unknown option beside the headers is ignored, and the header object is read into the
    // call's list.
    const auto object =
        parse_message(R"({"cmd":"plugin:fs|write_file","callback":1,"error":2,"payload":[1,2],)"
                      R"("options":{"headers":{"path":"%2Fa"},"customProtocolIpcBlocked":true},)"
                      R"("__SHELL_INVOKE_KEY__":"k"})");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->headers.get("path"), "%2Fa");
    EXPECT_EQ(object->invoke_key, "k");
    EXPECT_EQ(std::get<nlohmann::json>(object->payload), nlohmann::json::parse("[1,2]"));

    // The list form holds [name, value] pairs, and the lookup by "A" finds the header sent as "a".
    const auto list = parse_message(
        R"({"cmd":"c","callback":1,"error":2,"options":{"headers":[["a","b"]]},"__SHELL_INVOKE_KEY__":"k"})");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->headers.get("A"), "b");
}

TEST(ParseMessage, RefusesIncompleteMessages) {
    // Empty text, a JSON array, no cmd, a negative callback, no key, and a header value that is
    // not text each refuse the message.
    for (const char* text : {"", "[]", R"({"callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k"})",
                             R"({"cmd":"c","callback":-1,"error":2,"__SHELL_INVOKE_KEY__":"k"})",
                             R"({"cmd":"c","callback":1,"error":2})",
                             R"({"cmd":"c","callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k",
                                 "options":{"headers":{"a":1}}})"}) {
        EXPECT_FALSE(parse_message(text)) << text;
    }
}

TEST(ScriptValue, WritesJsonOrAByteArrayBuffer) {
    EXPECT_EQ(script_value(nlohmann::json("a\"b")), R"("a\"b")");
    // Bytes 0 and 255 cover both ends of the decimal range a byte can take.
    EXPECT_EQ(script_value(Bytes{0, 255}), "new Uint8Array([0,255]).buffer");
}

}  // namespace
}  // namespace shell::bridge
