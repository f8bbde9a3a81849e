#pragma once
// Calling a built-in module's commands as the bridge would, and reading what its channels send.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/module.hpp"
#include "builtins/args.hpp"

namespace shell::builtins::testing {

// One message of a channel as the page receives it: the value, or the end mark.
struct Delivery {
    std::uint32_t channel = 0;
    std::uint32_t index = 0;
    json message;  // null for the end mark
    bool end = false;
};

class FakeServices final : public bridge::ModuleServices {
  public:
    bridge::ResourceTable& resources() override { return resources_; }
    std::optional<bridge::Channel> open_channel(const json& argument) override;

    std::vector<Delivery> deliveries;

  private:
    bridge::ResourceTable resources_;
    std::shared_ptr<bridge::ChannelData> data_ = std::make_shared<bridge::ChannelData>();
};

// A module initialised once, its commands called with JSON or byte arguments.
class ModuleUnderTest {
  public:
    // Modules that share `services` share their resources and channels, as in the shell.
    explicit ModuleUnderTest(const bridge::HostModule& module,
                             std::shared_ptr<FakeServices> shared = {});

    bridge::CommandResult call(std::string_view command, bridge::Value args = json::object(),
                               std::string window = "main");
    // The JSON answer; fails the test on an error.
    json answer(std::string_view command, json args = json::object());
    // The error text; fails the test on a value.
    std::string failure(std::string_view command, bridge::Value args = json::object());

    std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();

  private:
    bridge::CommandTable commands_;
};

}  // namespace shell::builtins::testing
