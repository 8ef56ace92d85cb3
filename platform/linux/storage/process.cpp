/*
 * Runs the disk tool for callers that ask for it the Windows way, through a cmd.exe command line.
 * ShellExecuteExA takes the script path out of that line, starts the tool directly with
 * posix_spawn and leaves the child to a detached thread that waits for it. That thread and the
 * returned handle share one ProcessObject, which is how GetExitCodeProcess can still answer after
 * the child has been reaped.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/linux/kernel_object.h"
#include "platform/linux/storage/system_tools.h"
#include "platform/utf8.h"

extern char** environ;

namespace plat {
namespace {

// A type of its own, so that the cast in GetExitCodeProcess can tell a process handle from handles
// to other kernel objects.
struct ProcessObject final : EndingObject {};

// Folds ASCII letters only and ignores the locale; other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The one command line the client gives cmd.exe. Everything between the fixed words is
// the script path, taken as it stands: it never reaches a shell.
std::optional<std::string> ScriptOfDiskpartCommand(std::string_view parameters) {
    constexpr std::string_view kHead = "/c diskpart.exe /s ";
    constexpr std::string_view kTail = " > nul";
    // The head has 19 characters and the tail 6, so a line of 25 or fewer holds no script, and the
    // subtractions below cannot wrap. With C:\a.txt as the script the line has 33 characters and
    // substr(19, 8) yields the path.
    if (parameters.size() <= kHead.size() + kTail.size()) return std::nullopt;
    if (!EqualsNoCase(parameters.substr(0, kHead.size()), kHead) ||
        !EqualsNoCase(parameters.substr(parameters.size() - kTail.size()), kTail))
        return std::nullopt;
    std::string_view script = parameters.substr(kHead.size(), parameters.size() - kHead.size() - kTail.size());
    if (script.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
    return std::string(script);
}

// The child sees the same host even when this process chose it after start-up.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> env;
    // An inherited TESSALY_HOST is dropped, so the child finds a single entry, the one appended
    // below.
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "TESSALY_HOST=", 13) != 0) env.emplace_back(*e);
    env.push_back("TESSALY_HOST=" + HostDir());
    return env;
}

// The pointers aim into the strings' own buffers, so the vector must stay alive and unchanged
// until posix_spawn has returned. The closing null is what ends argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A child killed by a signal gets 128 plus the signal number, as shells report it: signal 9 gives
// 137.
DWORD ExitCodeOf(int status) {
    if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return static_cast<DWORD>(128 + WTERMSIG(status));
    return 1;
}

pid_t Spawn(const std::string& program, std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    // "> nul": output and errors go nowhere, and there is no input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, and it does not search PATH,
    // so program has to be a path.
    int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

}  // namespace

bool ShellExecuteExA(SHELLEXECUTEINFOA* info) {
    if (!info || !info->lpFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (info->lpVerb && *info->lpVerb && !EqualsNoCase(info->lpVerb, "open")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // No cmd.exe is run; the name merely selects the one command line that is parsed below.
    if (!EqualsNoCase(info->lpFile, "cmd.exe")) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::optional<std::string> script = ScriptOfDiskpartCommand(info->lpParameters ? info->lpParameters : "");
    if (!script) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string scriptPath = AnsiToUtf8(*script);
    std::string tool = storage::DiskpartTool();
    if (tool.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }

    auto process = std::make_shared<ProcessObject>();
    // The script path travels as one argument of its own, so spaces in it need no quoting.
    pid_t pid = Spawn(tool, {"diskpart.exe", "/s", scriptPath});
    if (pid < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    try {
        // Reaps the child whether or not anyone keeps the handle.
        std::thread([process, pid] {
            int status = 0;
            pid_t r;
            // A signal can interrupt the wait while the child is still running, so EINTR waits
            // again. Any other failure is recorded as exit code 1.
            do r = waitpid(pid, &status, 0);
            while (r < 0 && errno == EINTR);
            process->End(r == pid ? ExitCodeOf(status) : 1);
        }).detach();
    } catch (const std::system_error&) {
        // Without a reaper nobody could tell its end; the child is left to init.
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Without SEE_MASK_NOCLOSEPROCESS the caller gets a null hProcess, and the thread's reference
    // alone keeps the ProcessObject alive.
    info->hProcess = (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? AdoptKernelObject(process) : nullptr;
    SetLastError(ERROR_SUCCESS);
    return true;
}

// A handle to another kind of object fails the cast and is refused like an unknown one; on failure
// the output is not written.
bool GetExitCodeProcess(HANDLE handle, DWORD* exitCode) {
    auto object = std::dynamic_pointer_cast<ProcessObject>(LookUpKernelObject(handle));
    if (!object || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *exitCode = object->ExitCode();
    return true;
}

}  // namespace plat
