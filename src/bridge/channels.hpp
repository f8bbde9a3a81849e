#pragma once
// Ordered message streams from the shell to the page, and the data that the page fetches when a
// value is too large to travel inside a script.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/call.hpp"

namespace shell::bridge {

// Runs a script in the page; callable from any thread.
using ScriptSink = std::function<void(std::string script)>;

// Values kept for "plugin:__SHELL_CHANNEL__|fetch", each taken once.
class ChannelData {
  public:
    std::uint32_t keep(Value value);
    std::optional<Value> take(std::uint32_t id);

  private:
    std::mutex mutex_;
    std::uint32_t next_ = 1;
    std::map<std::uint32_t, Value> values_;
};

// The script that hands a value to the page callback `callback_id`: inline when small, else
// kept and fetched by the page.
std::string delivery_script(std::uint32_t callback_id, Value value, ChannelData& data);
// The script that hands a value to the page callback `callback_id` inline, whatever its size.
std::string inline_delivery_script(std::uint32_t callback_id, const Value& value);

class Channel {
  public:
    Channel(std::uint32_t id, ScriptSink sink, std::shared_ptr<ChannelData> data);

    std::uint32_t id() const noexcept { return id_; }
    // Sends the next message; messages carry consecutive indexes from 0.
    void send(Value message);
    // Sends the end mark with the next index.
    void end();

  private:
    std::uint32_t id_;
    ScriptSink sink_;
    std::shared_ptr<ChannelData> data_;
    // Shared by copies, so a copied channel continues the same numbering.
    std::shared_ptr<std::atomic<std::uint32_t>> next_index_ =
        std::make_shared<std::atomic<std::uint32_t>>(0);
};

// The channel id of an argument "__CHANNEL__:<id>", if it is one.
std::optional<std::uint32_t> channel_id(const nlohmann::json& argument);

}  // namespace shell::bridge
