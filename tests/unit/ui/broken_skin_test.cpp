// A skin archive cut short, and layouts that are no layout: the archive says it cannot
// be read, and a window over it opens without the controls that could not be built.

#include <cairo.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ui/Container.h"
#include "ui/DialogBuilder.h"
#include "ui/Label.h"
#include "ui/PaintManager.h"
#include "ui/ResourceArchive.h"
#include "ui_test_support.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// An archive of these entries, in memory.
std::string StoredZip(const Entries& entries) {
    // The archive is written into a libzip buffer source and then read back from it. The bytes are
    // gathered in a string, which the caller must keep for as long as the archive set from it is
    // in use.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Opening the archive hands the buffer over, and zip_close gives up that reference. This extra
    // one keeps the buffer alive to be read afterwards; zip_source_free below releases it.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : entries) {
        // The final 0 means libzip neither owns nor frees these bytes. It reads them only in
        // zip_close, so entries must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // Only now is the archive written into the buffer, so reading has to wait for this call.
    zip_close(archive);
    std::string bytes;
    if (zip_source_open(buffer) == 0) {
        char chunk[4096];
        // Reads up to 4096 bytes at a time and stops at 0, the end, or at a negative result, an
        // error.
        for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, static_cast<size_t>(n));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// A copy of the test skin that lives as long as the archive may read it in place.
const std::string& TestSkinBytes() {
    // Read once, at the first call, and kept until the program ends, so its address stays good
    // after any single test. A file that cannot be opened gives an empty string, which SetUp
    // refuses.
    static const std::string bytes = [] {
        std::ifstream in(TESSALY_UI_TEST_SKIN, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// The resource archive is shared by the whole program. Each test here puts its own bytes in place
// of the test skin, and TearDown puts the skin back.
class BrokenSkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::UseTestSkin();
        m_goodSkin = TestSkinBytes();
        ASSERT_FALSE(m_goodSkin.empty());
    }
    // The other tests of this program read the test skin.
    void TearDown() override {
        // Uses the static bytes and not m_goodSkin, which is a copy that dies with this fixture
        // while later tests still read the archive.
        const std::string& skin = TestSkinBytes();
        ui::CPaintManagerUI::SetResourceZip(skin.data(), static_cast<unsigned>(skin.size()));
    }

    // The window opens on whatever the archive holds now; true when it built the layout.
    static bool OpensWithItsControls(const char* what) {
        // A window that does not open is a failure in itself and is reported here, whatever the
        // caller expects of the result. The button btn_ok stands for the layout: it is found only
        // when the layout was built down to it.
        uitest::TestWindow window;
        plat::HWND hwnd = window.Open();
        EXPECT_NE(hwnd, nullptr) << what;
        if (!hwnd) return false;
        uitest::Pump();
        // Painted before the button is looked for, so that an empty window has to get through
        // drawing too.
        uitest::RenderWindow(hwnd);
        bool built = window.Find(u"btn_ok") != nullptr;
        // Destroyed and pumped while the TestWindow is still in scope, so the messages this causes
        // are handled before the object goes.
        plat::DestroyWindow(hwnd);
        uitest::Pump();
        return built;
    }

    std::string m_goodSkin;
};

TEST_F(BrokenSkinTest, AnArchiveCutShortIsRefusedAndItsWindowsOpenEmpty) {
    const size_t size = m_goodSkin.size();
    // Every cut loses the end of the central directory at least.
    for (size_t keep : {size_t{1}, size_t{21}, size_t{22}, size / 2, size - 22}) {
        // The end record of a zip without a comment takes 22 bytes. So 21 bytes cannot hold one,
        // 22 could by length but are the wrong bytes, and size - 22 keeps everything except the
        // record.
        std::string cut = m_goodSkin.substr(0, keep);
        EXPECT_FALSE(ui::CPaintManagerUI::SetResourceZip(cut.data(), static_cast<unsigned>(cut.size()))) << keep;
        EXPECT_FALSE(ui::ResourceArchive::Instance().Contains(u"test/main.xml")) << keep;
        EXPECT_FALSE(OpensWithItsControls("cut short")) << keep;
    }
    // A valid pointer with no length is refused as well. The whole skin is then accepted, so the
    // refusals before it leave nothing behind that blocks a good archive.
    EXPECT_FALSE(ui::CPaintManagerUI::SetResourceZip(m_goodSkin.data(), 0));
    EXPECT_TRUE(ui::CPaintManagerUI::SetResourceZip(m_goodSkin.data(), static_cast<unsigned>(size)));
    EXPECT_TRUE(OpensWithItsControls("whole"));
}

TEST_F(BrokenSkinTest, ALayoutThatIsNoLayoutBuildsNothing) {
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(114);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    // Includes main.xml in turn. Together with the case that includes other.xml this makes a
    // circle of two files.
    const std::string other = R"(<HorizontalLayout><Include source="test/main.xml"/></HorizontalLayout>)";
    std::string deep = "<Window>";
    // The button sits below 100,000 layouts. The test expects a root but no button, so building
    // has to stop somewhere above it.
    for (int i = 0; i < 100000; ++i) deep += "<VerticalLayout>";
    deep += "<Button name=\"btn_ok\"/>";
    for (int i = 0; i < 100000; ++i) deep += "</VerticalLayout>";
    deep += "</Window>";
    // Broken XML builds nothing, even when a whole button stands before the break, as in
    // "unclosed". A layout that includes itself still gives its root, with the include left
    // unexpanded at some point. The spelling TEST\main.xml must be known as the same file despite
    // its case and its backslash.
    const struct {
        const char* what;
        std::string layout;
        bool buildsNothing;  // else it builds what it can
    } layouts[] = {
        {"empty", "", true},
        {"random bytes", noise, true},
        {"plain text", "this is not a layout", true},
        {"cut short", R"(<Window size="100,100"><VerticalLayout><Button name="btn_ok")", true},
        {"unclosed", R"(<Window size="100,100"><VerticalLayout><Button name="btn_ok"/>)", true},
        {"no control at its root", R"(<Bogus><Button name="btn_ok"/></Bogus>)", true},
        {"a window of nothing", R"(<Window size="-5,abc" caption="x" roundcorner="9999999999,-1"/>)", true},
        {"including itself", R"(<Window><VerticalLayout><Include source="test/main.xml"/></VerticalLayout></Window>)",
         false},
        {"including itself twice, spelt otherwise",
         R"(<Window><VerticalLayout><Include source="TEST\main.xml" count="2"/></VerticalLayout></Window>)", false},
        {"including a layout that includes it",
         R"(<Window><VerticalLayout><Include source="test/other.xml"/></VerticalLayout></Window>)", false},
        {"nested 100,000 deep", deep, false},
    };
    // Each layout is tried twice: through a window, which must open without the button, and
    // through the builder alone, which tells a null root from a partly built one. The zip string
    // lives until the end of the turn because both read from it.
    for (const auto& c : layouts) {
        std::string zip = StoredZip({{"test/main.xml", c.layout}, {"test/other.xml", other}});
        ASSERT_TRUE(ui::CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size()))) << c.what;
        EXPECT_FALSE(OpensWithItsControls(c.what)) << c.what;
        ui::CDialogBuilder builder;
        ui::CControlUI* root = builder.Create(u"test/main.xml");
        EXPECT_EQ(root == nullptr, c.buildsNothing) << c.what;
        delete root;
    }
}

