#pragma once
// The system message box. Drawing it is the toolkit's job, so the toolkit installs the
// presenter; until one is installed the box is written to standard error.

#include <functional>
#include <string>

#include "platform/window.h"

namespace plat {

constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr int IDOK = 1;

// Modal: returns when the user closed it (IDOK).
int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type);

using MessageBoxPresenter =
    std::function<int(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

}  // namespace plat
