/*
 * Stores listeners by id under one mutex and sends each matching emission to their channels. Each
 * message is a JSON object with event, id and payload, and listeners are visited in increasing id
 * order.
 */
#include "builtins/events.hpp"

namespace shell::builtins {

EventHub::Id EventHub::listen(std::string event, ListenerTarget target, bridge::Channel channel) {
    std::lock_guard lock(mutex_);
    const Id id = next_++;
    listeners_.emplace(id, Listener{std::move(event), std::move(target), std::move(channel)});
    return id;
}

bool EventHub::unlisten(std::string_view event, Id id) {
    std::lock_guard lock(mutex_);
    const auto it = listeners_.find(id);
    // An id registered under another event name is left in place and reported as not found.
    if (it == listeners_.end() || it->second.event != event) return false;
    it->second.channel.end();
    listeners_.erase(it);
    return true;
}

void EventHub::emit(std::string_view event, const nlohmann::json& payload) {
    send(event, payload, std::nullopt);
}

void EventHub::emit_to(std::string_view label, std::string_view event,
                       const nlohmann::json& payload) {
    send(event, payload, label);
}

void EventHub::send(std::string_view event, const nlohmann::json& payload,
                    const std::optional<std::string_view>& label) {
    std::lock_guard lock(mutex_);
    for (auto& [id, listener] : listeners_) {
        if (listener.event != event) continue;
        const auto& target = listener.target;
        // With a label, only listeners of the any kind or of that exact label pass, and app
        // listeners are skipped. Without a label, every listener of the event gets the emission.
        if (label && target.kind != ListenerTarget::Kind::any &&
            !(target.kind == ListenerTarget::Kind::label && target.label == *label)) {
            continue;
        }
        listener.channel.send(nlohmann::json{{"event", event}, {"id", id}, {"payload", payload}});
    }
}

}  // namespace shell::builtins
