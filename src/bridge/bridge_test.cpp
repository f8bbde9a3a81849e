/*
 * Tests Bridge through a fixture whose pool only queues tasks and whose main executor runs each
 * task inline. drain() therefore decides when commands run, and the answers are delivered on the
 * thread that drains. An echo module offers back, fail and throw commands and a count command that
 * takes its body streamed; the granted keys are limited to the window "main". Requests are built
 * with the headers the page's transport sends. The tests cover the request path, how bodies are
 * read, refusals, the invoke key, resource closing, inline versus kept answers on the message
 * path, channels, module setup and page scripts.
 */
#include "bridge/bridge.hpp"

#include <gtest/gtest.h>

#include "bridge/body_test_support.hpp"
#include "bridge/protocol.hpp"

namespace shell::bridge {
namespace {

// Twenty characters; the tests use variants that differ only in the last character's case or in
// length.
constexpr const char* key = "0123456789abcdefghij";

class BridgeTest : public testing::Test {
  protected:
    BridgeTest() {
        BridgeOptions options;
        options.invoke_key = key;
        // plugin:echo|missing is granted although echo has no such command, so that call gets past
        // the ACL and reaches the not-found answer.
        for (const char* granted :
             {"plugin:echo|back", "plugin:echo|fail", "plugin:echo|throw", "plugin:echo|missing",
              "plugin:echo|count", "plugin:resources|close"}) {
            permissions.grants[granted] = {permissions::PermissionGrant{
                permissions::ExecutionContext{}, {permissions::WindowPattern("main")}, {}, {}}};
        }
        options.permissions = &permissions;
        // Pool tasks only queue; nothing runs until drain().
        options.pool = [this](Task task) { pool_tasks.push_back(std::move(task)); };
        options.main = [](Task task) { task(); };
        options.run_script = [this](std::string script) { scripts.push_back(std::move(script)); };
        options.diagnostic = [this](std::string_view line) { diagnostics.emplace_back(line); };
        bridge = std::make_unique<Bridge>(std::move(options));

        HostModule echo{"echo",
                        {"/* echo script */"},
                        [](const ModuleSetup&) {
                            CommandTable table;
                            // back returns the payload unchanged, whether JSON or raw bytes.
                            table["back"] = [](const Invocation& i) -> CommandResult {
                                return i.call.payload;
                            };
                            table["fail"] = [](const Invocation&) -> CommandResult {
                                return std::unexpected("it failed");
                            };
                            table["throw"] = [](const Invocation&) -> CommandResult {
                                throw std::runtime_error("thrown");
                            };
                            // The bytes of a streamed body, or how the body came otherwise.
                            table["count"] = [](const Invocation& i) -> CommandResult {
                                // Without a stream the body was read whole, so the payload is
                                // echoed instead of counted.
                                if (!i.call.body_stream) return i.call.payload;
                                std::size_t total = 0;
                                for (;;) {
                                    const auto piece = i.call.body_stream->next();
                                    if (!piece) return std::unexpected(piece.error());
                                    if (piece->empty()) break;
                                    total += piece->size();
                                }
                                return nlohmann::json{{"streamed", total}};
                            };
                            return table;
                        },
                        false,
                        {"count"}};
        // echo's init ignores its settings, so nullptr is accepted here.
        EXPECT_TRUE(bridge->add_module(echo, nullptr, "0.2.7", {}));
    }

    // The headers of a call as the page's transport sends them.
    static Headers call_headers(std::string_view type, std::string_view invoke_key = key) {
        Headers headers;
        headers.add("Origin", "shell://localhost");
        headers.add("Shell-Callback", "1");
        headers.add("Shell-Error", "2");
        headers.add("Shell-Invoke-Key", std::string(invoke_key));
        headers.add("Content-Type", std::string(type));
        return headers;
    }

