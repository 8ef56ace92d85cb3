// Native windows on SDL's offscreen driver: painting, SDL events, wake-ups, centring.

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/native_window.h"
#include "platform/window.h"
#include "window_test_support.h"

using namespace plat;
using namespace std::chrono_literals;
using window_test::Drain;
using window_test::PumpUntil;
using window_test::Recorder;

namespace {

// Shared set-up for the tests on native windows: a fixed video driver and scale, a way to create a
// window with few arguments, and a painter whose pixels can be predicted from their position.
class NativeWindow : public ::testing::Test {
protected:
    // Runs before each test body, so the settings are in place before that test creates its
    // window. The last argument replaces a value that the environment already has.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("TESSALY_SCALE", "1", 1);  // whatever the desktop running the tests has
    }

    // Starts each window at (10, 20) as a popup, visible unless the caller passes another style.
    // It returns a value, so it can only use EXPECT: the ASSERT macros need a function that
    // returns void.
    HWND Create(Recorder* procedure, const std::u16string& title, int width, int height, uint32_t style = WS_VISIBLE,
                HWND owner = nullptr) {
        CreateParams params;
        params.className = "NativeTest";
        params.title = title;
        params.style = WS_POPUP | style;
        params.owner = owner;
        params.x = 10;
        params.y = 20;
        params.width = width;
        params.height = height;
        HWND hwnd = CreateWindowEx(params, procedure);
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }

    // Gives each pixel a colour from its place, with the salt in the lowest byte to tell which
    // round of painting wrote it. At (15, 7) with salt 0x33, 15 * 3 is 0x2D and 7 * 5 is 0x23,
    // which makes 0xFF2D2333.
    static uint32_t Pattern(int x, int y, uint32_t salt) {
        return 0xFF000000u | (static_cast<uint32_t>(x * 3) & 0xFF) << 16 | (static_cast<uint32_t>(y * 5) & 0xFF) << 8 |
               salt;
    }

    // Paints every WM_PAINT with the pattern of salt inside the dirty rectangle.
    static void PaintWith(Recorder& procedure, uint32_t& salt, std::vector<RECT>& dirtyRects) {
        // Captures the salt and the list by reference, so both must live as long as the window can
        // still get messages. In return a test can change its salt between two paints and the next
        // one uses it.
        procedure.onMessage = [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == WM_PAINT) {
                PaintSurface s;
                EXPECT_TRUE(BeginPaint(hwnd, &s));
                dirtyRects.push_back(s.dirty);
                // Right and bottom are exclusive. Nothing outside the dirty rectangle is written,
                // so old pixels there show whether the window kept them.
                for (int y = s.dirty.top; y < s.dirty.bottom; ++y) {
                    // The stride counts bytes, not pixels, so the row is found through a byte
                    // pointer before it is used as 32-bit pixels.
                    auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(s.pixels) + y * s.stride);
                    for (int x = s.dirty.left; x < s.dirty.right; ++x) {
                        row[x] = Pattern(x, y, salt);
                    }
                }
                EXPECT_TRUE(EndPaint(hwnd, s));
            }
            return 0;
        };
    }
};

