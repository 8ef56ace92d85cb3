/*
 * Gives each thread its message queue and decides what the thread's loop sees next. Messages are
 * pushed under the queue's mutex, followed by Wake; the owner takes them with TakeMessage or
 * sleeps in WaitForMessage. Sent messages are run first, inside TakeMessage; then come posted and
 * input messages in order of arrival, then quit, painting and timers. The outcome of a sent
 * message goes back through CompleteSent under the sender's mutex, where the sender waits.
 * RetireWindow has to run before a window is unregistered, so that no queue entry outlives it and
 * its senders are released.
 */
#include "platform/linux/window_queue.h"

#include <algorithm>

#include "platform/linux/native_sdl.h"
#include "platform/linux/window_input.h"

namespace plat::detail {

namespace {

// Takes the mutex of the window's queue. TakeMessage holds that mutex already and so reads the
// flag directly.
bool IsAlive(const WindowPtr& window) {
    std::lock_guard lock(window->queue->mutex);
    return window->alive;
}

// A thread that ends takes its windows along, silently: their procedures may be gone.
struct QueueHolder {
    // Null until CurrentQueue is first called, so a thread that never used a queue has nothing to
    // clean up.
    QueuePtr queue;
    ~QueueHolder() {
        if (!queue) {
            return;
        }
        std::vector<HWND> windows;
        {
            std::lock_guard lock(queue->mutex);
            // A copy, because RetireWindow removes each handle from queue->windows and locks the
            // same mutex.
            windows = queue->windows;
        }
        for (HWND hwnd : windows) {
            if (WindowPtr window = FindRecord(hwnd)) {
                RetireWindow(window);
                if (window->sdlWindow) {
                    NativeDestroy(*window);
                }
                UnregisterWindow(hwnd);
            }
        }
        std::deque<std::shared_ptr<SentMessage>> orphaned;
        {
            std::lock_guard lock(queue->mutex);
            queue->alive = false;
            // Whatever is still waiting is taken out under the lock and failed after it, so two
            // queue mutexes are not held at once. Without this the senders would wait forever in
            // SendAcross.
            orphaned.swap(queue->sent);
        }
        for (auto& sent : orphaned) {
            CompleteSent(sent, SentMessage::State::Failed, 0);
        }
    }
};

thread_local QueueHolder t_queue;

// The caller holds the queue's mutex. An outdated toPaint entry counts as work too; TakeMessage
// then removes it and may find nothing.
bool HasWorkLocked(ThreadQueue& q, Clock::time_point now) {
    if (!q.posted.empty() || !q.sent.empty() || q.quit || !q.toPaint.empty()) {
        return true;
    }
    return std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.due <= now; });
}

}  // namespace

void ThreadQueue::Wake() {
    changed.notify_all();
    // The owning thread is not inside its wait while it queues something itself.
    if (native.load(std::memory_order_relaxed) && std::this_thread::get_id() != thread) {
        // A native thread may be asleep in NativeWait, where notifying the condition variable does
        // not reach it.
        NativeWake();
    }
}

// Made on first use. Window records share ownership, so other threads can still lock the queue of
// a thread that has ended.
QueuePtr CurrentQueue() {
    if (!t_queue.queue) {
        t_queue.queue = std::make_shared<ThreadQueue>();
    }
    return t_queue.queue;
}

void CompleteSent(const std::shared_ptr<SentMessage>& sent, SentMessage::State state, LRESULT result) {
    {
        // SendAcross reads the state under this same mutex, so it sees Done or Failed only
        // together with the result.
        std::lock_guard lock(sent->sender->mutex);
        sent->result = result;
        sent->state = state;
    }
    sent->sender->Wake();
}

int HandleSentMessages(const QueuePtr& queue) {
    for (int handled = 0;; ++handled) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->sent.empty()) {
                return handled;
            }
            // Taken out before it runs: a handler that itself sends to another thread comes back
            // into this function, and must find the next message, not this one again.
            sent = std::move(queue->sent.front());
            queue->sent.pop_front();
        }
        WindowPtr window = FindRecord(sent->hwnd);
        // A message handled earlier in this loop may have destroyed the window, so each one is
        // tested anew.
        if (!window || !IsAlive(window)) {
            CompleteSent(sent, SentMessage::State::Failed, 0);
            continue;
        }
        const LRESULT result =
            sent->errand ? sent->errand()
                         : window->procedure->HandleMessage(sent->hwnd, sent->message, sent->wParam, sent->lParam);
        CompleteSent(sent, SentMessage::State::Done, result);
    }
}

// Clears the alive flag and purges the queue under one lock. Whoever queues something tests the
// flag under that lock, so nothing for this window can follow.
void RetireWindow(const WindowPtr& window) {
    ThreadQueue& q = *window->queue;
    const HWND hwnd = window->hwnd;
    std::vector<std::shared_ptr<SentMessage>> waiting;
    {
        std::lock_guard lock(q.mutex);
        window->alive = false;
        std::erase_if(q.posted, [&](const QueuedMessage& m) { return m.msg.hwnd == hwnd; });
        std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
        std::erase(q.toPaint, hwnd);
        std::erase(q.windows, hwnd);
        for (auto it = q.sent.begin(); it != q.sent.end();) {
            if ((*it)->hwnd == hwnd) {
                waiting.push_back(std::move(*it));
                it = q.sent.erase(it);
            } else {
                ++it;
            }
        }
        if (q.focus == hwnd) {
            q.focus = nullptr;
        }
    }
    // Completed after unlocking, because CompleteSent locks the sender's mutex.
    for (auto& sent : waiting) {
        CompleteSent(sent, SentMessage::State::Failed, 0);
    }
}

