/*
 * Tests the include rules at three levels: MayInclude on single pairs of file and header, ScanTree
 * on a small temporary tree with forbidden includes at known lines, and ScanTree on the project's
 * own sources. ScanTree puts each include it parses through the same MayInclude, so the first
 * table pins the decisions and the second test pins the parsing, path resolution and line numbers.
 * The last test then applies both to the real tree.
 */
#include "unit/layers/IncludeRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>

#include "support/scoped_host.h"

namespace layers {

// gtest finds this through the namespace of Violation, so it has to stay there, outside the
// unnamed one. Without it a failed comparison of violation lists would print raw bytes.
void PrintTo(const Violation& v, std::ostream* os) { *os << v.file << ":" << v.line << " " << v.header; }

namespace {

namespace fs = std::filesystem;

TEST(IncludeRules, SayWhoMayIncludeWhat) {
    struct Case {
        const char* file;
        const char* header;
        bool allowed;
    };
    // The longest matching folder decides. "platform/linux/base/codepage.cpp" is under both
    // "platform/" and "platform/linux/base/"; the second wins, and its list of single headers
    // lacks "platform/kernel.h", so the include is refused. "nlohmann/json.hpp" and "vector" have
    // no top folder from the table and pass before a list is read.
    const Case cases[] = {
        {"device/FingerModuleVolumes.cpp", "platform/storage.h", true},
        {"device/FingerModuleVolumes.cpp", "sim/Machine.h", false},
        {"device/FingerModuleHandle.h", "device/ovFPDll.h", true},
        {"app/main.cpp", "mainwnd/MainWnd.h", true},
        {"mainwnd/MainWnd.cpp", "ui/Label.h", true},
        {"dialogs/MessageDlg.cpp", "sdk/SdkSupport.h", false},
        {"mainwnd/MainWnd.cpp", "tests/support/scoped_host.h", false},
        {"ui/Button.cpp", "platform/window.h", true},
        {"ui/Button.cpp", "app/log.h", false},
        {"ui/Button.cpp", "sim/Machine.h", false},
        {"ui/accessibility/atk/Module.cpp", "ui/Control.h", true},
        {"ui/accessibility/atk/Module.cpp", "dialogs/MessageDlg.h", false},
        {"platform/linux/window_paint.cpp", "ui/Control.h", false},
        {"platform/linux/window_paint.cpp", "sim/Storage.h", false},
        {"platform/linux/storage/volumes.cpp", "sim/Storage.h", true},
        {"platform/linux/storage/volumes.cpp", "device/ovFPDll.h", false},
        {"platform/linux/base/time.cpp", "platform/host.h", true},
        {"platform/linux/base/codepage.cpp", "platform/kernel.h", false},
        {"sim/Machine.h", "device/ovFPDll.h", false},
        {"sim/Devices.cpp", "platform/time.h", true},
        {"sim/Devices.cpp", "platform/window.h", false},
        {"sim/Devices.cpp", "platform/storage.h", false},
        {"sdk/Users.cpp", "device/ovFPDll.h", true},
        {"sdk/Users.cpp", "device/FingerModuleHandle.h", false},
        {"sdk/Users.cpp", "sim/Machine.h", true},
        {"sdk/Sensor.cpp", "platform/time.h", true},
        {"sdk/Sensor.cpp", "platform/window.h", false},
        {"tools/fpdrive/Panel.cpp", "sim/DriveCommands.h", true},
        {"tools/fpdrive/Panel.cpp", "mainwnd/MainWnd.h", false},
        {"tools/diskpart/main.cpp", "ui/Control.h", false},
        {"tools/another/main.cpp", "sim/Machine.h", false},
        {"tests/unit/sim/DriveCommandsTest.cpp", "device/ovFPDll.h", true},
        {"sim/Devices.cpp", "nlohmann/json.hpp", true},
        {"ui/Button.cpp", "vector", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MayInclude(c.file, c.header), c.allowed) << c.file << " including " << c.header;
}

// A tree of a few files, with forbidden includes written in each way a directive can be.
TEST(IncludeRules, AScanFindsEachForbiddenIncludeAtItsLine) {
    const fs::path root = test_support::MakeTempDir();
    // With an empty root the paths below would be relative, and the files would land in the
    // current directory.
    ASSERT_FALSE(root.empty());
    const std::pair<const char*, const char*> files[] = {
        {"sim/Machine.h", "#pragma once\n#include <vector>\n"},
        {"sim/Drive.h", "#include \"sim/Machine.h\"\n\n#include \"device/ovFPDll.h\"\n"},
        {"ui/Widget.cpp", "#  include <app/log.h>\n#include \"platform/window.h\"\n"},
        {"device/Service.cpp", "#include \"platform/storage.h\"\n  #include \"../sim/Machine.h\"\n"},
        {"tests/unit/Anything.cpp", "#include \"sim/Machine.h\"\n#include \"device/ovFPDll.h\"\n"},
    };
    for (const auto& [name, text] : files) {
        fs::create_directories((root / name).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the scan reads it.
        std::ofstream(root / name) << text;
    }
    Scan scan = ScanTree(root);
    // The scan holds only strings, so the tree can go before the checks, and a failed one leaves
    // no folder behind.
    fs::remove_all(root);

    // Files without a violation count as well, which shows they were read and not skipped.
    EXPECT_EQ(scan.files.size(), std::size(files));
    // Files are scanned in sorted order, whatever order they were written in.
    const std::vector<Violation> expected = {
        {"device/Service.cpp", 2, "sim/Machine.h"},
        {"sim/Drive.h", 3, "device/ovFPDll.h"},
        {"ui/Widget.cpp", 1, "app/log.h"},
    };
    EXPECT_EQ(scan.violations, expected);
}

// Every folder keeps to its layer. A rule whose folder holds no source any more is a
// rule that guards nothing, so it fails too.
TEST(IncludeRules, TheTreeKeepsEveryLayer) {
    Scan scan = ScanTree(TESSALY_SOURCE_DIR);
    // Each violation becomes a failure of its own, so one run lists them all.
    for (const Violation& v : scan.violations)
        ADD_FAILURE() << v.file << ":" << v.line << " may not include " << v.header;
    for (const Layer& layer : Layers()) {
        // ScanTree passes over a missing top folder in silence, so only this check notices it. A
        // file counts for every folder above it: one in "platform/linux/base/" also satisfies
        // "platform/".
        bool holdsSources = std::any_of(scan.files.begin(), scan.files.end(),
                                        [&](const std::string& f) { return f.starts_with(layer.folder); });
        EXPECT_TRUE(holdsSources) << layer.folder;
    }
}

}  // namespace
}  // namespace layers
