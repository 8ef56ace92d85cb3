#pragma once
// One run of the client: started in a process group of its own (so the tools it starts
// go with it), watched for its end, killed when the scenario is over.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scenario {

struct ExitStatus {
    bool signaled = false;
    int code = 0;  // the exit code as the parent sees it (0..255), or the signal
    std::string Describe() const;
    // Codes compare as the low byte, so -1 matches 255.
    bool Is(long long expected) const { return !signaled && code == static_cast<int>(expected & 0xFF); }
};

class ClientProcess {
public:
    ClientProcess() = default;
    ~ClientProcess();
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    // environment holds NAME=value entries; output receives stdout and stderr.
    bool Start(const std::string& executable, const std::vector<std::string>& environment, const std::string& output,
               std::string* error);
    bool Started() const { return m_pid > 0 || m_exit.has_value(); }
    // Reaps the process once it has ended.
    bool Running();
    std::optional<ExitStatus> Exit();
    // Waits up to timeoutMs real milliseconds for the end; true when it has ended.
    bool WaitForExit(uint64_t timeoutMs);
    // Kills the whole group and reaps the client; nothing when it has ended.
    void Kill();

private:
    pid_t m_pid = -1;
    std::optional<ExitStatus> m_exit;
};

}  // namespace scenario