bool QueueInput(const WindowPtr& window, const MSG& msg, uint32_t modifiers) {
    {
        std::lock_guard lock(window->queue->mutex);
        if (!window->alive) {
            return false;
        }
        // The modifiers travel with the message, so GetKeyState later answers for the moment of
        // the input and not for the moment it is handled.
        window->queue->posted.push_back(QueuedMessage{msg, true, modifiers});
    }
    window->queue->Wake();
    return true;
}

bool TakeMessage(const QueuePtr& queue, MSG* msg, bool remove) {
    if (queue->native) {
        NativePump();
    }
    HandleSentMessages(queue);

    ThreadQueue& q = *queue;
    std::unique_lock lock(q.mutex);
    while (!q.posted.empty()) {
        // A copy, since the entry is popped and the mutex released while it is still needed.
        const QueuedMessage front = q.posted.front();
        const bool press = front.input && IsPress(front.msg.message);
        if (front.input) {
            // Lock order: queue mutex, then registry lock; never the other way round.
            WindowPtr window = FindRecord(front.msg.hwnd);
            bool alive = window && window->alive;
            bool accepted = alive;
            if (accepted) {
                auto windows = LockWindows();
                // The window may have been disabled after DeliverInput accepted the input; such
                // input is dropped here, even on a mere peek.
                accepted = window->enabled;
            }
            if (!accepted) {
                q.posted.pop_front();
                if (alive && press && remove) {
                    // A press on a window disabled for a popup brings the popup forward.
                    lock.unlock();
                    ActivateWindow(front.msg.hwnd, false);
                    lock.lock();
                }
                // ActivateWindow ran without the mutex and may have changed the queue, so the loop
                // looks at its front afresh.
                continue;
            }
        }
        *msg = front.msg;
        if (remove) {
            q.posted.pop_front();
            lock.unlock();
            if (front.input) {
                // Applied before the message is returned, so its handler finds the matching key
                // state.
                ApplyInputState(front.msg, front.modifiers);
            }
            if (press) {
                // The window is activated before its procedure sees the press. The mutex is
                // released by then, as in the refused case above.
                ActivateWindow(front.msg.hwnd, false);
            }
        }
        return true;
    }
    if (q.quit) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0};
        if (remove) {
            q.quit = false;
        }
        return true;
    }
    while (!q.toPaint.empty()) {
        WindowPtr window = FindRecord(q.toPaint.front());
        // Drops windows that are gone or whose area BeginPaint has already cleared.
        if (!window || !window->alive || IsEmpty(window->invalid)) {
            q.toPaint.erase(q.toPaint.begin());
            continue;
        }
        *msg = MSG{window->hwnd, WM_PAINT, 0, 0};
        if (remove) {
            // Moving the area to paintPending keeps the same WM_PAINT from coming again, even if
            // the procedure never calls BeginPaint; the area then waits for the next one that
            // does.
            window->paintPending = Union(window->paintPending, window->invalid);
            window->invalid = RECT{};
            q.toPaint.erase(q.toPaint.begin());
        }
        return true;
    }
    const Clock::time_point now = Clock::now();
    // The timer longest due goes first and then moves to the back by a period, so a fast timer
    // cannot starve the others.
    auto due = std::min_element(q.timers.begin(), q.timers.end(),
                                [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (due != q.timers.end() && due->due <= now) {
        *msg = MSG{due->hwnd, WM_TIMER, due->id, 0};
        if (remove) {
            due->due = now + due->period;  // no catching up: one WM_TIMER however late
        }
        return true;
    }
    return false;
}

void WaitForMessage(const QueuePtr& queue) {
    ThreadQueue& q = *queue;
    std::unique_lock lock(q.mutex);
    const Clock::time_point now = Clock::now();
    // Tested under the mutex before sleeping, so work queued since the last TakeMessage is not
    // slept through.
    if (HasWorkLocked(q, now)) {
        return;
    }
    std::optional<Clock::time_point> deadline;
    for (const Timer& t : q.timers) {
        if (!deadline || t.due < *deadline) {
            deadline = t.due;
        }
    }
    if (q.native && NativeWaitsForEvents()) {
        // Released so that other threads can queue work and wake this one during the native wait.
        lock.unlock();
        int timeout = -1;
        if (deadline) {
            // Rounded up, so 0.4 ms left waits 1 ms; rounded down to 0 the loop would spin until
            // the timer is due. The -1 stays when there is no timer.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
            timeout = static_cast<int>(std::clamp<int64_t>(left, 1, INT32_MAX));
        }
        NativeWait(timeout);
        return;
    }
    if (deadline) {
        q.changed.wait_until(lock, *deadline, [&] { return HasWorkLocked(q, Clock::now()); });
    } else {
        q.changed.wait(lock, [&] { return HasWorkLocked(q, Clock::now()); });
    }
}

// For calls that only the window's own thread may make. The painting functions go through it
// because they use the window's target and pixels without a lock.
WindowPtr OwnRecord(HWND hwnd) {
    WindowPtr window = FindRecord(hwnd);
    if (!window || !IsWindow(hwnd) || window->queue->thread != std::this_thread::get_id()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return window;
}

}  // namespace plat::detail
