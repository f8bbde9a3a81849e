/*
 * Builds the "app" and "event" modules as command tables that run on the main thread. "app"
 * answers identity values fixed when the module is built, except the installer kind, which is
 * asked for on each call. Both modules register listeners on the EventHub they are given.
 * `subscription` reads the event name and opens the page's channel named by the handler argument.
 * Removal returns null whether or not the listener existed.
 */
#include "builtins/app_module.hpp"

#include "builtins/args.hpp"

namespace shell::builtins {
namespace {

using bridge::CommandResult;
using bridge::Invocation;

// The name of the event and the channel that receives it, read from the arguments.
struct Subscription {
    std::string event;
    bridge::Channel channel;
};

Result<Subscription> subscription(const Args& args, bridge::ModuleServices& services) {
    auto event = args.text("event");
    // The event name is checked before the handler, so a call missing both reports the event.
    if (!event) return std::unexpected(event.error());
    if (event->empty()) return std::unexpected(args.invalid("event", "empty event name"));
    // A handler that the services cannot open as a channel, such as the number 12, is refused.
    auto channel = services.open_channel(args.get("handler"));
    if (!channel) return std::unexpected(args.invalid("handler", "expected a channel"));
    return Subscription{std::move(*event), std::move(*channel)};
}

CommandResult remove(EventHub& events, const Args& args, const char* id_name) {
    auto event = args.text("event");
    if (!event) return std::unexpected(event.error());
    auto id = args.id(id_name);
    if (!id) return std::unexpected(id.error());
    // Removing a listener that is already gone leaves nothing to do.
    events.unlisten(*event, *id);
    return json(nullptr);
}

bridge::HostModule main_thread_module(
    std::string name, std::function<bridge::CommandTable(bridge::ModuleServices&)> commands) {
    bridge::HostModule module;
    module.name = std::move(name);
    // `init` only calls the factory with the setup's services, so each command table is made when
    // its module is initialised.
    module.on_main_thread = true;
    module.init = [commands](const bridge::ModuleSetup& setup) -> Result<bridge::CommandTable> {
        return commands(setup.services);
    };
    return module;
}

}  // namespace

bridge::HostModule app_module(AppIdentity identity, std::shared_ptr<EventHub> events) {
    return main_thread_module("app", [identity, events](bridge::ModuleServices& services) {
        auto constant = [](std::string value) {
            // Each constant ignores its arguments, but command_table still requires them to be an
            // object or null before the handler runs.
            return [value](const Invocation&, const Args&) -> CommandResult { return value; };
        };
        return command_table({
            {"name", constant(identity.name)},
            {"version", constant(identity.version)},
            {"identifier", constant(identity.identifier)},
            {"shell_version", constant(identity.shell_version)},
            {"bundle_type",
             [identity](const Invocation&, const Args&) -> CommandResult {
                 const auto kind = identity.bundle_type();
                 // An "unknown" kind becomes JSON null; any other kind is returned as its text.
                 return kind == "unknown" ? json(nullptr) : json(kind);
             }},
            // The shell opens exactly one window and offers the page no way to open another.
            {"supports_multiple_windows",
             [](const Invocation&, const Args&) -> CommandResult { return false; }},
            {"register_listener",
             [events, &services](const Invocation&, const Args& args) -> CommandResult {
                 auto wanted = subscription(args, services);
                 if (!wanted) return std::unexpected(wanted.error());
                 // App listeners carry the app target with no label. `emit_to`, which filters by
                 // label, passes them by, so only plain `emit` reaches them.
                 return events->listen(std::move(wanted->event), {ListenerTarget::Kind::app, ""},
                                       std::move(wanted->channel));
             }},
            {"remove_listener",
             [events](const Invocation&, const Args& args) { return remove(*events, args, "id"); }},
        });
    });
}

bridge::HostModule event_module(std::shared_ptr<EventHub> events) {
    return main_thread_module("event", [events](bridge::ModuleServices& services) {
        return command_table({
            {"listen",
             [events, &services](const Invocation&, const Args& args) -> CommandResult {
                 auto wanted = subscription(args, services);
                 if (!wanted) return std::unexpected(wanted.error());
                 auto label = args.optional_text("target");
                 if (!label) return std::unexpected(label.error());
                 ListenerTarget target;
                 // Without a target the listener keeps the default any target, which both `emit`
                 // and `emit_to` reach.
                 if (*label) target = {ListenerTarget::Kind::label, std::move(**label)};
                 return events->listen(std::move(wanted->event), std::move(target),
                                       std::move(wanted->channel));
             }},
            {"unlisten", [events](const Invocation&,
                                  const Args& args) { return remove(*events, args, "eventId"); }},
            {"emit",
             [events](const Invocation&, const Args& args) -> CommandResult {
                 auto event = args.text("event");
                 if (!event) return std::unexpected(event.error());
                 // A missing payload is sent as null.
                 events->emit(*event, args.get("payload"));
                 return json(nullptr);
             }},
            {"emit_to",
             [events](const Invocation&, const Args& args) -> CommandResult {
                 // The target is read before the event, so a call lacking both reports the target.
                 auto target = args.text("target");
                 if (!target) return std::unexpected(target.error());
                 auto event = args.text("event");
                 if (!event) return std::unexpected(event.error());
                 events->emit_to(*target, *event, args.get("payload"));
                 return json(nullptr);
             }},
        });
    });
}

}  // namespace shell::builtins
