#pragma once
// The "updater" host module until the update module is part of the build: it checks its settings
// at start-up as the real one does and refuses every command with a clear text.

#include "bridge/module.hpp"

namespace shell {

bridge::HostModule updater_module();

}  // namespace shell
