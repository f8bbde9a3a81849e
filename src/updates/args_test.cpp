/*
 * Tests the argument readers: empty and full check options, malformed fields for each reader, and
 * a full and a minimal download request.
 */
#include "args.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace shell::updates {
namespace {

using nlohmann::json;

TEST(CommandArguments, CheckOptionsAsThePageMaySendThem) {
    auto none = read_check_options(json::object());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->headers.empty());
    EXPECT_FALSE(none->timeout || none->proxy || none->target);

    auto all = read_check_options(json::parse(
        R"({"headers":[["x-channel","beta"],["accept","text/plain"]],"timeout":2500,
            "proxy":"http://proxy.test:3128","target":"windows-x86_64"})"));
    ASSERT_TRUE(all) << all.error();
    // Header order is compared too, because HeaderList equality compares the entry vectors in
    // sequence.
    EXPECT_EQ(all->headers, (HeaderList{{"x-channel", "beta"}, {"accept", "text/plain"}}));
    EXPECT_EQ(all->timeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(all->proxy, "http://proxy.test:3128");
    EXPECT_EQ(all->target, "windows-x86_64");
}

TEST(CommandArguments, RefusesMalformedOptions) {
    // Each text breaks exactly one field, so each failure is owed to that field's own check.
    for (const char* text :
         {R"({"headers":{"x":"y"}})", R"({"headers":[["only-name"]]})", R"({"headers":[["x",1]]})",
          R"({"timeout":-1})", R"({"timeout":"soon"})", R"({"proxy":5})", R"({"target":true})"})
        EXPECT_FALSE(read_check_options(json::parse(text))) << text;
    // The first two lack rid or onEvent, the third gives rid as text, and the fourth gives a
    // non-boolean flag.
    for (const char* text : {R"({"onEvent":"__CHANNEL__:1"})", R"({"rid":1})",
                             R"({"onEvent":"__CHANNEL__:1","rid":"1"})",
                             R"({"onEvent":"__CHANNEL__:1","rid":1,"restartAfterInstall":"no"})"})
        EXPECT_FALSE(read_download_args(json::parse(text))) << text;
}

TEST(CommandArguments, DownloadArguments) {
    auto args = read_download_args(json::parse(
        R"({"onEvent":"__CHANNEL__:42","rid":3,"headers":[["authorization","Bearer t"]],
            "timeout":60000,"restartAfterInstall":false})"));
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->rid, 3);
    EXPECT_EQ(args->channel, "__CHANNEL__:42");
    EXPECT_EQ(args->options.headers, (HeaderList{{"authorization", "Bearer t"}}));
    EXPECT_EQ(args->options.timeout, std::chrono::milliseconds(60000));
    EXPECT_EQ(args->options.restart_after_install, false);
    // Without "restartAfterInstall" the option keeps its default, which this test expects to be
    // false.
    auto plain = read_download_args(json::parse(R"({"onEvent":"__CHANNEL__:1","rid":1})"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->options.restart_after_install);
}

}  // namespace
}  // namespace shell::updates
