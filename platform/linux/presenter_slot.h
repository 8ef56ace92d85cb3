#pragma once
// A presenter the toolkit installs and the platform calls, from whichever threads: the
// call runs on a copy taken under the lock, so a presenter may replace itself meanwhile.

#include <mutex>
#include <utility>

namespace plat {

template <typename Presenter>
class PresenterSlot {
public:
    void Set(Presenter presenter) {
        std::lock_guard lock(m_mutex);
        m_presenter = std::move(presenter);
    }

    Presenter Get() const {
        std::lock_guard lock(m_mutex);
        return m_presenter;
    }

private:
    mutable std::mutex m_mutex;
    Presenter m_presenter;
};

}  // namespace plat
