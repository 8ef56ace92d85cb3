#pragma once
// CProgressUI: a bar filled from min to value of max, drawn from a background and a
// fore image; CSliderUI: the same bar set by the mouse, raising "valuechanged".

#include "ui/Label.h"

namespace ui {

class CProgressUI : public CLabelUI {
public:
    CProgressUI();
    const char16_t* GetClass() const override { return u"ProgressUI"; }
    void* GetInterface(const char16_t* name) override;

    int GetMinValue() const { return m_nMin; }
    void SetMinValue(int min);
    int GetMaxValue() const { return m_nMax; }
    void SetMaxValue(int max);
    int GetValue() const { return m_nValue; }
    // Clamped to min..max; raises nothing: only the user's changes are notified.
    virtual void SetValue(int value);
    bool IsHorizontal() const { return m_bHorizontal; }
    void SetHorizontal(bool horizontal);
    void SetForeImage(const char16_t* image);

    void SetAttribute(const char16_t* name, const char16_t* value) override;
    void PaintStatusImage(cairo_t* cr) override;
    void AddShownImages(std::vector<std::u16string>& files) const override;

protected:
    // The filled part of the bar.
    RECT FilledRect() const;

    int m_nMin = 0;
    int m_nMax = 100;
    int m_nValue = 0;
    bool m_bHorizontal = true;
    bool m_bStretchForeImage = true;
    ImageSpec m_foreImage;
};

class CSliderUI : public CProgressUI {
public:
    CSliderUI();
    const char16_t* GetClass() const override { return u"SliderUI"; }
    void* GetInterface(const char16_t* name) override;

    void SetChangeStep(int step) { m_nStep = step; }
    int GetChangeStep() const { return m_nStep; }
    void SetThumbSize(SIZE size) {
        m_szThumb = size;
        Invalidate();
    }
    RECT GetThumbRect() const;
    // False: the slider shows a value but the user cannot change it.
    void SetCanChange(bool canChange) { m_bCanChange = canChange; }
    bool CanChange() const { return m_bCanChange; }

    void SetAttribute(const char16_t* name, const char16_t* value) override;
    plat::CursorShape GetCursorShape() const override { return plat::CursorShape::Hand; }
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(cairo_t* cr) override;
    // The thumb may stand out of the bar at either end.
    bool MayPaintOutside() const override { return true; }
    void AddShownImages(std::vector<std::u16string>& files) const override;

private:
    int ValueAt(POINT pt) const;

    int m_nStep = 1;
    SIZE m_szThumb{10, 10};
    bool m_bCanChange = true;
    bool m_bDragging = false;
    bool m_bThumbHot = false;
    bool m_bSendMove = false;
    ImageSpec m_thumbImage;
    ImageSpec m_thumbHotImage;
    ImageSpec m_thumbPushedImage;
};

}  // namespace ui
