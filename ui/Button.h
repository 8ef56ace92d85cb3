#pragma once
// CButtonUI: a label that takes clicks, with images and text colours for its normal,
// hot, pushed, focused and disabled states. Raises "click" on release over it, and on
// Space or Enter while it has the focus (not on their auto-repeat). A Tab stop.

#include "ui/Label.h"

namespace ui {

class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    const char16_t* GetClass() const override { return u"ButtonUI"; }
    void* GetInterface(const char16_t* name) override;

    // Raises the click as a user would.
    virtual bool Activate();
    bool IsHot() const { return m_bHot; }
    bool IsPushed() const { return m_bPushed; }
    // Drawn as its text alone, with no image or background in any state: a link's look.
    bool IsTextOnly() const;

    void SetNormalImage(const char16_t* image);
    void SetHotImage(const char16_t* image);
    void SetPushedImage(const char16_t* image);
    void SetDisabledImage(const char16_t* image);
    void SetHotTextColor(uint32_t argb) {
        m_dwHotTextColor = argb;
        Invalidate();
    }
    void SetPushedTextColor(uint32_t argb) {
        m_dwPushedTextColor = argb;
        Invalidate();
    }

    bool IsTabStop() const override { return true; }
    bool IsPressedByKey() const override { return true; }
    void SetAttribute(const char16_t* name, const char16_t* value) override;
    plat::CursorShape GetCursorShape() const override { return m_cursor; }
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(cairo_t* cr) override;
    void PaintStatusImage(cairo_t* cr) override;
    void AddShownImages(std::vector<std::u16string>& files) const override;

protected:
    uint32_t CurrentTextColor() const override;

    bool m_bHot = false;
    bool m_bPushed = false;
    bool m_bCaptured = false;
    plat::CursorShape m_cursor = plat::CursorShape::Hand;
    ImageSpec m_normalImage;
    ImageSpec m_hotImage;
    ImageSpec m_pushedImage;
    ImageSpec m_focusedImage;
    ImageSpec m_disabledImage;
    ImageSpec m_foreImage;
    ImageSpec m_hotForeImage;
    uint32_t m_dwHotTextColor = 0;
    uint32_t m_dwPushedTextColor = 0;
    uint32_t m_dwFocusedTextColor = 0;
    uint32_t m_dwHotBkColor = 0;
    uint32_t m_dwPushedBkColor = 0;
};

}  // namespace ui
