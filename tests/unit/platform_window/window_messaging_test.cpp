// Queues, sends, timers, quit and search, on message-only windows.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/kernel.h"
#include "platform/time.h"
#include "platform/window.h"
#include "window_test_support.h"

using namespace plat;
using namespace std::chrono_literals;
using window_test::Drain;
using window_test::MessageWindow;
using window_test::PumpUntil;
using window_test::Recorder;

namespace {

// Both values count up from WM_USER, the start of the range left to private messages, so they
// cannot be mistaken for the system messages a window also gets. The kAsk + 1 posted in the quit
// test equals kEnterModal, which does no harm there because that procedure acts on kAsk alone.
constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kEnterModal = WM_USER + 2;

// How the window's thread is busy when a worker sends to it.
struct WaitingCase {
    // Becomes the suffix of the generated test name, so it must be unique among the cases and hold
    // only characters gtest accepts there.
    const char* name;
    // Runs on the window's thread: lets the worker send (go) once it waits as the case
    // says, and returns when the send has been handled.
    std::function<void(std::atomic<bool>& go, std::atomic<bool>& handled)> wait;
};

class SendWhileWaiting : public ::testing::TestWithParam<WaitingCase> {};

// The window belongs to the test's thread and the send comes from a worker, so the message has to
// cross threads and its result has to travel back. The worker passes 21, the procedure doubles it,
// and 42 in result shows that the procedure's return value reached the sender.
TEST_P(SendWhileWaiting, WorkerBlocksUntilTheWindowThreadHandledIt) {
    Recorder procedure;
    std::atomic<bool> handled{false};
    procedure.onMessage = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message != kAsk) {
            return 0;
        }
        std::this_thread::sleep_for(20ms);  // a sender that did not wait would be gone by now
        // Set after the sleep, as the last step before returning, so a SendMessage that came back
        // early would leave handledWhenReturned false.
        handled = true;
        return static_cast<LRESULT>(wParam * 2);
    };
    HWND hwnd = MessageWindow(&procedure);
    ASSERT_NE(hwnd, nullptr);

    LRESULT result = 0;
    bool handledWhenReturned = false;
    std::atomic<bool> go{false};
    // The worker spins until the case sets go, which keeps the send from arriving before the
    // window's thread has reached the kind of wait under test.
    std::thread worker([&] {
        while (!go) {
            std::this_thread::yield();
        }
        result = SendMessage(hwnd, kAsk, 21, 0);
        handledWhenReturned = handled;
    });
    GetParam().wait(go, handled);
    // result and handledWhenReturned are plain variables written by the worker; the join is what
    // makes reading them here free of a data race.
    worker.join();

    EXPECT_EQ(result, 42);
    EXPECT_TRUE(handledWhenReturned);
    DestroyWindow(hwnd);
}

