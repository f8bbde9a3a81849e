/*
 * Runs a host module's commands in tests the way the bridge would. ModuleUnderTest initialises the
 * module once against a FakeServices and keeps its command table. It calls entries with a fixed
 * caller. FakeServices turns each script a channel would hand to the page back into a Delivery, so
 * tests read channel traffic from `deliveries`.
 */
#include "builtins/test_support.hpp"

#include <gtest/gtest.h>

#include "bridge/protocol.hpp"

namespace shell::builtins::testing {

std::optional<bridge::Channel> FakeServices::open_channel(const json& argument) {
    const auto id = bridge::channel_id(argument);
    if (!id) return std::nullopt;
    // The delivery script is "…runCallback(<id>, {message: <json>, index: <n>});" or
    // "…runCallback(<id>, {end: true, index: <n>});".
    auto sink = [this, id = *id](std::string script) {
        Delivery delivery;
        delivery.channel = id;
        // The index is parsed after the last "index: ", which is 7 characters long; stoul stops at
        // the closing brace, so "…, index: 3});" gives 3.
        const auto index_at = script.rfind("index: ");
        delivery.index = static_cast<std::uint32_t>(std::stoul(script.substr(index_at + 7)));
        const auto message_at = script.find("{message: ");
        if (message_at == std::string::npos) {
            delivery.end = true;
        } else {
            // The 10 characters of "{message: " are skipped, and the JSON runs up to the last ",
            // index: ", so commas inside the message don't cut it short.
            const auto start = message_at + 10;
            delivery.message = json::parse(script.substr(start, script.rfind(", index: ") - start));
        }
        deliveries.push_back(std::move(delivery));
    };
    return bridge::Channel(*id, sink, data_);
}

ModuleUnderTest::ModuleUnderTest(const bridge::HostModule& module,
                                 std::shared_ptr<FakeServices> shared) {
    // With no shared instance, the default member's own FakeServices stays, so this module keeps
    // its resources and channels to itself.
    if (shared) services = std::move(shared);
    const bridge::ModuleSetup setup{nullptr, "0.2.7", {}, *services};
    auto commands = module.init(setup);
    // A failed init is reported to the test but leaves commands_ empty, so every later call fails
    // with "no command …".
    EXPECT_TRUE(commands.has_value());
    if (commands) commands_ = std::move(*commands);
}

bridge::CommandResult ModuleUnderTest::call(std::string_view command, bridge::Value args,
                                            std::string window) {
    const auto found = commands_.find(command);
    if (found == commands_.end()) return std::unexpected("no command " + std::string(command));
    bridge::Call call;
    call.cmd = std::string(command);
    call.payload = std::move(args);
    const bridge::Caller caller{window, window, "shell://localhost/index.html"};
    return found->second(bridge::Invocation{command, call, caller});
}

json ModuleUnderTest::answer(std::string_view command, json args) {
    auto result = call(command, std::move(args));
    EXPECT_TRUE(result.has_value()) << command << ": " << (result ? "" : result.error());
    if (!result) return nullptr;
    // A result holding bytes instead of JSON fails the test and answers null.
    const auto* value = std::get_if<json>(&*result);
    EXPECT_NE(value, nullptr) << command << " answered bytes";
    return value ? *value : json(nullptr);
}

std::string ModuleUnderTest::failure(std::string_view command, bridge::Value args) {
    auto result = call(command, std::move(args));
    EXPECT_FALSE(result.has_value()) << command << " answered a value";
    return result ? std::string() : result.error();
}

}  // namespace shell::builtins::testing
