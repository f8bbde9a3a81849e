/*
 * Checks the start-up registration. The three host modules come in the order fs, dialog, updater,
 * and each builder gets its own 20-character invoke key. The registered updater also refuses a
 * plain http endpoint when it is initialised.
 */
#include "lib/run.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

// Module services with an empty resource table that open no channel, which is enough for a
// module's init.
class NoServices : public bridge::ModuleServices {
  public:
    bridge::ResourceTable& resources() override { return table; }
    std::optional<bridge::Channel> open_channel(const nlohmann::json&) override {
        return std::nullopt;
    }
    bridge::ResourceTable table;
};

TEST(Startup, RegistersFsDialogAndUpdaterInThatOrder) {
    const auto builder = register_host_modules(ShellBuilder::with_defaults());
    std::vector<std::string> names;
    for (const auto& module : builder.modules()) names.push_back(module.name);
    EXPECT_EQ(names, (std::vector<std::string>{"fs", "dialog", "updater"}));
    EXPECT_EQ(builder.invoke_key().size(), 20u);
    EXPECT_NE(builder.invoke_key(), ShellBuilder::with_defaults().invoke_key());
}

TEST(Startup, TheUpdaterRefusesAnEndpointThatIsNotHttps) {
    const auto builder = register_host_modules(ShellBuilder::with_defaults());
    NoServices services;
    const nlohmann::json settings{{"endpoints", {"http://127.0.0.1:8787/updates/latest.json"}},
                                  {"pubkey", "x"},
                                  {"windows", {{"installMode", "passive"}}}};
    // Index 2 is the updater, by the registration order that the first test checks.
    const auto refused = builder.modules()[2].init({&settings, "0.2.7", {}, services});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "The configured updater endpoint must use a secure protocol like `https`.");
}

}  // namespace
}  // namespace shell
