#pragma once
// One message queue per thread that uses windows. What it holds, in the order the loop
// takes it out: messages sent from other threads, posted messages and input (one FIFO),
// the quit request, windows to paint, due timers.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/window_record.h"

namespace plat::detail {

using Clock = std::chrono::steady_clock;

struct QueuedMessage {
    MSG msg;
    bool input = false;      // dropped if the window is disabled by the time it is taken
    uint32_t modifiers = 0;  // key state the handler sees through GetKeyState
};

struct SentMessage {
    enum class State { Pending, Done, Failed };
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    State state = State::Pending;  // guarded by the sender's queue mutex
    std::shared_ptr<ThreadQueue> sender;
    // Set: the platform's own errand on the window's thread, run instead of the procedure.
    std::function<LRESULT()> errand;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    Clock::duration period{};
    Clock::time_point due;
};

struct ThreadQueue {
    std::thread::id thread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;

    // Guarded by mutex.
    std::deque<QueuedMessage> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    std::vector<HWND> toPaint;
    std::vector<HWND> windows;
    bool quit = false;
    int quitCode = 0;
    bool alive = true;

    // The SDL thread also waits for native events; a wake must reach that wait too.
    std::atomic<bool> native{false};

    // This thread only.
    HWND focus = nullptr;

    // Call after changing what the queue holds, without holding mutex.
    void Wake();
};

using QueuePtr = std::shared_ptr<ThreadQueue>;

// The calling thread's queue, made on first use.
QueuePtr CurrentQueue();

// Finishes a sent message and releases its sender.
void CompleteSent(const std::shared_ptr<SentMessage>& sent, SentMessage::State state, LRESULT result);

// Handles every message sent to this thread so far; how many there were.
int HandleSentMessages(const QueuePtr& queue);

// Runs errand on the window's thread between two of its messages, as a sent message
// would run, and waits for it; false when the window is gone first.
bool RunOnWindowThread(HWND hwnd, std::function<LRESULT()> errand, LRESULT* result);

// Drops what belongs to a window that is going: queued messages, timers, pending paint,
// and releases its waiting senders. Marks the record dead under the queue mutex.
void RetireWindow(const WindowPtr& window);

// Takes the next message in queue order; false when there is none.
bool TakeMessage(const QueuePtr& queue, MSG* msg, bool remove);

// Blocks until TakeMessage may find something.
void WaitForMessage(const QueuePtr& queue);

// The live record of a window of the calling thread; null with
// ERROR_INVALID_WINDOW_HANDLE for another thread's or a gone window.
WindowPtr OwnRecord(HWND hwnd);

// Input messages go through here so they share the enabled check and ordering.
bool QueueInput(const WindowPtr& window, const MSG& msg, uint32_t modifiers);

}  // namespace plat::detail
