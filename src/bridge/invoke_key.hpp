#pragma once
// The per-run key that every call of the page must carry.

#include <string>

namespace shell::bridge {

// 16 bytes from the system's random source as 20 Z85 characters.
std::string make_invoke_key();

}  // namespace shell::bridge
