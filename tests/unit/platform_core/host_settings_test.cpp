/*
 * Checks how environment variables and Windows paths turn into the settings of the host: language,
 * code page, time scale and folders. Variables change between rows within one process, so a value
 * kept from an earlier call would fail. Unreadable settings fall back to the next source or a
 * default. Paths are mapped under a host folder of the test's own or through a drive resolver that
 * the test installs.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/host.h"
#include "support/scoped_host.h"

using test_support::ScopedEnv;
using test_support::ScopedHost;

TEST(LangIdFromLocale, MapsLanguageAndTerritoryIgnoringCodesetAndModifier) {
    // Language and territory are matched whole. Plain "zh" and "zh_CNX" both end at 0x0409, the
    // value for anything unknown.
    struct Case {
        const char* locale;
        uint16_t langId;
    } cases[] = {
        {"zh_CN.UTF-8", 0x0804}, {"zh_SG", 0x1004},       {"zh_HK.UTF-8", 0x0C04},
        {"zh_MO", 0x1404},       {"zh_TW.Big5", 0x0404},  {"en_US.UTF-8", 0x0409},
        {"en_GB", 0x0809},       {"ja_JP.eucJP", 0x0411}, {"ko_KR.UTF-8", 0x0412},
        {"de_DE@euro", 0x0407},  {"fr_FR", 0x040C},       {"ru_RU.UTF-8", 0x0419},
        {"C", 0x0409},           {"POSIX", 0x0409},       {"", 0x0409},
        {"zh", 0x0409},          {"xx_YY", 0x0409},       {"zh_CNX", 0x0409},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::LangIdFromLocale(c.locale), c.langId) << c.locale;
}

TEST(HostSettings, LanguageComesFromTheSettingOrElseTheFirstLocaleVariableSet) {
    // Sources are asked from left to right. The setting may be hexadecimal or decimal, where 1028
    // is 0x0404, and an empty LC_ALL is passed over in favour of LC_MESSAGES.
    struct Case {
        const char* langIdSetting;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        uint16_t expected;
    } cases[] = {
        {"0x0804", nullptr, nullptr, "en_US.UTF-8", 0x0804},
        {"0X0c04", nullptr, nullptr, nullptr, 0x0C04},
        {"1028", nullptr, nullptr, nullptr, 0x0404},
        {"zh", nullptr, nullptr, "ja_JP.UTF-8", 0x0411},  // unreadable setting: the locale decides
        {nullptr, "zh_TW.UTF-8", "ja_JP", "ko_KR", 0x0404},
        {nullptr, "", "zh_SG", "ko_KR", 0x1004},
        {nullptr, nullptr, nullptr, "ko_KR.UTF-8", 0x0412},
        {nullptr, nullptr, nullptr, nullptr, 0x0409},
    };
    for (const Case& c : cases) {
        // All four variables are handled in each row, so the locale of the machine running the
        // test has no say.
        ScopedEnv langId("TESSALY_LANGID", c.langIdSetting);
        ScopedEnv lcAll("LC_ALL", c.lcAll);
        ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(plat::GetSystemDefaultLangID(), c.expected)
            << (c.langIdSetting ? c.langIdSetting : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(HostSettings, AnsiCodePageFollowsTheLanguageAndIsNeverUtf8) {
    // A usable code page setting wins over the language. 65001, which is UTF-8, is turned down
    // like an unknown or unreadable page, so 0x0804 goes back to 936.
    struct Case {
        const char* langId;
        const char* acp;
        unsigned expected;
    } cases[] = {
        {"0x0804", nullptr, 936},  {"0x1004", nullptr, 936},  {"0x0404", nullptr, 950}, {"0x0C04", nullptr, 950},
        {"0x1404", nullptr, 950},  {"0x0411", nullptr, 932},  {"0x0412", nullptr, 949}, {"0x0409", nullptr, 1252},
        {"0x0407", nullptr, 1252}, {"0x0419", nullptr, 1251}, {"0x0409", "936", 936},   {"0x0804", "1252", 1252},
        {"0x0804", "65001", 936},  {"0x0409", "12345", 1252}, {"0x0409", "abc", 1252},
    };
    for (const Case& c : cases) {
        ScopedEnv langId("TESSALY_LANGID", c.langId);
        ScopedEnv acp("TESSALY_ACP", c.acp);
        EXPECT_EQ(plat::GetACP(), c.expected) << c.langId << " " << (c.acp ? c.acp : "-");
    }
}

TEST(HostSettings, TimeScaleDefaultsToOneAndIgnoresNonsense) {
    // Zero is a valid scale. A negative number, or one with anything after it such as "2x", is
    // dropped as a whole and gives 1.0.
    struct Case {
        const char* setting;
        double expected;
    } cases[] = {{nullptr, 1.0}, {"0.02", 0.02}, {"0", 0.0}, {"-2", 1.0}, {"fast", 1.0}, {"2x", 1.0}};
    for (const Case& c : cases) {
        ScopedEnv scale("TESSALY_TIME_SCALE", c.setting);
        EXPECT_DOUBLE_EQ(plat::TimeScale(), c.expected) << (c.setting ? c.setting : "-");
    }
}

TEST(HostSettings, DefaultHostFolderIsUnderTheStateHomeAndCreatedOnFirstUse) {
    std::string state = test_support::MakeTempDir();
    {
        ScopedEnv host("TESSALY_HOST", nullptr);
        ScopedEnv xdg("XDG_STATE_HOME", state.c_str());
        // XDG_STATE_HOME decides here; without it, the second block expects .local/state under
        // HOME.
        EXPECT_EQ(plat::HostDir(), state + "/tessaly/host");
        EXPECT_TRUE(std::filesystem::is_directory(state + "/tessaly/host"));
    }
    {
        ScopedEnv host("TESSALY_HOST", nullptr);
        ScopedEnv xdg("XDG_STATE_HOME", nullptr);
        ScopedEnv home("HOME", state.c_str());
        EXPECT_EQ(plat::HostDir(), state + "/.local/state/tessaly/host");
    }
    std::filesystem::remove_all(state);
}

TEST(MapPath, MapsDrivesAndStaysInsideTheDrive) {
    ScopedHost host;
    plat::SetDriveResolver([](char letter) { return letter == 'E' ? std::string("/mnt/volume-e") : std::string(); });
    // Parent steps stop at the root of the drive, so the path to etc under C: loses both of its
    // own and stays inside DriveC(). Drive Z is the native root. "C:" alone means the drive's
    // folder, but a name right behind the colon, a share or a drive the resolver does not know
    // maps to nothing.
    struct Case {
        const char* windows;
        std::string native;
    } cases[] = {
        {"C:\\Keystash.log", host.DriveC() + "/Keystash.log"},
        {"c:\\KeystowDump_v1.0-20240131-235959.dmp", host.DriveC() + "/KeystowDump_v1.0-20240131-235959.dmp"},
        {"C:\\", host.DriveC()},
        {"C:", host.DriveC()},
        {"C:\\a\\.\\b\\\\c", host.DriveC() + "/a/b/c"},
        {"C:\\..\\..\\etc\\passwd", host.DriveC() + "/etc/passwd"},
        {"C:/a/../b", host.DriveC() + "/b"},
        {"Z:\\work\\main\\build\\bin\\tessaly", "/work/main/build/bin/tessaly"},
        {"Z:\\", "/"},
        {"z:\\..\\tmp", "/tmp"},
        {"E:\\dir\\file.txt", "/mnt/volume-e/dir/file.txt"},
        {"F:\\file.txt", ""},
        {"Keystash.log", ""},
        {"C:Keystash.log", ""},
        {"\\\\server\\share", ""},
        {"1:\\x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::MapPath(c.windows), c.native) << c.windows;
    // The resolver outlives this test unless it is taken out, and without it drive E maps to
    // nothing.
    plat::SetDriveResolver(nullptr);
    EXPECT_EQ(plat::MapPath("E:\\dir"), "");
}

TEST(MapPath, CreatesDriveCOnFirstUse) {
    ScopedHost host;
    ASSERT_FALSE(std::filesystem::exists(host.DriveC()));
    // Called for its side effect alone: mapping a path creates the folder of drive C, though not
    // the file named.
    plat::MapPath("C:\\Keystash.log");
    EXPECT_TRUE(std::filesystem::is_directory(host.DriveC()));
}
