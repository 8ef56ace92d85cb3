/*
 * Tests that a named mutex is shared by name between handles and processes on one simulated host,
 * and that the name lasts as long as something holds it. The second process is a small probe
 * program: ProbeCreate runs it to its end and returns its exit code, while HoldingProbe keeps it
 * alive with the name held until it is killed. ScopedHost sets the environment that the probes
 * inherit, so it must exist before they are spawned.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "support/scoped_host.h"

extern char** environ;

namespace {

using test_support::ScopedHost;

// The probe has to lie in the same folder as the test executable, whatever the working directory
// is.
std::string ProbePath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tessaly_named_mutex_probe").string();
}

// A second process creating the name: 0 new, 1 existing, 2 failure.
int ProbeCreate(const std::string& name) {
    std::string probe = ProbePath();
    char* argv[] = {probe.data(), const_cast<char*>(name.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, probe.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    // Also makes sure the probe is gone, and its hold on the name with it, before the caller goes
    // on.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A second process that keeps the name until killed.
class HoldingProbe {
public:
    // Returns once the probe has printed its report, so the name is already held by then. An empty
    // report means that nothing could be read.
    explicit HoldingProbe(const std::string& name) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        // The probe must not keep the write end of its own standard input, or it would never see
        // that input close.
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::string probe = ProbePath();
        char hold[] = "hold";
        char* argv[] = {probe.data(), const_cast<char*>(name.c_str()), hold, nullptr};
        posix_spawn(&m_pid, probe.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        // With the parent's copy of the write end open, the read below would block forever if the
        // probe ended without printing.
        close(fromChild[1]);
        m_stdin = toChild[1];
        char line[32] = {};
        ssize_t n = read(fromChild[0], line, sizeof line - 1);
        close(fromChild[0]);
        m_report = n > 0 ? std::string(line, static_cast<size_t>(n)) : "";
    }
    ~HoldingProbe() { Kill(); }
    HoldingProbe(const HoldingProbe&) = delete;
    HoldingProbe& operator=(const HoldingProbe&) = delete;

    const std::string& Report() const { return m_report; }
    // SIGKILL gives the probe no chance to clean up, and waiting for it ensures the name is no
    // longer in use on return. Clearing m_pid turns the destructor's later call into a no-op; a
    // pid of zero or less must not reach kill, which would signal a whole group.
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        close(m_stdin);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
    int m_stdin = -1;
    std::string m_report;
};

}  // namespace

TEST(NamedMutex, SecondProcessOnTheSameHostSeesTheName) {
    ScopedHost host;
    plat::HANDLE first = plat::CreateMutex("ORVEX");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_SUCCESS);
    EXPECT_EQ(ProbeCreate("ORVEX"), 1);
    EXPECT_EQ(ProbeCreate("ORVEX2"), 0);
    {
        // Points the environment at another folder until the block ends, so the name held in the
        // first host is new in this one.
        ScopedHost otherHost;
        EXPECT_EQ(ProbeCreate("ORVEX"), 0);
    }
    plat::CloseHandle(first);
}

TEST(NamedMutex, SecondHandleInTheProcessSharesTheObjectUntilTheLastClose) {
    ScopedHost host;
    plat::HANDLE first = plat::CreateMutex("ORVEX");
    plat::HANDLE second = plat::CreateMutex("ORVEX");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_ALREADY_EXISTS);
    EXPECT_NE(first, second);

    // Ownership is shared between the handles of one object.
    ASSERT_EQ(plat::WaitForSingleObject(first, 0), plat::WAIT_OBJECT_0);
    plat::DWORD fromOther = plat::WAIT_FAILED;
    // Goes through the second handle although the first was waited on; the timeout shows that both
    // lead to one owner.
    std::thread([&] { fromOther = plat::WaitForSingleObject(second, 0); }).join();
    EXPECT_EQ(fromOther, plat::WAIT_TIMEOUT);
    EXPECT_TRUE(plat::ReleaseMutex(second));

    plat::CloseHandle(first);
    // One handle is still open, so the name must exist; after the second close the same probe
    // finds it new.
    EXPECT_EQ(ProbeCreate("ORVEX"), 1);
    plat::CloseHandle(second);
    EXPECT_EQ(ProbeCreate("ORVEX"), 0);
}

TEST(NamedMutex, NameIsFreedWhenTheHoldingProcessDies) {
    ScopedHost host;
    HoldingProbe holder("ORVEX");
    ASSERT_EQ(holder.Report(), "held 0\n");
    plat::HANDLE seen = plat::CreateMutex("ORVEX");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_ALREADY_EXISTS);
    // Must be closed before the kill, or this process would itself keep the name alive and the
    // last create would report it as existing.
    plat::CloseHandle(seen);

    holder.Kill();
    plat::HANDLE mine = plat::CreateMutex("ORVEX");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_SUCCESS);
    plat::CloseHandle(mine);
}

TEST(NamedMutex, AnyNameStaysInTheOwnerOnlyLockFolder) {
    ScopedHost host;
    // Parent steps with both kinds of slash, a prefix with a backslash, a leading dot and
    // non-ASCII text: names that would go astray if used directly as file names.
    const char* names[] = {"..\\..\\escape", "../escape", "Global\\ORVEX", ".hidden", "名字"};
    for (const char* name : names) {
        plat::HANDLE h = plat::CreateMutex(name);
        ASSERT_NE(h, nullptr) << name;
        EXPECT_EQ(ProbeCreate(name), 1) << name;
        plat::CloseHandle(h);
    }
    std::filesystem::path kernel = std::filesystem::path(host.Dir()) / ".kernel";
    struct stat st {};
    ASSERT_EQ(stat(kernel.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kernel)) {
        ++files;
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
    }
    // One file for each of the five names, so no two names share a file, and the files remain
    // after the handles are closed.
    EXPECT_EQ(files, 5);
    // Walks the whole host folder, so a file that landed beside the lock folder or in a subfolder
    // of it would be found.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(host.Dir()))
        EXPECT_TRUE(entry.path() == kernel || entry.path().parent_path() == kernel) << entry.path();
}
