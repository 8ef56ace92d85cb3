#pragma once
// Child processes of the process benchmarks: started in a group of their own with a
// given environment, watched for their first-frame mark, measured and killed.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

int64_t MonotonicNs();

// This process's environment without the client's settings, then extra (NAME=value).
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra);

// Runs a program to its end; its exit code, -1 when it could not run or was killed.
int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& output);

class Child {
public:
    Child() = default;
    ~Child() { Kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // output receives stdout and stderr.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& output, std::string* error);
    pid_t Pid() const { return m_pid; }
    int64_t StartedNs() const { return m_startedNs; }
    bool Running();
    // The CLOCK_MONOTONIC nanoseconds the child wrote to markFile, -1 when it ended or
    // timeoutMs passed first.
    int64_t WaitForMark(const std::string& markFile, int timeoutMs);
    // CPU time of all its threads so far, -1 once it has ended.
    int64_t CpuNs();
    // Its resident set now, in kB; -1 once it has ended.
    int64_t ResidentKb();
    // Kills the group and reaps the child; its resource use (ru_maxrss: peak resident kB).
    rusage Kill();

private:
    pid_t m_pid = -1;
    int64_t m_startedNs = 0;
    rusage m_usage{};
};

}  // namespace bench
