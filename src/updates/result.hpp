#pragma once
// Failures of the update module travel as values holding the text the command fails with.

#include <expected>
#include <string>

namespace shell::updates {

template <typename T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace shell::updates
