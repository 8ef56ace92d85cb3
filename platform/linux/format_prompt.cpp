/*
 * Holds one presenter for format prompts and passes it the drive letter; while none is set, a
 * request does nothing.
 */
#include "platform/format_prompt.h"

#include "platform/linux/presenter_slot.h"

namespace plat {

namespace {

PresenterSlot<FormatPromptPresenter> g_presenter;

}  // namespace

void SetFormatPromptPresenter(FormatPromptPresenter presenter) { g_presenter.Set(std::move(presenter)); }

void PromptToFormat(char driveLetter) {
    if (FormatPromptPresenter presenter = g_presenter.Get()) {
        presenter(driveLetter);
    }
}

}  // namespace plat
