/*
 * Checks the updater module. It must be named "updater", initialise with an https endpoint, and
 * refuse http, ftp and a lookalike scheme with the exact message. It must also fail when the
 * settings are null.
 */
#include "lib/updater_stub.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

using nlohmann::json;

class NoServices : public bridge::ModuleServices {
  public:
    bridge::ResourceTable& resources() override { return table; }
    std::optional<bridge::Channel> open_channel(const json&) override { return std::nullopt; }
    bridge::ResourceTable table;
};

TEST(UpdaterModule, RefusesEndpointsThatAreNotHttps) {
    NoServices services;
    const auto module = updater_module();
    EXPECT_EQ(module.name, "updater");
    // Each call initialises the module afresh with the given settings and version "0.2.7".
    auto init = [&](const json& settings) {
        return module.init({&settings, "0.2.7", {}, services});
    };
    EXPECT_TRUE(
        init({{"endpoints", {"https://updates.example/updates/latest.json"}}, {"pubkey", "k"}}));
    for (const char* endpoint :
         {"http://127.0.0.1:8787/updates/latest.json", "ftp://x/y", "httpsx://y"}) {
        const auto refused = init({{"endpoints", {endpoint}}, {"pubkey", "k"}});
        ASSERT_FALSE(refused) << endpoint;
        EXPECT_EQ(refused.error(),
                  "The configured updater endpoint must use a secure protocol like `https`.");
    }
    EXPECT_FALSE(module.init({nullptr, "0.2.7", {}, services}));
}

}  // namespace
}  // namespace shell