TEST_F(NativeWindow, PaintRoundTripThroughTheCapturedFrame) {
    Recorder procedure;
    uint32_t salt = 0x11;
    std::vector<RECT> dirty;
    // Comes before the window exists, so that its first WM_PAINT already finds the painter.
    PaintWith(procedure, salt, dirty);
    HWND hwnd = Create(&procedure, u"paint", 64, 48);
    ASSERT_TRUE(PumpUntil([&] { return !dirty.empty(); }));
    // Runs whatever is still queued, so that the count below would show a second, needless paint.
    Drain();
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(dirty[0].right, 64);
    EXPECT_EQ(dirty[0].bottom, 48);

    // Two invalidations before the loop runs make one WM_PAINT for their union.
    salt = 0x22;
    // The union runs from the smaller left and top, 4 and 4, to the larger right and bottom, 30
    // and 40. It also covers pixels that lie in neither rectangle.
    const RECT a{4, 4, 10, 10}, b{20, 30, 30, 40};
    InvalidateRect(hwnd, &a);
    InvalidateRect(hwnd, &b);
    Drain();
    ASSERT_EQ(dirty.size(), 2u);
    const RECT u = dirty[1];
    EXPECT_EQ(u.left, 4);
    EXPECT_EQ(u.top, 4);
    EXPECT_EQ(u.right, 30);
    EXPECT_EQ(u.bottom, 40);

    WindowFrame frame;
    ASSERT_TRUE(CaptureWindowFrame(hwnd, &frame));
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 48);
    ASSERT_EQ(frame.pixels.size(), 64u * 48u);
    // Counts the mismatches and checks the sum once, instead of reporting up to 3072 pixels one by
    // one.
    int wrong = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Inside the union the second salt must show, outside it the first: the buffer keeps
            // what the second paint did not touch.
            const bool repainted = x >= u.left && x < u.right && y >= u.top && y < u.bottom;
            wrong += frame.pixels[y * 64 + x] != Pattern(x, y, repainted ? 0x22 : 0x11);
        }
    }
    EXPECT_EQ(wrong, 0);

    // A new size brings a new buffer, a WM_SIZE and a full repaint.
    ASSERT_TRUE(MoveWindow(hwnd, 5, 6, 80, 30, false));
    Drain();
    // Asks for a range of one message and takes the last, so sizes reported earlier don't matter.
    // The lParam packs the new width and height the way it would a point.
    EXPECT_EQ(procedure.Received(WM_SIZE, WM_SIZE).back().lParam, MakePointParam(80, 30));
    EXPECT_EQ(dirty.back().right, 80);
    EXPECT_EQ(dirty.back().bottom, 30);
    ASSERT_TRUE(CaptureWindowFrame(hwnd, &frame));
    EXPECT_EQ(frame.width, 80);
    // The last pixel of the new buffer, row 29 and column 79. The salt is still 0x22, since
    // nothing changed it after the second paint.
    EXPECT_EQ(frame.pixels[29 * 80 + 79], Pattern(79, 29, 0x22));
    DestroyWindow(hwnd);
    // A destroyed window has no frame to give, and the call reports this by its result.
    EXPECT_FALSE(CaptureWindowFrame(hwnd, &frame));
}

// Another thread gets the frame as it stands between two of the window's messages.
TEST_F(NativeWindow, FrameCapturedFromAnotherThread) {
    Recorder procedure;
    uint32_t salt = 0x33;
    std::vector<RECT> dirty;
    PaintWith(procedure, salt, dirty);
    HWND hwnd = Create(&procedure, u"capture", 16, 8);
    ASSERT_TRUE(PumpUntil([&] { return !dirty.empty(); }));
    WindowFrame frame;
    // Only this flag is shared while both threads run. The frame and the result are plain
    // variables, written before the flag is set and read here after the join.
    std::atomic<bool> captured{false};
    bool ok = false;
    std::thread other([&] {
        ok = CaptureWindowFrame(hwnd, &frame);
        captured = true;
    });
    // Keeps handling messages while the other thread captures, and joins only after that. Joining
    // at once would stop the thread between whose messages the frame is taken.
    EXPECT_TRUE(PumpUntil([&] { return captured.load(); }));
    other.join();
    ASSERT_TRUE(ok);
    ASSERT_EQ(frame.width, 16);
    ASSERT_EQ(frame.pixels.size(), 16u * 8u);
    EXPECT_EQ(frame.pixels[7 * 16 + 15], Pattern(15, 7, 0x33));
    DestroyWindow(hwnd);
}

// Finds the SDL window behind a test window by trying the ids 1 to 63 and comparing titles. The
// lowest id wins when titles repeat, and the result is null when none fits, so callers check it
// before use.
SDL_Window* SdlWindowTitled(const char* title) {
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && std::string(SDL_GetWindowTitle(w)) == title) {
            return w;
        }
    }
    return nullptr;
}

TEST_F(NativeWindow, SdlEventsTakeTheInputPathWithItsEnabledCheck) {
    Recorder procedure;
    HWND hwnd = Create(&procedure, u"events", 50, 50);
    SDL_Window* sdl = SdlWindowTitled("events");
    ASSERT_NE(sdl, nullptr);
    Drain();

    // Sends the same press, Return key and text each time, so that the enabled state is the only
    // difference between the two calls.
    auto push = [&](bool enabled) {
        EnableWindow(hwnd, enabled);
        // Zeroed first, so the fields not set below have a known value. The window id is what ties
        // the event to its window.
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SDL_GetWindowID(sdl);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = 12;
        e.button.y = 34;
        SDL_PushEvent(&e);
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = SDL_GetWindowID(sdl);
        key.key.keysym.sym = SDLK_RETURN;
        SDL_PushEvent(&key);
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.windowID = SDL_GetWindowID(sdl);
        std::strcpy(text.text.text, "\xE5\xAF\x86");  // U+5BC6
        SDL_PushEvent(&text);
        // Handles the batch before returning; left in the queue, the events of the disabled round
        // could be taken after the window is enabled again.
        Drain();
    };
    push(false);
    // The range between these two messages takes in the keys, the characters and the mouse.
    EXPECT_TRUE(procedure.Received(WM_KEYDOWN, WM_MOUSELEAVE).empty());
    push(true);
    const auto got = procedure.Received(WM_KEYDOWN, WM_MOUSELEAVE);
    // Three SDL events make four messages, since Return gives both a WM_KEYDOWN and a WM_CHAR with
    // 13.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(got[0].lParam, MakePointParam(12, 34));
    EXPECT_EQ(got[1].message, WM_KEYDOWN);
    EXPECT_EQ(got[1].wParam, VK_RETURN);
    EXPECT_EQ(got[2].message, WM_CHAR);
    EXPECT_EQ(got[2].wParam, 13u);
    EXPECT_EQ(got[3].message, WM_CHAR);
    EXPECT_EQ(got[3].wParam, 0x5BC6u);
    DestroyWindow(hwnd);
}

