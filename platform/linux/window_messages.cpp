// Creating and destroying windows, posting, sending, the loop and timers.

#include <algorithm>

#include "platform/linux/native_sdl.h"
#include "platform/linux/window_input.h"
#include "platform/linux/window_queue.h"
#include "platform/time.h"

namespace plat {

using namespace detail;

namespace {

// Gives the record only while the window is alive, and sets the last error otherwise. The flag is
// read under the queue's mutex because RetireWindow clears it there. For another thread's window
// the answer may be out of date at once.
WindowPtr LiveRecord(HWND hwnd) {
    WindowPtr window = FindRecord(hwnd);
    if (window) {
        std::lock_guard lock(window->queue->mutex);
        if (window->alive) {
            return window;
        }
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

// A default position becomes the origin and a default size becomes zero.
int OrZero(int value) { return value == CW_USEDEFAULT ? 0 : value; }

// The focus of a window that goes passes to its owner, as on the original, rather than
// to nothing (where no window manager runs, the display would keep it nowhere).
void PassFocusToOwner(HWND owner) {
    WindowPtr window = owner ? FindRecord(owner) : nullptr;
    // A focus that some window of this thread has taken meanwhile stays where it is.
    if (!window || !IsWindow(owner) || CurrentQueue()->focus) {
        return;
    }
    {
        auto lock = LockWindows();
        // An owner being destroyed takes its owned windows down first; without this test each of
        // them would hand the focus to a window about to go.
        if (window->destroying || !window->visible) {
            return;
        }
    }
    ChangeFocus(owner, true);
}

}  // namespace

// The window belongs to the calling thread, whose queue gets its messages. It is registered before
// WM_CREATE, so the procedure can already use the handle while handling that message. The
// procedure is not owned and must stay valid until WM_NCDESTROY has been handled.
HWND CreateWindowEx(const CreateParams& params, WindowProcedure* procedure) {
    if (!procedure) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (params.owner && !LiveRecord(params.owner)) {
        return nullptr;
    }
    if (params.native && !NativeEnsureVideo()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    QueuePtr queue = CurrentQueue();
    auto window = std::make_shared<WindowRecord>();
    window->className = params.className;
    window->owner = params.owner;
    window->procedure = procedure;
    window->queue = queue;
    window->native = params.native;
    window->title = params.title;
    // The record starts without WS_VISIBLE; the flag in params only decides whether ShowWindow
    // runs at the end, after WM_CREATE has succeeded.
    window->style = params.style & ~WS_VISIBLE;
    window->exStyle = params.exStyle;
    const int x = OrZero(params.x), y = OrZero(params.y);
    // Negative sizes become zero, so the rectangle is never turned inside out: x 10 with width -5
    // gives left 10 and right 10.
    window->rect = RECT{x, y, x + std::max(0, OrZero(params.width)), y + std::max(0, OrZero(params.height))};
    const HWND hwnd = RegisterWindow(window);
    {
        std::lock_guard lock(queue->mutex);
        queue->windows.push_back(hwnd);
    }
    if (params.native) {
        // From here on this thread's loop pumps native events, and a Wake from another thread also
        // calls NativeWake.
        queue->native = true;
        // The procedure has seen no message yet, so the record is undone by hand. DestroyWindow
        // would send WM_DESTROY to a procedure that never had WM_CREATE.
        if (!NativeCreate(*window)) {
            RetireWindow(window);
            UnregisterWindow(hwnd);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    // lParam is the address of the caller's params, good only during this call. With -1 the
    // procedure refuses the window, yet it still gets WM_DESTROY and WM_NCDESTROY. The error is
    // set after DestroyWindow, so nothing in there can overwrite it.
    if (procedure->HandleMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&params)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IsWindow(hwnd)) {
        return nullptr;  // it destroyed itself while being created
    }
    if (params.style & WS_VISIBLE) {
        ShowWindow(hwnd, SW_SHOW);
    }
    return hwnd;
}

// The window stays alive for IsWindow and for messages until RetireWindow, so the procedure can
// still use the handle in WM_DESTROY and WM_NCDESTROY. The local pointer keeps the record itself
// valid after it is unregistered.
bool DestroyWindow(HWND hwnd) {
    WindowPtr window = LiveRecord(hwnd);
    if (!window) {
        return false;
    }
    if (window->queue->thread != std::this_thread::get_id()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    {
        auto lock = LockWindows();
        if (window->destroying) {
            // A handler that calls DestroyWindow again during the teardown gets success, and the
            // outer call finishes the work.
            return true;
        }
        window->destroying = true;
    }
    for (const WindowPtr& other : WindowsInZOrder()) {
        // Owned windows go before their owner. Those of other threads are left alone, as only
        // their own thread may destroy them.
        if (other->owner == hwnd && other->queue == window->queue) {
            DestroyWindow(other->hwnd);
        }
    }
    if (window->sdlWindow) {
        NativeShow(*window, SW_HIDE);
    }
    {
        auto lock = LockWindows();
        window->visible = false;
    }
    // The procedure may delete itself on WM_NCDESTROY; nothing touches it afterwards.
    WindowProcedure* procedure = window->procedure;
    procedure->HandleMessage(hwnd, WM_DESTROY, 0, 0);
    procedure->HandleMessage(hwnd, WM_NCDESTROY, 0, 0);
    // This must be read before RetireWindow, which clears the queue's focus if it is this window.
    const bool hadFocus = window->queue->focus == hwnd;
    RetireWindow(window);
    if (window->sdlWindow) {
        NativeDestroy(*window);
    }
    UnregisterWindow(hwnd);
    if (hadFocus) {
        PassFocusToOwner(window->owner);
    }
    return true;
}

bool IsWindow(HWND hwnd) {
    WindowPtr window = FindRecord(hwnd);
    if (!window) {
        return false;
    }
    std::lock_guard lock(window->queue->mutex);
    return window->alive;
}

// May be called from any thread. The alive test and the push share one lock, so no message can
// slip in after RetireWindow has emptied the queue. The false marks it as no input, so TakeMessage
// neither tests the enabled state nor updates the key state for it.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowPtr window = FindRecord(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    {
        std::lock_guard lock(window->queue->mutex);
        if (!window->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        window->queue->posted.push_back(QueuedMessage{MSG{hwnd, message, wParam, lParam}, false, 0});
    }
    window->queue->Wake();
    return true;
}

namespace {

// Queues a message (or errand) for another thread's window and waits for its end.
// Messages sent to this thread meanwhile are handled, so two threads sending to each
// other cannot lock up. False when the window went first.
bool SendAcross(const WindowPtr& window, const std::shared_ptr<SentMessage>& sent) {
    QueuePtr self = CurrentQueue();
    // The sender must be set before the message is queued, because CompleteSent locks the sender's
    // mutex to store the outcome.
    sent->sender = self;
    {
        std::lock_guard lock(window->queue->mutex);
        if (!window->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        // Pushed under the same lock as the alive test: either the window is already gone and the
        // call fails above, or RetireWindow finds the message and fails it.
        window->queue->sent.push_back(sent);
    }
    window->queue->Wake();
    for (;;) {
        {
            std::unique_lock lock(self->mutex);
            // The state is guarded by this thread's own mutex, not the receiver's. The wait ends
            // for the outcome or for a message sent to this thread, whichever is first.
            self->changed.wait(lock, [&] { return sent->state != SentMessage::State::Pending || !self->sent.empty(); });
            if (sent->state != SentMessage::State::Pending) {
                break;
            }
        }
        // Runs with the mutex released, since handling locks it again and calls window procedures.
        HandleSentMessages(self);
    }
    if (sent->state == SentMessage::State::Failed) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

}  // namespace

// Within the thread this is a direct call that overtakes everything posted. Across threads it
// blocks until the other side has handled the message. A result of 0 may be the procedure's answer
// or a failed send.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowPtr window = FindRecord(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (window->queue->thread == std::this_thread::get_id()) {
        return CallWindowProcedure(hwnd, message, wParam, lParam);
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    return SendAcross(window, sent) ? sent->result : 0;
}

// Goes the way of SendMessage, but runs the errand in place of the window procedure. The caller
// blocks until the errand has run or failed unrun, so it may capture locals by reference. The
// result is written only on success.
bool detail::RunOnWindowThread(HWND hwnd, std::function<LRESULT()> errand, LRESULT* result) {
    WindowPtr window = FindRecord(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (window->queue->thread == std::this_thread::get_id()) {
        *result = errand();
        return true;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->errand = std::move(errand);
    if (!SendAcross(window, sent)) {
        return false;
    }
    *result = sent->result;
    return true;
}

bool GetMessage(MSG* msg) {
    QueuePtr queue = CurrentQueue();
    // WaitForMessage may return with nothing to take, for instance after a native event that
    // produced no message, hence the loop.
    while (!TakeMessage(queue, msg, true)) {
        WaitForMessage(queue);
    }
    return msg->message != WM_QUIT;
}

// Even without remove, sent messages are handled and refused input is dropped. What is only looked
// at leaves the key state unchanged.
bool PeekMessage(MSG* msg, bool remove) { return TakeMessage(CurrentQueue(), msg, remove); }

LRESULT DispatchMessage(const MSG& msg) {
    // WM_QUIT, for one, has no window and ends here.
    if (!msg.hwnd) {
        return 0;
    }
    return CallWindowProcedure(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void WaitMessage() {
    QueuePtr queue = CurrentQueue();
    MSG msg;
    for (;;) {
        if (queue->native) {
            NativePump();
        }
        // HandleSentMessages is called first because TakeMessage handles sent messages too, but
        // does not say that it did; a handled one also ends the wait.
        if (HandleSentMessages(queue) > 0 || TakeMessage(queue, &msg, false)) {
            return;
        }
        WaitForMessage(queue);
    }
}

void PostQuitMessage(int exitCode) {
    QueuePtr queue = CurrentQueue();
    {
        std::lock_guard lock(queue->mutex);
        // A flag rather than a queued message: TakeMessage turns it into WM_QUIT only when no
        // posted message is left. Calling again before that just replaces the exit code.
        queue->quit = true;
        queue->quitCode = exitCode;
    }
    queue->Wake();
}

LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowPtr window = LiveRecord(hwnd);
    if (!window) {
        return 0;
    }
    // The procedure may destroy the window during this call; the local pointer keeps the record
    // valid until it returns.
    return window->procedure->HandleMessage(hwnd, message, wParam, lParam);
}

bool SetTimer(HWND hwnd, UINT_PTR id, UINT nominalMilliseconds) {
    WindowPtr window = FindRecord(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // At least 1 ms, as scaling can give 0 and a timer without a period would be due again at
    // once, forever.
    const auto period = std::chrono::milliseconds(std::max<uint32_t>(1, ScaledMilliseconds(nominalMilliseconds)));
    ThreadQueue& q = *window->queue;
    {
        std::lock_guard lock(q.mutex);
        if (!window->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        const Clock::time_point due = Clock::now() + period;
        // A window's timer is known by its id, so setting it again restarts the existing one with
        // the new period instead of adding a second.
        auto it = std::find_if(q.timers.begin(), q.timers.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (it != q.timers.end()) {
            it->period = period;
            it->due = due;
        } else {
            q.timers.push_back(Timer{hwnd, id, period, due});
        }
    }
    q.Wake();
    return true;
}

// WM_TIMER is made up when it is taken and not stored, so no leftover message for the timer stays
// in the queue. False also when there was no such timer.
bool KillTimer(HWND hwnd, UINT_PTR id) {
    WindowPtr window = FindRecord(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    std::lock_guard lock(window->queue->mutex);
    return std::erase_if(window->queue->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) > 0;
}

}  // namespace plat
