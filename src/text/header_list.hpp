#pragma once
// An ordered list of header fields as they travel: names keep their spelling, repeated names
// stay separate entries, and lookups ignore the letter case of names.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::text {

class HeaderList {
  public:
    struct Entry {
        std::string name;
        std::string value;
        bool operator==(const Entry&) const = default;
    };
    using const_iterator = std::vector<Entry>::const_iterator;

    HeaderList() = default;
    HeaderList(std::initializer_list<Entry> entries) : entries_(entries) {}

    void add(std::string name, std::string value);
    // The value of the first entry named `name`, letter case ignored.
    std::optional<std::string_view> get(std::string_view name) const;
    bool has(std::string_view name) const { return get(name).has_value(); }

    const std::vector<Entry>& entries() const noexcept { return entries_; }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    bool operator==(const HeaderList&) const = default;

  private:
    std::vector<Entry> entries_;
};

}  // namespace shell::text
