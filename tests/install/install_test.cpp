// The tree `cmake --install` leaves in a prefix, checked as a desktop and a user take it:
// what lies where, what the validators say of the desktop files, and the client started
// by its command on the path.

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/x_display.h"
#include "install/installed_client.h"
#include "install/installed_tree.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::ChildResult;
using test_support::InstalledClient;

// Checks an installed prefix from two sides. The InstallTreeTest cases read the tree as it lies:
// its entries, file contents, icon headers and desktop metadata. The InstalledClientTest cases
// start the client from the prefix's bin folder and watch its windows, a crash dump, a repartition
// and its X window class. Prefix, program folder, source folder and version come in as
// compile-time macros, and the paths below are built from them once for both groups. The tests
// only read the prefix, while each client started here is given its drive before it starts.
const std::string kPrefix = TESSALY_INSTALL_PREFIX;
// Relative to the prefix: it is joined both after kPrefix and after the "../" of the links in bin.
const std::string kProgramDir = TESSALY_INSTALL_PROGRAM_DIR;
const std::string kBin = kPrefix + "/bin";
const std::string kDesktopEntry = kPrefix + "/share/applications/tessaly.desktop";
const std::string kMetainfo = kPrefix + "/share/metainfo/org.tessaly.client.metainfo.xml";
// Used both for the expected tree and for the size check, so a size added here must be installed
// and have the right pixels.
const std::vector<int> kIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

