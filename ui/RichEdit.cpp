/*
 * Implements text editing on top of a label: keyboard, mouse and clipboard input become changes to
 * one string and to a caret and anchor that index its UTF-16 units. The selection is the span
 * between those two, in either order. Edits go through ReplaceSel or DeleteRange into TextChanged,
 * which rebuilds the displayed string, scrolls the caret into view and notifies the window last.
 * Moves of the caret alone end in CaretMoved. Painting and hit testing share the same text block
 * and scroll offset, so both must start from the same origin.
 */
#include "ui/RichEdit.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/host.h"
#include "ui/AttributeValues.h"
#include "ui/PaintManager.h"

namespace ui {
namespace {

constexpr unsigned kCaretTimer = 1;
constexpr double kCaretBlinkMs = 500;

// The caret blinks in real time: a scaled clock would only make test frames flicker.
unsigned CaretBlinkNominalMs() {
    // The interval is divided by the clock's scale: 250 at scale 2, 1000 at scale 0.5. At or below
    // 0.001 it stays at 500000, so a stopped clock does not cause a division by zero.
    double scale = plat::TimeScale();
    return static_cast<unsigned>(scale > 0.001 ? kCaretBlinkMs / scale : kCaretBlinkMs * 1000);
}

// The two halves of a UTF-16 surrogate pair. Caret moves, deletion and the length limit use these
// tests to keep a pair together.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Without DT_WORDBREAK in the style the field starts out single-line, since IsMultiLine tests that
// flag.
CRichEditUI::CRichEditUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER; }

CRichEditUI::~CRichEditUI() = default;

void* CRichEditUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"RichEdit") || EqualsNoCase(name, u"Edit")) return this;
    return CLabelUI::GetInterface(name);
}

// The mask has one character per UTF-16 unit of the text, so caret and selection indices fit both
// strings. Whatever changes the text, the mode or the mask character must call this.
void CRichEditUI::RefreshDisplay() {
    if (m_bPassword) m_sDisplay.assign(m_sText.GetLength(), m_cPassword);
    else m_sDisplay = m_sText.str();
}

void CRichEditUI::TextChanged() {
    // Comes before CaretMoved, which may measure the text to scroll it.
    RefreshDisplay();
    CaretMoved();
    // Last: the window's handler may write the text back or even remove this field.
    SendNotify(u"textchanged");
}

void CRichEditUI::SetText(const char16_t* text) {
    CDuiString value(text);
    // Setting the same text again does nothing, which also stops a "textchanged" handler that
    // writes the same text back from recursing forever.
    if (m_sText == value) return;
    m_sText = value;
    m_nCaret = m_nAnchor = m_sText.GetLength();
    TextChanged();
}

void CRichEditUI::SetLimitText(int limit) { m_nLimit = limit <= 0 ? INT_MAX : limit; }

// The ends are cut to the text but not swapped: in a text of 5, SetSel(4, 1) puts the anchor at 4
// and the caret at 1, and GetSel reports 1 and 4. SetSel(0, -1) selects everything with the caret
// at 5.
void CRichEditUI::SetSel(long start, long end) {
    int len = m_sText.GetLength();
    if (start < 0) {
        int at = std::max(m_nCaret, m_nAnchor);
        m_nCaret = m_nAnchor = at;
    } else {
        int e = end < 0 ? len : static_cast<int>(std::min<long>(end, len));
        m_nAnchor = static_cast<int>(std::min<long>(start, len));
        m_nCaret = e;
    }
    CaretMoved();
}

void CRichEditUI::GetSel(long& start, long& end) const {
    start = std::min(m_nCaret, m_nAnchor);
    end = std::max(m_nCaret, m_nAnchor);
}

CDuiString CRichEditUI::GetSelText() const {
    int a = std::min(m_nCaret, m_nAnchor), b = std::max(m_nCaret, m_nAnchor);
    return m_sText.Mid(a, b - a);
}

