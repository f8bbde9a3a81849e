// Turning a requested path into keys of the table. Nothing here touches a file system: a key
// is only ever compared with the keys of the table.
#include "assets/serve.hpp"

namespace shell::assets {

std::string key_from_name(std::string_view name) {
    std::string key;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            key += '/';
            key += part;
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

}  // namespace shell::assets
