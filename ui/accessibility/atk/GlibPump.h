#pragma once
// GLib's default main context, which the accessibility bus connection lives on, run by
// the toolkit's own loop. The UI thread owns the context and does every step but one: a
// thread of ours sleeps in poll() on the context's descriptors and, when one is ready or
// a timeout is due, asks the UI thread (wake) to dispatch. No step is repeated on a timer,
// so an idle process stays asleep.

#include <glib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ui::accessibility::atk {

class GlibPump {
public:
    // wake is called on the pump's thread.
    explicit GlibPump(std::function<void()> wake);
    ~GlibPump();
    GlibPump(const GlibPump&) = delete;
    GlibPump& operator=(const GlibPump&) = delete;

    // False when another thread owns the context.
    bool Running() const { return m_acquired; }
    // UI thread: runs what the last poll found ready, then hands the next poll over.
    void Dispatch();
    // UI thread: work was added to the context outside a dispatch (a message queued to
    // send); the poll under way starts again with it.
    void Kick() { g_main_context_wakeup(m_context); }

private:
    void Prepare();
    void PollLoop();

    std::function<void()> m_wake;
    GMainContext* m_context;
    bool m_acquired = false;
    bool m_dispatching = false;
    gint m_priority = 0;
    std::thread m_thread;
    int m_stopEvent = -1;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex.
    std::vector<GPollFD> m_fds;
    gint m_timeout = -1;
    bool m_pollWanted = false;
    bool m_pollDone = false;
    bool m_stop = false;
};

}  // namespace ui::accessibility::atk