    // Sends a request and runs the pool until it is idle; the reply, if any.
    std::optional<HttpReply> send(HttpRequest r, const Caller& caller) {
        std::optional<HttpReply> reply;
        // reply stays empty when the bridge drops the call without answering, as it does for a
        // wrong key.
        bridge->handle_request(std::move(r), caller, [&](HttpReply h) { reply = std::move(h); });
        drain();
        return reply;
    }

    std::optional<HttpReply> request(std::string cmd, Value payload, std::string invoke_key = key,
                                     Caller caller = {"main", "main", "shell://localhost/"},
                                     std::vector<Headers::Entry> extra = {}) {
        // A Bytes payload is sent as application/octet-stream and anything else as dumped JSON.
        const auto* bytes = std::get_if<Bytes>(&payload);
        HttpRequest r{
            "POST",
            cmd,
            call_headers(bytes ? "application/octet-stream" : "application/json", invoke_key),
            {}};
        for (auto& e : extra) r.headers.add(e.name, e.value);
        if (bytes) {
            r.body = *bytes;
        } else {
            const auto text = std::get<nlohmann::json>(payload).dump();
            r.body.assign(text.begin(), text.end());
        }
        return send(std::move(r), caller);
    }

    // A request whose body the view hands over as a reader.
    std::optional<HttpReply> request_read(std::string cmd, std::string_view type,
                                          std::shared_ptr<FakeBody> body,
                                          std::string_view invoke_key = key,
                                          Caller caller = {"main", "main", "shell://localhost/"}) {
        HttpRequest r{"POST", std::move(cmd), call_headers(type, invoke_key), {}};
        // The body is given only as a reader, so handle_request takes its reader path. With no
        // executor, the fake reader answers each read at once.
        r.body_reader = fake_reader(std::move(body));
        return send(std::move(r), caller);
    }

    void drain() {
        // FIFO; a task queued while draining also runs, because emptiness is checked again before
        // each task.
        while (!pool_tasks.empty()) {
            auto task = std::move(pool_tasks.front());
            pool_tasks.erase(pool_tasks.begin());
            task();
        }
    }

    static std::string body(const HttpReply& reply) {
        return {reply.body.begin(), reply.body.end()};
    }

    permissions::PermissionSet permissions;
    std::vector<Task> pool_tasks;
    std::vector<std::string> scripts;
    std::vector<std::string> diagnostics;
    std::unique_ptr<Bridge> bridge;
};

TEST_F(BridgeTest, RunsAGrantedCommandOnThePool) {
    HttpRequest r{
        "POST", "plugin%3Aecho%7Cback", call_headers("application/json"), {'[', '1', ']'}};
    std::optional<HttpReply> reply;
    bridge->handle_request(r, {"main", "main", "shell://localhost/"},
                           [&](HttpReply h) { reply = std::move(h); });
    EXPECT_FALSE(reply) << "the command must wait for a worker";
    drain();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->headers.get("Shell-Response"), "ok");
    EXPECT_EQ(body(*reply), "[1]");
}

// A body that the browser view hands over as a reader is read whole, unless the command takes
// raw bytes piece by piece; a JSON body is read whole for such a command too.
TEST_F(BridgeTest, ReadsABodyWholeUnlessTheCommandStreamsIt) {
    const auto big = pattern_bytes(3'000'000);
    const std::string json_body = "[1,2]";
    struct Case {
        const char* cmd;
        const char* type;
        Bytes body;
        std::string answer;
    };
    // count with octet-stream streams and counts 3,000,000 bytes. count with a JSON body is read
    // whole and echoed. back with octet-stream is read whole and echoes the bytes.
    const Case cases[] = {
        {"plugin%3Aecho%7Ccount", "application/octet-stream", big, R"({"streamed":3000000})"},
        {"plugin%3Aecho%7Ccount",
         "application/json",
         {json_body.begin(), json_body.end()},
         "[1,2]"},
        {"plugin%3Aecho%7Cback", "application/octet-stream", big, {big.begin(), big.end()}},
    };
    for (const auto& c : cases) {
        auto fake = std::make_shared<FakeBody>(FakeBody{.bytes = c.body});
        const auto reply = request_read(c.cmd, c.type, fake);
        ASSERT_TRUE(reply) << c.cmd;
        EXPECT_EQ(reply->headers.get("Shell-Response"), "ok") << c.cmd;
        EXPECT_EQ(body(*reply), c.answer) << c.cmd;
        // In every case the reader is released once the reply has been given.
        EXPECT_TRUE(fake->dropped) << c.cmd;
    }
}

TEST_F(BridgeTest, ABodyThatBreaksOffFailsTheCall) {
    const auto broken = [] {
        return std::make_shared<FakeBody>(
            FakeBody{.bytes = pattern_bytes(3'000'000), .fails_at = 1'000'000});
    };
    // Read whole: the request is malformed, as for a missing header.
    const auto whole = request_read("plugin%3Aecho%7Cback", "application/octet-stream", broken());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 500);
    EXPECT_EQ(body(*whole), "connection lost");
    // Streamed: the command meets the failure and fails with it.
    const auto streamed =
        request_read("plugin%3Aecho%7Ccount", "application/octet-stream", broken());
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->headers.get("Shell-Response"), "error");
    // The streamed failure is a command error: the body is JSON text under Shell-Response "error",
    // not a plain 500.
    EXPECT_EQ(nlohmann::json::parse(body(*streamed)), "connection lost");
}

