/*
 * Tests the choice of language and the lookup of texts in the language file beside the executable.
 * The Language tests call the functions in this process and so read the files next to the test
 * binary. The LoadLocalText tests need files they can change or damage, so TextProbe copies a
 * small program into a temporary folder, starts it there and exchanges keys and answers with it
 * over two pipes. The probe selects its language once at startup, from the environment it
 * inherits, so TESSALY_LANGID has to be set before it is started.
 */
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/texts.h"
#include "platform/codepage.h"
#include "support/scoped_host.h"

// Handed to the spawned probe, which is how the test's TESSALY_LANGID reaches it.
extern char** environ;

using test_support::ScopedEnv;

namespace {

// Follows the link to the running binary, so the result does not depend on the current directory.
std::filesystem::path BinDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

std::string Utf8(const std::u16string& text) { return plat::WideToMultiByte(plat::CP_UTF8, text); }

// A copy of the text probe in a folder of its own, so a test can write its language file.
class TextProbe {
public:
    explicit TextProbe(const std::string& dir) {
        std::filesystem::path probe = std::filesystem::path(dir) / "tessaly_text_probe";
        std::filesystem::copy_file(BinDir() / "tessaly_text_probe", probe);
        int toChild[2], fromChild[2];
        // Close-on-exec, so a probe started later cannot hold this one's pipe ends open.
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made as descriptors 0 and 1 do not inherit close-on-exec, so they stay open
        // in the probe while the original pipe ends close.
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::string path = probe.string();
        char* argv[] = {path.data(), nullptr};
        posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up the probe's ends. If it kept the write end of the answer pipe,
        // reading would never meet an end of file after the probe died, and Lookup would hang.
        close(toChild[0]);
        close(fromChild[1]);
        // From here the streams own the descriptors, and fclose in the destructor closes them.
        m_in = fdopen(toChild[1], "w");
        m_out = fdopen(fromChild[0], "r");
    }
    // The order matters: closing the input gives the probe its end of file, which ends its reading
    // loop. Waiting first would block for good, as the probe would still be waiting for a key.
    ~TextProbe() {
        if (m_in) fclose(m_in);
        if (m_out) fclose(m_out);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }
    // A copy would close the same streams and wait for the same process a second time.
    TextProbe(const TextProbe&) = delete;
    TextProbe& operator=(const TextProbe&) = delete;

