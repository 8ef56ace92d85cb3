#include "platform/message_box.h"

#include <cstdio>

#include "platform/linux/presenter_slot.h"
#include "platform/utf8.h"

namespace plat {

namespace {

PresenterSlot<MessageBoxPresenter> g_presenter;

}  // namespace

void SetMessageBoxPresenter(MessageBoxPresenter presenter) { g_presenter.Set(std::move(presenter)); }

int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type) {
    if (MessageBoxPresenter presenter = g_presenter.Get()) {
        return presenter(owner, text, caption, type);
    }
    // Nobody can draw it yet; the text must still reach whoever watches the process.
    std::fprintf(stderr, "%s: %s\n", ToUtf8Replacing(caption).c_str(), ToUtf8Replacing(text).c_str());
    std::fflush(stderr);
    return IDOK;
}

}  // namespace plat