// The common path for typing and pasting. The text is filtered first and measured against the
// limit afterwards, so dropped characters use up no room.
bool CRichEditUI::ReplaceSel(const char16_t* textIn, bool) {
    if (m_bReadOnly) return false;
    std::u16string text(textIn ? textIn : u"");
    if (!IsMultiLine()) {
        // A single-line field keeps the first line of what is pasted.
        size_t br = text.find_first_of(u"\r\n");
        if (br != std::u16string::npos) text.resize(br);
    }
    if (m_bNumberOnly) std::erase_if(text, [](char16_t c) { return c < u'0' || c > u'9'; });
    int a = std::min(m_nCaret, m_nAnchor), b = std::max(m_nCaret, m_nAnchor);
    // Selected text is about to go, so its length counts as free: limit 10, length 8 and 3
    // selected leave room for 5. Room is negative when existing text already exceeds a limit set
    // later; then nothing is inserted.
    long long room = static_cast<long long>(m_nLimit) - (m_sText.GetLength() - (b - a));
    if (room < static_cast<long long>(text.size())) {
        size_t keep = room > 0 ? static_cast<size_t>(room) : 0;
        // Cutting between the halves of a surrogate pair would leave a broken character, so the
        // cut moves one unit back: a pair with room for 1 is dropped whole.
        if (keep > 0 && keep < text.size() && IsLow(text[keep]) && IsHigh(text[keep - 1])) --keep;
        text.resize(keep);
    }
    // With nothing to insert and nothing to remove, no change is announced. An empty insertion
    // over a selection goes on and deletes it, although the result is then false.
    if (text.empty() && a == b) return false;
    std::u16string value = m_sText.str();
    value.replace(a, b - a, text);
    m_sText = CDuiString(std::move(value));
    m_nCaret = m_nAnchor = a + static_cast<int>(text.size());
    TextChanged();
    // Uses only the local string, because the handler called by TextChanged may have removed this
    // field.
    return !text.empty();
}

void CRichEditUI::SetPasswordMode(bool password) {
    m_bPassword = password;
    RefreshDisplay();
    Invalidate();
}

void CRichEditUI::SetPasswordChar(char16_t ch) {
    m_cPassword = ch;
    RefreshDisplay();
    Invalidate();
}

void CRichEditUI::SetTipValue(const char16_t* tip) {
    m_sTipValue = tip;
    Invalidate();
}

// The scrolling, tab and rich attributes are accepted without effect and do not reach the base
// class. An empty passwordchar restores the bullet. The text attribute is stored as given, without
// the limit or the digit filter.
void CRichEditUI::SetAttribute(const char16_t* name, const char16_t* value) {
    std::u16string_view n(name ? name : u"");
    std::u16string_view v(value ? value : u"");
    if (n == u"password") SetPasswordMode(ParseBool(v));
    else if (n == u"passwordchar") SetPasswordChar(v.empty() ? u'\u25CF' : v[0]);
    else if (n == u"tipvalue") SetTipValue(value);
    else if (n == u"tipvaluecolor") SetTipValueColor(ParseColor(v));
    else if (n == u"maxchar" || n == u"limittext") SetLimitText(ParseInt(v));
    else if (n == u"readonly") SetReadOnly(ParseBool(v));
    else if (n == u"numberonly") m_bNumberOnly = ParseBool(v);
    else if (n == u"wantreturn") m_bWantReturn = ParseBool(v);
    else if (n == u"wanttab" || n == u"rich" || n == u"autovscroll" || n == u"autohscroll") {
    } else if (n == u"caretcolor") m_dwCaretColor = ParseColor(v);
    else if (n == u"normalimage") m_normalImage.Set(v), Invalidate();
    else if (n == u"hotimage") m_hotImage.Set(v), Invalidate();
    else if (n == u"focusedimage") m_focusedImage.Set(v), Invalidate();
    else if (n == u"disabledimage") m_disabledImage.Set(v), Invalidate();
    else if (n == u"text") {
        // The layout's own text is no change the window should hear about.
        m_sText = value;
        m_nCaret = m_nAnchor = m_sText.GetLength();
        RefreshDisplay();
        Invalidate();
    } else CLabelUI::SetAttribute(name, value);
}

// Steps back one character, taking a surrogate pair as one: with the pair at 1 and 2, index 3
// leads to 1. NextIndex mirrors this, from 1 to 3.
int CRichEditUI::PrevIndex(int i) const {
    if (i <= 0) return 0;
    --i;
    if (i > 0 && IsLow(m_sText.GetAt(i)) && IsHigh(m_sText.GetAt(i - 1))) --i;
    return i;
}

