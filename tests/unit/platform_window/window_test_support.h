/*
 * Lets a test watch which messages reach a window and run the calling thread's queue by hand.
 * MessageWindow ties a new window to a Recorder, PumpUntil and Drain dispatch queued messages into
 * it, and the test then reads the log back through Received or Count. The window works with the
 * Recorder by pointer, so the Recorder has to outlive it.
 */
#pragma once
// A procedure that records what it gets, and a pump with a deadline.

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/window.h"

namespace window_test {

struct Recorder : plat::WindowProcedure {
    using Handler = std::function<plat::LRESULT(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM)>;

    plat::LRESULT HandleMessage(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                plat::LPARAM lParam) override {
        {
            std::lock_guard lock(mutex);
            log.push_back(plat::MSG{hwnd, message, wParam, lParam});
        }
        // Called after the lock is released, because std::mutex is not recursive: a handler may
        // run a nested message loop that dispatches to this same Recorder, or call Count.
        return onMessage ? onMessage(hwnd, message, wParam, lParam) : 0;
    }

    // The recorded messages in [first, last], oldest first.
    std::vector<plat::MSG> Received(plat::UINT first, plat::UINT last) {
        std::lock_guard lock(mutex);
        std::vector<plat::MSG> out;
        for (const plat::MSG& m : log) {
            if (m.message >= first && m.message <= last) {
                out.push_back(m);
            }
        }
        return out;
    }
    size_t Count(plat::UINT message) { return Received(message, message).size(); }

    std::mutex mutex;
    std::vector<plat::MSG> log;
    Handler onMessage;
};

inline plat::HWND MessageWindow(Recorder* procedure, const char* className = "TestWnd",
                                const std::u16string& title = u"test") {
    plat::CreateParams params;
    params.className = className;
    params.title = title;
    params.native = false;
    params.width = 40;
    params.height = 30;
    return plat::CreateWindowEx(params, procedure);
}

// Dispatches until done() holds; false when the limit passed first.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    plat::MSG msg;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // One message per round, so done() is asked again after each dispatch and later messages
        // stay queued once it holds.
        if (plat::PeekMessage(&msg, true)) {
            plat::DispatchMessage(msg);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// Dispatches everything queued now.
inline void Drain() {
    plat::MSG msg;
    // Also takes what handlers post meanwhile, so a handler that keeps posting would keep this
    // loop running.
    while (plat::PeekMessage(&msg, true)) {
        plat::DispatchMessage(msg);
    }
}

}  // namespace window_test
