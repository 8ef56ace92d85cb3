/*
 * Tests lookups in ini files: how sections, keys and values are matched and trimmed, how long
 * values are cut, how the file's encoding is handled, and whether changes to a file already read
 * are noticed. Each test builds a fresh host, writes a file under its C folder with WriteFile and
 * asks for it by its Windows path through Read. Read returns the text found, or "fallback" when
 * there is no such key, section or file.
 */
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/profile.h"
#include "support/scoped_host.h"

using test_support::ScopedEnv;
using test_support::ScopedHost;

namespace {

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next lookup. An existing file is emptied first.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::u16string Read(const char16_t* section, const char16_t* key, unsigned size = 128,
                    const char16_t* file = u"C:\\texts.ini") {
    char16_t buffer[300];
    // The filler exposes a missing terminator: the text would run on into '#' and its length would
    // differ from the returned count. The size passed must not exceed the buffer's 300.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The default ends in a blank, while the tests expect "fallback" without it, so trimming of
    // the default is covered too.
    plat::DWORD n = plat::GetPrivateProfileString(section, key, u"fallback ", buffer, size, file);
    std::u16string text(buffer);
    EXPECT_EQ(n, text.size());
    return text;
}

}  // namespace

TEST(Profile, FindsValuesAsWindowsDoes) {
    ScopedHost host;
    // The drive's folder must exist before the write, since an ofstream creates files but no
    // folders.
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
    // Blanks and letter case do not matter, so "[ messagebox ]" answers for MessageBox. Quotes are
    // removed but the blank inside them stays, and an empty value is a find, not a fallback. Of
    // two equal keys or two equal sections the first one counts, which is why Later is not found.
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
        EXPECT_EQ(Read(c.section, c.key), c.expected)
            << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
    EXPECT_EQ(Read(u"MessageBox", u"AppName", 128, u"C:\\missing.ini"), u"fallback");
    EXPECT_EQ(Read(u"MessageBox", u"AppName", 128, u"nowhere.ini"), u"fallback");
}

TEST(Profile, CutsLongValuesToTheBufferWithoutSplittingAPair) {
    ScopedHost host;
    plat::MapPath("C:\\");
    std::string longValue(200, 'x');
    WriteFile(host.DriveC() + "/texts.ini", "[S]\nLong=" + longValue + "\nPair=abc😀d\n");
    // A size of 128 leaves 127 characters after the terminator.
    EXPECT_EQ(Read(u"S", u"Long"), std::u16string(127, u'x'));
    // The emoji takes two UTF-16 units. Size 5 leaves room for four units, which would end in half
    // a pair, so only "abc" is returned; size 6 leaves five and the pair fits.
    EXPECT_EQ(Read(u"S", u"Pair", 5), u"abc");
    EXPECT_EQ(Read(u"S", u"Pair", 6), u"abc😀");
    EXPECT_EQ(Read(u"S", u"Pair", 1), u"");
}

TEST(Profile, ReadsUtf16AndAnsiFiles) {
    ScopedHost host;
    plat::MapPath("C:\\");
    std::u16string utf16 = u"[S]\r\nKey=指纹\r\n";
    // The byte order mark of little-endian UTF-16, so the loop writes the low byte of each unit
    // first.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : utf16) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    WriteFile(host.DriveC() + "/texts.ini", bytes);
    EXPECT_EQ(Read(u"S", u"Key"), u"指纹");

    // The same two characters as GBK bytes without a byte order mark, read while the ANSI code
    // page is 936.
    ScopedEnv acp("TESSALY_ACP", "936");
    WriteFile(host.DriveC() + "/texts.ini", "[S]\nKey=\xD6\xB8\xCE\xC6\n");
    EXPECT_EQ(Read(u"S", u"Key"), u"指纹");
}

// A file is kept once read; every way it can change afterwards must still be seen, both
// for a file that had long been as it was and for one changed just before it was read.
TEST(Profile, SeesEveryChangeOfAFileItHasRead) {
    ScopedHost host;
    plat::MapPath("C:\\");
    auto path = [&](const std::string& name) { return host.DriveC() + "/" + name + ".ini"; };
    struct Case {
        const char* name;
        std::string before;
        std::function<void(const std::string& file)> change;
        std::u16string after;
    };
    // "old" and "new" have the same length, so the first case cannot be noticed by file size. The
    // second renames another file over the path, and the last leaves something there that exists
    // but cannot be read as a file.
    const Case cases[] = {
        {"rewritten in place, same size", "[S]\nKey=old\n",
         [](const std::string& f) { WriteFile(f, "[S]\nKey=new\n"); }, u"new"},
        {"replaced", "[S]\nKey=old\n",
         [](const std::string& f) {
             WriteFile(f + ".tmp", "[S]\nKey=replaced\n");
             std::filesystem::rename(f + ".tmp", f);
         },
         u"replaced"},
        {"grown", "[S]\nKey=old\n", [](const std::string& f) { std::ofstream(f, std::ios::app) << "Other=x\n"; },
         u"old"},
        {"key removed", "[S]\nKey=old\n", [](const std::string& f) { WriteFile(f, "[S]\nKex=old\n"); }, u"fallback"},
        {"removed", "[S]\nKey=old\n", [](const std::string& f) { std::filesystem::remove(f); }, u"fallback"},
        {"made a folder", "[S]\nKey=old\n",
         [](const std::string& f) {
             std::filesystem::remove(f);
             std::filesystem::create_directory(f);
         },
         u"fallback"},
    };
    for (bool settled : {true, false}) {
        for (const Case& c : cases) WriteFile(path(c.name), c.before);
        // Lets the files age before the first read; in the second round they are read and changed
        // right after being written.
        if (settled) std::this_thread::sleep_for(std::chrono::milliseconds(60));
        for (const Case& c : cases) {
            std::u16string file = u"C:\\" + std::u16string(c.name, c.name + std::strlen(c.name)) + u".ini";
            // This first lookup has to come before the change, so that there is an earlier reading
            // which could go stale.
            EXPECT_EQ(Read(u"S", u"Key", 128, file.c_str()), u"old") << c.name;
            EXPECT_EQ(Read(u"S", u"Missing", 128, file.c_str()), u"fallback") << c.name;
            c.change(path(c.name));
            EXPECT_EQ(Read(u"S", u"Key", 128, file.c_str()), c.after) << c.name << (settled ? ", settled" : ", fresh");
            EXPECT_EQ(Read(u"S", u"Other", 128, file.c_str()), c.name == std::string("grown") ? u"x" : u"fallback")
                << c.name;
            // The last case leaves a folder under this name, which would keep the second round
            // from writing its file there.
            std::filesystem::remove_all(path(c.name));
        }
    }
}

// An ANSI file decodes by the code page of the lookup, also when its text is kept.
TEST(Profile, AnsiFileFollowsTheCodePage) {
    ScopedHost host;
    plat::MapPath("C:\\");
    WriteFile(host.DriveC() + "/texts.ini", "[S]\nKey=\xD6\xB8\xCE\xC6\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    {
        ScopedEnv acp("TESSALY_ACP", "936");
        EXPECT_EQ(Read(u"S", u"Key"), u"指纹");
    }
    // The file has not changed since the lookup under 936, so only the code page can alter the
    // result: under 1252 the four bytes D6 B8 CE C6 become four characters with those same
    // numbers.
    ScopedEnv acp("TESSALY_ACP", "1252");
    EXPECT_EQ(Read(u"S", u"Key"), u"\u00D6\u00B8\u00CE\u00C6");
}