INSTANTIATE_TEST_SUITE_P(Window, SendWhileWaiting,
                         ::testing::Values(WaitingCase{"GetMessage",
                                                       [](std::atomic<bool>& go, std::atomic<bool>& handled) {
                                                           // A posted message ends the wait once the send is handled.
                                                           Recorder quiet;
                                                           HWND other = MessageWindow(&quiet);
                                                           // Handling a send does not have to make GetMessage
                                                           // return, so without this thread the loop below
                                                           // could block for good after its work was done.
                                                           std::thread poster([&] {
                                                               while (!handled) std::this_thread::yield();
                                                               PostMessage(other, WM_NULL, 0, 0);
                                                           });
                                                           go = true;
                                                           MSG msg;
                                                           // kAsk is sent and not posted, so it does not come
                                                           // out in msg; it has to be handled inside GetMessage
                                                           // while that call waits. The WM_NULL then brings the
                                                           // call back and handled ends the loop.
                                                           while (!handled && GetMessage(&msg)) {
                                                               DispatchMessage(msg);
                                                           }
                                                           // Joined before the window goes, so the post still
                                                           // finds a live target.
                                                           poster.join();
                                                           DestroyWindow(other);
                                                       }},
                                           WaitingCase{"NestedModalLoop",
                                                       [](std::atomic<bool>& go, std::atomic<bool>& handled) {
                                                           Recorder modal;
                                                           bool nestedSawIt = false;
                                                           modal.onMessage = [&](HWND, UINT message, WPARAM,
                                                                                 LPARAM) -> LRESULT {
                                                               if (message == kEnterModal) {
                                                                   // Set from inside the handler, so the send arrives
                                                                   // while the outer DispatchMessage is still on the
                                                                   // stack and only the nested loop can serve it.
                                                                   go = true;
                                                                   MSG msg;
                                                                   while (!handled && GetMessage(&msg)) {
                                                                       DispatchMessage(msg);
                                                                   }
                                                                   // The nested loop also ends when GetMessage returns
                                                                   // false on a quit; copying handled here tells that
                                                                   // ending from the wanted one.
                                                                   nestedSawIt = handled;
                                                               }
                                                               return 0;
                                                           };
                                                           HWND dialog = MessageWindow(&modal, "Dialog");
                                                           // The ticks keep bringing the nested GetMessage back
                                                           // so that its loop looks at handled again. No other
                                                           // message is posted to do that in this case.
                                                           SetTimer(dialog, 1, 10);
                                                           PostMessage(dialog, kEnterModal, 0, 0);
                                                           MSG msg;
                                                           ASSERT_TRUE(GetMessage(&msg));
                                                           DispatchMessage(msg);  // runs the nested loop to its end
                                                           EXPECT_TRUE(nestedSawIt);
                                                           DestroyWindow(dialog);
                                                       }},
                                           WaitingCase{"WaitMessage",
                                                       [](std::atomic<bool>& go, std::atomic<bool>& handled) {
                                                           go = true;
                                                           // WaitMessage hands out no message and nothing here
                                                           // dispatches, so the send has to be handled within
                                                           // the wait itself. The loop covers a return that
                                                           // comes before that.
                                                           while (!handled) {
                                                               WaitMessage();
                                                           }
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Window, MessagesToADestroyedWindowFail) {
    Recorder procedure;
    HWND hwnd = MessageWindow(&procedure);
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));

    // The same slot taken again must not answer to the old handle.
    Recorder other;
    HWND next = MessageWindow(&other);
    ASSERT_NE(next, hwnd);

    // Cleared before each call, so the code read afterwards can only come from that call.
    SetLastError(0);
    EXPECT_FALSE(PostMessage(hwnd, kAsk, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(0);
    // Zero is also what a Recorder without a handler answers, so the result alone proves nothing;
    // the last error is what marks the failure.
    EXPECT_EQ(SendMessage(hwnd, kAsk, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    DWORD workerError = 0;
    // The last error is kept per thread, so the worker has to read its own and hand it out through
    // workerError.
    std::thread([&] {
        SetLastError(0);
        EXPECT_FALSE(PostMessage(hwnd, kAsk, 0, 0));
        EXPECT_EQ(SendMessage(hwnd, kAsk, 0, 0), 0);
        workerError = GetLastError();
    }).join();
    EXPECT_EQ(workerError, ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(SetTimer(hwnd, 1, 10));

    // Without pumping, both counts would be zero simply because nothing was dispatched. Draining
    // first would bring out a message queued by mistake, to the old window or to the one that came
    // after it.
    Drain();
    EXPECT_EQ(procedure.Count(kAsk), 0u);
    EXPECT_EQ(other.Count(kAsk), 0u);
    DestroyWindow(next);
}

TEST(Window, DestroyReleasesAWaitingSender) {
    Recorder procedure;
    HWND hwnd = MessageWindow(&procedure);
    std::atomic<bool> returned{false};
    // Starts at -1 so that the 0 checked below has to be the value SendMessage returned.
    LRESULT result = -1;
    DWORD error = 0;
    std::thread worker([&] {
        result = SendMessage(hwnd, kAsk, 1, 0);
        error = GetLastError();
        returned = true;
    });
    std::this_thread::sleep_for(30ms);  // the send is queued; this thread does not pump
    EXPECT_FALSE(returned);
    // This thread has not pumped since the send, so the destroy itself must end the worker's wait.
    // The sender gets 0 and the invalid handle error, and its message never reaches the procedure.
    // If the destroy left the send pending, the join would hang.
    ASSERT_TRUE(DestroyWindow(hwnd));
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(procedure.Count(kAsk), 0u);
}

TEST(Window, DestroyOrderAndOwnedWindows) {
    std::vector<std::pair<std::string, UINT>> order;
    Recorder ownerProc, ownedProc;
    ownerProc.onMessage = [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_DESTROY || m == WM_NCDESTROY) order.emplace_back("owner", m);
        return 0;
    };
    ownedProc.onMessage = [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_DESTROY || m == WM_NCDESTROY) order.emplace_back("owned", m);
        return 0;
    };
    HWND owner = MessageWindow(&ownerProc, "Owner");
    // Filled in by hand because MessageWindow has no parameter for an owner.
    CreateParams params;
    params.className = "Owned";
    params.owner = owner;
    params.native = false;
    HWND owned = CreateWindowEx(params, &ownedProc);
    ASSERT_EQ(GetWindowOwner(owned), owner);

    // Only the owner is destroyed here. The owned window goes with it and gets both of its
    // messages before the owner gets its first, so an owner's WM_DESTROY handler runs when its
    // owned windows are already gone.
    ASSERT_TRUE(DestroyWindow(owner));
    EXPECT_FALSE(IsWindow(owned));
    const std::vector<std::pair<std::string, UINT>> expected = {
        {"owned", WM_DESTROY}, {"owned", WM_NCDESTROY}, {"owner", WM_DESTROY}, {"owner", WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
}

TEST(Window, TimerRestartsWithTheNewPeriod) {
    Recorder procedure;
    HWND hwnd = MessageWindow(&procedure);
    ASSERT_TRUE(SetTimer(hwnd, 7, 100000));
    ASSERT_TRUE(SetTimer(hwnd, 7, 500));  // same id: replaces the long period

    const auto start = std::chrono::steady_clock::now();
    // The limit is half the long period, so a timer still running on that period could not tick
    // even once in time. If ScaledMilliseconds returned its argument unchanged, the limit would be
    // 50000 ms, while three ticks of the new period need 1500 ms.
    ASSERT_TRUE(PumpUntil([&] { return procedure.Count(WM_TIMER) >= 3; },
                          std::chrono::milliseconds(ScaledMilliseconds(100000) / 2)));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Three ticks take three full periods. The 2 ms of slack is there because start is read after
    // SetTimer, so the first period began slightly earlier than the measurement.
    EXPECT_GE(elapsed, std::chrono::milliseconds(3 * ScaledMilliseconds(500)) - 2ms);
    for (const MSG& m : procedure.Received(WM_TIMER, WM_TIMER)) {
        EXPECT_EQ(m.wParam, 7u);
    }

    EXPECT_TRUE(KillTimer(hwnd, 7));
    // The first call removed id 7 and the second finds nothing, which shows that setting the same
    // id twice had left one timer and not two.
    EXPECT_FALSE(KillTimer(hwnd, 7));
    DestroyWindow(hwnd);
}

TEST(Window, TimersDieWithTheWindow) {
    Recorder procedure;
    HWND hwnd = MessageWindow(&procedure);
    ASSERT_TRUE(SetTimer(hwnd, 1, 50));
    ASSERT_TRUE(SetTimer(hwnd, 2, 50));
    ASSERT_TRUE(DestroyWindow(hwnd));

    Recorder later;
    HWND next = MessageWindow(&later);  // may reuse the slot of the old one
    // Three periods and a little more, long enough for both timers to have come due several times
    // had they survived the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * ScaledMilliseconds(50)) + 5ms);
    MSG msg;
    // Nothing at all may be queued: neither a tick for the dead window nor one that now reaches
    // the new window through a reused slot.
    EXPECT_FALSE(PeekMessage(&msg, true));
    EXPECT_EQ(procedure.Count(WM_TIMER), 0u);
    EXPECT_EQ(later.Count(WM_TIMER), 0u);
    DestroyWindow(next);
}

class QuitCode : public ::testing::TestWithParam<int> {};

// kAsk asks for the quit while kAsk + 1 is still queued behind it. The quit has to let that
// message through first, hence two dispatched messages before the loop ends.
TEST_P(QuitCode, EndsTheLoopAfterWhatWasPostedBefore) {
    Recorder procedure;
    procedure.onMessage = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kAsk) {
            PostQuitMessage(GetParam());
        }
        return 0;
    };
    HWND hwnd = MessageWindow(&procedure);
    PostMessage(hwnd, kAsk, 0, 0);
    PostMessage(hwnd, kAsk + 1, 0, 0);
    MSG msg;
    int dispatched = 0;
    // GetMessage returns false for WM_QUIT but still fills msg, which is why the message and the
    // exit code can be read after the loop.
    while (GetMessage(&msg)) {
        DispatchMessage(msg);
        ++dispatched;
    }
    EXPECT_EQ(msg.message, WM_QUIT);
    // The cast to int brings a negative code back: -1 passes through the unsigned wParam as a huge
    // number and compares as -1 again here.
    EXPECT_EQ(static_cast<int>(msg.wParam), GetParam());
    EXPECT_EQ(dispatched, 2);
    EXPECT_FALSE(PeekMessage(&msg, true));  // taken once
    DestroyWindow(hwnd);
}

INSTANTIATE_TEST_SUITE_P(Window, QuitCode, ::testing::Values(0, -1, 3));

TEST(Window, WorkerPostWakesAnIdleGetMessageAtOnce) {
    Recorder procedure;
    HWND hwnd = MessageWindow(&procedure);
    std::atomic<std::chrono::steady_clock::time_point::rep> postedAt{0};
    std::thread worker([&] {
        // Gives the main thread time to be blocked in GetMessage, so that the post has to wake it
        // and is not just found in the queue.
        std::this_thread::sleep_for(50ms);
        postedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        PostMessage(hwnd, kAsk, 5, 6);
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg));
    // Read before the join, so the time the worker takes to finish is not counted as wake-up time.
    const auto woke = std::chrono::steady_clock::now().time_since_epoch().count();
    worker.join();
    EXPECT_EQ(msg.message, kAsk);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(msg.lParam, 6);
    // postedAt is taken just before PostMessage, so the 30 ms cover the post, the wake-up and the
    // return from GetMessage.
    EXPECT_LT(std::chrono::steady_clock::duration(woke - postedAt.load()), 30ms);
    DestroyWindow(hwnd);
}

TEST(Window, FindWindowByClassAndTitle) {
    Recorder a, b, c, gone;
    HWND first = MessageWindow(&a, "#32770", u"Microsoft Windows");
    HWND second = MessageWindow(&b, "#32770", u"Format disk");
    HWND main = MessageWindow(&c, "ORVEX", u"Keystash");
    HWND destroyed = MessageWindow(&gone, "Gone", u"Gone");
    DestroyWindow(destroyed);

    // A null className or title matches any window. When both are given, one window must satisfy
    // both: "ORVEX" and "Microsoft Windows" each exist, but on different windows, so that pair
    // finds nothing. Class names match regardless of case, as "orvex" shows.
    struct Case {
        const char* className;
        const char16_t* title;
        HWND expected;
    };
    const Case cases[] = {
        {"#32770", u"Microsoft Windows", first},
        {"#32770", nullptr, second},  // front to back: the newer one first
        {nullptr, u"Keystash", main},
        {"orvex", nullptr, main},
        {"ORVEX", u"Microsoft Windows", nullptr},
        {"Gone", nullptr, nullptr},
        {"Missing", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindWindow(c.className, c.title), c.expected)
            << (c.className ? c.className : "(any)") << " / " << (c.title ? "title" : "(any)");
    }
    const std::vector<HWND> all = EnumTopLevelWindows();
    // Newest first, the reverse of creation. The comparison is exact, so a top-level window left
    // behind on this thread by another test would break it.
    EXPECT_EQ(all, (std::vector<HWND>{main, second, first}));
    for (HWND h : all) DestroyWindow(h);
}

TEST(Window, DeviceChangeFromAWatcherReachesEveryTopLevelWindow) {
    Recorder a, b;
    HWND first = MessageWindow(&a);
    HWND second = MessageWindow(&b);
    // Joining each thread before the next one starts fixes the order, removal before arrival. The
    // join also comes before Drain, so a broadcast must queue its message and return; one that
    // waited for these windows to handle it would hang here.
    std::thread([] { BroadcastDeviceChange(DBT_DEVICEREMOVECOMPLETE); }).join();
    std::thread([] { BroadcastDeviceChange(DBT_DEVICEARRIVAL); }).join();
    Drain();
    for (Recorder* r : {&a, &b}) {
        const auto got = r->Received(WM_DEVICECHANGE, WM_DEVICECHANGE);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].wParam, DBT_DEVICEREMOVECOMPLETE);
        EXPECT_EQ(got[1].wParam, DBT_DEVICEARRIVAL);
    }
    DestroyWindow(first);
    DestroyWindow(second);
}

TEST(Window, WindowsOfAnEndedThreadAreGone) {
    HWND orphan = nullptr;
    Recorder procedure;
    // The thread ends without destroying its window. The Recorder lives outside the lambda, so it
    // is still valid while the thread's windows are cleaned up.
    std::thread([&] { orphan = MessageWindow(&procedure); }).join();
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_FALSE(PostMessage(orphan, kAsk, 0, 0));
    // Must fail at once: the thread that would have handled the message has ended, so a send that
    // waited for it would never return.
    EXPECT_EQ(SendMessage(orphan, kAsk, 0, 0), 0);
}

}  // namespace