int CRichEditUI::NextIndex(int i) const {
    int len = m_sText.GetLength();
    if (i >= len) return len;
    ++i;
    if (i < len && IsLow(m_sText.GetAt(i)) && IsHigh(m_sText.GetAt(i - 1))) ++i;
    return i;
}

// Removes from up to but not including to, and leaves the caret at from. An empty range, such as
// Backspace at the start of the text, changes and announces nothing.
void CRichEditUI::DeleteRange(int from, int to) {
    if (m_bReadOnly || from >= to) return;
    std::u16string value = m_sText.str();
    value.erase(from, to - from);
    m_sText = CDuiString(std::move(value));
    m_nCaret = m_nAnchor = from;
    TextChanged();
}

void CRichEditUI::Copy() const {
    // Masked text is kept off the clipboard, and without a selection the clipboard keeps its
    // content.
    if (m_bPassword || m_nCaret == m_nAnchor) return;
    plat::SetClipboardText(GetSelText().str());
}

// Call this after changing the caret, the anchor or the text. It clamps both indices before
// ScrollToCaret measures with them, and shows the caret at once while focused, so it does not stay
// in the dark half of a blink while moving.
void CRichEditUI::CaretMoved() {
    m_nCaret = std::clamp(m_nCaret, 0, m_sText.GetLength());
    m_nAnchor = std::clamp(m_nAnchor, 0, m_sText.GetLength());
    m_bCaretShown = m_bFocused;
    if (m_bFocused && m_pManager) m_pManager->SetTimer(this, kCaretTimer, CaretBlinkNominalMs());
    ScrollToCaret();
    Invalidate();
}

void CRichEditUI::ScrollToCaret() {
    if (IsMultiLine()) {
        m_nScrollX = 0;
        return;
    }
    int width = Width(TextRect());
    // Before its first layout the field has no width; scrolling then would hide text set by
    // code until the next caret move. Nothing is measured then, so a caret placed during
    // start-up does not wait for the fonts.
    if (width <= 0) {
        m_nScrollX = 0;
        return;
    }
    UpdateTextBlock();
    int x = m_textBlock.XOfIndex(m_nCaret);
    int textWidth = m_textBlock.Extent().cx;
    // Scrolls only as far as needed. With width 100 and the caret at 150, the offset becomes 51
    // and the caret lands on 99, the last visible column. Moving it to 20 then sets the offset to
    // 20.
    if (x - m_nScrollX > width - 1) m_nScrollX = x - width + 1;
    if (x - m_nScrollX < 0) m_nScrollX = x;
    // No empty room to the right while the text could fill it.
    m_nScrollX = std::clamp(m_nScrollX, 0, std::max(0, textWidth - width + 1));
}

// The block supplies the vertical position, while the horizontal one follows the scroll offset
// alone. Updates the text block first, so callers can measure with it afterwards.
POINT CRichEditUI::TextOrigin() {
    UpdateTextBlock();
    RECT rc = TextRect();
    POINT p = m_textBlock.Origin(rc);
    p.x = rc.left - m_nScrollX;
    return p;
}

// Subtracting the origin adds the scroll offset back: with the left edge at 10, an offset of 51
// and the mouse at 30, the text is searched at 71. Only the horizontal position is used.
int CRichEditUI::IndexAt(POINT pt) {
    POINT origin = TextOrigin();
    return std::clamp(m_textBlock.IndexAtX(pt.x - origin.x), 0, m_sText.GetLength());
}

