/*
 * Splits each turn of a GLib main context between two threads: the owning thread prepares,
 * queries, checks and dispatches, while a second one blocks in poll(). The flags m_pollWanted and
 * m_pollDone pass the turn back and forth: Prepare sets the first, PollLoop trades it for the
 * second and calls wake, and Dispatch consumes the second and prepares again. A wake must
 * therefore lead to a Dispatch, or no further poll starts.
 */
#include "ui/accessibility/atk/GlibPump.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace ui::accessibility::atk {

GlibPump::GlibPump(std::function<void()> wake) : m_wake(std::move(wake)), m_context(g_main_context_default()) {
    m_acquired = g_main_context_acquire(m_context);
    m_stopEvent = eventfd(0, EFD_CLOEXEC);
    if (!m_acquired || m_stopEvent < 0) return;
    m_thread = std::thread([this] { PollLoop(); });
    Prepare();
}

GlibPump::~GlibPump() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        // The write makes the eventfd readable, which ends a poll() that has no timeout.
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(m_stopEvent, &one, sizeof one);
        m_thread.join();
    }
    if (m_stopEvent >= 0) close(m_stopEvent);
    if (m_acquired) g_main_context_release(m_context);
}

void GlibPump::Prepare() {
    const gboolean ready = g_main_context_prepare(m_context, &m_priority);
    std::vector<GPollFD> fds(8);
    gint timeout = -1;
    gint count;
    // The query returns how many descriptors it needs: if 11 with room for 8, the vector grows to
    // 11 and the query runs again.
    while ((count = g_main_context_query(m_context, m_priority, &timeout, fds.data(), static_cast<gint>(fds.size()))) >
           static_cast<gint>(fds.size())) {
        fds.resize(static_cast<size_t>(count));
    }
    fds.resize(static_cast<size_t>(count));
    {
        std::lock_guard lock(m_mutex);
        m_fds = std::move(fds);
        m_timeout = ready ? 0 : timeout;
        m_pollWanted = true;
        m_pollDone = false;
    }
    m_changed.notify_all();
}

void GlibPump::PollLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stop || m_pollWanted; });
        if (m_stop) return;
        std::vector<pollfd> fds;
        for (const GPollFD& f : m_fds) fds.push_back({f.fd, static_cast<short>(f.events), 0});
        // Goes last, so that the indices of fds and m_fds still match below.
        fds.push_back({m_stopEvent, POLLIN, 0});
        const int timeout = m_timeout;
        lock.unlock();
        int n;
        while ((n = poll(fds.data(), fds.size(), timeout)) < 0 && errno == EINTR) {
        }
        lock.lock();
        if (m_stop) return;
        for (size_t i = 0; i < m_fds.size(); ++i) m_fds[i].revents = static_cast<gushort>(fds[i].revents);
        m_pollWanted = false;
        m_pollDone = true;
        // Unlocked, since Dispatch takes m_mutex too.
        lock.unlock();
        m_wake();
        lock.lock();
    }
}

void GlibPump::Dispatch() {
    // A dispatch that runs a loop of its own reaches here again; the outer one goes on.
    if (!m_acquired || m_dispatching) return;
    std::vector<GPollFD> fds;
    {
        std::lock_guard lock(m_mutex);
        if (!m_pollDone) return;
        m_pollDone = false;
        fds = m_fds;
    }
    m_dispatching = true;
    if (g_main_context_check(m_context, m_priority, fds.data(), static_cast<gint>(fds.size()))) {
        g_main_context_dispatch(m_context);
    }
    m_dispatching = false;
    Prepare();
}

}  // namespace ui::accessibility::atk
