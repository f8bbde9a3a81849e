/*
 * Keeps entries in insertion order; get scans from the front, so among repeated names, in any
 * letter case, the first one added wins.
 */
#include "text/header_list.hpp"

#include "text/text.hpp"

namespace shell::text {

void HeaderList::add(std::string name, std::string value) {
    entries_.push_back({std::move(name), std::move(value)});
}

std::optional<std::string_view> HeaderList::get(std::string_view name) const {
    for (const auto& entry : entries_) {
        if (equals_ignoring_case(entry.name, name)) return entry.value;
    }
    return std::nullopt;
}

}  // namespace shell::text
