#include "bridge/resources.hpp"

namespace shell::bridge {

ResourceTable::Rid ResourceTable::add(std::shared_ptr<Resource> object) {
    std::lock_guard lock(mutex_);
    const Rid rid = next_++;
    objects_.emplace(rid, std::move(object));
    return rid;
}

std::expected<void, std::string> ResourceTable::close(Rid rid) {
    std::shared_ptr<Resource> dropped;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(rid);
    if (it == objects_.end()) {
        return std::unexpected("The resource id " + std::to_string(rid) + " is invalid.");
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
