/*
 * Launches commands through the platform layer on a simulated machine and checks which ones start,
 * which exit codes come back and what a run does to drive letters. RunCmd takes a launch from
 * start to closed handle and returns an Outcome, while WriteScript and DiskpartCommand supply the
 * script file and the parameters that point at it. A script must be in place before the launch
 * unless its absence is the case under test. The timeout test fills in the launch structure
 * itself, because it has to look at the process while it still runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"
#include "platform/storage.h"
#include "support/case_name.h"
#include "temporary_host.h"

namespace {

using ProcessTest = TemporaryHost;

// When started is false, exitCode just keeps its initial 0, so check started before reading a 0 as
// success.
struct Outcome {
    bool started = false;
    plat::DWORD error = 0;
    plat::DWORD exitCode = 0;
};

// Blocks until the process ends, so it can't be used for a tool that waits on the test itself. A
// failed launch returns early with only error filled in.
Outcome RunCmd(const char* file, const std::string& parameters, const char* verb = nullptr) {
    plat::SHELLEXECUTEINFOA info;
    // Asks for the process handle in hProcess; the wait, the exit code and the close below all
    // depend on it.
    info.fMask = plat::SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters.c_str();
    info.nShow = plat::SW_HIDE;
    Outcome run;
    run.started = plat::ShellExecuteExA(&info);
    // Read straight after the launch, before another platform call can replace the code. It means
    // something only when started is false.
    run.error = plat::GetLastError();
    if (!run.started) return run;
    EXPECT_NE(info.hProcess, nullptr);
    EXPECT_EQ(plat::WaitForSingleObject(info.hProcess, plat::INFINITE), plat::WAIT_OBJECT_0);
    EXPECT_TRUE(plat::GetExitCodeProcess(info.hProcess, &run.exitCode));
    EXPECT_TRUE(plat::CloseHandle(info.hProcess));
    return run;
}

// Writes a script at a Windows path of drive C:.
void WriteScript(const std::string& windowsPath, const std::string& text) {
    std::string host = plat::MapPath(windowsPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    // Binary mode keeps the \r\n line ends of the script exactly as the test wrote them.
    std::ofstream(host, std::ios::binary) << text;
}

// The path goes in without quotes, even when it holds spaces: C:\s.txt gives "/c diskpart.exe /s
// C:\s.txt > nul".
std::string DiskpartCommand(const std::string& script) { return "/c diskpart.exe /s " + script + " > nul"; }

// A repartitioned type-1 drive's volumes wait for a rescan before they get letters again.
void RepartitionDrive() {
    sim::DriveSpec spec;
    spec.accessoryType = 1;
    ASSERT_TRUE(sim::AddDrive(spec).ok());
    ASSERT_TRUE(sim::UpdateMachine([](sim::Machine& m) {
                    return sim::Repartition(m.drives.at(0), 8LL << 30, "Public", 3, "Secret", 3);
                }).ok());
}

TEST_F(ProcessTest, RescanScriptWhosePathHoldsShellCharacters) {
    RepartitionDrive();
    // The public volume starts without a letter, so the letter found after the run shows that the
    // rescan really happened.
    ASSERT_EQ(LetterOf(false), 0);
    // Any of these would split or extend the command if a shell ever saw it.
    const std::string script = "C:\\odd & \"dir\"\\it's a 'script' & echo x > pwned; $(id).txt";
    WriteScript(script, "rescan\r\n");

    Outcome run = RunCmd("cmd.exe", DiskpartCommand(script));
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(LetterOf(false), 0);
    EXPECT_FALSE(std::filesystem::exists(plat::MapPath("C:\\odd & \"dir\"\\pwned")));
}

struct ScriptCase {
    const char* name;
    const char* text;  // null: no script file
    bool exitsZero;
    friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
};

const ScriptCase kScriptCases[] = {
    {"rescan twice", "rescan\r\nrescan\r\n", true},
    {"blank lines and comments", "\r\nrem repair letters\r\n  RESCAN  \r\n", true},
    {"unknown command", "rescan\r\nformat fs=ntfs quick\r\n", false},
    {"rescan with arguments", "rescan all\r\n", false},
    {"missing script", nullptr, false},
};

class ScriptRuns : public ProcessTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptRuns, ScriptResults) {
    const ScriptCase& c = GetParam();
    const std::string script = "C:\\Windows\\Temp\\case.txt";
    // The null-text case needs the file to be absent; removing a path that does not exist is no
    // error here.
    std::filesystem::remove(plat::MapPath(script));
    if (c.text) WriteScript(script, c.text);
    Outcome run = RunCmd("cmd.exe", DiskpartCommand(script));
    ASSERT_TRUE(run.started) << run.error;
    // Compares success with success, so a failing script may exit with whatever non-zero code it
    // likes; the code is printed on a mismatch.
    EXPECT_EQ(run.exitCode == 0, c.exitsZero) << run.exitCode;
}

INSTANTIATE_TEST_SUITE_P(Process, ScriptRuns, ::testing::ValuesIn(kScriptCases), test_support::CaseName());

TEST_F(ProcessTest, OnlyTheDiskToolCommandStarts) {
    const std::string script = "C:\\s.txt";
    WriteScript(script, "rescan\r\n");
    struct Case {
        const char* file;
        std::string parameters;
        const char* verb;
        plat::DWORD error;
    };
    // The script exists throughout, so a refusal comes from the command itself. A different
    // program gives ERROR_FILE_NOT_FOUND; cmd.exe with another command, switch, ending or verb, or
    // with no script or parameters, gives ERROR_INVALID_PARAMETER.
    const Case cases[] = {
        {"notepad.exe", DiskpartCommand(script), nullptr, plat::ERROR_FILE_NOT_FOUND},
        {"cmd.exe", "/c del C:\\s.txt", nullptr, plat::ERROR_INVALID_PARAMETER},
        {"cmd.exe", "/k diskpart.exe /s " + script + " > nul", nullptr, plat::ERROR_INVALID_PARAMETER},
        {"cmd.exe", "/c diskpart.exe /s " + script, nullptr, plat::ERROR_INVALID_PARAMETER},
        {"cmd.exe", "/c diskpart.exe /s  > nul", nullptr, plat::ERROR_INVALID_PARAMETER},
        {"cmd.exe", "", nullptr, plat::ERROR_INVALID_PARAMETER},
        {"cmd.exe", DiskpartCommand(script), "runas", plat::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        Outcome run = RunCmd(c.file, c.parameters, c.verb);
        EXPECT_FALSE(run.started) << c.file << " " << c.parameters;
        EXPECT_EQ(run.error, c.error) << c.file << " " << c.parameters;
    }
    // The accepted counterpart: the program name matches in any case, and "open" is as good as no
    // verb.
    EXPECT_TRUE(RunCmd("CMD.EXE", DiskpartCommand(script), "open").started);
}

TEST_F(ProcessTest, WaitTimesOutWhileTheToolRuns) {
    // A script on a FIFO keeps the tool reading until this test writes it.
    const std::string script = "C:\\pipe.txt";
    std::string host = plat::MapPath(script);
    ASSERT_EQ(mkfifo(host.c_str(), 0600), 0);
    plat::SHELLEXECUTEINFOA info;
    info.fMask = plat::SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = "cmd.exe";
    std::string parameters = DiskpartCommand(script);
    info.lpParameters = parameters.c_str();
    ASSERT_TRUE(plat::ShellExecuteExA(&info));
    EXPECT_EQ(plat::WaitForSingleObject(info.hProcess, 100), plat::WAIT_TIMEOUT);
    plat::DWORD code = 0;
    ASSERT_TRUE(plat::GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, plat::STILL_ACTIVE);
    // Opening the FIFO for writing pairs with the tool's read, and the temporary stream closes at
    // the end of the statement, which ends the script. The unknown command makes the exit code
    // non-zero, so it can't be confused with the initial 0.
    std::ofstream(host) << "bogus\r\n";
    EXPECT_EQ(plat::WaitForSingleObject(info.hProcess, plat::INFINITE), plat::WAIT_OBJECT_0);
    ASSERT_TRUE(plat::GetExitCodeProcess(info.hProcess, &code));
    EXPECT_NE(code, 0u);
    EXPECT_NE(code, plat::STILL_ACTIVE);
    EXPECT_TRUE(plat::CloseHandle(info.hProcess));
}

}  // namespace
