#pragma once
// The built-in modules "app" (what the program is) and "event" (events between the page and the
// shell on channels).

#include <functional>
#include <memory>
#include <string>

#include "bridge/module.hpp"
#include "builtins/events.hpp"

namespace shell::builtins {

struct AppIdentity {
    std::string name;
    std::string version;
    std::string identifier;
    std::string shell_version;
    // The installer kind of this program file ("nsis", "msi", … or "unknown"), read per call.
    std::function<std::string()> bundle_type;
};

bridge::HostModule app_module(AppIdentity identity, std::shared_ptr<EventHub> events);
bridge::HostModule event_module(std::shared_ptr<EventHub> events);

}  // namespace shell::builtins
