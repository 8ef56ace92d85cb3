/*
 * Forwards word of an unformatted volume as a message posted to its own window, so the prompt runs
 * where that window's messages are handled and not on the watcher thread.
 */
#include "platform/format_prompt.h"

#include "platform/device_change.h"

namespace plat {

namespace {

constexpr UINT kPrompt = WM_USER + 1;

}  // namespace

FormatPromptRelay::FormatPromptRelay() {
    CreateParams params;
    params.className = "TessalyFormatPromptRelay";
    params.native = false;
    m_hwnd = CreateWindowEx(params, this);
    HWND hwnd = m_hwnd;
    SetUnformattedVolumeListener(
        [hwnd](char letter) { PostMessage(hwnd, kPrompt, static_cast<unsigned char>(letter), 0); });
}

FormatPromptRelay::~FormatPromptRelay() {
    // Cleared first, as the listener holds a copy of the window handle.
    SetUnformattedVolumeListener(nullptr);
    if (m_hwnd) DestroyWindow(m_hwnd);
}

LRESULT FormatPromptRelay::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == kPrompt) PromptToFormat(static_cast<char>(wParam));
    return 0;
}

}  // namespace plat
