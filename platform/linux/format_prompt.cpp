#include "platform/format_prompt.h"

#include <mutex>

namespace plat {

namespace {

std::mutex g_presenterMutex;
FormatPromptPresenter g_presenter;

}  // namespace

void SetFormatPromptPresenter(FormatPromptPresenter presenter) {
    std::lock_guard lock(g_presenterMutex);
    g_presenter = std::move(presenter);
}

void PromptToFormat(char driveLetter) {
    FormatPromptPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter) {
        presenter(driveLetter);
    }
}

}  // namespace plat
