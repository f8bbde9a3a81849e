// One line per budget, which scripts/bench.sh gathers into its closing tally:
//   budget NAME: FIGURE (goal GOAL) met      or      … missed
#pragma once

#include <cmath>
#include <cstdio>

namespace bench {

enum class Bound { at_most, at_least };

inline void report_budget(const char* name, double figure, double limit, const char* unit,
                          Bound bound = Bound::at_most, int digits = 1) {
    const bool at_least = bound == Bound::at_least;
    const bool met = std::isfinite(figure) && (at_least ? figure >= limit : figure <= limit);
    std::printf("budget %s: %.*f%s%s (goal %s %.*f%s%s) %s\n", name, digits, figure,
                *unit ? " " : "", unit, at_least ? "≥" : "≤", digits, limit, *unit ? " " : "", unit,
                met ? "met" : "missed");
    std::fflush(stdout);
}

}  // namespace bench