void CRichEditUI::KeyDown(TEventUI& event) {
    bool shift = (event.wKeyState & plat::MOD_SHIFT) != 0;
    bool ctrl = (event.wKeyState & plat::MOD_CONTROL) != 0;
    int a = std::min(m_nCaret, m_nAnchor), b = std::max(m_nCaret, m_nAnchor);
    // Shift leaves the anchor behind, which extends the selection; otherwise both ends move
    // together and the selection is gone.
    auto moveTo = [&](int to) {
        m_nCaret = to;
        if (!shift) m_nAnchor = to;
        CaretMoved();
    };
    switch (event.chKey) {
        // Without Shift, an arrow key collapses a selection to its edge on that side instead of
        // moving one character on.
        case plat::VK_LEFT: moveTo(!shift && a != b ? a : PrevIndex(m_nCaret)); return;
        case plat::VK_RIGHT: moveTo(!shift && a != b ? b : NextIndex(m_nCaret)); return;
        case plat::VK_HOME: moveTo(0); return;
        case plat::VK_END: moveTo(m_sText.GetLength()); return;
        case plat::VK_BACK:
            if (a != b) DeleteRange(a, b);
            else DeleteRange(PrevIndex(m_nCaret), m_nCaret);
            return;
        case plat::VK_DELETE:
            if (a != b) DeleteRange(a, b);
            else DeleteRange(m_nCaret, NextIndex(m_nCaret));
            return;
        case plat::VK_RETURN:
            // Where a multi-line field wants returns, the line break is inserted by the character
            // event, so the key itself raises nothing.
            if (!IsMultiLine() || !m_bWantReturn) SendNotify(u"return");
            return;
        default: break;
    }
    if (!ctrl) return;
    switch (event.chKey) {
        case u'A': SetSel(0, -1); break;
        case u'C': Copy(); break;
        case u'X':
            // Tested before copying, so that a read-only field does not put text on the clipboard
            // that the cut could not remove.
            if (!m_bPassword && !m_bReadOnly && a != b) {
                Copy();
                DeleteRange(a, b);
            }
            break;
        case u'V': ReplaceSel(plat::GetClipboardText().c_str()); break;
        default: break;
    }
}

void CRichEditUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_SETFOCUS:
            // Must be set before CaretMoved, which shows the caret and starts the blink timer only
            // for a focused field.
            m_bFocused = true;
            CaretMoved();
            SendNotify(u"setfocus");
            return;
        case UIEVENT_KILLFOCUS:
            m_bFocused = false;
            m_bSelecting = false;
            m_bCaretShown = false;
            if (m_pManager) m_pManager->KillTimer(this, kCaretTimer);
            Invalidate();
            SendNotify(u"killfocus");
            return;
        case UIEVENT_TIMER:
            if (event.wParam == kCaretTimer) {
                m_bCaretShown = m_bFocused && !m_bCaretShown;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEENTER:
            m_bHot = true;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            m_bHot = false;
            Invalidate();
            return;
        case UIEVENT_BUTTONDOWN:
            if (!IsEnabled()) return;
            m_nCaret = IndexAt(event.ptMouse);
            // A plain click starts a new selection here; with Shift the old anchor stays and the
            // selection reaches to the click.
            if (!(event.wKeyState & plat::MOD_SHIFT)) m_nAnchor = m_nCaret;
            m_bSelecting = true;
            CaretMoved();
            return;
        case UIEVENT_DBLCLICK:
            if (!IsEnabled()) return;
            SetSel(0, -1);
            return;
        case UIEVENT_MOUSEMOVE:
            if (m_bSelecting) {
                m_nCaret = IndexAt(event.ptMouse);
                CaretMoved();
            }
            return;
        case UIEVENT_BUTTONUP: m_bSelecting = false; return;
        case UIEVENT_KEYDOWN:
            if (IsEnabled()) KeyDown(event);
            return;
        case UIEVENT_CHAR: {
            if (!IsEnabled() || m_bReadOnly) return;
            char16_t ch = event.chKey;
            // Enter becomes a newline where it is wanted; other control characters are dropped,
            // since keys such as Backspace are dealt with in KeyDown.
            if (ch == u'\r' && IsMultiLine() && m_bWantReturn) ch = u'\n';
            else if (ch < 0x20 || ch == 0x7F) return;
            // A character beyond 16 bits arrives as two events. The first half waits here, so that
            // ReplaceSel gets the pair in one call and its limit check can keep or drop it whole.
            if (IsHigh(ch)) {
                m_cPendingHigh = ch;
                return;
            }
            char16_t unit[3] = {ch, 0, 0};
            if (IsLow(ch) && m_cPendingHigh) unit[0] = m_cPendingHigh, unit[1] = ch;
            // Cleared for whatever character follows, so a stale half cannot join a later one.
            m_cPendingHigh = 0;
            ReplaceSel(unit);
            return;
        }
        default: break;
    }
    CLabelUI::DoEvent(event);
}

