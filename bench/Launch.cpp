/*
 * Starts programs with posix_spawn, each as the leader of its own process group, and follows them
 * by pid. RunToEnd blocks until the program ends, while Child lets it run and polls it. The
 * measuring methods ask Running first, which reaps an ended child and clears the pid, so that no
 * later call signals or measures a pid the system has given to another process. Start and the
 * destructor go through Kill, so a new start does not leave the former child behind.
 */
#include "bench/Launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

extern char** environ;

namespace bench {
namespace {

bool Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::string& output,
           pid_t* pid, std::string* error) {
    // posix_spawn takes null-terminated pointer arrays. The pointers refer into argv and
    // environment, which must stay unchanged until the call returns.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in the order they were added: stderr is copied from stdout after that was
    // opened, so both write to the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's pid; this is what lets kill(-m_pid) reach
    // its descendants too.
    posix_spawnattr_setpgroup(&attributes, 0);
    int rc = posix_spawn(pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        if (error) *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    return true;
}

}  // namespace

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // rfind from position 0 can match only at the start, which makes it a prefix test.
        if (entry.rfind("TESSALY_", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& output) {
    pid_t pid = -1;
    if (!Spawn(argv, environment, output, &pid, nullptr)) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& output, std::string* error) {
    Kill();
    m_usage = {};
    // Taken before the spawn, so spans measured from it include creating the process.
    m_startedNs = MonotonicNs();
    return Spawn(argv, environment, output, &m_pid, error);
}

bool Child::Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    pid_t r = wait4(m_pid, &status, WNOHANG, &m_usage);
    if (r == 0) return true;
    // The leader is gone, but processes it started may live on in its group.
    kill(-m_pid, SIGKILL);
    m_pid = -1;
    return false;
}

int64_t Child::WaitForMark(const std::string& markFile, int timeoutMs) {
    const int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
    while (MonotonicNs() < deadline) {
        std::ifstream in(markFile);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The mark is complete once its line has ended.
        if (!text.empty() && text.back() == '\n') return std::stoll(text);
        if (!Running()) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

int64_t Child::CpuNs() {
    if (!Running()) return -1;
    clockid_t clock;
    timespec t{};
    if (clock_getcpuclockid(m_pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int64_t Child::ResidentKb() {
    if (!Running()) return -1;
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // For "VmRSS:    5120 kB" the part after the 6 characters of the label is parsed: stoll
        // skips the blanks and stops at the unit, giving 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    }
    return -1;
}

rusage Child::Kill() {
    if (m_pid > 0) {
        kill(-m_pid, SIGKILL);
        int status = 0;
        while (wait4(m_pid, &status, 0, &m_usage) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    // With no child left to kill, this is the usage saved when it was reaped, or zeros if none
    // was.
    return m_usage;
}

}  // namespace bench
