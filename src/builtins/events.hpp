#pragma once
// The shell's event listeners: each listens to one event name on a channel of the page, and
// receives every later emission of that name that is meant for it, in emission order.

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bridge/channels.hpp"

namespace shell::builtins {

// Whom a listener listens as: anyone, the application as a whole, or one window or view.
struct ListenerTarget {
    enum class Kind { any, app, label } kind = Kind::any;
    std::string label;
};

class EventHub {
  public:
    using Id = std::uint64_t;

    Id listen(std::string event, ListenerTarget target, bridge::Channel channel);
    // Ends the listener's channel; false when there is no such listener of that event.
    bool unlisten(std::string_view event, Id id);
    // To every listener of the event.
    void emit(std::string_view event, const nlohmann::json& payload);
    // To the listeners of the event that listen as `label` or as anyone.
    void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload);

  private:
    struct Listener {
        std::string event;
        ListenerTarget target;
        bridge::Channel channel;
    };
    void send(std::string_view event, const nlohmann::json& payload,
              const std::optional<std::string_view>& label);

    // Held while sending as well, so that two emissions never interleave on one channel and a
    // removed listener gets nothing after its removal.
    std::mutex mutex_;
    Id next_ = 1;
    std::map<Id, Listener> listeners_;
};

}  // namespace shell::builtins