TEST_F(BridgeTest, ACallThatDoesNotRunNeverReadsItsBody) {
    for (const auto& [invoke_key, url] :
         {std::pair{key, "https://example.com/"}, {"0123456789abcdefghiJ", "shell://localhost/"}}) {
        auto fake = std::make_shared<FakeBody>(FakeBody{.bytes = pattern_bytes(10)});
        request_read("plugin%3Aecho%7Ccount", "application/octet-stream", fake, invoke_key,
                     {"main", "main", url});
        EXPECT_EQ(fake->reads, 0) << url;
        EXPECT_TRUE(fake->dropped) << url;
    }
}

struct Refusal {
    const char* cmd;
    const char* url;
    const char* text;
    const char* window = "main";
};

class BridgeRefusal : public BridgeTest, public testing::WithParamInterface<Refusal> {};

TEST_P(BridgeRefusal, AnswersWithTheErrorText) {
    const auto& c = GetParam();
    const auto reply = request(c.cmd, nlohmann::json::object(), key, {c.window, "main", c.url});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->headers.get("Shell-Response"), "error");
    EXPECT_EQ(nlohmann::json::parse(body(*reply)), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeRefusal,
    testing::Values(Refusal{"plugin%3Adialog%7Copen", "shell://localhost/",
                            "Command plugin:dialog|open not allowed by ACL"},
                    Refusal{"plugin%3AECHO%7Cback", "shell://localhost/",
                            "Command plugin:ECHO|back not allowed by ACL"},
                    Refusal{"plugin%3Aecho%7Cback", "https://example.com/",
                            "Command plugin:echo|back not allowed by ACL"},
                    Refusal{"plugin%3Aecho%7Cback", "shell://localhost.example.com/",
                            "Command plugin:echo|back not allowed by ACL"},
                    Refusal{"plugin%3Aecho%7Cback", "shell://localhost@example.com/",
                            "Command plugin:echo|back not allowed by ACL"},
                    // The Windows form of the origin is not this view's origin.
                    Refusal{"plugin%3Aecho%7Cback", "http://shell.localhost/",
                            "Command plugin:echo|back not allowed by ACL"},
                    Refusal{"plugin%3Aecho%7Cback", "shell://localhost/",
                            "Command plugin:echo|back not allowed by ACL", "other"},
                    Refusal{"greet", "shell://localhost/", "Command greet not found"},
                    Refusal{"greet", "https://example.com/", "Command greet not allowed by ACL"},
                    Refusal{"plugin%3Aecho%7Cmissing", "shell://localhost/",
                            "Command plugin:echo|missing not found"},
                    Refusal{"plugin%3Aecho%7Cfail", "shell://localhost/", "it failed"},
                    Refusal{"plugin%3Aecho%7Cthrow", "shell://localhost/", "thrown"}));

