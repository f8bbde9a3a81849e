#pragma once
// The page document is served with a content-security policy that admits scripts only from the
// page's own origin (plus the hashes of the embedded script files), so a script written into
// the document itself would never run. The build refuses such a document instead.

#include <optional>
#include <string>
#include <string_view>

namespace embed {

/// Describes the first script written into the HTML text itself: a script element without a
/// "src" attribute, or an event-handler attribute ("on…"). None when every script is a file.
std::optional<std::string> find_inline_script(std::string_view html);

}  // namespace embed
