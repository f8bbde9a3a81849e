/*
 * Drives the app and event modules through ModuleUnderTest. It checks the identity answers and
 * which listeners receive plain and labelled emissions before and after removal. It also checks
 * the exact error text for each malformed argument.
 */
#include "builtins/app_module.hpp"

#include <gtest/gtest.h>

#include "builtins/test_support.hpp"

namespace shell::builtins {
namespace {

using testing::Delivery;
using testing::ModuleUnderTest;

AppIdentity identity(std::string kind) {
    // The kind is captured by value and returned on every bundle_type call, so a test can pick a
    // packaged or an unpackaged build.
    return {"澄禾显微AI", "0.2.7", "com.velmoc.water", "0.2.7", [kind] { return kind; }};
}

TEST(AppModule, AnswersThePackageIdentity) {
    ModuleUnderTest app(app_module(identity("nsis"), std::make_shared<EventHub>()));
    EXPECT_EQ(app.answer("name"), "澄禾显微AI");
    EXPECT_EQ(app.answer("version"), "0.2.7");
    EXPECT_EQ(app.answer("identifier"), "com.velmoc.water");
    EXPECT_EQ(app.answer("shell_version"), "0.2.7");
    EXPECT_EQ(app.answer("bundle_type"), "nsis");
    EXPECT_EQ(app.answer("supports_multiple_windows"), false);
    // An unpackaged build has no installer kind.
    ModuleUnderTest unpackaged(app_module(identity("unknown"), std::make_shared<EventHub>()));
    EXPECT_EQ(unpackaged.answer("bundle_type"), nullptr);
}

// The messages of one channel, in delivery order, without the end mark.
std::vector<json> messages(const std::vector<Delivery>& deliveries, std::uint32_t channel) {
    std::vector<json> list;
    std::uint32_t expected_index = 0;
    for (const auto& d : deliveries) {
        if (d.channel != channel) continue;
        // Every delivery on the channel, the end mark included, must carry the next index counting
        // from 0, so a gap or reordering fails the test.
        EXPECT_EQ(d.index, expected_index++);
        if (!d.end) list.push_back(d.message["payload"]);
    }
    return list;
}

bool ended(const std::vector<Delivery>& deliveries, std::uint32_t channel) {
    return std::ranges::any_of(deliveries,
                               [&](const Delivery& d) { return d.channel == channel && d.end; });
}

TEST(EventModule, DeliversEmissionsToTheirListenersInOrderAndNothingAfterRemoval) {
    auto hub = std::make_shared<EventHub>();
    ModuleUnderTest events(event_module(hub));
    // Both modules share one hub, so their listener ids come from the same counter and cannot
    // collide.
    ModuleUnderTest app(app_module(identity("nsis"), hub));

    // Channels 1 to 5 are: any listener of saved, saved as main, saved as other, any listener of
    // closed, and the app listener of saved.
    const auto anyone = events.answer("listen", {{"event", "saved"}, {"handler", "__CHANNEL__:1"}});
    events.answer("listen", {{"event", "saved"}, {"target", "main"}, {"handler", "__CHANNEL__:2"}});
    events.answer("listen",
                  {{"event", "saved"}, {"target", "other"}, {"handler", "__CHANNEL__:3"}});
    events.answer("listen", {{"event", "closed"}, {"handler", "__CHANNEL__:4"}});
    const auto application =
        app.answer("register_listener", {{"event", "saved"}, {"handler", "__CHANNEL__:5"}});
    EXPECT_NE(anyone, application);

    for (int i = 0; i < 3; ++i) events.answer("emit", {{"event", "saved"}, {"payload", i}});
    // The labelled emission reaches channel 1 (any target) and channel 2 (label main). It does not
    // reach channel 3 (label other) or the app listener on channel 5.
    events.answer("emit_to", {{"target", "main"}, {"event", "saved"}, {"payload", "to main"}});
    events.answer("unlisten", {{"event", "saved"}, {"eventId", anyone}});
    app.answer("remove_listener", {{"event", "saved"}, {"id", application}});
    // Channels 1 and 5 have been removed, so this late emission reaches only channels 2 and 3.
    // Channel 4 never matches the event name.
    events.answer("emit", {{"event", "saved"}, {"payload", "late"}});

    // Channel 5 was opened through the app module's services, so its deliveries are read from
    // `app` below.
    const auto& sent = events.services->deliveries;
    EXPECT_EQ(messages(sent, 1), (std::vector<json>{0, 1, 2, "to main"}));
    EXPECT_EQ(messages(sent, 2), (std::vector<json>{0, 1, 2, "to main", "late"}));
    EXPECT_EQ(messages(sent, 3), (std::vector<json>{0, 1, 2, "late"}));
    EXPECT_TRUE(messages(sent, 4).empty());
    // Removal ends the channel, so channels 1 and 5 get an end mark while channel 2, still
    // listening, does not.
    EXPECT_TRUE(ended(sent, 1));
    EXPECT_FALSE(ended(sent, 2));
    const auto& app_sent = app.services->deliveries;
    EXPECT_EQ(messages(app_sent, 5), (std::vector<json>{0, 1, 2}));
    EXPECT_TRUE(ended(app_sent, 5));
    // Each message names its event and the listener it is for.
    const auto first = std::ranges::find_if(sent, [](const Delivery& d) { return d.channel == 1; });
    EXPECT_EQ(first->message, (json{{"event", "saved"}, {"id", anyone}, {"payload", 0}}));

    // Removing a listener twice leaves nothing to do.
    EXPECT_EQ(events.answer("unlisten", {{"event", "saved"}, {"eventId", anyone}}), nullptr);
}

TEST(EventModule, RefusesMalformedArgumentsWithTheirOwnTexts) {
    struct Case {
        const char* command;
        json args;
        const char* text;
    };
    // Each case breaks one rule, and its text comes from the first check in that command's handler
    // that fails.
    const Case cases[] = {
        {"listen",
         {{"handler", "__CHANNEL__:1"}},
         "invalid args `event` for command `listen`: missing"},
        {"listen",
         {{"event", 7}, {"handler", "__CHANNEL__:1"}},
         "invalid args `event` for command `listen`: expected a string"},
        {"listen",
         {{"event", "x"}, {"handler", 12}},
         "invalid args `handler` for command `listen`: expected a channel"},
        {"listen",
         {{"event", ""}, {"handler", "__CHANNEL__:1"}},
         "invalid args `event` for command `listen`: empty event name"},
        {"unlisten",
         {{"event", "x"}, {"eventId", -1}},
         "invalid args `eventId` for command `unlisten`: expected a non-negative integer"},
        {"emit_to", {{"event", "x"}}, "invalid args `target` for command `emit_to`: missing"},
        {"emit", json::array({1}), "invalid args for command `emit`: expected an object"},
    };
    ModuleUnderTest events(event_module(std::make_shared<EventHub>()));
    for (const auto& c : cases) EXPECT_EQ(events.failure(c.command, c.args), c.text) << c.args;
    // A byte payload is refused before the object check, with its own text.
    EXPECT_EQ(events.failure("emit", bridge::Bytes{1, 2}),
              "invalid args for command `emit`: expected JSON");
    // No case reaches an emission, so no channel receives anything.
    EXPECT_TRUE(events.services->deliveries.empty());
}

}  // namespace
}  // namespace shell::builtins