TEST_F(BridgeTest, DropsACallWithAnotherKeyWithoutAnswer) {
    // The wrong keys are empty, differ only in the last character's case, or are one character
    // longer. None gets a reply, each logs one diagnostic, and nothing is queued on the pool.
    for (const std::string wrong : {"", "0123456789abcdefghiJ", "0123456789abcdefghij0"}) {
        EXPECT_FALSE(request("plugin%3Aecho%7Cback", nlohmann::json(1), wrong));
    }
    EXPECT_EQ(diagnostics.size(), 3u);
    EXPECT_TRUE(pool_tasks.empty());
}

TEST_F(BridgeTest, ClosesAResourceOnceOnly) {
    // The first close succeeds; the second finds the id gone and answers with the table's
    // invalid-id text.
    const auto rid = bridge->resources().add(std::make_shared<Resource>());
    const auto first = request("plugin%3Aresources%7Cclose", nlohmann::json{{"rid", rid}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->headers.get("Shell-Response"), "ok");
    const auto second = request("plugin%3Aresources%7Cclose", nlohmann::json{{"rid", rid}});
    ASSERT_TRUE(second);
    EXPECT_EQ(nlohmann::json::parse(body(*second)),
              "The resource id " + std::to_string(rid) + " is invalid.");
}

TEST_F(BridgeTest, ClosesOnlyTheHandleNamedInFull) {
    const auto rid = bridge->resources().add(std::make_shared<Resource>());
    // 4294967297 is 2^32 + 1, which would alias id 1 if cut to 32 bits. Instead it is answered as
    // an invalid id, which is why the close of 1 at the end still succeeds.
    ASSERT_EQ(rid, 1u);
    const auto wide = request("plugin%3Aresources%7Cclose", nlohmann::json{{"rid", 4294967297}});
    ASSERT_TRUE(wide);
    EXPECT_EQ(nlohmann::json::parse(body(*wide)), "The resource id 4294967297 is invalid.");
    for (const nlohmann::json& wrong :
         {nlohmann::json(-1), nlohmann::json(1.5), nlohmann::json("1")}) {
        const auto reply = request("plugin%3Aresources%7Cclose", nlohmann::json{{"rid", wrong}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(nlohmann::json::parse(body(*reply)), "invalid args `rid` for command `close`");
    }
    const auto right = request("plugin%3Aresources%7Cclose", nlohmann::json{{"rid", 1}});
    EXPECT_EQ(right->headers.get("Shell-Response"), "ok");
}

TEST_F(BridgeTest, MessagePathAnswersInlineUpToTheLimitsElseThroughAFetch) {
    auto message = [&](const nlohmann::json& payload, const char* k = key) {
        nlohmann::json m{{"cmd", "plugin:echo|back"},
                         {"callback", 7},
                         {"error", 8},
                         {"payload", payload},
                         {"__SHELL_INVOKE_KEY__", k}};
        scripts.clear();
        bridge->handle_message(m.dump(), {"main", "main", "shell://localhost/"});
        drain();
    };
    const std::string small(8189, 'x');  // 8,191 characters with its quotes
    message(small);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], "window.__SHELL_INTERNALS__.runCallback(7, \"" + small + "\");");

    // One more character makes 8,192 with the quotes: the answer is no longer inline, and the
    // script carries a channel fetch instead of the value.
    message(small + "x");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find("plugin:__SHELL_CHANNEL__|fetch"), std::string::npos);
    EXPECT_EQ(scripts[0].find(small), std::string::npos);

    // The kept value is answered once by the channel fetch, then it is gone.
    const auto at = scripts[0].find("\"Shell-Channel-Id\": \"") + 21;
    const auto id = scripts[0].substr(at, scripts[0].find('"', at) - at);
    // The fetch comes from an arbitrary https origin and is still answered; the right key and the
    // id are what it needs.
    const auto fetched =
        request("plugin%3A__SHELL_CHANNEL__%7Cfetch", nlohmann::json(nullptr), key,
                {"main", "main", "https://anywhere.example/"}, {{"Shell-Channel-Id", id}});
    ASSERT_TRUE(fetched);
    EXPECT_EQ(nlohmann::json::parse(body(*fetched)), small + "x");
    const auto again = request("plugin%3A__SHELL_CHANNEL__%7Cfetch", nlohmann::json(nullptr), key,
                               {"main", "main", "shell://localhost/"}, {{"Shell-Channel-Id", id}});
    EXPECT_EQ(again->headers.get("Shell-Response"), "error");

    // A wrong key on the message path produces no script at all.
    message(nlohmann::json(1), "wrong");
    EXPECT_TRUE(scripts.empty());
}