    // Sends one key and reads one line back. Failures return a text in angle brackets, so a probe
    // that has died is not mistaken for an empty answer. A key must not contain a newline, or the
    // answers would fall out of step.
    std::string Lookup(const std::string& key) {
        if (!m_in || !m_out) return "<no probe>";
        std::fprintf(m_in, "%s\n", key.c_str());
        // A stream on a pipe is buffered; without the flush the key could stay here while both
        // sides wait.
        std::fflush(m_in);
        // Enough for the longest expected text: 127 characters of three bytes each are 381 bytes,
        // plus the newline.
        char line[1024];
        if (!std::fgets(line, sizeof line, m_out)) return "<no answer>";
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

private:
    pid_t m_pid = 0;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
};

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Takes what stands before the first equals sign and skips lines without one, such as section
// headings. As a set, the result ignores order and repeated keys.
std::set<std::string> KeysOf(const std::filesystem::path& file) {
    std::set<std::string> keys;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (size_t eq = line.find('='); eq != std::string::npos) keys.insert(line.substr(0, eq));
    return keys;
}

}  // namespace

TEST(Language, ChineseOnlyForTheFourChineseIdentifiers) {
    struct Case {
        const char* langId;
        bool chinese;
    } cases[] = {
        {"0x0804", true},  {"0x0C04", true},  {"0x1004", true},  {"0x1404", true},
        {"0x0404", false}, {"0x0409", false}, {"0x0411", false}, {"2052", true},
    };
    for (const Case& c : cases) {
        ScopedEnv langId("TESSALY_LANGID", c.langId);
        SelectLanguage();
        EXPECT_EQ(LanguageFileName(), c.chinese ? u"Chinese.ini" : u"English.ini") << c.langId;
        // Base 0 lets stoul read both notations in the table: 2052 is decimal for 0x0804.
        EXPECT_EQ(IsChineseLanguage(static_cast<uint16_t>(std::stoul(c.langId, nullptr, 0))), c.chinese);
    }
}

TEST(Language, ShippedFilesCarryTheSameKeysWithTextsIntact) {
    std::set<std::string> english = KeysOf(BinDir() / "English.ini");
    std::set<std::string> chinese = KeysOf(BinDir() / "Chinese.ini");
    // A key found in only one file would leave a text empty in the other language.
    EXPECT_EQ(english, chinese);
    EXPECT_GE(english.size(), 52u);

    struct Case {
        const char* langId;
        const char16_t* key;
        std::u16string text;
    } cases[] = {
        {"0x0409", u"AppName", u"Tessaly"},
        {"0x0409", u"TextProduct", u"Product version : "},
        {"0x0409", u"MessageBoxMultiDevice", u"Multiple drives are not supported yet. Please restart the client."},
        {"0x0409", u"SetTextConfirmAndVerify", u"Confirm and verify the fingerprint"},
        {"0x0404", u"MessageBoxPrompts", u"Prompts"},
        {"0x0804", u"MessageBoxPrompts", u"提示"},
        {"0x0804", u"MessageBoxLoadError", u"加载 d3d9.dll 失败，一些特效可能无法显示！"},
        {"0x0804", u"MessageBoxMultiDevice", u"暂时不支持多台设备，请重启客户端"},
        {"0x0804", u"SetTextConfirmAndVerify", u"确定并开始校验指纹"},
        {"0x0804", u"MessageBoxErrorCode", u"ErrorCode"},
        {"0x0409", u"NoSuchKey", u""},
    };
    for (const Case& c : cases) {
        ScopedEnv langId("TESSALY_LANGID", c.langId);
        SelectLanguage();
        EXPECT_EQ(LoadLocalText(c.key), c.text) << Utf8(c.key);
    }
    for (const char* langId : {"0x0409", "0x0804"}) {
        ScopedEnv env("TESSALY_LANGID", langId);
        SelectLanguage();
        // Goes through the loader itself, so a key that is in the file but cannot be looked up, or
        // has no text, is found in either language.
        for (const std::string& key : english)
            EXPECT_FALSE(LoadLocalText(plat::MultiByteToWide(plat::CP_UTF8, key)).empty()) << langId << " " << key;
    }
}

TEST(LoadLocalText, ReadsTheFileBesideTheExecutableAtEveryCall) {
    std::string dir = test_support::MakeTempDir();
    std::filesystem::path file = std::filesystem::path(dir) / "Chinese.ini";
    // The file begins with a UTF-8 byte order mark and uses CRLF line ends; neither may show in a
    // text. Hidden stands in another section and must not be found.
    WriteFile(file, "\xEF\xBB\xBF[MessageBox]\r\nAppName=Tessaly\r\nLong=" + std::string(200, 'x') +
                        "\r\nTextSecret=加密\r\n[Other]\r\nHidden=no\r\n");
    ScopedEnv langId("TESSALY_LANGID", "0x0804");
    {
        TextProbe probe(dir);
        EXPECT_EQ(probe.Lookup("AppName"), "Tessaly");
        EXPECT_EQ(probe.Lookup("Long"), std::string(127, 'x'));
        EXPECT_EQ(probe.Lookup("TextSecret"), "加密");
        EXPECT_EQ(probe.Lookup("Missing"), "");
        EXPECT_EQ(probe.Lookup("Hidden"), "");

        // The new file is written under another name and then renamed over the old one, while the
        // same probe keeps running. It lacks TextSecret, so a remembered answer would give itself
        // away.
        std::filesystem::path replacement = std::filesystem::path(dir) / "new.ini";
        WriteFile(replacement, "[MessageBox]\nAppName=Renamed\n");
        std::filesystem::rename(replacement, file);
        EXPECT_EQ(probe.Lookup("AppName"), "Renamed");
        EXPECT_EQ(probe.Lookup("TextSecret"), "");

        std::filesystem::remove(file);
        EXPECT_EQ(probe.Lookup("AppName"), "");
    }
    std::filesystem::remove_all(dir);
}

// Whatever lies beside the client under the language file's name, a lookup answers with a
// text of at most 127 characters or with none, and the process lives on.
TEST(LoadLocalText, DamagedLanguageFilesGiveATextOrNothing) {
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(20240131);
    std::string noise(64 << 10, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string longLine(10000, 'x');
    std::string longChinese, chinese127;
    for (int i = 0; i < 10000; ++i) longChinese += "指";
    // The limit counts characters, not bytes: 127 of these take 381 bytes in UTF-8.
    for (int i = 0; i < 127; ++i) chinese127 += "指";
    // The byte order mark of little-endian UTF-16; each ASCII character below is then followed by
    // a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[MessageBox]\r\nAppName=Tessaly\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    // Markers, not file contents: a row holding one of them gets a folder or a pipe in the file's
    // place.
    const std::string folder = "<folder>", fifo = "<fifo>";
    struct Case {
        const char* what;
        bool chinese;
        std::optional<std::string> bytes;  // none: no file
        std::string expected;
    };
    const Case cases[] = {
        {"missing", false, std::nullopt, ""},
        {"empty", false, "", ""},
        {"a folder of that name", false, folder, ""},
        {"a pipe nobody writes to", false, fifo, ""},
        {"random bytes", false, noise, ""},
        {"random bytes, Chinese", true, noise, ""},
        {"NULs only", false, std::string(4096, '\0'), ""},
        {"a NUL inside the value", false, std::string("[MessageBox]\nAppName=Tes\0saly\n", 31), "Tes"},
        {"binary after the texts", false, "[MessageBox]\nAppName=Tessaly\n" + noise, "Tessaly"},
        {"binary after the texts, Chinese", true, "[MessageBox]\nAppName=Tessaly\n" + noise, "Tessaly"},
        {"a 10,000-character value", false, "[MessageBox]\r\nAppName=" + longLine + "\r\n", std::string(127, 'x')},
        {"a 10,000-character line before the key", false, "[MessageBox]\n" + longLine + "\nAppName=Tessaly\n",
         "Tessaly"},
        {"a 10,000-character section line", false, "[" + longLine + "\nAppName=no\n[MessageBox]\nAppName=Tessaly",
         "Tessaly"},
        {"a 10,000-character Chinese value", true, "[MessageBox]\nAppName=" + longChinese, chinese127},
        {"UTF-16 with a stray last byte", false, utf16 + "T", "Tessaly"},
    };
    // One probe at a time: a second would inherit the first one's pipes.
    for (bool chinese : {false, true}) {
        std::string dir = test_support::MakeTempDir();
        std::filesystem::path file = std::filesystem::path(dir) / (chinese ? "Chinese.ini" : "English.ini");
        ScopedEnv langId("TESSALY_LANGID", chinese ? "0x0804" : "0x0409");
        {
            TextProbe probe(dir);
            for (const Case& c : cases) {
                // The probe's language and the file name are fixed for this round, so rows of the
                // other language wait for theirs.
                if (c.chinese != chinese) continue;
                std::filesystem::remove_all(file);
                // A row without bytes matches none of these branches, so the file stays missing.
                // The pipe has no writer, and a plain blocking open for reading would hang the
                // probe on it.
                if (c.bytes == folder) std::filesystem::create_directory(file);
                else if (c.bytes == fifo) mkfifo(file.c_str(), 0600);
                else if (c.bytes) WriteFile(file, *c.bytes);
                EXPECT_EQ(probe.Lookup("AppName"), c.expected) << c.what;
            }
        }
        std::filesystem::remove_all(dir);
    }
}
