#pragma once
// The panel's button: a toolkit button whose border follows its rounded corners, and
// which, with hold="true", also tells its window when the mouse goes down on it
// ("holddown") and when that press ends ("holdup"), wherever the mouse is released.

#include "ui/Button.h"

namespace fpdrive {

class PanelButton : public ui::CButtonUI {
public:
    const char16_t* GetClass() const override { return u"PanelButtonUI"; }
    void* GetInterface(const char16_t* name) override;
    void SetAttribute(const char16_t* name, const char16_t* value) override;
    void DoEvent(ui::TEventUI& event) override;
    void PaintBorder(cairo_t* cr) override;

    bool IsHeld() const { return m_bHeld; }
    // Background and border for every state at once, so a lit button stays lit under the mouse.
    void SetFill(uint32_t normal, uint32_t hot, uint32_t pushed, uint32_t border);

private:
    void EndHold();

    bool m_bHold = false;
    bool m_bHeld = false;
};

}  // namespace fpdrive
