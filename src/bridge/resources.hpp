#pragma once
// Objects that the shell keeps for the page, named by integer handles.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace shell::bridge {

// Base of every object kept in the table; the page only ever sees its handle.
class Resource {
  public:
    virtual ~Resource() = default;
};

class ResourceTable {
  public:
    using Rid = std::uint32_t;

    Rid add(std::shared_ptr<Resource> object);

    template <class T>
    std::shared_ptr<T> get(Rid rid) const {
        return std::dynamic_pointer_cast<T>(find(rid));
    }

    // Removes and drops the object; an unknown handle is an error with the page's text.
    std::expected<void, std::string> close(Rid rid);

  private:
    std::shared_ptr<Resource> find(Rid rid) const;

    mutable std::mutex mutex_;
    Rid next_ = 1;
    std::map<Rid, std::shared_ptr<Resource>> objects_;
};

}  // namespace shell::bridge
