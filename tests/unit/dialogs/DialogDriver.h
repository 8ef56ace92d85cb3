#pragma once
// Drives the message dialog as a user would: an owner window whose timer runs scripted
// steps against the dialog while its modal run (or the test's pump) handles messages.

#include <deque>
#include <functional>
#include <string>

#include "platform/window.h"
#include "ui/Control.h"

namespace dlgtest {

// English (0x0409, code page 1252) or Chinese (0x0804, code page 936): layout, texts
// and ANSI code page together, as on a machine of that language.
void UseLanguage(bool chinese);

// Handles everything waiting for this thread.
void Pump();
// Pumps until done() or about two seconds have passed; false on the time-out.
bool PumpUntil(const std::function<bool()>& done);

// A control of a toolkit window, laid out; null when there is none. Within selects the
// first of that name below another control (the layout has two confirm_btn).
ui::CControlUI* Find(plat::HWND window, const char16_t* name, const char16_t* within = nullptr);
bool Shown(plat::HWND window, const char16_t* name);
std::u16string TextOf(plat::HWND window, const char16_t* name);
std::u16string FocusName(plat::HWND window);
// Press and release the left button at the centre of the control.
void Click(plat::HWND window, const ui::CControlUI* control);
void PressKey(plat::HWND window, plat::WPARAM vk, uint32_t modifiers = 0);
// Content size: the window less the shadow drawn around it.
plat::RECT ContentRect(plat::HWND window);

class DialogDriver : public plat::WindowProcedure {
public:
    using Step = std::function<void(plat::HWND dialog)>;
    // Returned when the steps ran out and the dialog was still open.
    static constexpr int kLeftOpen = 77;

    DialogDriver();
    ~DialogDriver() override;

    plat::HWND Owner() const { return m_owner; }
    // Steps run one per tick, in order, once a window of that title exists.
    void Then(Step step) { m_steps.push_back(std::move(step)); }
    void Start(const char16_t* dialogTitle = u"MessageDlg");
    // ShowMessageDlg over the owner with the steps running.
    int Run(const char16_t* text, int mode, char* buffer);

    plat::LRESULT HandleMessage(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    plat::HWND m_owner = nullptr;
    std::u16string m_title;
    std::deque<Step> m_steps;
    int m_idleTicks = 0;
};

}  // namespace dlgtest
