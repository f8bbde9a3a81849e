/*
 * Writes failure reports to stderr as "thread 'name' panicked at src/…:line: message" and ends the
 * process at once with panic_status. std::_Exit skips atexit handlers and static destructors.
 * Threads label themselves through name_thread_for_reports, and the terminate handler installed by
 * exit_101_on_uncaught_exceptions reports uncaught exceptions in the same format, without a
 * position.
 */
#include "lib/panic.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace shell {
namespace {

// Only the pointer is stored, so the name must outlive every report from its thread.
thread_local const char* thread_name = nullptr;

// The position from the repository's src/ folder on, whatever folder the build ran in.
std::string_view source_file(const std::source_location& where) {
    std::string_view file = where.file_name();
    // rfind uses the last "/src/", so "/build/x/src/lib/a.cpp" becomes "src/lib/a.cpp". A path
    // without "/src/" is kept whole.
    if (const auto at = file.rfind("/src/"); at != std::string_view::npos)
        file.remove_prefix(at + 1);
    return file;
}

void write_report(std::string_view position, std::string_view message) noexcept {
    const std::string_view name = thread_name ? thread_name : "<unnamed>";
    std::string line = "thread '" + std::string(name) + "' panicked";
    // An empty position, as from on_terminate, leaves out " at …".
    if (!position.empty()) line += " at " + std::string(position);
    line += ": " + std::string(message) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

[[noreturn]] void on_terminate() noexcept {
    std::string message = "std::terminate called without an exception";
    // With no active exception, the default message is kept.
    if (const auto exception = std::current_exception()) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            message = std::string("uncaught exception: ") + e.what();
        } catch (...) {
            message = "uncaught exception of an unknown type";
        }
    }
    write_report({}, message);
    std::_Exit(panic_status);
}

}  // namespace

void name_thread_for_reports(const char* name) noexcept { thread_name = name; }

void report_panic(std::string_view message, std::source_location where) noexcept {
    write_report(std::string(source_file(where)) + ":" + std::to_string(where.line()), message);
}

void panic(std::string_view message, std::source_location where) noexcept {
    report_panic(message, where);
    std::_Exit(panic_status);
}

void exit_with_line(std::string_view line) noexcept {
    // The line is printed alone, without the thread prefix of a panic report.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
    std::_Exit(panic_status);
}

void exit_101_on_uncaught_exceptions() noexcept { std::set_terminate(on_terminate); }

}  // namespace shell
