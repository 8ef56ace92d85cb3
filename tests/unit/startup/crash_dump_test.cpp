/*
 * Tests crash dumps at three levels: naming and creating the file, running the dump writer inside
 * this process, and letting a separate program really crash. Tests that touch files use their own
 * ScopedHost, whose DriveC folder stands for drive c:. A child gets the host folder through
 * TESSALY_HOST, so its dumps appear where the parent looks for them. The crash tests wait for the
 * child to end before they judge its exit status and the files it left.
 */
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app/crash_dump.h"
#include "platform/crash.h"
#include "platform/time.h"
#include "support/scoped_host.h"
#include "unit/startup/child_process.h"

namespace {

using test_support::ChildProcess;
using test_support::ScopedEnv;
using test_support::ScopedHost;

namespace fs = std::filesystem;

// Selects by extension alone, so links and folders ending in .dmp are listed too, in no fixed
// order. The error code makes a missing folder, or a file in its place, give an empty list instead
// of an exception.
std::vector<std::string> Dumps(const std::string& folder) {
    std::vector<std::string> dumps;
    std::error_code ignored;
    for (auto& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.path().extension() == ".dmp") dumps.push_back(entry.path().filename().string());
    }
    return dumps;
}

// Returns fewer than n bytes when the file is shorter, and an empty string when it cannot be
// opened, because the length is cut to what was really read.
std::string Head(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The result is a full Windows path starting with "c:\", so callers that need the bare file name
// must drop three characters.
std::string NameAt(const plat::SYSTEMTIME& t) {
    char name[kDumpFileNameSize];
    BuildDumpFileName(t, name);
    return name;
}

// The cases pin the zero padding: year 999 becomes 0999 and month 3 becomes 03. The third field,
// the weekday, and the last, the milliseconds, leave no trace in the name.
TEST(CrashDumpTest, FileNameCarriesTheLocalTime) {
    struct Case {
        plat::SYSTEMTIME time;
        const char* name;
    };
    const Case cases[] = {
        {{2024, 1, 3, 31, 23, 59, 59, 999}, "c:\\KeystowDump_v1.0-20240131-235959.dmp"},
        {{2025, 3, 0, 5, 7, 8, 9, 0}, "c:\\KeystowDump_v1.0-20250305-070809.dmp"},
        {{999, 12, 0, 1, 0, 0, 0, 0}, "c:\\KeystowDump_v1.0-09991201-000000.dmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(NameAt(c.time), c.name);
}

// Sets the file-creation mask for a scope, so a mode the code asks for shows unmasked.
class ScopedUmask {
public:
    // umask returns the mask it replaces, so one call both sets the new mask and saves the old
    // one. The mask belongs to the whole process, hence the restore at the end of the scope.
    explicit ScopedUmask(mode_t mask) : m_old(umask(mask)) {}
    ~ScopedUmask() { umask(m_old); }

private:
    mode_t m_old;
};

// An unreadable file comes back as an empty string, which fails the comparisons below since they
// all expect some text.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The name of a dump is predictable, so whatever lies there may have been planted.
TEST(CrashDumpTest, CrashFilesAreNewOwnerOnlyFilesInDriveC) {
    ScopedHost host;
    // With a mask of 0 the mode seen below is the one the code asked for. A mask of 077 would turn
    // a careless 0666 into 0600 and let the check pass.
    ScopedUmask noMask(0);
    const std::string c = host.DriveC();
    const std::string victim = host.Dir() + "/victim";
    // This also creates the drive folder itself, which the files and links below need.
    fs::create_directories(c + "/folder.dmp");
    std::ofstream(victim) << "not for dumps";
    std::ofstream(c + "/old.dmp") << "an older dump of the same second";
    fs::create_symlink(victim, c + "/link.dmp");
    // Opening this link for creation would make its target appear, which the last check of the
    // test would notice.
    fs::create_symlink(host.Dir() + "/absent", c + "/dangling.dmp");
    struct Case {
        const char* windowsPath;
        const char* hostFile;  // null: refused
        const char* kept;      // what the file there holds afterwards, when refused
    };
    // A link gives way to a new regular file, whether or not its target exists. An existing
    // regular file or folder is refused, and so are another drive and a path without a drive.
    // Either slash and either case of the drive letter work.
    const Case cases[] = {
        {"c:\\new.dmp", "new.dmp", nullptr},
        {"C:/other.dmp", "other.dmp", nullptr},
        {"c:\\link.dmp", "link.dmp", nullptr},
        {"c:\\dangling.dmp", "dangling.dmp", nullptr},
        {"c:\\old.dmp", nullptr, "an older dump of the same second"},
        {"c:\\folder.dmp", nullptr, nullptr},
        {"d:\\x.dmp", nullptr, nullptr},
        {"x.dmp", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        int fd = plat::CreateCrashFile(c.windowsPath);
        EXPECT_EQ(fd >= 0, c.hostFile != nullptr) << c.windowsPath;
        if (fd >= 0) {
            EXPECT_EQ(write(fd, "MDMP", 4), 4);
            plat::CloseCrashFile(fd);
            const std::string path = host.DriveC() + "/" + c.hostFile;
            struct stat info;
            // lstat looks at the entry itself; stat would follow a remaining link and report the
            // regular file behind it.
            ASSERT_EQ(lstat(path.c_str(), &info), 0) << c.windowsPath;
            EXPECT_TRUE(S_ISREG(info.st_mode)) << c.windowsPath;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << c.windowsPath;
            EXPECT_EQ(ReadAll(path), "MDMP") << c.windowsPath;
        } else if (c.kept) {
            // The path is fixed because old.dmp is the one refused case that sets kept.
            EXPECT_EQ(ReadAll(host.DriveC() + "/old.dmp"), c.kept) << c.windowsPath;
        }
    }
    EXPECT_EQ(ReadAll(victim), "not for dumps");
    EXPECT_FALSE(fs::exists(host.Dir() + "/absent"));
}

TEST(CrashDumpTest, WriterReportsWhatItCouldNotHave) {
    struct Case {
        const char* label;
        const char* libraryMap;
        bool driveCIsAFile;
        int result;
    };
    const Case cases[] = {
        {"everything there", nullptr, false, 1},
        {"no dump library", "DbgHelp.dll=/nonexistent/libtessaly_dbghelp.so", false, -1},
        {"library without the entry", "DbgHelp.dll=libGL.so.1", false, -1},
        {"no file", nullptr, true, -1},
    };
    for (const Case& c : cases) {
        ScopedHost host;
        ScopedEnv map("TESSALY_LIBRARY_MAP", c.libraryMap);
        // A plain file where the drive folder belongs means nothing can be created below it.
        if (c.driveCIsAFile) std::ofstream(host.DriveC()) << "not a folder";
        EXPECT_EQ(WriteCrashDump(nullptr), c.result) << c.label;
        std::vector<std::string> dumps = Dumps(host.DriveC());
        // Must be an assertion that stops the test, as dumps[0] is read next.
        ASSERT_EQ(dumps.size(), c.result == 1 ? 1u : 0u) << c.label;
        if (c.result == 1) {
            EXPECT_EQ(Head(host.DriveC() + "/" + dumps[0], 4), "MDMP");
        }
    }
}

// The text in how is both the argument of the crash program and the suffix of the test name, so it
// must keep to letters, digits and underscores.
struct CrashCase {
    const char* how;
    int signalNumber;
    const char* signalName;
    const char* function;  // frame lldb must show
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CrashCase.
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.how; }

class CrashProgramTest : public testing::TestWithParam<CrashCase> {};

// Crashes the program once, checks how it ended and what its dump is called, then opens the dump
// in lldb to see the signal, the faulting function and a global variable.
TEST_P(CrashProgramTest, DumpShowsTheFaultingFrameAndData) {
    const CrashCase& c = GetParam();
    const std::string lldb = test_support::FindProgram("lldb");
    ASSERT_FALSE(lldb.empty()) << "lldb is part of packages.txt";
    ScopedHost host;
    const std::string program = test_support::BinDir() + "/tessaly_crash_program";

    plat::SYSTEMTIME before{}, after{};
    plat::GetLocalTime(&before);
    // The empty library map removes that variable from the child's environment, so a mapping set
    // for the test run cannot change which library is loaded.
    ChildProcess child({program, c.how}, {{"TESSALY_HOST", host.Dir()}, {"TESSALY_LIBRARY_MAP", ""}});
    ASSERT_TRUE(child.Started());
    const pid_t pid = child.Pid();
    test_support::ChildResult result = child.Wait(30000);
    plat::GetLocalTime(&after);

    // A written dump ends the process quietly, with the signal in the exit code.
    ASSERT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exited) << "killed by signal " << result.signal;
    // For SIGSEGV, 11 on Linux, the expected code is 139; for SIGABRT, 6, it is 134.
    EXPECT_EQ(result.exitCode, 128 + c.signalNumber);

    std::vector<std::string> dumps = Dumps(host.DriveC());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(std::regex_match(dumps[0], std::regex(R"(KeystowDump_v1\.0-\d{8}-\d{6}\.dmp)"))) << dumps[0];
    struct stat info;
    ASSERT_EQ(stat((host.DriveC() + "/" + dumps[0]).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a dump holds the process's memory";
    std::string windowsName = "c:\\" + dumps[0];
    // The fields run from year to second at fixed width, so text order is time order. The name
    // must lie between those of the two clock readings, provided the local clock does not step
    // back meanwhile.
    EXPECT_LE(NameAt(before), windowsName);
    EXPECT_GE(NameAt(after), windowsName);

    // Batch mode makes lldb quit after its commands, and skipping the init file keeps personal
    // settings out. The limit of 12 frames keeps the output short for the endless recursions.
    ChildProcess debugger({lldb, "--batch", "--no-lldbinit", "-c", host.DriveC() + "/" + dumps[0], program, "-o",
                           "thread backtrace -c 12", "-o", "target variable g_crashMarker"},
                          {});
    test_support::ChildResult shown = debugger.Wait(60000);
    ASSERT_FALSE(shown.timedOut);
    EXPECT_NE(shown.out.find(std::string("stop reason = signal ") + c.signalName), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(c.function), std::string::npos) << shown.out;
    // The program stores its own process id in the marker, so this ties the dump to this very run.
    // For id 1234 lldb prints "marker-1234\0", and the printed \0 keeps a longer number such as
    // 12345 from matching.
    EXPECT_NE(shown.out.find("= \"marker-" + std::to_string(pid) + "\\0"), std::string::npos) << shown.out;
}

// The overflow cases differ in the thread that runs out of stack: the main one, those started in
// different ways, and one started before the filter is installed. Signal handlers need a spare
// stack to run after an overflow, and Linux sets that per thread, so each kind needs its own case.
// An uncaught exception ends in abort, hence SIGABRT for "throw".
INSTANTIATE_TEST_SUITE_P(Crashes, CrashProgramTest,
                         testing::Values(CrashCase{"segv", SIGSEGV, "SIGSEGV", "CrashWithNullWrite"},
                                         CrashCase{"overflow", SIGSEGV, "SIGSEGV", "RecurseWithoutEnd"},
                                         CrashCase{"abort", SIGABRT, "SIGABRT", "AbortOnPurpose"},
                                         CrashCase{"throw", SIGABRT, "SIGABRT", "ThrowWithoutCatch"},
                                         CrashCase{"fpe", SIGFPE, "SIGFPE", "DivideByZero"},
                                         CrashCase{"thread", SIGSEGV, "SIGSEGV", "CrashOnWorkerThread"},
                                         CrashCase{"worker_overflow", SIGSEGV, "SIGSEGV", "RecurseWithoutEnd"},
                                         CrashCase{"thread_overflow", SIGSEGV, "SIGSEGV", "RecurseWithoutEnd"},
                                         CrashCase{"early_thread_overflow", SIGSEGV, "SIGSEGV", "RecurseWithoutEnd"},
                                         CrashCase{"sdl_thread_overflow", SIGSEGV, "SIGSEGV", "RecurseWithoutEnd"}),
                         [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.how); });

// Links planted under the names of the coming seconds: the dump replaces the one its
// second names, and nothing is written through any of them.
TEST(CrashProgramTest, ADumpIsNotWrittenThroughAPlantedLink) {
    ScopedHost host;
    fs::create_directories(host.DriveC());
    const std::string victim = host.Dir() + "/victim";
    std::ofstream(victim) << "not for dumps";
    // The dump has to be made within these 20 seconds to meet one of the links.
    constexpr int kSeconds = 20;
    const time_t now = time(nullptr);
    for (int ahead = 0; ahead < kSeconds; ++ahead) {
        const time_t at = now + ahead;
        tm local{};
        localtime_r(&at, &local);
        // tm counts years from 1900 and months from 0, so January 2024 is stored as 124 and 0.
        // Weekday and milliseconds stay 0 because the name does not use them.
        plat::SYSTEMTIME t{static_cast<uint16_t>(local.tm_year + 1900),
                           static_cast<uint16_t>(local.tm_mon + 1),
                           0,
                           static_cast<uint16_t>(local.tm_mday),
                           static_cast<uint16_t>(local.tm_hour),
                           static_cast<uint16_t>(local.tm_min),
                           static_cast<uint16_t>(local.tm_sec),
                           0};
        // substr(3) drops "c:\" and leaves the bare file name for the host folder.
        fs::create_symlink(victim, host.DriveC() + "/" + NameAt(t).substr(3));
    }
    ChildProcess child({test_support::BinDir() + "/tessaly_crash_program", "segv"},
                       {{"TESSALY_HOST", host.Dir()}, {"TESSALY_LIBRARY_MAP", ""}});
    test_support::ChildResult result = child.Wait(30000);
    ASSERT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ(ReadAll(victim), "not for dumps");
    int written = 0, links = 0;
    for (const std::string& name : Dumps(host.DriveC())) {
        const fs::path path = host.DriveC() + "/" + name;
        if (fs::is_symlink(path)) {
            ++links;
        } else {
            ++written;
            EXPECT_EQ(Head(path.string(), 4), "MDMP") << name;
        }
    }
    // Of 20 links one is replaced, leaving one regular file and 19 links. A dump under another
    // name would leave all 20.
    EXPECT_EQ(written, 1);
    EXPECT_EQ(links, kSeconds - 1);
}

// When no dump can be written the process must die of the signal itself, so that its parent sees a
// crash and not the exit code 139.
TEST(CrashProgramTest, WithoutADumpTheSignalEndsTheProcess) {
    struct Case {
        const char* label;
        bool traced;
        const char* libraryMap;
    };
    const Case cases[] = {
        {"under a tracer", true, ""},
        {"no dump library", false, "DbgHelp.dll=/nonexistent/libtessaly_dbghelp.so"},
    };
    for (const Case& c : cases) {
        ScopedHost host;
        ChildProcess child({test_support::BinDir() + "/tessaly_crash_program", "segv"},
                           {{"TESSALY_HOST", host.Dir()}, {"TESSALY_LIBRARY_MAP", c.libraryMap}}, c.traced);
        // For the traced case Wait also resumes the child at each stop and passes SIGSEGV on;
        // without that the child would stay stopped.
        test_support::ChildResult result = child.Wait(30000);
        ASSERT_FALSE(result.timedOut) << c.label;
        EXPECT_TRUE(result.signaled) << c.label << ": exit code " << result.exitCode;
        EXPECT_EQ(result.signal, SIGSEGV) << c.label;
        EXPECT_TRUE(Dumps(host.DriveC()).empty()) << c.label;
    }
}

}  // namespace