// A file that cannot be opened reads as an empty string, which gives no keys in DesktopEntryKeys
// and 0 by 0 in PngSize.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The keys of the main group, without the translated ones.
std::map<std::string, std::string> DesktopEntryKeys(const std::string& path) {
    std::map<std::string, std::string> keys;
    std::istringstream in(ReadFile(path));
    bool inMainGroup = false;
    for (std::string line; std::getline(in, line);) {
        // Each group header switches the collecting on or off, so keys of a later group, such as
        // an action's own Exec, do not overwrite those of the main one.
        if (!line.empty() && line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        size_t eq = line.find('=');
        // A bracket before the equals sign marks a translated key: "Name[de]=X" has it at 4 and
        // the sign at 8, so it is skipped. "Exec=tessaly" has none, npos is greater than any
        // position, and it is kept; so is a bracket inside the value.
        if (inMainGroup && eq != std::string::npos && line.find('[') > eq)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// Width and height from a PNG's header; 0 by 0 when it is no PNG.
std::pair<int, int> PngSize(const std::string& path) {
    std::string bytes = ReadFile(path);
    // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
    // type at 12, then width at 16 and height at 20. The size check comes first so that number
    // never reads past the end.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto number = [&](size_t at) {
        int value = 0;
        // PNG stores numbers with the high byte first: 00 00 01 00 becomes 256. Without the cast a
        // byte from 0x80 up could be negative and spoil the higher bits.
        for (size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return {number(16), number(20)};
}

TEST(InstallTreeTest, HoldsTheClientItsToolsAndDesktopFilesAndNothingElse) {
    // Paths are relative to the prefix, and a link is written with its target after the arrow. The
    // sets are compared whole, so an extra file fails the test as much as a missing one.
    std::set<std::string> expected = {
        "bin/tessaly -> ../" + kProgramDir + "/tessaly",
        "bin/fpdrive -> ../" + kProgramDir + "/fpdrive",
        kProgramDir + "/tessaly",
        kProgramDir + "/fpdrive",
        kProgramDir + "/tessaly-diskpart",
        kProgramDir + "/libovFPDll.so",
        kProgramDir + "/libtessaly_dbghelp.so",
        kProgramDir + "/libtessaly_atk.so",
        kProgramDir + "/English.ini",
        kProgramDir + "/Chinese.ini",
        "share/applications/tessaly.desktop",
        "share/metainfo/org.tessaly.client.metainfo.xml",
        "share/icons/hicolor/scalable/apps/tessaly.svg",
    };
    for (int size : kIconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        expected.insert("share/icons/hicolor/" + name + "/apps/tessaly.png");
    }
    EXPECT_EQ(test_support::TreeEntries(kPrefix), expected);

    // The commands run what the folder holds, and that runs from a copy of the sources' files.
    for (const char* program : {"tessaly", "fpdrive"}) {
        // Both sides are resolved, since the prefix itself may lie behind a link. A missing path
        // throws, which also fails the test.
        EXPECT_EQ(fs::canonical(kBin + "/" + program), fs::canonical(kPrefix + "/" + kProgramDir + "/" + program));
    }
    for (const char* program : {"tessaly", "fpdrive", "tessaly-diskpart"}) {
        EXPECT_EQ(access((kPrefix + "/" + kProgramDir + "/" + program).c_str(), X_OK), 0) << program;
    }
    for (const char* language : {"English.ini", "Chinese.ini"}) {
        EXPECT_EQ(ReadFile(kPrefix + "/" + kProgramDir + "/" + language),
                  ReadFile(std::string(TESSALY_SOURCE_DIR) + "/lang/" + language))
            << language;
    }
}

TEST(InstallTreeTest, IconsAreTheSvgAndItsRenderingsAtTheirSizes) {
    for (int size : kIconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(PngSize(kPrefix + "/share/icons/hicolor/" + name + "/apps/tessaly.png"), std::make_pair(size, size))
            << name;
    }
    EXPECT_EQ(ReadFile(kPrefix + "/share/icons/hicolor/scalable/apps/tessaly.svg"),
              ReadFile(std::string(TESSALY_SOURCE_DIR) + "/app/resources/icon.svg"));
}

TEST(InstallTreeTest, DesktopEntryAndMetainfoPassTheirValidatorsAndNameWhatIsInstalled) {
    // Every finding counts, down to the pedantic ones, which do not fail the validator itself.
    ChildResult entry = test_support::RunTool({"desktop-file-validate", kDesktopEntry});
    EXPECT_TRUE(entry.exited && entry.exitCode == 0 && entry.out.empty() && entry.err.empty())
        << entry.out << entry.err;
    // Without the network the result does not hang on whether the addresses in the file can be
    // reached.
    ChildResult metainfo =
        test_support::RunTool({"appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", kMetainfo});
    EXPECT_TRUE(metainfo.exited && metainfo.exitCode == 0) << metainfo.out << metainfo.err;
    for (const char* finding : {"E: ", "W: ", "I: ", "P: "}) {
        EXPECT_EQ(metainfo.out.find(finding), std::string::npos) << metainfo.out;
    }

    std::map<std::string, std::string> keys = DesktopEntryKeys(kDesktopEntry);
    // The whole value is taken as a file name in bin, so Exec has to be the bare command; "tessaly
    // %U" would fail here.
    EXPECT_EQ(access((kBin + "/" + keys["Exec"]).c_str(), X_OK), 0) << "Exec=" << keys["Exec"];
    EXPECT_TRUE(fs::exists(kPrefix + "/share/icons/hicolor/48x48/apps/" + keys["Icon"] + ".png"))
        << "Icon=" << keys["Icon"];
    const std::string info = ReadFile(kMetainfo);
    EXPECT_NE(info.find("<launchable type=\"desktop-id\">tessaly.desktop</launchable>"), std::string::npos);
    // The macro must be a string literal, as it is joined to its neighbours at compile time.
    EXPECT_NE(info.find("<release version=\"" TESSALY_VERSION "\""), std::string::npos) << "release of another version";
    for (const char* program : {"tessaly", "fpdrive"}) {
        EXPECT_NE(info.find(std::string("<binary>") + program + "</binary>"), std::string::npos) << program;
    }
}

TEST(InstalledClientTest, StartsOnANewDrive) { EXPECT_TRUE(test_support::StartsOnANewDrive(kBin)); }

TEST(InstalledClientTest, CrashLeavesADumpThroughTheLibraryBesideIt) {
    InstalledClient client(kBin);
    ASSERT_TRUE(client.Drive({"drive", "type=4", "capacity=16GiB"}));
    ASSERT_TRUE(client.Start());
    // The signal waits for the main window, so that the crash hits a client that is up and not one
    // still starting.
    ASSERT_NE(client.WaitForWindow("ORVEX"), 0u);
    // To the first thread, which runs the message loop; a signal to the process may reach any thread.
    syscall(SYS_tgkill, client.Process().Pid(), client.Process().Pid(), SIGSEGV);
    ChildResult result = client.Process().Wait(30000);
    // 128 plus the signal's number, 139 for SIGSEGV as 11 on Linux.
    EXPECT_EQ(result.exitCode, 128 + SIGSEGV) << result.err;
    int dumps = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(client.Host().DriveC())) {
        // Adds 1 for a dump that has content and 0 otherwise; an empty .dmp file does not count.
        dumps += file.path().extension() == ".dmp" && file.file_size() > 0;
    }
    EXPECT_EQ(dumps, 1);
}

TEST(InstalledClientTest, RepartitionsWithTheDiskToolBesideIt) {
    InstalledClient client(kBin);
    ASSERT_TRUE(client.Drive({"drive", "type=4", "capacity=16GiB", "password=\"abc123\"", "fingers=A:\"admin\""}));
    ASSERT_TRUE(client.Start());
    uint64_t main = client.WaitForWindow("ORVEX");
    ASSERT_NE(main, 0u);
    nlohmann::json tree;
    auto fingerLogin = [](const nlohmann::json& t) { return InstalledClient::Shown(t, "checkzhiwen") != nullptr; };
    ASSERT_TRUE(client.WaitForTree(main, fingerLogin, &tree)) << tree.dump();
    // The finger stays on the sensor until the login button has been clicked, and is lifted only
    // then.
    ASSERT_TRUE(client.Drive({"finger", "A"}));
    ASSERT_TRUE(client.ClickWhenShown(main, "btn_udisk_operator"));
    ASSERT_TRUE(client.Drive({"lift"}));
    // A new split, dragged on the slider, is what enables the partition button.
    ASSERT_TRUE(client.WaitForTree(
        main, [](const nlohmann::json& t) { return InstalledClient::Shown(t, "slider_operator_size") != nullptr; },
        &tree));
    // A reference into tree, which thumbAt also uses: both are good only until tree is filled
    // again by the wait for the progress window.
    const nlohmann::json& slider = *InstalledClient::Shown(tree, "slider_operator_size");
    auto thumbAt = [&](int value) {
        // Multiplies before dividing, to keep the integer result exact to a pixel. With x 200,
        // width 300 and a range of 0 to 100, the value 40 lies at 200 + 40 * 300 / 100 = 320.
        return slider["x"].get<int>() + (value - slider["min"].get<int>()) * slider["width"].get<int>() /
                                            (slider["max"].get<int>() - slider["min"].get<int>());
    };
    const int y = slider["y"].get<int>() + slider["height"].get<int>() / 2;
    const auto window = ui::AutomationWindow::Handle(main);
    ui::AutomationClient& automation = client.Automation();
    ASSERT_TRUE(automation.Mouse("move", thumbAt(slider["value"]), y, window) &&
                automation.Mouse("down", thumbAt(slider["value"]), y, window) &&
                automation.Mouse("move", thumbAt(40), y, window) && automation.Mouse("up", thumbAt(40), y, window));
    ASSERT_TRUE(client.ClickWhenShown(main, "btn_operator_udisk"));
    uint64_t question = client.WaitForWindow("MessageDlg");
    ASSERT_NE(question, 0u) << "no question before the repartition";
    ASSERT_TRUE(client.ClickWhenShown(question, "confirm_btn"));
    // Question and progress window share the name MessageDlg, so the question's handle goes along
    // to tell them apart.
    uint64_t progress = client.WaitForWindow("MessageDlg", question);
    ASSERT_NE(progress, 0u) << "no progress window";
    // The confirm button showing is taken as the end of the work; the title is then read from that
    // same tree.
    ASSERT_TRUE(client.WaitForTree(
        progress, [](const nlohmann::json& t) { return InstalledClient::Shown(t, "process_confirm_btn") != nullptr; },
        &tree))
        << tree.dump();
    EXPECT_EQ(InstalledClient::TextOf(tree, "message_process_title"), "make partition successfully");

    // The host runs the disk tool it found beside the client.
    const std::string tool = client.Host().Dir() + "/C/Windows/System32/diskpart.exe";
    ASSERT_TRUE(fs::is_symlink(tool));
    EXPECT_EQ(fs::canonical(tool), fs::canonical(kPrefix + "/" + kProgramDir + "/tessaly-diskpart"));
}

// Docks group a window under the desktop entry whose StartupWMClass is the window's class.
TEST(InstalledClientTest, WindowClassIsTheDesktopEntrysStartupWMClass) {
    std::string missing = test_support::XDisplay::MissingPrograms();
    if (!missing.empty())
        GTEST_SKIP() << "needs a virtual X display: " << missing << " not installed (see packages.txt)";
    // Declared before the client, so it is destroyed after it and the client never outlives its
    // display.
    test_support::XDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
    // Copied out of a temporary map; a reference would dangle after this line.
    const std::string wmClass = DesktopEntryKeys(kDesktopEntry)["StartupWMClass"];
    ASSERT_FALSE(wmClass.empty());

    InstalledClient client(kBin);
    ASSERT_TRUE(client.Drive({"drive", "type=4", "capacity=16GiB"}));
    // A class a parent set for its own windows must not pass on to the client's.
    ASSERT_TRUE(client.Start({{"DISPLAY", display.Name()},
                              {"WAYLAND_DISPLAY", ""},
                              {"SDL_VIDEODRIVER", "x11"},
                              {"SDL_VIDEO_X11_WMCLASS", "tessaly-parent"}}));
    ASSERT_NE(client.WaitForWindow("ORVEX"), 0u);
    const std::string pid = std::to_string(client.Process().Pid());
    // WM_CLASS holds two strings, the class and the instance name, and both have to match.
    for (const char* part : {"--class", "--classname"}) {
        // With --all a window must meet the pid and the name together; otherwise either would do.
        // The anchors demand the whole name, so that "tessaly" would not be found in
        // "tessaly-parent".
        ChildProcess search({test_support::FindProgram("xdotool"), "search", "--all", "--onlyvisible", "--pid", pid,
                             part, "^" + wmClass + "$"},
                            {{"DISPLAY", display.Name()}});
        ChildResult found = search.Wait(10000);
        EXPECT_TRUE(found.exited && found.exitCode == 0 && !found.out.empty())
            << "no window of the client with " << part << " " << wmClass;
    }
}

}  // namespace