// A document on the message path sends its fetch of kept data as a message too: that answer must
// arrive inline whatever its size, or it would be kept and fetched again without end.
TEST_F(BridgeTest, MessagePathAnswersTheFetchOfKeptDataInline) {
    auto message = [&](const char* cmd, std::uint32_t callback, const nlohmann::json& payload,
                       nlohmann::json headers = nlohmann::json::object()) {
        // The headers travel in options.headers, which is where the fetch below puts its
        // Shell-Channel-Id.
        nlohmann::json m{{"cmd", cmd},
                         {"callback", callback},
                         {"error", callback + 1},
                         {"payload", payload},
                         {"options", {{"headers", headers}, {"customProtocolIpcBlocked", true}}},
                         {"__SHELL_INVOKE_KEY__", key}};
        scripts.clear();
        bridge->handle_message(m.dump(), {"main", "main", "shell://localhost/"});
        drain();
        EXPECT_EQ(scripts.size(), 1u);
        return scripts.empty() ? std::string() : scripts[0];
    };
    const std::string large(20000, 'x');
    // 20,000 characters exceed the inline limit seen above, so this first answer is kept and
    // carries a fetch id.
    const std::string first = message("plugin:echo|back", 7, large);
    const auto at = first.find("\"Shell-Channel-Id\": \"") + 21;
    const auto id = first.substr(at, first.find('"', at) - at);

    const std::string fetched =
        message("plugin:__SHELL_CHANNEL__|fetch", 9, nullptr, {{"Shell-Channel-Id", id}});
    // The fetch answer arrives inline despite its size and carries no further fetch.
    EXPECT_EQ(fetched.find(channel_fetch_key), std::string::npos);
    EXPECT_TRUE(fetched == "window.__SHELL_INTERNALS__.runCallback(9, \"" + large + "\");");
}

// A message is read whole before its key can be checked, so any script that reaches the message
// function decides what is read: a payload nested 400,000 levels deep (800 KB of text) must
// neither bring the shell down nor run without the key.
TEST_F(BridgeTest, MessagePathReadsADeeplyNestedPayloadWithoutFailing) {
    constexpr std::size_t depth = 400'000;
    const auto message = [&](const char* invoke_key) {
        // 400,000 '[' followed by 400,000 ']' make 800,000 characters of nesting.
        return R"({"cmd":"plugin:echo|fail","callback":7,"error":8,"__SHELL_INVOKE_KEY__":")" +
               std::string(invoke_key) + R"(","payload":)" + std::string(depth, '[') +
               std::string(depth, ']') + "}";
    };
    // With the wrong key the command never runs: there is only the diagnostic and no script.
    bridge->handle_message(message("wrong"), {"main", "main", "shell://localhost/"});
    drain();
    EXPECT_TRUE(scripts.empty());
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_TRUE(diagnostics[0].starts_with("ignoring a host call with an unknown invoke key"));

    // With the right key, the deep payload is parsed, fail runs, and its text goes to error
    // callback 8.
    bridge->handle_message(message(key), {"main", "main", "shell://localhost/"});
    drain();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], "window.__SHELL_INTERNALS__.runCallback(8, \"it failed\");");
}

