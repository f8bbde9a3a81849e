/*
 * Builds the page scripts that hand values to page callbacks, either inline or as a fetch of a
 * kept value, and implements channels as ordered message streams over those scripts. ChannelData
 * holds large values under a mutex until the page's fetch call takes them by id, so a kept value
 * is handed out once and then dropped. Channel numbers every send and end from one counter that
 * its copies share, and passes each script to its sink.
 */
#include "bridge/channels.hpp"

#include <charconv>

#include "bridge/protocol.hpp"

namespace shell::bridge {
namespace {

// The page object through which every delivery script calls back into the page.
constexpr std::string_view internals = "window.__SHELL_INTERNALS__";

// A script that fetches kept data and passes `wrap(value)` to the callback.
std::string fetch_script(std::uint32_t callback_id, std::uint32_t data_id,
                         std::string_view wrap_open, std::string_view wrap_close) {
    std::string script(internals);
    script += ".invoke(\"";
    script += channel_fetch_key;
    // The fetch call names the kept value by its id in the Shell-Channel-Id header; once it
    // resolves, the callback gets the value inside the given wrap, and a failed fetch is only
    // logged to the console.
    script += "\", null, {headers: {\"Shell-Channel-Id\": \"" + std::to_string(data_id) + "\"}})";
    script += ".then((value) => " + std::string(internals) + ".runCallback(" +
              std::to_string(callback_id) + ", " + std::string(wrap_open) + "value" +
              std::string(wrap_close) + "), (error) => console.error(error));";
    return script;
}

}  // namespace

std::uint32_t ChannelData::keep(Value value) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and rise by one for each kept value.
    const auto id = next_++;
    values_.emplace(id, std::move(value));
    return id;
}

std::optional<Value> ChannelData::take(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(id);
    if (it == values_.end()) return std::nullopt;
    // Erasing the entry makes each value takeable once; a second take of the same id returns
    // nothing.
    auto value = std::move(it->second);
    values_.erase(it);
    return value;
}

std::string inline_delivery_script(std::uint32_t callback_id, const Value& value) {
    return std::string(internals) + ".runCallback(" + std::to_string(callback_id) + ", " +
           script_value(value) + ");";
}

std::string delivery_script(std::uint32_t callback_id, Value value, ChannelData& data) {
    // With empty wraps the fetched value reaches the callback as it is, the same shape the inline
    // script gives.
    if (fits_inline(value)) return inline_delivery_script(callback_id, value);
    return fetch_script(callback_id, data.keep(std::move(value)), "", "");
}

Channel::Channel(std::uint32_t id, ScriptSink sink, std::shared_ptr<ChannelData> data)
    : id_(id), sink_(std::move(sink)), data_(std::move(data)) {}

void Channel::send(Value message) {
    // fetch_add returns the old count, so the first message carries index 0, and copies sharing
    // the counter never reuse an index.
    const auto index = std::to_string(next_index_->fetch_add(1));
    if (fits_inline(message)) {
        sink_(std::string(internals) + ".runCallback(" + std::to_string(id_) +
              ", {message: " + script_value(message) + ", index: " + index + "});");
    } else {
        // The wrap rebuilds the inline shape around the fetched value, so the page sees {message,
        // index} on both paths.
        sink_(fetch_script(id_, data_->keep(std::move(message)),
                           "{message: ", ", index: " + index + "}"));
    }
}

void Channel::end() {
    const auto index = std::to_string(next_index_->fetch_add(1));
    // After two sends the end mark carries index 2, so the page can tell it has every message
    // before the end.
    sink_(std::string(internals) + ".runCallback(" + std::to_string(id_) +
          ", {end: true, index: " + index + "});");
}

std::optional<std::uint32_t> channel_id(const nlohmann::json& argument) {
    if (!argument.is_string()) return std::nullopt;
    const auto& text = argument.get_ref<const std::string&>();
    if (!text.starts_with(channel_prefix)) return std::nullopt;
    const std::string_view digits = std::string_view(text).substr(channel_prefix.size());
    std::uint32_t id = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The page writes its callback ids in plain decimal; "03" names no channel it made.
    const bool leading_zero = digits.size() > 1 && digits.front() == '0';
    // "__CHANNEL__:17" gives 17; an empty digit part, "17x" with its trailing letter, and
    // "4294967296" past the 32-bit range are each refused.
    if (ec != std::errc{} || ptr != digits.data() + digits.size() || digits.empty() ||
        leading_zero) {
        return std::nullopt;
    }
    return id;
}

}  // namespace shell::bridge
