#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/utf8.h"

namespace plat {

namespace {

std::mutex g_presenterMutex;
MessageBoxPresenter g_presenter;

}  // namespace

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    std::lock_guard lock(g_presenterMutex);
    g_presenter = std::move(presenter);
}

int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type) {
    MessageBoxPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter) {
        return presenter(owner, text, caption, type);
    }
    // Nobody can draw it yet; the text must still reach whoever watches the process.
    std::fprintf(stderr, "%s: %s\n", ToUtf8Replacing(caption).c_str(), ToUtf8Replacing(text).c_str());
    std::fflush(stderr);
    return IDOK;
}

}  // namespace plat
