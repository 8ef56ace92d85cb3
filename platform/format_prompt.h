#pragma once
// The system's prompt to format a disk that arrives without a file system. Drawing it is
// the toolkit's job, so the toolkit installs the presenter; the relay carries the device
// watcher's report from its thread to the one that draws.

#include <functional>

#include "platform/window.h"

namespace plat {

using FormatPromptPresenter = std::function<void(char driveLetter)>;
void SetFormatPromptPresenter(FormatPromptPresenter presenter);

// Shows the prompt on the calling thread; nothing while no presenter is installed.
void PromptToFormat(char driveLetter);

// While it lives, each volume the device watcher reports unformatted is prompted for on
// the thread that made the relay, between that thread's messages. One relay at a time:
// it takes the watcher's listener, and gives it up when it goes. It comes with the storage
// services, which run the watcher.
class FormatPromptRelay : private WindowProcedure {
public:
    FormatPromptRelay();
    ~FormatPromptRelay() override;
    FormatPromptRelay(const FormatPromptRelay&) = delete;
    FormatPromptRelay& operator=(const FormatPromptRelay&) = delete;

private:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND m_hwnd = nullptr;
};

}  // namespace plat