// The desktop's scale, from its settings, sizes the pixels; window coordinates stay in
// units, native input included.
TEST_F(NativeWindow, TheDesktopScaleSizesThePixelsWhileCoordinatesStayInUnits) {
    struct Case {
        const char* tessalyScale;  // null: unset
        const char* gdkScale;
        double scale;
    };
    // A scale goes to the nearest quarter, 1.3 to 1.25 and 1.4 to 1.5, and is held between 1 and
    // 4. GDK_SCALE counts only when TESSALY_SCALE is unset, empty or no number: 0.5 is a number,
    // so it gives 1 and not the 2 beside it.
    const Case cases[] = {
        {nullptr, nullptr, 1}, {"2", nullptr, 2}, {"1.3", "3", 1.25}, {"1.4 ", nullptr, 1.5}, {"two", "3", 3},
        {nullptr, "2", 2},     {"9", nullptr, 4}, {"0.5", "2", 1},    {"", "1.75", 1.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("TESSALY_SCALE=") + (c.tessalyScale ? c.tessalyScale : "(unset)") +
                     " GDK_SCALE=" + (c.gdkScale ? c.gdkScale : "(unset)"));
        for (auto [name, value] : {std::pair{"TESSALY_SCALE", c.tessalyScale}, std::pair{"GDK_SCALE", c.gdkScale}}) {
            // A null stands for an unset variable and must not reach setenv, which needs a string.
            // Unsetting also removes what the row before left behind.
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
        Recorder procedure;
        uint32_t salt = 0x44;
        std::vector<RECT> dirty;
        PaintWith(procedure, salt, dirty);
        HWND hwnd = Create(&procedure, u"scaled", 40, 30);
        ASSERT_TRUE(PumpUntil([&] { return !dirty.empty(); }));
        EXPECT_EQ(GetWindowScale(hwnd), c.scale);
        // 40 times a quarter step is always whole, so the width needs no rounding. The height can
        // end in a half: 30 * 1.25 is 37.5 and rounds to 38.
        const int width = static_cast<int>(40 * c.scale), height = static_cast<int>(std::lround(30 * c.scale));
        EXPECT_EQ(dirty.back().right, width);
        EXPECT_EQ(dirty.back().bottom, height);
        WindowFrame frame;
        ASSERT_TRUE(CaptureWindowFrame(hwnd, &frame));
        EXPECT_EQ(frame.width, width);
        EXPECT_EQ(frame.height, height);
        RECT rect;
        ASSERT_TRUE(GetWindowRect(hwnd, &rect));
        EXPECT_EQ(rect.right - rect.left, 40) << "the window's size is in units";

        // Invalidation in units repaints every pixel they touch.
        const RECT units{5, 5, 7, 9};
        InvalidateRect(hwnd, &units);
        Drain();
        // The near edge rounds down and the far edges up. At 1.25 the left edge 6.25 becomes 6,
        // the right 8.75 becomes 9 and the bottom 11.25 becomes 12.
        EXPECT_EQ(dirty.back().left, static_cast<int>(std::floor(5 * c.scale)));
        EXPECT_EQ(dirty.back().right, static_cast<int>(std::ceil(7 * c.scale)));
        EXPECT_EQ(dirty.back().bottom, static_cast<int>(std::ceil(9 * c.scale)));

        // SDL reports the pointer in pixels; the window gets the unit under it.
        SDL_Window* sdl = SdlWindowTitled("scaled");
        ASSERT_NE(sdl, nullptr);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SDL_GetWindowID(sdl);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        // Rounded up to reach the first pixel that belongs to the unit. At 1.25, 21 units are
        // 26.25 pixels: pixel 27 maps back to 21.6 and so to unit 21, while pixel 26 would give
        // 20.8 and unit 20.
        e.button.x = static_cast<int>(std::ceil(12 * c.scale));
        e.button.y = static_cast<int>(std::ceil(21 * c.scale));
        SDL_PushEvent(&e);
        Drain();
        const auto presses = procedure.Received(WM_LBUTTONDOWN, WM_LBUTTONDOWN);
        ASSERT_EQ(presses.size(), 1u);
        EXPECT_EQ(presses[0].lParam, MakePointParam(12, 21));
        // Must go before the next round, which looks for its own window by the same title.
        DestroyWindow(hwnd);
    }
    // Enough to bring the scale back to 1 whatever the loop left in GDK_SCALE, because a number in
    // this variable takes precedence.
    setenv("TESSALY_SCALE", "1", 1);
}

TEST_F(NativeWindow, WorkerPostWakesTheUiThreadAtOnce) {
    Recorder procedure;
    HWND hwnd = Create(&procedure, u"wake", 20, 20);
    Drain();
    std::atomic<int64_t> postedAt{0};
    std::thread worker([&] {
        // Gives the main thread time to run out of messages and wait in GetMessage, so that the
        // post has to wake it.
        std::this_thread::sleep_for(50ms);
        // Taken before the post, so the measured time includes the post itself.
        postedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        PostMessage(hwnd, WM_USER + 9, 0, 0);
    });
    MSG msg;
    // Other messages may come first; they are dispatched as usual and the loop goes on until the
    // worker's own arrives.
    do {
        ASSERT_TRUE(GetMessage(&msg));
        DispatchMessage(msg);
    } while (msg.message != WM_USER + 9);
    const auto woke = std::chrono::steady_clock::now().time_since_epoch().count();
    worker.join();
    // Both times are raw ticks of the same clock, so their difference can be turned straight into
    // its duration type.
    EXPECT_LT(std::chrono::steady_clock::duration(woke - postedAt.load()), 30ms);
    DestroyWindow(hwnd);
}

TEST_F(NativeWindow, ClipboardKeepsUtf16Text) {
    Recorder procedure;
    HWND hwnd = Create(&procedure, u"clip", 10, 10);
    // The last character needs two UTF-16 units, so a round trip that lost or replaced either half
    // would show.
    const std::u16string text = u"\u5BC6\u7801 ok \U0001F600";
    ASSERT_TRUE(SetClipboardText(text));
    EXPECT_EQ(GetClipboardText(), text);
    DestroyWindow(hwnd);
}

TEST_F(NativeWindow, CentresOnAVisibleOwnerElseOnTheScreen) {
    Recorder ownerProc, dialogProc;
    HWND owner = Create(&ownerProc, u"owner", 400, 300);
    // Replaces the default position with round numbers on which the expected values below are
    // built.
    ASSERT_TRUE(MoveWindow(owner, 100, 100, 400, 300, false));
    // Style 0 leaves out WS_VISIBLE: the dialog is centred while it is still hidden.
    HWND dialog = Create(&dialogProc, u"dialog", 200, 100, 0, owner);
    const RECT screen = GetScreenWorkArea();

    struct Case {
        bool ownerVisible;
        int x, y;
    };
    // Over the visible owner, x is 100 + (400 - 200) / 2 = 200 and y is 100 + (300 - 100) / 2 =
    // 200. With the owner hidden, the same sum is done on the work area.
    const Case cases[] = {
        {true, 200, 200},
        {false, screen.left + (screen.right - screen.left - 200) / 2,
         screen.top + (screen.bottom - screen.top - 100) / 2},
    };
    for (const Case& c : cases) {
        ShowWindow(owner, c.ownerVisible ? SW_SHOW : SW_HIDE);
        ASSERT_TRUE(CenterWindow(dialog));
        RECT r;
        ASSERT_TRUE(GetWindowRect(dialog, &r));
        EXPECT_EQ(r.left, c.x) << "owner visible " << c.ownerVisible;
        EXPECT_EQ(r.top, c.y) << "owner visible " << c.ownerVisible;
        EXPECT_EQ(r.right - r.left, 200);
    }

    // Kept inside the screen even when the owner hangs over its edge.
    ShowWindow(owner, SW_SHOW);
    // Plain centring would put the dialog's left edge at the screen's right - 50 + 100, wholly
    // outside, so its right and bottom edges are pulled back to those of the screen.
    MoveWindow(owner, screen.right - 50, screen.bottom - 50, 400, 300, false);
    CenterWindow(dialog);
    RECT r;
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.right, screen.right);
    EXPECT_EQ(r.bottom, screen.bottom);
    DestroyWindow(owner);
    // Destroying an owner takes the windows it owns along, so the dialog needs no call of its own.
    EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace
