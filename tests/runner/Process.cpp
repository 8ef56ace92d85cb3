/*
 * Spawns a child in its own process group and keeps track of it until it is reaped. Running is the
 * non-blocking poll that Exit, WaitForExit and Kill all go through, so whichever of them first
 * notices the end also records the status. m_pid is positive only while a child is still to be
 * reaped; m_exit keeps the result until the next Start.
 */
#include "tests/runner/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace scenario {

std::string ExitStatus::Describe() const {
    if (signaled) return std::string("killed by signal ") + std::to_string(code) + " (" + strsignal(code) + ")";
    std::string text = "ended with code " + std::to_string(code);
    // Adds the signed reading: 255 gives "ended with code 255 (-1)".
    if (code > 127) text += " (" + std::to_string(code - 256) + ")";
    return text;
}

ClientProcess::~ClientProcess() { Kill(); }

bool ClientProcess::Start(const std::string& executable, const std::vector<std::string>& environment,
                          const std::string& output, std::string* error) {
    // Ends an earlier run first; the reset must follow, since Kill may record that run's exit
    // status.
    Kill();
    m_exit.reset();
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in order, so stdout must already be open on the output file here.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id, which kill(-m_pid) relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        *error = "cannot start " + executable + ": " + std::strerror(rc);
        return false;
    }
    m_pid = pid;
    return true;
}

bool ClientProcess::Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == 0) return true;
    if (r == m_pid) {
        ExitStatus e;
        e.signaled = WIFSIGNALED(status);
        e.code = e.signaled ? WTERMSIG(status) : WEXITSTATUS(status);
        m_exit = e;
        // Tools the client left behind belong to its group.
        kill(-m_pid, SIGKILL);
    }
    m_pid = -1;
    return false;
}

std::optional<ExitStatus> ClientProcess::Exit() {
    Running();
    return m_exit;
}

bool ClientProcess::WaitForExit(uint64_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running()) {
        // Tested after the poll, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ClientProcess::Kill() {
    if (!Running()) return;
    kill(-m_pid, SIGKILL);
    int status = 0;
    // A signal may interrupt the wait; it is repeated so that the child is reaped before m_pid is
    // dropped.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_exit = ExitStatus{true, SIGKILL};
    m_pid = -1;
}

}  // namespace scenario
