#pragma once
// CRichEditUI: an editable text field with caret, selection, clipboard, a length limit,
// a password mode that shows bullets and a tip shown while it is empty. Raises
// "textchanged" whenever its text changes, by the user or by code, and "return" on Enter.

#include <climits>
#include <string>

#include "ui/Label.h"

namespace ui {

class CRichEditUI : public CLabelUI {
public:
    CRichEditUI();
    ~CRichEditUI() override;
    const char16_t* GetClass() const override { return u"RichEditUI"; }
    void* GetInterface(const char16_t* name) override;
    bool IsTabStop() const override { return IsEnabled() && !m_bReadOnly; }

    void SetText(const char16_t* text) override;
    int GetTextLength() const { return m_sText.GetLength(); }
    // Applies to typing and pasting from now on; text already there is kept.
    void SetLimitText(int limit);
    int GetLimitText() const { return m_nLimit; }
    // Windows conventions: end -1 is the end of the text, start -1 removes the selection
    // leaving the caret where the selection ended. The caret goes to end.
    void SetSel(long start, long end);
    void GetSel(long& start, long& end) const;
    void SetSelAll() { SetSel(0, -1); }
    CDuiString GetSelText() const;
    // Replaces the selection as typing would, within the limit; false when nothing fit.
    bool ReplaceSel(const char16_t* text, bool canUndo = false);
    void SetReadOnly(bool readOnly) { m_bReadOnly = readOnly; }
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetPasswordMode(bool password);
    bool IsPasswordMode() const { return m_bPassword; }
    void SetPasswordChar(char16_t ch);
    void SetTipValue(const char16_t* tip);
    CDuiString GetTipValue() const { return m_sTipValue; }
    void SetTipValueColor(uint32_t argb) {
        m_dwTipValueColor = argb;
        Invalidate();
    }
    uint32_t GetTipValueColor() const { return m_dwTipValueColor; }
    bool IsMultiLine() const { return (m_uTextStyle & DT_WORDBREAK) != 0; }

    void SetAttribute(const char16_t* name, const char16_t* value) override;
    plat::CursorShape GetCursorShape() const override { return plat::CursorShape::IBeam; }
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(cairo_t* cr) override;
    void AddShownImages(std::vector<std::u16string>& files) const override;
    void PaintText(cairo_t* cr) override;
    // The caret is a line high, whatever the field's height.
    bool MayPaintOutside() const override { return true; }

protected:
    const std::u16string& DisplayText() const override { return m_sDisplay; }

private:
    void KeyDown(TEventUI& event);
    // The text changed: refresh what is shown and tell the window.
    void TextChanged();
    void RefreshDisplay();
    void CaretMoved();
    void ScrollToCaret();
    int IndexAt(POINT pt);
    POINT TextOrigin();
    int PrevIndex(int i) const;
    int NextIndex(int i) const;
    void DeleteRange(int from, int to);
    void Copy() const;

    int m_nLimit = INT_MAX;
    int m_nCaret = 0;
    int m_nAnchor = 0;
    int m_nScrollX = 0;
    bool m_bPassword = false;
    bool m_bReadOnly = false;
    bool m_bNumberOnly = false;
    bool m_bWantReturn = false;
    bool m_bHot = false;
    bool m_bSelecting = false;
    bool m_bCaretShown = false;
    char16_t m_cPassword = u'\u25CF';
    char16_t m_cPendingHigh = 0;
    CDuiString m_sTipValue;
    uint32_t m_dwTipValueColor = 0xFFBAC0C5;
    uint32_t m_dwCaretColor = 0;
    std::u16string m_sDisplay;
    TextBlock m_tipBlock;
    ImageSpec m_normalImage;
    ImageSpec m_hotImage;
    ImageSpec m_focusedImage;
    ImageSpec m_disabledImage;
};

}  // namespace ui
