// The skin archive read from memory: entry lookup as the original platform's file names
// behave, and archives or entries that cannot be read.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/utf8.h"
#include "ui/ResourceArchive.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A zip of (name, contents, compress) entries, made by libzip.
std::string MakeZip(const std::vector<std::tuple<std::string, std::string, bool>>& entries) {
    char path[] = "/tmp/tessaly-archive-XXXXXX";
    int fd = mkstemp(path);
    close(fd);
    int error = 0;
    zip_t* archive = zip_open(path, ZIP_TRUNCATE, &error);
    for (const auto& [name, contents, compress] : entries) {
        zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 9);
    }
    zip_close(archive);
    std::string bytes = ReadFile(path);
    unlink(path);
    return bytes;
}

class ResourceArchiveTest : public ::testing::Test {
protected:
    // The suite's other tests draw from the test skin: it goes back when done.
    void TearDown() override {
        static const std::string skin = ReadFile(TESSALY_UI_TEST_SKIN);
        archive.Open(skin.data(), skin.size());
    }
    ui::ResourceArchive& archive = ui::ResourceArchive::Instance();
};

const std::string kLayout(3000, 'x');  // compresses, so it is deflated for real

TEST_F(ResourceArchiveTest, FindsEntriesWhateverTheCaseAndSlashes) {
    const std::string zip = MakeZip({{"language/Main.xml", kLayout, true}, {"纯白背景.png", "png", false}});
    ASSERT_TRUE(archive.Open(zip.data(), zip.size()));
    for (const char16_t* path : {u"language/Main.xml", u"LANGUAGE\\MAIN.XML", u"/language/main.xml"}) {
        std::string bytes;
        EXPECT_TRUE(archive.Read(path, &bytes)) << plat::ToUtf8Replacing(path);
        EXPECT_EQ(bytes, kLayout) << plat::ToUtf8Replacing(path);
        EXPECT_TRUE(archive.Contains(path)) << plat::ToUtf8Replacing(path);
    }
    std::string bytes;
    EXPECT_TRUE(archive.Read(u"纯白背景.png", &bytes));
    EXPECT_EQ(bytes, "png");
    EXPECT_FALSE(archive.Read(u"language/other.xml", &bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(archive.Contains(u"language"));
}

TEST_F(ResourceArchiveTest, RefusesWhatIsNoZipAndEntriesThatAreDamaged) {
    const std::string text = "plain text, no archive";
    const unsigned before = archive.Generation();
    EXPECT_FALSE(archive.Open(text.data(), text.size()));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_NE(archive.Generation(), before);
    std::string bytes;
    EXPECT_FALSE(archive.Read(u"anything", &bytes));

    // A stored entry's bytes changed in place: the checksum no longer matches.
    std::string zip = MakeZip({{"a.txt", "0123456789abcdef", false}});
    size_t at = zip.find("0123456789abcdef");
    ASSERT_NE(at, std::string::npos);
    zip[at + 3] = 'X';
    ASSERT_TRUE(archive.Open(zip.data(), zip.size()));
    EXPECT_TRUE(archive.Contains(u"a.txt"));
    EXPECT_FALSE(archive.Read(u"a.txt", &bytes));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
