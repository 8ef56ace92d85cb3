#pragma once
// A program run as a child process with its own environment settings, its output
// collected, optionally under a minimal tracer that passes every signal on.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

struct ChildResult {
    bool exited = false;
    int exitCode = -1;
    bool signaled = false;
    int signal = 0;
    bool timedOut = false;
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    // env: settings on top of this process's environment; an empty value removes one.
    ChildProcess(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> env,
                 bool traced = false) {
        // Everything the child needs is built before fork: the child of a threaded
        // process may only call what is safe in a signal handler.
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (auto& setting : env) replaced = replaced || setting.first == name;
            if (!replaced) environment.push_back(entry);
        }
        for (auto& [name, value] : env) {
            if (!value.empty()) environment.push_back(name + "=" + value);
        }
        std::vector<char*> args, envp;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);

        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);  // crashes are the point here, cores are noise
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (traced) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        m_outReader = std::thread([this, fd = out[0]] { Drain(fd, &m_out); });
        m_errReader = std::thread([this, fd = err[0]] { Drain(fd, &m_err); });
    }

    ~ChildProcess() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            Wait(5000);
        }
        if (m_outReader.joinable()) m_outReader.join();
        if (m_errReader.joinable()) m_errReader.join();
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // True once the text appeared on standard error (or output) within the time.
    bool WaitForStderr(const std::string& text, int timeoutMs) { return WaitFor(m_err, text, timeoutMs); }
    bool WaitForStdout(const std::string& text, int timeoutMs) { return WaitFor(m_out, text, timeoutMs); }

    std::string Stdout() {
        std::lock_guard lock(m_mutex);
        return m_out;
    }
    std::string Stderr() {
        std::lock_guard lock(m_mutex);
        return m_err;
    }

    void Signal(int signalNumber) {
        if (m_pid > 0 && !m_reaped) kill(m_pid, signalNumber);
    }

    // False once the child has ended. Not for a traced child, whose stops only Wait handles.
    bool Running() {
        if (m_pid <= 0 || m_reaped) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid || WIFSTOPPED(status)) return true;
        m_reaped = true;
        m_status = status;
        return false;
    }

    // Waits for the end; kills the child when it takes longer than the time.
    ChildResult Wait(int timeoutMs) {
        ChildResult result;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pid > 0 && !m_reaped) {
            int status = 0;
            pid_t got = waitpid(m_pid, &status, WNOHANG);
            if (got == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    result.timedOut = true;
                    kill(m_pid, SIGKILL);
                    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (got < 0) break;
            if (WIFSTOPPED(status)) {
                // The stop after exec is the tracer's own; every other signal goes on.
                int pass = WSTOPSIG(status) == SIGTRAP && !m_sawExec ? 0 : WSTOPSIG(status);
                m_sawExec = true;
                ptrace(PTRACE_CONT, m_pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(pass)));
                continue;
            }
            m_reaped = true;
            m_status = status;
        }
        if (m_reaped) {
            result.exited = WIFEXITED(m_status);
            result.exitCode = result.exited ? WEXITSTATUS(m_status) : -1;
            result.signaled = WIFSIGNALED(m_status);
            result.signal = result.signaled ? WTERMSIG(m_status) : 0;
        }
        if (m_outReader.joinable()) m_outReader.join();
        if (m_errReader.joinable()) m_errReader.join();
        std::lock_guard lock(m_mutex);
        result.out = m_out;
        result.err = m_err;
        return result;
    }

private:
    bool WaitFor(const std::string& stream, const std::string& text, int timeoutMs) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return stream.find(text) != std::string::npos || (&stream == &m_err ? m_errClosed : m_outClosed);
        });
        return stream.find(text) != std::string::npos;
    }

    void Drain(int fd, std::string* into) {
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            std::lock_guard lock(m_mutex);
            into->append(buffer, static_cast<size_t>(n));
            m_changed.notify_all();
        }
        close(fd);
        std::lock_guard lock(m_mutex);
        (into == &m_err ? m_errClosed : m_outClosed) = true;
        m_changed.notify_all();
    }

    bool m_sawExec = false;
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_out, m_err;
    bool m_errClosed = false, m_outClosed = false;
    std::thread m_outReader, m_errReader;
};

// The folder of the running test program: the build's bin folder.
inline std::string BinDir() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string p(path, n > 0 ? static_cast<size_t>(n) : 0);
    return p.substr(0, p.rfind('/'));
}

// The program of that name on the PATH; empty when there is none.
inline std::string FindProgram(const char* name) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

}  // namespace test_support
