#pragma once
// Fatal errors of the program: one report line on standard error that names the thread, where
// the failed check is and what happened, then exit status 101. The program is windowed, so its
// user sees none of this; the status and the line are for whoever started the process.

#include <source_location>
#include <string_view>

namespace shell {

inline constexpr int panic_status = 101;

// The name the calling thread's reports carry ("main", the context thread's name); a thread
// that was never named reports as "<unnamed>". The name must outlive the thread.
void name_thread_for_reports(const char* name) noexcept;

// Writes the calling thread's report without ending the process.
void report_panic(std::string_view message,
                  std::source_location where = std::source_location::current()) noexcept;

// Writes the report and ends the process with status 101 at once: other threads may be
// waiting on things that will never come, so nothing is unwound.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current()) noexcept;

// Writes `line` as it stands and ends the process with status 101.
[[noreturn]] void exit_with_line(std::string_view line) noexcept;

// An exception that nothing catches ends the process like a failed check (a report naming the
// exception, status 101) instead of the run-time library's abort.
void exit_101_on_uncaught_exceptions() noexcept;

}  // namespace shell
