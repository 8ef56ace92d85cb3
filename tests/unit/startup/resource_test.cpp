/*
 * Tests resource lookup, icon decoding and the resources linked into the program itself. The first
 * tests register small arrays and find them again by module, type and number or name; malformed
 * icons are then built byte by byte. The last tests unpack the client's archives in memory and
 * compare them with files on disk or with each other, and sample pixels of its icon. Registered
 * bytes are used in place and no test takes a registration back, so the data registered here has
 * static storage.
 */
#include <zip.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/resource.h"
#include "unit/startup/child_process.h"

namespace {

// Copies a resource of the running program, which the null module stands for. The length comes
// from SizeofResource, so zero bytes inside an archive survive. An empty string means not found,
// or a resource of no length.
std::string ResourceBytes(plat::ResourceName name, plat::ResourceName type) {
    plat::HRSRC info = plat::FindResource(nullptr, name, type);
    if (!info) return {};
    const void* data = plat::LockResource(plat::LoadResource(nullptr, info));
    return std::string(static_cast<const char*>(data), plat::SizeofResource(nullptr, info));
}

// Both words have five letters, so each array takes 6 bytes with its terminator. The size check in
// the find test uses kSeven for either one and relies on this.
const char kSeven[] = "seven";
const char kAlpha[] = "alpha";

struct FindCase {
    plat::ResourceName name;
    plat::ResourceName type;
    const char* data;  // null: not found
    plat::DWORD error;
};

// Called by the FindCase printer below. The quotes tell a textual name from a number.
void PrintTo(const plat::ResourceName& n, std::ostream* os) {
    if (n.IsId()) *os << n.Id();
    else *os << '"' << n.Name() << '"';
}

void PrintTo(const FindCase& c, std::ostream* os) {
    PrintTo(c.name, os);
    *os << " of type ";
    PrintTo(c.type, os);
}

class ResourceFindTest : public testing::TestWithParam<FindCase> {
protected:
    // Once for the suite is enough, as a registration outlasts the case that runs after it.
    static void SetUpTestSuite() {
        plat::RegisterResource("TESTRES", 7, kSeven, sizeof kSeven);
        plat::RegisterResource("TESTRES", "Alpha", kAlpha, sizeof kAlpha);
    }
};

TEST_P(ResourceFindTest, FindsByIdOrNameWithoutRegardToCase) {
    const FindCase& c = GetParam();
    plat::SetLastError(0);
    // The program's own handle is used here and null in the calls below; both must reach the same
    // resources.
    plat::HRSRC info = plat::FindResource(plat::GetModuleHandle(nullptr), c.name, c.type);
    if (!c.data) {
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(plat::GetLastError(), c.error);
        return;
    }
    ASSERT_NE(info, nullptr);
    // In place: the registered bytes themselves, not a copy.
    EXPECT_EQ(plat::LockResource(plat::LoadResource(nullptr, info)), c.data);
    EXPECT_EQ(plat::SizeofResource(nullptr, info), sizeof kSeven);
}

// The type is judged before the name: 7 of type NOSUCH gives the type error, while 8 of TESTRES
// gives the name error. "Seven" fails because the word is only the content of resource 7, not its
// name.
INSTANTIATE_TEST_SUITE_P(Cases, ResourceFindTest,
                         testing::Values(FindCase{7, "TESTRES", kSeven, 0}, FindCase{7, "testres", kSeven, 0},
                                         FindCase{"ALPHA", "TestRes", kAlpha, 0},
                                         FindCase{8, "TESTRES", nullptr, plat::ERROR_RESOURCE_NAME_NOT_FOUND},
                                         FindCase{"Seven", "TESTRES", nullptr, plat::ERROR_RESOURCE_NAME_NOT_FOUND},
                                         FindCase{7, "NOSUCH", nullptr, plat::ERROR_RESOURCE_TYPE_NOT_FOUND},
                                         FindCase{7, 7, nullptr, plat::ERROR_RESOURCE_TYPE_NOT_FOUND}));

TEST(ResourceTest, OtherModulesHaveNone) {
    // Registered under the very number and type looked up below, so the module is the only reason
    // left for the search to fail.
    plat::RegisterResource("TESTRES", 9, kSeven, sizeof kSeven);
    plat::HMODULE library = plat::LoadLibrary("d3d9.dll");
    ASSERT_NE(library, nullptr);
    plat::SetLastError(0);
    EXPECT_EQ(plat::FindResource(library, 9, "TESTRES"), nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_RESOURCE_DATA_NOT_FOUND);
    plat::FreeLibrary(library);
}

TEST(ResourceTest, RegisteringAgainReplaces) {
    // The second registration spells the type in lower case and must still replace the first. The
    // sizes differ, 6 bytes against 8, so a size left over from the first would show as well.
    static const char first[] = "first", second[] = "second!";
    plat::RegisterResource("TESTRES", 11, first, sizeof first);
    plat::RegisterResource("testres", 11, second, sizeof second);
    EXPECT_EQ(ResourceBytes(11, "TESTRES"), std::string(second, sizeof second));
}

// Icon resources as the build tool writes them, for the malformed cases.
std::vector<uint8_t> Group(unsigned count, unsigned iconId) {
    // Header of three little-endian words: zero, 1 for icons, and the image count. Only the low
    // byte of the count is written, so it must stay below 256.
    std::vector<uint8_t> g = {0, 0, 1, 0, static_cast<uint8_t>(count), 0};
    for (unsigned i = 0; i < count; ++i) {
        // One 14-byte entry, with the icon's number in the last word, low byte only. It claims
        // 16x16 and a length of zero whatever the image is, and the well-formed 2x2 case must load
        // all the same.
        std::vector<uint8_t> e = {16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, static_cast<uint8_t>(iconId), 0};
        g.insert(g.end(), e.begin(), e.end());
    }
    return g;
}

// Builds a 40-byte bitmap header followed by zeroed pixel data. The data length is a parameter of
// its own, so a case can promise more pixels than it holds.
std::vector<uint8_t> Dib(int bits, int width, int height, size_t pixelBytes) {
    std::vector<uint8_t> d(40 + pixelBytes, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        // Lowest byte first, as the format wants: 40 is stored as 40, 0, 0, 0.
        for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    // An icon's header counts the colour rows and the mask rows together, so a 2x2 image states a
    // height of 4.
    put32(8, static_cast<uint32_t>(height * 2));
    d[12] = 1;
    d[14] = static_cast<uint8_t>(bits);
    return d;
}

struct IconCase {
    const char* label;
    std::vector<uint8_t> group;
    std::vector<uint8_t> image;
    bool loads;
};

TEST(ResourceTest, IconImagesAreCheckedBeforeUse) {
    // A 2x2 image at 32 bits needs 2 * 2 * 4 = 16 bytes of colour, and its mask two rows padded to
    // 4 bytes, 8 more: 24 in all. The short case has 15, less than the colour alone. Number 250 is
    // never registered, so that group points at no image.
    static std::vector<IconCase> cases = {
        {"a well-formed 2x2 icon", Group(1, 201), Dib(32, 2, 2, 2 * 2 * 4 + 8), true},
        {"no images", Group(0, 201), Dib(32, 2, 2, 24), false},
        {"24-bit image", Group(1, 201), Dib(24, 2, 2, 24), false},
        {"pixels cut short", Group(1, 201), Dib(32, 2, 2, 15), false},
        {"image missing", Group(1, 250), {}, false},
    };
    // Each case gets a fresh group number, while image 201 is replaced on every round.
    int group = 300;
    for (IconCase& c : cases) {
        plat::RegisterResource(plat::RT_GROUP_ICON, group, c.group.data(), static_cast<plat::DWORD>(c.group.size()));
        plat::RegisterResource(plat::RT_ICON, 201, c.image.data(), static_cast<plat::DWORD>(c.image.size()));
        plat::IconImage image;
        EXPECT_EQ(plat::LoadIconImage(nullptr, group, &image), c.loads) << c.label;
        ++group;
    }
}

// --- the client's own resources, linked into this test from the generated table ---

std::map<std::string, std::string> ZipEntries(const std::string& bytes) {
    std::map<std::string, std::string> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to free the buffer; bytes keeps it and must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* z = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    EXPECT_NE(z, nullptr) << "not a zip archive";
    if (!z) {
        // The archive takes over the source only when it opens, so after a failure the source is
        // still ours to free.
        if (source) zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string content(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(f, content.data(), st.size), static_cast<zip_int64_t>(st.size)) << st.name;
        zip_fclose(f);
        entries[st.name] = content;
    }
    // Nothing was changed, so the archive is dropped without writing; this releases the source
    // too.
    zip_discard(z);
    return entries;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ClientResourcesTest, LanguageArchiveHoldsTheShippedFiles) {
    auto entries = ZipEntries(ResourceBytes(102, "ZIPRES"));
    for (const char* name : {"English.ini", "Chinese.ini"}) {
        ASSERT_TRUE(entries.count(name)) << name;
        EXPECT_EQ(entries[name], FileBytes(test_support::BinDir() + "/" + name)) << name;
    }
}

TEST(ClientResourcesTest, SkinArchiveHoldsTheLayoutsAndNoBuildFiles) {
    std::string skin = ResourceBytes(114, "ZIPRES");
    ASSERT_FALSE(skin.empty());
    auto entries = ZipEntries(skin);
    for (auto& [name, content] : entries) {
        EXPECT_FALSE(name.ends_with("CMakeLists.txt")) << name;
        EXPECT_EQ(name.find(".svg."), std::string::npos) << name;
    }
    // The layouts are held twice, inside the skin archive and in this one alone, and the two
    // copies must be identical.
    auto layouts = ZipEntries(ResourceBytes(116, "ZIPRES"));
    for (auto& [name, content] : layouts) {
        EXPECT_TRUE(name.ends_with(".xml")) << name;
        ASSERT_TRUE(entries.count(name)) << name;
        EXPECT_EQ(entries[name], content) << name;
    }
}

TEST(ClientResourcesTest, IconIsUprightStraightAlpha) {
    plat::IconImage icon;
    ASSERT_TRUE(plat::LoadIconImage(nullptr, 99, &icon));
    ASSERT_EQ(icon.width, 128);
    ASSERT_EQ(icon.height, 128);
    // Rows run from the top, 128 pixels each: at(64, 8) reads index 8 * 128 + 64 = 1088.
    auto at = [&](int x, int y) { return icon.pixels[static_cast<size_t>(y) * 128 + x]; };
    // A pixel is 0xAARRGGBB, with alpha in the top byte.
    auto alpha = [](uint32_t p) { return p >> 24; };
    auto red = [](uint32_t p) { return p >> 16 & 0xFF; };
    auto green = [](uint32_t p) { return p >> 8 & 0xFF; };
    auto blue = [](uint32_t p) { return p & 0xFF; };
    EXPECT_EQ(alpha(at(0, 0)), 0u);
    EXPECT_EQ(alpha(at(127, 127)), 0u);
    // The connector at the top is grey metal; the drive body below is blue and green.
    uint32_t plug = at(64, 8), body = at(30, 110);
    EXPECT_EQ(alpha(plug), 255u);
    // Grey means that red and blue lie close together; the body must instead have green or blue
    // more than 60 above red.
    EXPECT_LT(std::abs(static_cast<int>(red(plug)) - static_cast<int>(blue(plug))), 40);
    EXPECT_EQ(alpha(body), 255u);
    EXPECT_GT(std::max(green(body), blue(body)), red(body) + 60);
}

}  // namespace
