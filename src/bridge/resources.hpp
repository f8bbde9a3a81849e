#pragma once
// Objects that the shell keeps for the page, named by integer handles.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace shell::bridge {

// Base of every object kept in the table; the page only ever sees its handle.
class Resource {
  public:
    virtual ~Resource() = default;
};

// The text for a handle that names no object: "The resource id 7 is invalid.".
std::string invalid_resource_text(std::uint64_t rid);

class ResourceTable {
  public:
    // Handles are counted from 1; the page may send any integer, so lookups take the full
    // unsigned range and never cut a handle down to a smaller type.
    using Rid = std::uint64_t;

    Rid add(std::shared_ptr<Resource> object);

    template <class T>
    std::shared_ptr<T> get(Rid rid) const {
        return std::dynamic_pointer_cast<T>(find(rid));
    }

    // The object behind a handle, or the page's text for a handle that names no object of this
    // kind.
    template <class T>
    std::expected<std::shared_ptr<T>, std::string> expect(Rid rid) const {
        if (auto object = get<T>(rid)) return object;
        return std::unexpected(invalid_resource_text(rid));
    }

    // Removes and drops the object; an unknown handle is an error with the page's text.
    std::expected<void, std::string> close(Rid rid);

  private:
    std::shared_ptr<Resource> find(Rid rid) const;

    mutable std::mutex mutex_;
    Rid next_ = 1;
    std::map<Rid, std::shared_ptr<Resource>> objects_;
};

// A handle as the page sends it: a non-negative integer; anything else is no handle.
std::optional<ResourceTable::Rid> read_rid(const nlohmann::json& value);

}  // namespace shell::bridge
