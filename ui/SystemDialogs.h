#pragma once
// Windows of the host that the toolkit draws: the system message box and the prompt to
// format a newly attached disk. Both are top-level windows of the standard dialog class
// "#32770", built from markup of their own, not from the product's skin.

#include "platform/window.h"

namespace ui {

// Makes plat::MessageBox show a modal box (caption as title, the text, a warning icon
// for MB_ICONWARNING, an OK button) with its owner disabled; without an owner it belongs
// to the window that has the keyboard focus, or the frontmost shown. Idempotent.
void InstallMessageBoxPresenter();

// "You need to format the disk in drive E: ..." with "Format disk" and "Cancel", titled
// "Microsoft Windows"; not modal, closed by WM_CLOSE or either button. It belongs to the
// window the user works in, or to the window that in turn owns that one. UI thread only.
plat::HWND ShowFormatPrompt(char driveLetter);

// Makes plat::PromptToFormat show that prompt. Idempotent.
void InstallFormatPromptPresenter();

}  // namespace ui
