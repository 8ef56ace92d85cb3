/*
 * Checks how Windows library names are resolved to host libraries, and how the handles that come
 * back behave. A table of names, each with an optional map setting, runs the existence probe and
 * the load side by side, so the two must agree on each row; a test of its own holds the case where
 * they differ. The rest covers export lookup and the pairing of loads with frees. Each test sets
 * the map variable first, because the outcome of a load depends on it.
 */
#include <gtest/gtest.h>

#include "platform/library.h"
#include "support/scoped_host.h"

namespace {

using test_support::ScopedEnv;

struct LoadCase {
    const char* name;
    const char* map;  // TESSALY_LIBRARY_MAP, null for none
    bool loads;
};

// Used by GoogleTest when it prints a case. A null map needs its own text, since streaming a null
// char pointer is undefined.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name << " with map " << (c.map ? c.map : "(none)"); }

class LibraryLoadTest : public testing::TestWithParam<LoadCase> {};

// Whether a library is there (what the start-up probe asks) is whether it loads.
TEST_P(LibraryLoadTest, WindowsNamesMapToHostLibraries) {
    const LoadCase& c = GetParam();
    ScopedEnv map("TESSALY_LIBRARY_MAP", c.map);
    EXPECT_EQ(plat::LibraryExists(c.name), c.loads);
    // Cleared so that the error read below comes from LoadLibrary and not from the probe above.
    plat::SetLastError(0);
    plat::HMODULE module = plat::LoadLibrary(c.name);
    EXPECT_EQ(module != nullptr, c.loads);
    if (module) {
        EXPECT_TRUE(plat::FreeLibrary(module));
    } else {
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_MOD_NOT_FOUND);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, LibraryLoadTest,
                         testing::Values(LoadCase{"d3d9.dll", nullptr, true}, LoadCase{"D3D9.DLL", nullptr, true},
                                         LoadCase{"d3d9", nullptr, true}, LoadCase{"DbgHelp.dll", nullptr, true},
                                         LoadCase{"ovFPDll.dll", nullptr, false},
                                         LoadCase{"kernel32.dll", nullptr, false},
                                         LoadCase{"libGL.so.1", nullptr, false}, LoadCase{"", nullptr, false},
                                         LoadCase{"d3d9.dll", "d3d9.dll=/nonexistent/libGL.so.1", false},
                                         LoadCase{"DbgHelp.dll", "DBGHELP.DLL=/nonexistent/x.so", false},
                                         LoadCase{"d3d9.dll", "d3d9.dll=", false},
                                         LoadCase{"d3d9.dll", "other.dll=/nonexistent/x.so;d3d9.dll=libGL.so.1", true},
                                         LoadCase{"custom.dll", "custom.dll=libGL.so.1", true},
                                         LoadCase{"d3d9.dll", "d3d9.dll=/etc/passwd", false},
                                         LoadCase{"d3d9.dll", "d3d9.dll=/tmp", false},
                                         LoadCase{"d3d9.dll", "d3d9.dll=libnosuchthing.so.1", false}));

// The one kind of file that looks like a library and does not load: a program. Start-up
// finds the runtime there and warns only when loading it after the first frame fails.
TEST(LibraryTest, AProgramIsFoundButDoesNotLoad) {
    // On Linux this path is the running test program, so a real executable is at hand.
    ScopedEnv map("TESSALY_LIBRARY_MAP", "d3d9.dll=/proc/self/exe");
    EXPECT_TRUE(plat::LibraryExists("d3d9.dll"));
    EXPECT_EQ(plat::LoadLibrary("d3d9.dll"), nullptr);
}

TEST(LibraryTest, ExportsAreLookedUpByName) {
    ScopedEnv map("TESSALY_LIBRARY_MAP", nullptr);
    plat::HMODULE dbghelp = plat::LoadLibrary("DbgHelp.dll");
    ASSERT_NE(dbghelp, nullptr);
    EXPECT_NE(plat::GetProcAddress(dbghelp, "MiniDumpWriteDump"), nullptr);
    EXPECT_EQ(plat::GetProcAddress(dbghelp, "MiniDumpWriteDump"), plat::GetProcAddress(dbghelp, "MiniDumpWriteDump"));
    plat::SetLastError(0);
    // The module itself is loaded, so the error must blame the export and not the library.
    EXPECT_EQ(plat::GetProcAddress(dbghelp, "MiniDumpReadDumpStream"), nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_PROC_NOT_FOUND);
    plat::FreeLibrary(dbghelp);
}

TEST(LibraryTest, EachLoadNeedsItsOwnFree) {
    ScopedEnv map("TESSALY_LIBRARY_MAP", nullptr);
    plat::HMODULE first = plat::LoadLibrary("DbgHelp.dll");
    // Another spelling of the same library gives the same handle, but counts as a second load.
    plat::HMODULE second = plat::LoadLibrary("dbghelp");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Takes no reference: two frees, not three, unload the module below.
    EXPECT_EQ(plat::GetModuleHandle("DbgHelp.dll"), first);

    EXPECT_TRUE(plat::FreeLibrary(first));
    EXPECT_NE(plat::GetProcAddress(second, "MiniDumpWriteDump"), nullptr);
    EXPECT_TRUE(plat::FreeLibrary(second));

    // Both loads are given back, so the old handle value must now be refused by each call.
    EXPECT_EQ(plat::GetModuleHandle("DbgHelp.dll"), nullptr);
    EXPECT_FALSE(plat::FreeLibrary(first));
    EXPECT_EQ(plat::GetProcAddress(first, "MiniDumpWriteDump"), nullptr);
}

}  // namespace
