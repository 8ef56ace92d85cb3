/*
 * Runs the Windows-style file calls on a temporary host: temporary names, the system folder,
 * opening, reading, writing, deleting, sharing and narrow path names. Work is done through plat
 * calls on Windows paths, and the result is often looked at from the host side, through the mapped
 * path and plain stat or stream reads. Error codes are read straight after the call that sets
 * them, before another call can replace them. Handles are closed before a file is deleted, except
 * where the refusal itself is tested.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "temporary_host.h"

namespace {

using FilesTest = TemporaryHost;

std::string Narrow(const char16_t* wide) { return plat::WideToMultiByte(plat::CP_UTF8, wide); }

// Goes round the calls under test and reads the host file directly, in binary so that line ends
// stay as written.
std::string HostContents(const std::string& windowsPath) {
    std::ifstream in(plat::MapPath(windowsPath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fills in the arguments that no test varies: no security attributes, normal file attributes, no
// template.
plat::HANDLE Open(const char* path, plat::DWORD access, plat::DWORD share, plat::DWORD disposition) {
    return plat::CreateFileA(path, access, share, nullptr, disposition, plat::FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(FilesTest, TemporaryNamesCarryThePrefixAndAreCreated) {
    char16_t folder[plat::MAX_PATH];
    plat::DWORD length = plat::GetTempPathW(plat::MAX_PATH, folder);
    ASSERT_GT(length, 0u);
    std::string temp = Narrow(folder);
    // The returned length leaves out the terminator. It equals the UTF-8 size as long as the
    // folder name is plain ASCII.
    EXPECT_EQ(length, temp.size());
    // Names are formed below by adding the stem straight to the folder, which needs this
    // backslash.
    ASSERT_EQ(temp.back(), '\\');
    struct stat st {};
    ASSERT_EQ(stat(plat::MapPath(temp).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    struct Case {
        const char16_t* prefix;
        const char* stem;
    };
    // Only three characters of a prefix count, so jms and jmsextra share a stem. Their four names
    // must still all differ, which the set checks.
    const Case cases[] = {{u"jms", "jms"}, {u"jmsextra", "jms"}, {u"", ""}};
    std::set<std::string> seen;
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) {
            char16_t name[plat::MAX_PATH];
            // Zero asks the call to pick the number and create the file.
            plat::UINT unique = plat::GetTempFileNameW(folder, c.prefix, 0, name);
            ASSERT_NE(unique, 0u);
            std::string file = Narrow(name);
            EXPECT_EQ(file.rfind(temp + c.stem, 0), 0u) << file;
            EXPECT_EQ(file.substr(file.size() - 4), ".TMP") << file;
            // What stands between the stem and .TMP is the returned number in hex: jms1A2B.TMP
            // would have to come with 6699.
            std::string number = file.substr(temp.size() + std::string(c.stem).size());
            EXPECT_EQ(std::stoul(number.substr(0, number.size() - 4), nullptr, 16), unique) << file;
            EXPECT_TRUE(seen.insert(file).second) << "name given twice: " << file;
            ASSERT_EQ(stat(plat::MapPath(file).c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_size, 0);
        }
    }
}

TEST_F(FilesTest, TemporaryNameFailures) {
    char16_t name[plat::MAX_PATH];
    EXPECT_EQ(plat::GetTempFileNameW(u"C:\\no such folder\\", u"jms", 0, name), 0u);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_DIRECTORY);
    EXPECT_EQ(plat::GetTempFileNameW(u"Q:\\", u"jms", 0, name), 0u);

    char16_t tiny[4];
    // When the buffer is too small, the result is the size needed with the terminator, one more
    // than the length given on success: a 20-character folder gives 21 here and 20 below.
    plat::DWORD needed = plat::GetTempPathW(4, tiny);
    char16_t folder[plat::MAX_PATH];
    EXPECT_EQ(needed, plat::GetTempPathW(plat::MAX_PATH, folder) + 1);
}

TEST_F(FilesTest, SystemFolderHoldsTheDiskTool) {
    char16_t folder[plat::MAX_PATH];
    plat::UINT length = plat::GetSystemDirectoryW(folder, plat::MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(Narrow(folder), "C:\\Windows\\System32");
    std::string tool = plat::MapPath(Narrow(folder) + "\\diskpart.exe");
    // The tool must be executable on the host, not merely present.
    EXPECT_EQ(access(tool.c_str(), X_OK), 0) << tool;
}

TEST_F(FilesTest, WriteReadAndDeleteOnWindowsPaths) {
    // Gives the host a second drive, so the same steps run on D: as well as on C:.
    ASSERT_TRUE(sim::AddStick(8LL << 30).ok());
    for (const char* path : {"C:\\note.txt", "D:\\note.txt"}) {
        SCOPED_TRACE(path);
        plat::HANDLE h = Open(path, plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS);
        ASSERT_NE(h, plat::INVALID_HANDLE_VALUE);
        // CREATE_ALWAYS sets the last error even when it succeeds; this is how a caller tells a
        // new file from a replaced one.
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_SUCCESS);
        plat::DWORD written = 0;
        ASSERT_TRUE(plat::WriteFile(h, "rescan\r\n", 8, &written, nullptr));
        EXPECT_EQ(written, 8u);
        char byte = 0;
        plat::DWORD read = 0;
        EXPECT_FALSE(plat::ReadFile(h, &byte, 1, &read, nullptr));  // opened for writing only
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_ACCESS_DENIED);
        plat::CloseHandle(h);
        EXPECT_EQ(HostContents(path), "rescan\r\n");

        // Overwriting says the file was there and empties it first.
        h = Open(path, plat::GENERIC_READ | plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS);
        ASSERT_NE(h, plat::INVALID_HANDLE_VALUE);
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_ALREADY_EXISTS);
        // Two bytes over the earlier eight: had the old text stayed, the read below would start
        // with "abscan".
        ASSERT_TRUE(plat::WriteFile(h, "ab", 2, &written, nullptr));
        plat::CloseHandle(h);

        h = Open(path, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING);
        ASSERT_NE(h, plat::INVALID_HANDLE_VALUE);
        char buffer[16] = {};
        ASSERT_TRUE(plat::ReadFile(h, buffer, sizeof buffer, &read, nullptr));
        EXPECT_EQ(std::string(buffer, read), "ab");
        ASSERT_TRUE(plat::ReadFile(h, buffer, sizeof buffer, &read, nullptr));
        EXPECT_EQ(read, 0u);  // end of file is no error
        plat::CloseHandle(h);

        // CREATE_NEW fails on an existing file, and with another code than the one CREATE_ALWAYS
        // leaves on success.
        EXPECT_EQ(Open(path, plat::GENERIC_WRITE, 0, plat::CREATE_NEW), plat::INVALID_HANDLE_VALUE);
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_EXISTS);

        ASSERT_TRUE(plat::DeleteFileA(path));
        EXPECT_FALSE(plat::DeleteFileA(path));
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(FilesTest, ShareModesOfOpenHandlesAreEnforced) {
    // This handle writes and shares reading only. A second open must fit both ways: its access
    // must be shared by this handle, and its own share mode must allow this handle's writing.
    plat::HANDLE file = Open("C:\\shared.txt", plat::GENERIC_WRITE, plat::FILE_SHARE_READ, plat::CREATE_ALWAYS);
    ASSERT_NE(file, plat::INVALID_HANDLE_VALUE);
    ASSERT_TRUE(plat::WriteFile(file, "keep", 4, nullptr, nullptr));

    struct Case {
        plat::DWORD access, share, disposition;
        bool opens;
    };
    const Case cases[] = {
        {plat::GENERIC_READ, plat::FILE_SHARE_READ | plat::FILE_SHARE_WRITE, plat::OPEN_EXISTING, true},
        {plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, false},  // must let the writer write
        {plat::GENERIC_WRITE, plat::FILE_SHARE_READ | plat::FILE_SHARE_WRITE, plat::OPEN_EXISTING, false},
        {plat::GENERIC_WRITE, plat::FILE_SHARE_READ | plat::FILE_SHARE_WRITE, plat::CREATE_ALWAYS, false},
    };
    for (const Case& c : cases) {
        plat::HANDLE second = Open("C:\\shared.txt", c.access, c.share, c.disposition);
        EXPECT_EQ(second != plat::INVALID_HANDLE_VALUE, c.opens) << c.access << " " << c.share;
        // Closed at once, so that it cannot affect the cases and the delete that follow.
        if (second != plat::INVALID_HANDLE_VALUE) plat::CloseHandle(second);
        else EXPECT_EQ(plat::GetLastError(), plat::ERROR_SHARING_VIOLATION);
    }
    // The open handle does not share deletion, so the file can go only after it is closed.
    EXPECT_FALSE(plat::DeleteFileA("C:\\shared.txt"));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_SHARING_VIOLATION);
    plat::CloseHandle(file);
    EXPECT_EQ(HostContents("C:\\shared.txt"), "keep");  // the refused CREATE_ALWAYS emptied nothing
    EXPECT_TRUE(plat::DeleteFileA("C:\\shared.txt"));
}

TEST_F(FilesTest, NarrowPathsAreInTheAnsiCodePage) {
    setenv("TESSALY_ACP", "936", 1);
    // The changed variable takes effect only once the settings are read again, here and after the
    // restore below.
    plat::ReloadHostSettings();
    const std::u16string wide = u"C:\\\u516C\u5171.txt";  // "公共"
    std::string ansi = plat::WideToMultiByte(plat::CP_ACP, wide);
    // If both encodings gave the same bytes, the open below could not show which one was used.
    ASSERT_NE(ansi, plat::WideToMultiByte(plat::CP_UTF8, wide));
    plat::HANDLE h = Open(ansi.c_str(), plat::GENERIC_WRITE, 0, plat::CREATE_NEW);
    // Restored before the handle is checked, so a failed open does not leave the code page set for
    // later tests.
    unsetenv("TESSALY_ACP");
    plat::ReloadHostSettings();
    ASSERT_NE(h, plat::INVALID_HANDLE_VALUE);
    plat::CloseHandle(h);
    struct stat st {};
    // The host name is UTF-8 whatever the ANSI code page is: three bytes for each of the two
    // characters.
    EXPECT_EQ(stat((m_host.DriveC() + "/\xE5\x85\xAC\xE5\x85\xB1.txt").c_str(), &st), 0);
    // The wide name must reach the file that the narrow one created, with the code page already
    // set back.
    EXPECT_TRUE(plat::DeleteFileW(wide.c_str()));
}

}  // namespace
