#pragma once
// Asks the desktop's session bus whether an assistive technology wants the toolkit's
// tree (org.a11y.Status: IsEnabled, ScreenReaderEnabled), and keeps listening until it
// does: a screen reader started later still finds the windows. Runs on a thread of its
// own; it never starts the bus or its launcher.

#include <functional>
#include <memory>
#include <string>

namespace ui::accessibility {

class BusProbe {
public:
    // The session bus's address from the environment, empty when there is none to ask.
    static std::string SessionBusAddress();

    // enabled runs once, on the probe's thread.
    BusProbe(std::string address, std::function<void()> enabled);
    // Stops listening and waits for the thread.
    ~BusProbe();
    BusProbe(const BusProbe&) = delete;
    BusProbe& operator=(const BusProbe&) = delete;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace ui::accessibility