void CRichEditUI::AddShownImages(std::vector<std::u16string>& files) const {
    CLabelUI::AddShownImages(files);
    // Picks one image by the enabled and focused states; the hot image is not reported.
    const ImageSpec& state = !IsEnabled() && !m_disabledImage.IsEmpty() ? m_disabledImage
                             : m_bFocused && !m_focusedImage.IsEmpty()  ? m_focusedImage
                                                                        : m_normalImage;
    if (!state.IsEmpty()) files.push_back(state.File());
}

// Disabled comes before focused, focused before hot. A state whose image was not drawn falls
// through to the next, down to the normal image.
void CRichEditUI::PaintStatusImage(cairo_t* cr) {
    if (!IsEnabled() && DrawImage(cr, m_disabledImage)) return;
    if (m_bFocused && DrawImage(cr, m_focusedImage)) return;
    if (m_bHot && DrawImage(cr, m_hotImage)) return;
    DrawImage(cr, m_normalImage);
}

void CRichEditUI::PaintText(cairo_t* cr) {
    RECT rc = TextRect();
    if (IsEmptyRect(rc)) return;
    const PangoFontDescription* font = m_pManager ? m_pManager->Fonts().Description(m_iFont) : nullptr;
    // Tests the real text and does not return after drawing the tip, so a focused empty field
    // still shows its caret.
    if (m_sText.IsEmpty() && !m_sTipValue.IsEmpty()) {
        m_tipBlock.Update(m_sTipValue.str(), font, m_uTextStyle | DT_END_ELLIPSIS, Width(rc), Height(rc), false,
                          m_pManager ? m_pManager->GetScale() : 1);
        m_tipBlock.Draw(cr, rc, m_dwTipValueColor);
    }
    // Has to come before the block's extent is read, because it brings the block up to date. A
    // multi-line field then takes the block's own origin instead of the scrolled one.
    POINT origin = TextOrigin();
    int lineHeight = m_textBlock.Extent().cy;
    if (IsMultiLine()) origin = m_textBlock.Origin(rc);
    int a = std::min(m_nCaret, m_nAnchor), b = std::max(m_nCaret, m_nAnchor);
    // The highlight is painted before the text so that it lies beneath it, and clipped because a
    // scrolled selection can reach past the field's edges. Multi-line fields get no highlight.
    if (a != b && !IsMultiLine()) {
        cairo_save(cr);
        cairo_rectangle(cr, rc.left, rc.top, Width(rc), Height(rc));
        cairo_clip(cr);
        SetSourceArgb(cr, m_pManager ? m_pManager->GetSelectedColor() : 0xFFBAD6FB);
        int x0 = origin.x + m_textBlock.XOfIndex(a), x1 = origin.x + m_textBlock.XOfIndex(b);
        cairo_rectangle(cr, x0, origin.y, x1 - x0, lineHeight);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    m_textBlock.DrawAt(cr, origin, rc, CurrentTextColor());
    if (m_bFocused && m_bCaretShown && IsEnabled()) {
        int x = origin.x + m_textBlock.XOfIndex(m_nCaret);
        if (x >= rc.left && x < rc.right) {
            cairo_save(cr);
            // A caret colour of 0 means none was set; the text colour is then used, made fully
            // opaque.
            SetSourceArgb(cr, m_dwCaretColor ? m_dwCaretColor : CurrentTextColor() | 0xFF000000u);
            // On whole device pixels, a unit wide at least one: sharp at any scale.
            double left = x, top = origin.y, width = 1, height = lineHeight;
            // Converted while the scale still applies; the matrix is reset only afterwards, so
            // that rounding works on device pixels. At scale 1.5 without an offset, a caret at 101
            // goes to 151.5 and is drawn at 152, 2 pixels wide.
            cairo_user_to_device(cr, &left, &top);
            cairo_user_to_device_distance(cr, &width, &height);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, std::round(left), std::round(top), std::max(1.0, std::round(width)),
                            std::round(height));
            cairo_fill(cr);
            cairo_restore(cr);
        }
    }
}

}  // namespace ui