TEST_F(BridgeTest, MessagePathSendsFailuresToTheErrorCallback) {
    nlohmann::json m{{"cmd", "plugin:echo|fail"},
                     {"callback", 7},
                     {"error", 8},
                     {"payload", nullptr},
                     {"__SHELL_INVOKE_KEY__", key}};
    bridge->handle_message(m.dump(), {"main", "main", "shell://localhost/"});
    drain();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0], "window.__SHELL_INTERNALS__.runCallback(8, \"it failed\");");
}

TEST_F(BridgeTest, ChannelsNumberTheirMessagesAndEndWithTheNextIndex) {
    // The number after the prefix becomes the callback id used in each delivery script below.
    auto channel = bridge->open_channel("__CHANNEL__:42");
    ASSERT_TRUE(channel);
    channel->send(nlohmann::json{{"event", "Started"}});
    // 1,023 bytes go inline as a Uint8Array, while 1,024 bytes are kept and fetched. The index
    // keeps counting across both kinds, and end() takes the next one, 3.
    channel->send(Bytes(1023, 1));
    channel->send(Bytes(1024, 1));
    channel->end();
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(
        scripts[0],
        R"(window.__SHELL_INTERNALS__.runCallback(42, {message: {"event":"Started"}, index: 0});)");
    EXPECT_TRUE(scripts[1].starts_with(
        "window.__SHELL_INTERNALS__.runCallback(42, {message: new Uint8Array([1,"));
    EXPECT_TRUE(scripts[1].ends_with("]).buffer, index: 1});"));
    EXPECT_NE(scripts[2].find("plugin:__SHELL_CHANNEL__|fetch"), std::string::npos);
    EXPECT_NE(scripts[2].find("index: 2}"), std::string::npos);
    EXPECT_EQ(scripts[3], "window.__SHELL_INTERNALS__.runCallback(42, {end: true, index: 3});");

    for (const nlohmann::json& other :
         {nlohmann::json("__CHANNEL__:"), nlohmann::json("__CHANNEL__:4x"), nlohmann::json(42),
          nlohmann::json("channel:42"), nlohmann::json("__CHANNEL__:042"),
          nlohmann::json("__CHANNEL__:4294967296")}) {
        EXPECT_FALSE(bridge->open_channel(other)) << other;
    }
}

TEST_F(BridgeTest, AModuleThatRefusesItsSettingsIsNotAdded) {
    HostModule picky{"picky",
                     {"/* never */"},
                     [](const ModuleSetup& setup) -> std::expected<CommandTable, std::string> {
                         if (!setup.settings) return std::unexpected("no settings");
                         return CommandTable{};
                     }};
    // The refusal text comes back unchanged; no commands and no page scripts of picky are kept,
    // and echo's script is still last.
    EXPECT_EQ(bridge->add_module(picky, nullptr, "0.2.7", {}).error(), "no settings");
    for (const auto& script : bridge->page_scripts()) EXPECT_NE(script, "/* never */");
    EXPECT_EQ(bridge->page_scripts().back(), "/* echo script */");
}

TEST_F(BridgeTest, PageScriptsCarryTheKeyOnlyInTheTransport) {
    const auto& page = bridge->page_scripts();
    ASSERT_GE(page.size(), 2u);
    // The bridge's first script must not contain the key, while the second declares it as KEY.
    EXPECT_EQ(page[0].find(key), std::string::npos);
    EXPECT_NE(page[1].find(std::string("const KEY = \"") + key + "\";"), std::string::npos);
}

}  // namespace
}  // namespace shell::bridge
