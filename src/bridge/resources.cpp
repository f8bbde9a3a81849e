/*
 * Keeps objects for the page in a map from handles to shared pointers, all under one mutex. `add`
 * takes handles from a counter that starts at 1 and only grows, so a closed handle is never given
 * out again. `find` returns null for an unknown handle.
 */
#include "bridge/resources.hpp"

namespace shell::bridge {

std::string invalid_resource_text(std::uint64_t rid) {
    return "The resource id " + std::to_string(rid) + " is invalid.";
}

std::optional<ResourceTable::Rid> read_rid(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // A signed JSON integer such as 5 is accepted as well; -1, 2.5 or the string "5" give no
    // handle.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

ResourceTable::Rid ResourceTable::add(std::shared_ptr<Resource> object) {
    std::lock_guard lock(mutex_);
    const Rid rid = next_++;
    objects_.emplace(rid, std::move(object));
    return rid;
}

std::expected<void, std::string> ResourceTable::close(Rid rid) {
    // This is declared before the lock, so reverse destruction order runs the object's destructor
    // only after the mutex is released.
    std::shared_ptr<Resource> dropped;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(rid);
    if (it == objects_.end()) {
        return std::unexpected(invalid_resource_text(rid));
    }
    dropped = std::move(it->second);
    objects_.erase(it);
    return {};
}

std::shared_ptr<Resource> ResourceTable::find(Rid rid) const {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(rid);
    return it == objects_.end() ? nullptr : it->second;
}

}  // namespace shell::bridge
