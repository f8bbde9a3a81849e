#pragma once
// Small readers for JSON objects whose keys may also be spelt with hyphens and whose optional
// members count as absent when null.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace shell::updates {

/// "invalid type: <what it is>, expected <expected> at `<field>`"
std::string json_type_error(std::string_view field, std::string_view expected,
                            const nlohmann::json& got);

class JsonObjectReader {
  public:
    explicit JsonObjectReader(const nlohmann::json& object) : object_(object) {}

    /// The member under `key` (or `alias` when given), or null when absent or null.
    const nlohmann::json* find(std::string_view key, std::string_view alias) const;

    Result<std::string> required_string(std::string_view key, std::string_view alias) const;
    Result<std::optional<std::string>> optional_string(std::string_view key,
                                                       std::string_view alias) const;
    /// Leaves `out` unchanged when the member is absent.
    Result<void> string(std::string_view key, std::string_view alias, std::string& out) const;
    Result<void> boolean(std::string_view key, std::string_view alias, bool& out) const;
    Result<void> string_list(std::string_view key, std::string_view alias,
                             std::vector<std::string>& out) const;

  private:
    const nlohmann::json& object_;
};

}  // namespace shell::updates
