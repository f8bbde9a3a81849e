#pragma once
// The table of the front end compiled into this program (target shell::assets_compiled, which
// links the generated table built from dist/).

#include "assets/embedded_file_table.hpp"

namespace shell::assets {

EmbeddedFileTable compiled_file_table();

}  // namespace shell::assets