// Window metrics past any screen, as a typing error leaves them: held to the largest a
// window takes, so the window's sums of size, shadow and caption stay whole.
TEST_F(BrokenSkinTest, WindowMetricsPastAnyScreenAreHeld) {
    // The bound at which number attributes stop, in either direction.
    const int most = 32767;
    const struct {
        const char* attributes;
        int cx, cy, margin, captionBottom;
    } windows[] = {
        {R"(size="99999999999,330" showshadow="true" shadowsize="6")", most, 330, 6, 0},
        {R"(size="2147483647,-2147483648" showshadow="true" shadowsize="6")", most, -most, 6, 0},
        {R"(size="300,330" showshadow="true" shadowsize="99999999999")", 300, 330, most, 0},
        {R"(size="300,330" caption="0,0,0,99999999999")", 300, 330, 0, most},
        {R"(size="300,330" showshadow="true" shadowsize="6" caption="0,0,0,40")", 300, 330, 6, 40},
    };
    for (const auto& w : windows) {
        std::string layout = std::string("<Window ") + w.attributes + R"(><VerticalLayout name="root"/></Window>)";
        std::string zip = StoredZip({{"test/main.xml", layout}});
        ASSERT_TRUE(ui::CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size())));
        // A manager without a window is enough: the builder gives it the attributes of the Window
        // element, and they are read back from it below.
        ui::CPaintManagerUI manager;
        ui::CDialogBuilder builder;
        ui::CControlUI* root = builder.Create(u"test/main.xml", nullptr, nullptr, &manager);
        ASSERT_NE(root, nullptr) << w.attributes;
        EXPECT_EQ(manager.GetInitSize().cx, w.cx) << w.attributes;
        EXPECT_EQ(manager.GetInitSize().cy, w.cy) << w.attributes;
        EXPECT_EQ(manager.GetShadowMargin(), w.margin) << w.attributes;
        EXPECT_EQ(manager.GetCaptionRect().bottom, w.captionBottom) << w.attributes;
        // The client area is the size moved and widened by the shadow margin, and the sums may
        // pass the bound. In the first case left is 6, right 6 + 32767 = 32773 and bottom 336; in
        // the third left is 32767 and right 33067.
        ui::RECT client = manager.GetClientArea();
        EXPECT_EQ(client.left, w.margin) << w.attributes;
        EXPECT_EQ(client.right, w.margin + w.cx) << w.attributes;
        EXPECT_EQ(client.bottom, w.margin + w.cy) << w.attributes;
        delete root;
    }
}

