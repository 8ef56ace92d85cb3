#include "platform/crash.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "platform/host.h"
#include "platform/library.h"

namespace plat {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic<TopLevelExceptionFilter> g_filter{nullptr};
std::atomic<pid_t> g_crashingThread{0};
std::atomic<bool> g_installed{false};
// The host folder of drive C:, fixed before any crash so the crash path need not allocate.
char g_driveC[PATH_MAX];

pid_t KernelThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The signal's own default: a core dump or a tracer's stop, as without a filter.
[[noreturn]] void EndWithDefault(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    syscall(SYS_tgkill, getpid(), KernelThreadId(), signalNumber);
    _exit(128 + signalNumber);
}

[[noreturn]] void HandleCrash(EXCEPTION_POINTERS* pointers) {
    pid_t self = KernelThreadId();
    pid_t first = 0;
    if (!g_crashingThread.compare_exchange_strong(first, self)) {
        if (first == self) EndWithDefault(pointers->signalNumber);  // the filter itself crashed
        for (;;) pause();                                           // the first crash ends the process
    }
    TopLevelExceptionFilter filter = g_filter.load();
    long result = filter ? filter(pointers) : EXCEPTION_CONTINUE_SEARCH;
    if (result == EXCEPTION_EXECUTE_HANDLER) _exit(128 + pointers->signalNumber);
    EndWithDefault(pointers->signalNumber);
}

uintptr_t InstructionOf(const void* context) {
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
}

void OnFatalSignal(int signalNumber, siginfo_t* info, void* context) {
    EXCEPTION_POINTERS pointers;
    pointers.signalNumber = signalNumber;
    pointers.signalCode = info->si_code;
    bool fromKernel = info->si_code > 0 && signalNumber != SIGABRT;
    pointers.faultAddress = fromKernel ? reinterpret_cast<uintptr_t>(info->si_addr) : InstructionOf(context);
    pointers.context = context;
    pointers.threadId = static_cast<DWORD>(KernelThreadId());
    HandleCrash(&pointers);
}

[[noreturn]] void OnTerminate() {
    ucontext_t context;
    getcontext(&context);
    EXCEPTION_POINTERS pointers;
    pointers.signalNumber = SIGABRT;
    pointers.signalCode = SI_USER;
    pointers.faultAddress = InstructionOf(&context);
    pointers.context = &context;
    pointers.threadId = static_cast<DWORD>(KernelThreadId());
    HandleCrash(&pointers);
}

void PrepareDriveC() {
    std::string dir = MapPath("C:\\");
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.size() >= sizeof g_driveC) dir.clear();
    memcpy(g_driveC, dir.c_str(), dir.size() + 1);
}

void InstallHandlers() {
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : kFatalSignals) sigaction(s, &action, nullptr);
    std::set_terminate(OnTerminate);
}

// What the dump library needs at crash time is loaded now, while allocating is allowed:
// the library stays resident and the time zone is read.
void PrepareCrashPath() {
    PrepareDriveC();
    if (HMODULE dbghelp = LoadLibrary("DbgHelp.dll")) GetProcAddress(dbghelp, "MiniDumpWriteDump");
    tzset();
}

}  // namespace

TopLevelExceptionFilter SetUnhandledExceptionFilter(TopLevelExceptionFilter filter) {
    if (!g_installed.exchange(true)) {
        PrepareCrashPath();
        InstallHandlers();
    }
    InstallCrashStack();
    return g_filter.exchange(filter);
}

bool IsDebuggerPresent() {
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[8192];
    size_t used = 0;
    for (ssize_t n; used < sizeof text - 1 && (n = read(fd, text + used, sizeof text - 1 - used)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        used += static_cast<size_t>(n);
    }
    close(fd);
    text[used] = '\0';
    const char* field = strstr(text, "\nTracerPid:");
    if (!field) return false;
    field += sizeof "\nTracerPid:" - 1;
    while (*field == ' ' || *field == '\t') ++field;
    return *field >= '1' && *field <= '9';
}

int CreateCrashFile(const char* windowsPath) {
    if (!windowsPath || (windowsPath[0] != 'c' && windowsPath[0] != 'C') || windowsPath[1] != ':' ||
        (windowsPath[2] != '\\' && windowsPath[2] != '/')) {
        return -1;
    }
    if (!g_installed.load()) PrepareDriveC();  // no crash can call this yet: allocating is fine
    if (!g_driveC[0]) return -1;
    char path[PATH_MAX];
    size_t used = strlen(g_driveC);
    memcpy(path, g_driveC, used);
    for (const char* p = windowsPath + 2; *p; ++p) {
        if (used + 1 >= sizeof path) return -1;
        path[used++] = (*p == '\\') ? '/' : *p;
    }
    path[used] = '\0';
    mkdir(g_driveC, 0755);
    // The name is predictable from the clock, so anything found there may be planted: a
    // link is removed (nothing here makes one), and the dump never goes into an old file.
    // A few tries, for a link planted again at once.
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno == EINTR) continue;
        if (errno != EEXIST) return -1;
        struct stat info;
        if (lstat(path, &info) == 0 && (!S_ISLNK(info.st_mode) || unlink(path) != 0)) return -1;
    }
    return -1;
}

void CloseCrashFile(int file) {
    if (file >= 0) close(file);
}

ProcessHandle GetCurrentProcess() { return reinterpret_cast<ProcessHandle>(static_cast<intptr_t>(-1)); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

}  // namespace plat
