// Seeing the windows: the listing, the control tree, modal windows and frames.

#include <cairo.h>

#include <cstdio>
#include <string>

#include "automation_fixture.h"
#include "ui/RichEdit.h"

namespace automation_test {
namespace {

using nlohmann::json;
using ui::AutomationWindow;

// The zero defaults stand for an image that did not decode. centre holds whichever pixel the
// caller of Decode asked for.
struct PngImage {
    int width = 0, height = 0;
    uint32_t centre = 0;
};

// Cairo calls this repeatedly for the next length bytes. Each call takes them off the front of the
// string, so the caller's string is used up by decoding. When too few bytes remain, it returns an
// error and leaves the string as it is.
cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* source = static_cast<std::string*>(closure);
    if (source->size() < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    source->copy(reinterpret_cast<char*>(data), length);
    source->erase(0, length);
    return CAIRO_STATUS_SUCCESS;
}

// Size and the pixel at (x, y) of a PNG; zero size when it does not decode.
PngImage Decode(cairo_surface_t* surface, int x, int y) {
    PngImage image;
    // Cairo reports failure through a surface in an error state, not through a null pointer, so
    // the status is what tells whether there are pixels to read.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        image.width = cairo_image_surface_get_width(surface);
        image.height = cairo_image_surface_get_height(surface);
        // Rows are stride bytes apart, which can be more than width times four. The point has to
        // lie inside the image, as it is not checked against the size.
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        image.centre = reinterpret_cast<const uint32_t*>(row)[x];
    }
    // Decode takes over the surface it is given, so callers can pass a newly created one directly.
    // It is released after the pixel has been copied out, since row points into it.
    cairo_surface_destroy(surface);
    return image;
}

class AutomationInspectTest : public AutomationTest {};

TEST_F(AutomationInspectTest, ListsTopLevelWindowsWithoutTheRelay) {
    TestWindow window;
    plat::HWND hwnd = window.Open();
    ASSERT_NE(hwnd, nullptr);
    json windows;
    Drive([&](ui::AutomationClient& client) { windows = client.Windows().body["windows"]; });

    ASSERT_TRUE(windows.is_array());
    // Exactly one entry is expected, so a window of the toolkit's or server's own in the listing
    // would fail the test here.
    ASSERT_EQ(windows.size(), 1u) << windows.dump();
    const json& w = windows[0];
    // The handle travels as the numeric value of the window pointer, the same form that
    // AutomationWindow::Handle takes in the modal test.
    EXPECT_EQ(w["handle"], reinterpret_cast<uintptr_t>(hwnd));
    EXPECT_EQ(w["class"], "AutomationTest");
    EXPECT_EQ(w["title"], "Automation test");
    EXPECT_EQ(w["visible"], true);
    EXPECT_EQ(w["enabled"], true);
    EXPECT_EQ(w["modal"], false);
    EXPECT_EQ(w["owner"], nullptr);
    EXPECT_EQ(w["toolkit"], true);
    EXPECT_EQ(w["x"], 20);
    EXPECT_EQ(w["y"], 30);
    EXPECT_EQ(w["width"], kWidth);
    EXPECT_EQ(w["height"], kHeight);
}

TEST_F(AutomationInspectTest, TreeReportsEachControlsState) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    // Set on the UI thread before Drive starts a client, so no request can run at the same time.
    static_cast<ui::CRichEditUI*>(window.Find(u"edit_pwd"))->SetText(u"s3cret");
    ui::AutomationReply tree;
    Drive([&](ui::AutomationClient& client) { tree = client.Tree(AutomationWindow::Class("AutomationTest")); });
    ASSERT_TRUE(tree) << tree.error;
    // Returns a copy, and an empty object for a control that is not found, so a missing name does
    // not dereference null.
    auto node = [&](const char* name, int nth = 0) {
        const json* found = ui::AutomationClient::FindControl(tree.body, name, nth);
        return found ? *found : json::object();
    };

    EXPECT_EQ(tree.body["window"]["class"], "AutomationTest");
    EXPECT_EQ(node("root")["kind"], "VerticalLayout");
    const json ok = node("btn_ok");
    EXPECT_EQ(ok["kind"], "Button");
    EXPECT_EQ(ok["text"], "OK");
    EXPECT_EQ(ok["tooltip"], "Confirm");
    EXPECT_EQ(ok["userdata"], "7");
    EXPECT_EQ(ok["fixedHeight"], 24);
    EXPECT_EQ(ok["height"], 24);
    EXPECT_EQ(ok["width"], kWidth);
    // The label above is 20 high, so the button starts 20 further down.
    EXPECT_EQ(ok["y"], node("lab_status")["y"].get<int>() + 20);

