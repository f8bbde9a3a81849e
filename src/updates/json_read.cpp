/*
 * Reads typed fields from a JSON object, looking up a key or its alias and treating a null value
 * as absent. The required getter fails when the field is missing. The others then leave their
 * output as it was. Every type mismatch yields one text shape.
 */
#include "json_read.hpp"

namespace shell::updates {

// For example, a number at `name` gives "invalid type: number, expected a string at `name`".
std::string json_type_error(std::string_view field, std::string_view expected,
                            const nlohmann::json& got) {
    return "invalid type: " + std::string(got.type_name()) + ", expected " + std::string(expected) +
           " at `" + std::string(field) + "`";
}

// The key is tried before the alias, and empty names are skipped. A null under the key falls
// through to the alias.
const nlohmann::json* JsonObjectReader::find(std::string_view key, std::string_view alias) const {
    for (auto name : {key, alias}) {
        if (name.empty()) continue;
        auto it = object_.find(name);
        if (it != object_.end() && !it->is_null()) return &*it;
    }
    return nullptr;
}

Result<std::string> JsonObjectReader::required_string(std::string_view key,
                                                      std::string_view alias) const {
    const auto* v = find(key, alias);
    // Error texts name `key` even when the value came from the alias.
    if (!v) return fail("missing field `" + std::string(key) + "`");
    if (!v->is_string()) return fail(json_type_error(key, "a string", *v));
    return v->get<std::string>();
}

Result<std::optional<std::string>> JsonObjectReader::optional_string(std::string_view key,
                                                                     std::string_view alias) const {
    const auto* v = find(key, alias);
    if (!v) return std::optional<std::string>{};
    if (!v->is_string()) return fail(json_type_error(key, "a string", *v));
    return std::optional<std::string>{v->get<std::string>()};
}

Result<void> JsonObjectReader::string(std::string_view key, std::string_view alias,
                                      std::string& out) const {
    auto v = optional_string(key, alias);
    if (!v) return fail(v.error());
    // out keeps its earlier value when the field is absent.
    if (*v) out = std::move(**v);
    return {};
}

Result<void> JsonObjectReader::boolean(std::string_view key, std::string_view alias,
                                       bool& out) const {
    const auto* v = find(key, alias);
    if (!v) return {};
    if (!v->is_boolean()) return fail(json_type_error(key, "a boolean", *v));
    out = v->get<bool>();
    return {};
}

Result<void> JsonObjectReader::string_list(std::string_view key, std::string_view alias,
                                           std::vector<std::string>& out) const {
    const auto* v = find(key, alias);
    if (!v) return {};
    if (!v->is_array()) return fail(json_type_error(key, "a sequence", *v));
    std::vector<std::string> items;
    for (const auto& item : *v) {
        if (!item.is_string()) return fail(json_type_error(key, "a string", item));
        items.push_back(item.get<std::string>());
    }
    // out is replaced only after every item proved a string, so a bad item leaves it unchanged.
    out = std::move(items);
    return {};
}

}  // namespace shell::updates
