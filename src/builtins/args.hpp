#pragma once
// Reading a built-in command's JSON arguments into typed values, failing with a text that names
// the argument and the command ("invalid args `label` for command `title`: expected a string").

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/module.hpp"

namespace shell::builtins {

using nlohmann::json;
template <class T>
using Result = std::expected<T, std::string>;

class Args {
  public:
    // The call's arguments; they must be a JSON object (or nothing, read as an empty one).
    static Result<Args> of(const bridge::Invocation& invocation);

    Result<std::string> text(std::string_view name) const;
    Result<std::optional<std::string>> optional_text(std::string_view name) const;
    Result<std::vector<std::string>> texts(std::string_view name) const;
    Result<double> number(std::string_view name) const;
    Result<bridge::ResourceTable::Rid> rid(std::string_view name) const;
    Result<std::uint64_t> id(std::string_view name) const;
    Result<bool> flag(std::string_view name) const;
    // The raw member, or null when absent.
    const json& get(std::string_view name) const;

    std::string invalid(std::string_view name, std::string_view reason) const;
    const std::string& command() const noexcept { return command_; }

  private:
    Args(json object, std::string command) : object_(std::move(object)), command_(command) {}
    Result<const json*> member(std::string_view name) const;

    json object_;
    std::string command_;
};

using Handler = std::function<bridge::CommandResult(const bridge::Invocation&, const Args&)>;

// A command table whose handlers receive their arguments already read as an object.
bridge::CommandTable command_table(std::initializer_list<std::pair<const char*, Handler>> list);

}  // namespace shell::builtins