    struct Flags {
        const char* name;
        bool visible, effectiveVisible, enabled, effectiveEnabled;
    };
    // The plain flags are a control's own and the effective ones include its parents. btn_inner is
    // visible itself but sits in a hidden box, so just effectiveVisible is false; btn_in_off shows
    // the same for enabled. btn_hidden stays enabled, since the two properties are independent.
    for (const Flags& c : {Flags{"btn_ok", true, true, true, true}, Flags{"btn_off", true, true, false, false},
                           Flags{"btn_hidden", false, false, true, true}, Flags{"btn_inner", true, false, true, true},
                           Flags{"btn_in_off", true, true, true, false}}) {
        const json n = node(c.name);
        EXPECT_EQ(n["visible"], c.visible) << c.name;
        EXPECT_EQ(n["effectiveVisible"], c.effectiveVisible) << c.name;
        EXPECT_EQ(n["enabled"], c.enabled) << c.name;
        EXPECT_EQ(n["effectiveEnabled"], c.effectiveEnabled) << c.name;
    }

    EXPECT_EQ(node("edit_name")["tip"], "Your name");
    EXPECT_EQ(node("edit_name")["password"], false);
    EXPECT_EQ(node("edit_pwd")["password"], true);
    // One bullet for each of the six characters of "s3cret". The search through the whole dump
    // then makes sure that the text does not turn up under another key either.
    EXPECT_EQ(node("edit_pwd")["text"], "\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF");
    EXPECT_EQ(tree.body.dump().find("s3cret"), std::string::npos);

    EXPECT_EQ(node("slider")["value"], 10);
    EXPECT_EQ(node("slider")["min"], 1);
    EXPECT_EQ(node("slider")["max"], 99);
    EXPECT_EQ(node("list")["count"], 2);
    // -1 means that no row is selected.
    EXPECT_EQ(node("list")["selection"], -1);
    EXPECT_EQ(node("row", 1)["index"], 1);
    EXPECT_EQ(node("row", 1)["children"][0]["text"], "two");
    // Nothing has been clicked yet, so no control has the focus.
    EXPECT_EQ(tree.body["focus"], nullptr);
}

TEST_F(AutomationInspectTest, TreeReportsThePartOfEachControlItsContainersShow) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    ui::AutomationReply tree;
    Drive([&](ui::AutomationClient& client) { tree = client.Tree(); });
    ASSERT_TRUE(tree) << tree.error;
    // Returns the control's full rectangle and its visible part. The first is rebuilt with the
    // same four keys as visibleRect so that the two compare as whole objects.
    auto rects = [&](const char* name, int nth) {
        const json* found = ui::AutomationClient::FindControl(tree.body, name, nth);
        if (!found) return std::pair<json, json>();
        const json& n = *found;
        return std::pair<json, json>(json{{"x", n["x"]}, {"y", n["y"]}, {"width", n["width"]}, {"height", n["height"]}},
                                     n["visibleRect"]);
    };
    const int listTop = (*ui::AutomationClient::FindControl(tree.body, "list_long"))["y"].get<int>();
    const int clipTop = (*ui::AutomationClient::FindControl(tree.body, "box_clip"))["y"].get<int>();
    struct Case {
        const char* name;
        int nth;
        json visible;  // null: the whole rectangle
    };
    // btn_clipped starts 14 down in a box 20 high, so 6 of its 26 rows of pixels show. Row 1 of
    // the list spans 20 to 40 and ends exactly at the list's edge, so it counts as whole. A
    // control with nothing showing reports four zeros, not an empty rectangle at its own place.
    const Case cases[] = {
        {"btn_ok", 0, nullptr},
        {"btn_row", 1, nullptr},
        {"btn_row", 2, json{{"x", 0}, {"y", 0}, {"width", 0}, {"height", 0}}},
        {"btn_clipped", 0, json{{"x", 0}, {"y", clipTop + 14}, {"width", 60}, {"height", 6}}},
        {"btn_far", 0, json{{"x", 0}, {"y", 0}, {"width", 0}, {"height", 0}}},
    };
    for (const Case& c : cases) {
        auto [whole, visible] = rects(c.name, c.nth);
        EXPECT_EQ(visible, c.visible.is_null() ? whole : c.visible) << c.name << " " << c.nth;
    }
    EXPECT_EQ(rects("btn_row", 1).first["y"], listTop + 20);
}

