#pragma once
// CLabelUI: one line of text in a font of the window, aligned in its box; CTextUI: the
// same text wrapped over several lines.

#include "ui/Control.h"
#include "ui/TextBlock.h"

namespace ui {

class CLabelUI : public CControlUI {
public:
    CLabelUI() = default;
    const char16_t* GetClass() const override { return u"LabelUI"; }
    void* GetInterface(const char16_t* name) override;

    void SetTextStyle(unsigned style);
    unsigned GetTextStyle() const { return m_uTextStyle; }
    void SetTextColor(uint32_t argb);
    uint32_t GetTextColor() const { return m_dwTextColor; }
    void SetDisabledTextColor(uint32_t argb);
    void SetFont(int id);
    int GetFont() const { return m_iFont; }
    void SetTextPadding(const RECT& padding);
    const RECT& GetTextPadding() const { return m_rcTextPadding; }
    // Size the text needs in the font, padding included.
    SIZE MeasureText();

    SIZE EstimateSize(SIZE available) override;
    void SetAttribute(const char16_t* name, const char16_t* value) override;
    void PaintText(cairo_t* cr) override;
    void AddShownFonts(std::vector<int>& ids) const override { ids.push_back(m_iFont); }

protected:
    // The colour for the current state; buttons override it for hot and pushed.
    virtual uint32_t CurrentTextColor() const;
    // What the text box shows (edits show bullets or a tip).
    virtual const std::u16string& DisplayText() const { return m_sText.str(); }
    RECT TextRect() const { return Deflate(m_rcItem, m_rcTextPadding); }
    void UpdateTextBlock();

    TextBlock m_textBlock;
    unsigned m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    uint32_t m_dwTextColor = 0;
    uint32_t m_dwDisabledTextColor = 0;
    int m_iFont = -1;
    RECT m_rcTextPadding{};
    bool m_bAutoCalcWidth = false;
    bool m_bUnderline = false;
};

class CTextUI : public CLabelUI {
public:
    CTextUI() { m_uTextStyle = DT_WORDBREAK; }
    const char16_t* GetClass() const override { return u"TextUI"; }
    void* GetInterface(const char16_t* name) override;
};

}  // namespace ui
