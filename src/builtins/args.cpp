/*
 * Turns a call's payload into an Args object, then reads named members with typed getters. Each
 * getter returns either the value or a text naming the member and the command. command_table wraps
 * every handler so this reading happens before the handler runs, and a payload that is not an
 * object never reaches it.
 */
#include "builtins/args.hpp"

namespace shell::builtins {

Result<Args> Args::of(const bridge::Invocation& invocation) {
    const std::string command(invocation.command);
    const auto* value = std::get_if<json>(&invocation.call.payload);
    // A byte payload is not JSON at all and gets its own text.
    if (!value) return std::unexpected("invalid args for command `" + command + "`: expected JSON");
    // A null payload reads as an empty object, so every member then reports missing.
    if (value->is_null()) return Args(json::object(), command);
    if (!value->is_object())
        return std::unexpected("invalid args for command `" + command + "`: expected an object");
    return Args(*value, command);
}

std::string Args::invalid(std::string_view name, std::string_view reason) const {
    return "invalid args `" + std::string(name) + "` for command `" + command_ +
           "`: " + std::string(reason);
}

const json& Args::get(std::string_view name) const {
    // Absent members return a reference to this shared null, so callers cannot tell an absent
    // member from an explicit null.
    static const json null;
    const auto it = object_.find(name);
    return it == object_.end() ? null : *it;
}

Result<const json*> Args::member(std::string_view name) const {
    const auto& value = get(name);
    // An explicit null counts as missing, the same as an absent member.
    if (value.is_null()) return std::unexpected(invalid(name, "missing"));
    return &value;
}

Result<std::string> Args::text(std::string_view name) const {
    auto value = member(name);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string()) return std::unexpected(invalid(name, "expected a string"));
    return (*value)->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_text(std::string_view name) const {
    // Absent or null gives an empty optional; a present member that is not a string is still an
    // error.
    if (get(name).is_null()) return std::optional<std::string>();
    auto value = text(name);
    if (!value) return std::unexpected(value.error());
    return std::optional<std::string>(std::move(*value));
}

Result<std::vector<std::string>> Args::texts(std::string_view name) const {
    auto value = member(name);
    if (!value) return std::unexpected(value.error());
    std::vector<std::string> list;
    if ((*value)->is_array()) {
        for (const auto& item : **value) {
            // The loop stops at the first item that is not a string, so the size check below then
            // fails. An empty array passes as an empty list.
            if (!item.is_string()) break;
            list.push_back(item.get<std::string>());
        }
        if (list.size() == (*value)->size()) return list;
    }
    return std::unexpected(invalid(name, "expected an array of strings"));
}

Result<double> Args::number(std::string_view name) const {
    auto value = member(name);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_number()) return std::unexpected(invalid(name, "expected a number"));
    return (*value)->get<double>();
}

Result<std::uint64_t> Args::id(std::string_view name) const {
    auto value = member(name);
    if (!value) return std::unexpected(value.error());
    // A JSON integer is stored either unsigned or signed, and only signed values are checked for
    // their sign. So 5 passes, while -1 is refused and 2.5 fails the integer test.
    if (!(*value)->is_number_integer() ||
        (!(*value)->is_number_unsigned() && (*value)->get<std::int64_t>() < 0))
        return std::unexpected(invalid(name, "expected a non-negative integer"));
    return (*value)->get<std::uint64_t>();
}

Result<bridge::ResourceTable::Rid> Args::rid(std::string_view name) const {
    auto value = id(name);
    if (!value) return std::unexpected(value.error());
    return *value;
}

Result<bool> Args::flag(std::string_view name) const {
    auto value = member(name);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_boolean()) return std::unexpected(invalid(name, "expected a boolean"));
    return (*value)->get<bool>();
}

bridge::CommandTable command_table(std::initializer_list<std::pair<const char*, Handler>> list) {
    bridge::CommandTable table;
    for (const auto& [name, handler] : list) {
        table[name] = [handler](const bridge::Invocation& invocation) -> bridge::CommandResult {
            auto args = Args::of(invocation);
            if (!args) return std::unexpected(args.error());
            return handler(invocation, *args);
        };
    }
    return table;
}

}  // namespace shell::builtins
