// Threads and the main thread's start on POSIX systems.
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.hpp"

extern char** environ;

namespace shell::platform {
namespace {

struct ThreadWork {
    std::string name;
    std::function<void()> work;
};

void* thread_main(void* data) {
    auto* work = static_cast<ThreadWork*>(data);
    name_current_thread(work->name);
    work->work();
    return nullptr;
}

std::string os_error(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

// Linux takes the main thread's name for the whole process's (ps, top, system monitors, pgrep and
// killall), so the main thread keeps the program's name; fatal-error reports still call it "main".
void prepare_main_thread() {}

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::optional<std::string> environment_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return value;
}

std::expected<void, std::string> run_on_thread(const std::string& name, std::size_t stack_size,
                                               std::function<void()> work) {
    pthread_attr_t attributes;
    if (const int e = pthread_attr_init(&attributes)) return std::unexpected(os_error(e));
    // The stack is reserved address space; pages are committed only when touched.
    if (const int e = pthread_attr_setstacksize(&attributes, stack_size)) {
        pthread_attr_destroy(&attributes);
        return std::unexpected(os_error(e));
    }
    ThreadWork data{name, std::move(work)};
    pthread_t thread;
    const int e = pthread_create(&thread, &attributes, thread_main, &data);
    pthread_attr_destroy(&attributes);
    if (e) return std::unexpected(os_error(e));
    pthread_join(thread, nullptr);
    return {};
}

void name_current_thread(const std::string& name) {
    // Linux keeps at most 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::expected<int, std::string> run_and_wait(const std::string& program,
                                             const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int e = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (e) return std::unexpected(os_error(e));
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return std::unexpected(os_error(errno));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace shell::platform
