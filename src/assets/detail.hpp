#pragma once
// Helpers shared by the serving's source files; not part of the module's interface.

#include <string>
#include <string_view>

namespace shell::assets {

// `bytes` as UTF-8, each maximal invalid subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace shell::assets
