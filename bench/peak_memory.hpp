// The resident size of this process and its peak, from /proc/self/status (Linux).
#pragma once

#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), 0 when absent.
inline long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// Resets the peak resident size so that the next phase is measured on its own; answers the
// resident size in bytes at that moment.
inline double reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_kib("VmRSS:") * 1024.0;
}

// The peak resident size in bytes since the last reset.
inline double peak_bytes() { return status_kib("VmHWM:") * 1024.0; }

}  // namespace bench