// Control metrics past any screen add up: a label's text and its padding measure what they
// say, and a tree of such controls lays out and paints.
TEST_F(BrokenSkinTest, ControlMetricsPastAnyScreenAddUp) {
    const std::string huge = "99999999999";
    // Puts the huge number into insets, child padding, text padding, width, border and, with a
    // minus, into height and padding, so that layout has to add and subtract several of them at
    // once.
    const std::string layout = "<Window size=\"300,200\"><VerticalLayout inset=\"" + huge + ",0," + huge +
                               ",0\" childpadding=\"" + huge + "\"><Label name=\"label\" text=\"row\" textpadding=\"" +
                               huge + "," + huge + "," + huge + "," + huge +
                               "\"/><RichEdit text=\"typed\" textpadding=\"33333333333338,0,8,0\" width=\"" + huge +
                               "\" height=\"-" + huge + "\"/><Button text=\"ok\" padding=\"" + huge + "," + huge +
                               ",-" + huge + ",-" + huge + "\" bordersize=\"" + huge + "\"/></VerticalLayout></Window>";
    std::string zip = StoredZip({{"test/main.xml", layout}});
    ASSERT_TRUE(ui::CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size())));
    ui::CPaintManagerUI manager;
    ui::CDialogBuilder builder;
    ui::CControlUI* root = builder.Create(u"test/main.xml", nullptr, nullptr, &manager);
    ASSERT_NE(root, nullptr);
    auto* label = static_cast<ui::CLabelUI*>(manager.FindSubControlByName(root, u"label"));
    ASSERT_NE(label, nullptr);
    ui::SIZE measured = label->MeasureText();
    // Padding on both sides is 2 * 32767 = 65534, and the text itself adds a little. The room of
    // 1000 keeps the check free of the font's exact size, while a sum that wrapped or was cut to
    // the bound falls outside it.
    EXPECT_GT(measured.cx, 2 * 32767);
    EXPECT_LT(measured.cx, 2 * 32767 + 1000);
    EXPECT_GT(measured.cy, 2 * 32767);
    EXPECT_LT(measured.cy, 2 * 32767 + 1000);
    root->SetPos({0, 0, 300, 200});
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
    cairo_t* cr = cairo_create(surface);
    root->DoPaint(cr, {0, 0, 300, 200});
    // A cairo context keeps its first error, so one look after painting covers all the drawing
    // before it.
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    delete root;
}

// Copies of an included row: as many as asked, a mistyped count held to a hundred, and
// without a parent only the first tree, the one returned.
TEST_F(BrokenSkinTest, IncludedCopiesAreCountedAndHeldToAHundred) {
    const std::string row = R"(<HorizontalLayout name="row"><Button name="btn_ok"/></HorizontalLayout>)";
    const struct {
        const char* count;
        // A negative count gives no copies, as 0 does, and a count above a hundred gives a
        // hundred.
        int copies;
    } counts[] = {{"3", 3}, {"0", 0}, {"-2", 0}, {"100", 100}, {"999999999999", 100}};
    for (const auto& c : counts) {
        std::string layout =
            std::string(R"(<Window><VerticalLayout name="list"><Include source="test/row.xml" count=")") + c.count +
            R"("/></VerticalLayout></Window>)";
        std::string zip = StoredZip({{"test/main.xml", layout}, {"test/row.xml", row}});
        ASSERT_TRUE(ui::CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size())));
        ui::CDialogBuilder builder;
        // The builder returns the first control in the Window, here the VerticalLayout, so the
        // cast holds and the number of its children is the number of copies.
        auto* list = static_cast<ui::CContainerUI*>(builder.Create(u"test/main.xml"));
        ASSERT_NE(list, nullptr) << c.count;
        EXPECT_EQ(list->GetCount(), c.copies) << c.count;
        delete list;
    }
    // The include first in the window: one row comes back and no other is built beside it.
    std::string layout = R"(<Window><Include source="test/row.xml" count="5"/><Label name="after"/></Window>)";
    std::string zip = StoredZip({{"test/main.xml", layout}, {"test/row.xml", row}});
    ASSERT_TRUE(ui::CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size())));
    ui::CDialogBuilder builder;
    ui::CControlUI* first = builder.Create(u"test/main.xml");
    ASSERT_NE(first, nullptr);
    // The name shows that the included row came back and not the label after it. Deleting that one
    // tree is all there is to clean up, since the other four copies were not built.
    EXPECT_EQ(first->GetName().str(), u"row");
    delete first;
}

}  // namespace
