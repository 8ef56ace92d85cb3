#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/profile.h"
#include "support/scoped_host.h"

using test_support::ScopedEnv;
using test_support::ScopedHost;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::u16string Read(const char16_t* section, const char16_t* key, unsigned size = 128,
                    const char16_t* file = u"C:\\texts.ini") {
    char16_t buffer[300];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    plat::DWORD n = plat::GetPrivateProfileString(section, key, u"fallback ", buffer, size, file);
    std::u16string text(buffer);
    EXPECT_EQ(n, text.size());
    return text;
}

}  // namespace

TEST(Profile, FindsValuesAsWindowsDoes) {
    ScopedHost host;
    plat::MapPath("C:\\");
    WriteFile(host.DriveC() + "/texts.ini",
              "\xEF\xBB\xBF"
              "; comment=not a key\r\n"
              "[Other]\r\n"
              "AppName=Other\r\n"
              "[ messagebox ]\r\n"
              "  AppName  =  Tessaly  \r\n"
              "TextProduct=\"Product version : \"\r\n"
              "Chinese=提示\r\n"
              "Empty=\r\n"
              "Twice=first\r\n"
              "Twice=second\r\n"
              "Equals=a=b\r\n"
              "[MessageBox]\r\n"
              "Later=from a second section of the same name\r\n"
              "[Last]\r\n"
              "NoNewline=end");
    struct Case {
        const char16_t* section;
        const char16_t* key;
        std::u16string expected;
    } cases[] = {
        {u"MessageBox", u"AppName", u"Tessaly"},
        {u"MESSAGEBOX", u"appname", u"Tessaly"},
        {u"MessageBox", u"TextProduct", u"Product version : "},
        {u"MessageBox", u"Chinese", u"提示"},
        {u"MessageBox", u"Empty", u""},
        {u"MessageBox", u"Twice", u"first"},
        {u"MessageBox", u"Equals", u"a=b"},
        {u"MessageBox", u"Missing", u"fallback"},
        {u"MessageBox", u"Later", u"fallback"},
        {u"MessageBox", u"; comment", u"fallback"},
        {u"Absent", u"AppName", u"fallback"},
        {u"Last", u"NoNewline", u"end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.section, c.key), c.expected) << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
    EXPECT_EQ(Read(u"MessageBox", u"AppName", 128, u"C:\\missing.ini"), u"fallback");
    EXPECT_EQ(Read(u"MessageBox", u"AppName", 128, u"nowhere.ini"), u"fallback");
}

TEST(Profile, CutsLongValuesToTheBufferWithoutSplittingAPair) {
    ScopedHost host;
    plat::MapPath("C:\\");
    std::string longValue(200, 'x');
    WriteFile(host.DriveC() + "/texts.ini", "[S]\nLong=" + longValue + "\nPair=abc😀d\n");
    EXPECT_EQ(Read(u"S", u"Long"), std::u16string(127, u'x'));
    EXPECT_EQ(Read(u"S", u"Pair", 5), u"abc");
    EXPECT_EQ(Read(u"S", u"Pair", 6), u"abc😀");
    EXPECT_EQ(Read(u"S", u"Pair", 1), u"");
}

TEST(Profile, ReadsUtf16AndAnsiFiles) {
    ScopedHost host;
    plat::MapPath("C:\\");
    std::u16string utf16 = u"[S]\r\nKey=指纹\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t c : utf16) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    WriteFile(host.DriveC() + "/texts.ini", bytes);
    EXPECT_EQ(Read(u"S", u"Key"), u"指纹");

    ScopedEnv acp("TESSALY_ACP", "936");
    WriteFile(host.DriveC() + "/texts.ini", "[S]\nKey=\xD6\xB8\xCE\xC6\n");
    EXPECT_EQ(Read(u"S", u"Key"), u"指纹");
}