TEST_F(AutomationInspectTest, AnswersWhileAModalWindowRunsAndSeesItModal) {
    TestWindow main;
    plat::HWND owner = main.Open();
    ASSERT_NE(owner, nullptr);
    // Starts at a value other than the expected 0, so the check at the end also proves that
    // ShowModal returned.
    unsigned modalResult = 99;
    main.onNotify = [&](ui::TNotifyUI& msg) {
        if (msg.sType == u"click" && msg.pSender->GetName() == u"btn_ok") {
            // The dialog lives on the stack of the click handler, and ShowModal does not return
            // until it closes. From then on its loop serves the client, while Drive's loop waits
            // inside Pump.
            TestWindow dialog(u"AutomationModal");
            dialog.Create(owner, u"Question", plat::WS_POPUP, 0, 40, 40, 120, 100);
            modalResult = dialog.ShowModal();
        }
    };
    Drive([&](ui::AutomationClient& client) {
        // The reply has to come although the click's handler is still running the dialog; waiting
        // for the handler to return would leave nobody to send the escape.
        ASSERT_TRUE(client.Click("btn_ok", AutomationWindow::Handle(reinterpret_cast<uintptr_t>(owner))));
        const json windows = client.Windows().body["windows"];
        ASSERT_EQ(windows.size(), 2u) << windows.dump();
        for (const json& w : windows) {
            const bool isDialog = w["class"] == "AutomationModal";
            // One condition serves both checks: the dialog is modal and enabled, its owner
            // neither.
            EXPECT_EQ(w["modal"], isDialog);
            EXPECT_EQ(w["enabled"], isDialog);
            if (isDialog) {
                EXPECT_EQ(w["owner"], reinterpret_cast<uintptr_t>(owner));
            }
        }
        // The dialog has the focus, so it is the window meant by default.
        ui::AutomationReply tree = client.Tree();
        EXPECT_EQ(tree.body["window"]["class"], "AutomationModal");
        // btn_ok itself is enabled in the owner, so the refusal comes from the window being
        // disabled by the dialog.
        ui::AutomationReply refused = client.Click("btn_ok", AutomationWindow::Class("AutomationTest"));
        EXPECT_FALSE(refused);
        EXPECT_NE(refused.error.find("disabled"), std::string::npos) << refused.error;
        // Escape closes the dialog, which lets ShowModal return 0 and the click handler finish.
        EXPECT_TRUE(client.Key("escape"));
        EXPECT_EQ(client.Windows().body["windows"].size(), 1u);
    });
    EXPECT_EQ(modalResult, 0u);
    EXPECT_EQ(main.clicks, std::vector<std::u16string>{u"btn_ok"});
}

TEST_F(AutomationInspectTest, FrameShowsTheEffectOfTheLastRequest) {
    // Set before the window opens, so that Pump does not paint even its first frame. SetUp clears
    // the flag again for the next test.
    s_skipPaint = true;
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    window.onNotify = [&](ui::TNotifyUI& msg) {
        if (msg.sType == u"click") {
            // Turns the block from opaque red, 0xFFFF0000, to opaque blue, so a frame drawn before
            // the click would show the old colour.
            window.Find(u"block_red")->SetBkColor(0xFF0000FF);
        }
    };
    std::string png;
    int blockX = 0, blockY = 0;
    const std::string path = SocketPath() + ".png";
    ui::AutomationReply saved;
    Drive([&](ui::AutomationClient& client) {
        const ui::AutomationReply tree = client.Tree();
        const json* block = ui::AutomationClient::FindControl(tree.body, "block_red");
        ASSERT_NE(block, nullptr);
        // Five pixels in from the block's corner, well inside its height of 30.
        blockX = (*block)["x"].get<int>() + 5;
        blockY = (*block)["y"].get<int>() + 5;
        ASSERT_TRUE(client.Click("btn_ok"));
        // Both frames are requested straight after the click with no paint in between, so each
        // must bring the picture up to date by itself.
        ASSERT_TRUE(client.Frame(&png));
        saved = client.SaveFrame(path);
    });
    // Decoding empties png. The pixel is read as one 32-bit number with alpha on top, so opaque
    // blue is 0xFF0000FF.
    PngImage image = Decode(cairo_image_surface_create_from_png_stream(&ReadBytes, &png), blockX, blockY);
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    EXPECT_EQ(image.centre, 0xFF0000FFu);

    ASSERT_TRUE(saved) << saved.error;
    EXPECT_EQ(saved.body["path"], path);
    image = Decode(cairo_image_surface_create_from_png(path.c_str()), blockX, blockY);
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.centre, 0xFF0000FFu);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace automation_test
