/*
 * Builds the host's message box and format-disk prompt as toolkit windows. Both entry points have
 * DialogMarkup measure the text and compose layout markup, then give it to a SystemDialog made
 * with new, which serves it to WindowImplBase as its skin while Create runs. Clicks come back
 * through Notify, which asks the window to close. Once the window is gone the dialog deletes
 * itself, so callers free it only when Create fails. The message box blocks in ShowModal, whereas
 * the prompt is shown without taking the focus and its handle is returned at once.
 */
#include "ui/SystemDialogs.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/format_prompt.h"
#include "platform/message_box.h"
#include "platform/native_window.h"
#include "ui/AttributeValues.h"
#include "ui/Fonts.h"
#include "ui/TextBlock.h"
#include "ui/WindowImplBase.h"

namespace ui {
namespace {

constexpr int kTitleHeight = 30;
// The button row has an inset of 10 above and below, which leaves 46 - 20 = 26 for the buttons
// themselves.
constexpr int kButtonBand = 46;
constexpr int kIconSize = 32;
// Used both to measure the text and as font 1 in the markup. The two must agree, or the window
// would be sized for text of another size.
constexpr int kTextFontSize = 13;

// Makes text fit for a double-quoted XML attribute. A line feed becomes a character reference
// because a parser may turn a raw one into a space, and carriage returns are dropped so that
// "\r\n" gives one break.
std::u16string Escape(std::u16string_view s) {
    std::u16string out;
    for (char16_t c : s) {
        switch (c) {
            case u'&': out += u"&amp;"; break;
            case u'<': out += u"&lt;"; break;
            case u'>': out += u"&gt;"; break;
            case u'"': out += u"&quot;"; break;
            case u'\n': out += u"&#10;"; break;
            case u'\r': break;
            default: out += c; break;
        }
    }
    return out;
}

// std::to_string yields only ASCII digits and a minus sign, so widening char by char is enough.
std::u16string Num(int v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// The standard warning sign: a yellow triangle with an exclamation mark.
class WarningIconUI : public CControlUI {
public:
    const char16_t* GetClass() const override { return u"WarningIconUI"; }
    // The outline's mitre at the apex stands above the control.
    bool MayPaintOutside() const override { return true; }
    void PaintStatusImage(cairo_t* cr) override {
        double x = m_rcItem.left, y = m_rcItem.top, w = Width(m_rcItem), h = Height(m_rcItem);
        cairo_save(cr);
        cairo_move_to(cr, x + w / 2, y + 1);
        cairo_line_to(cr, x + w - 1, y + h - 2);
        cairo_line_to(cr, x + 1, y + h - 2);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1.0, 0.80, 0.0);
        // The fill keeps the path so that the stroke below can outline the same triangle; the
        // stroke then clears it for the bar.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.55, 0.42, 0.0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Bar and dot scale with the height: at 32 the bar runs from about 10.2 to 21.8 below the
        // top, and the dot is centred at 25.6.
        cairo_rectangle(cr, x + w / 2 - 1.5, y + h * 0.32, 3, h * 0.36);
        cairo_fill(cr);
        cairo_arc(cr, x + w / 2, y + h * 0.80, 1.8, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_restore(cr);
    }
};

// A host dialog over markup made for it; it deletes itself when its window is gone.
class SystemDialog : public WindowImplBase {
public:
    SystemDialog(std::u16string markup, std::u16string focusName)
        : m_markup(std::move(markup)), m_focus(std::move(focusName)) {}

protected:
    const char16_t* GetWindowClassName() const override { return u"#32770"; }
    // An empty folder makes OnCreate leave the shared resource path alone, so showing a dialog
    // does not redirect the skin of other windows.
    CDuiString GetSkinFolder() override { return CDuiString(); }
    CDuiString GetSkinFile() override { return CDuiString(m_markup); }
    CControlUI* CreateControl(const char16_t* cls) override {
        // The tag in the markup is "WarningIcon", without the UI suffix of the class. Null means
        // that this window has no control of its own for the name.
        return EqualsNoCase(cls ? cls : u"", u"WarningIcon") ? new WarningIconUI : nullptr;
    }
    // Runs after the layout is attached, so the button can be found. Focusing it here also keeps
    // the modal WM_SETFOCUS handling from choosing the first field instead.
    void InitWindow() override {
        if (CControlUI* button = m_PaintManager.FindControl(m_focus.c_str())) button->SetFocus();
    }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == u"click" && msg.pSender) {
            CDuiString name = msg.pSender->GetName();
            if (name == u"ok_btn" || name == u"format_btn") {
                Close(IDOK);
                return;
            }
            if (name == u"cancel_btn") {
                Close(IDCANCEL);
                return;
            }
        }
        // The cross in the title band is named "closebtn" and is answered by the base class, which
        // closes with 0.
        WindowImplBase::Notify(msg);
    }
    void OnFinalMessage(plat::HWND hwnd) override {
        // The base class unregisters this object from the paint manager, a member, so it must run
        // before the delete.
        WindowImplBase::OnFinalMessage(hwnd);
        delete this;
    }

private:
    std::u16string m_markup;
    std::u16string m_focus;
};

// Measures on one line first and wraps only if that is wider than maxWidth. A wrapped text reports
// maxWidth itself, not its longest line, so the box gets the same width the text was wrapped at:
// text 600 wide with a limit of 420 gives 420 and the wrapped height.
SIZE MeasureText(const std::u16string& text, int maxWidth) {
    FontTable fonts;
    fonts.Add(0, FontInfo{u"微软雅黑", kTextFontSize}, true);
    TextBlock block;
    block.Update(text, fonts.Description(0), 0, -1, -1);
    SIZE one = block.Extent();
    if (one.cx <= maxWidth) return one;
    block.Update(text, fonts.Description(0), DT_WORDBREAK, maxWidth, -1);
    SIZE wrapped = block.Extent();
    return {maxWidth, wrapped.cy};
}

struct Button {
    // Not owned, so it must outlive the Button; string literals do.
    const char16_t* name;
    std::u16string text;
};

// Title band, body with an optional icon and the text, and a band of buttons.
std::u16string DialogMarkup(const std::u16string& title, const std::u16string& text, bool warning,
                            const std::vector<Button>& buttons, SIZE* size) {
    SIZE textSize = MeasureText(text, 420);
    int bodyWidth = std::max(180, textSize.cx) + (warning ? kIconSize + 14 : 0);
    // The 40 is the body's left and right inset and the 2 is the border. Each button counts 86
    // plus 10 of padding. A text 100 wide with an icon gives 180 + 46 = 226, then 226 + 42 = 268,
    // well above the 136 that one button asks for.
    int width = std::max(bodyWidth + 40 + 2, static_cast<int>(buttons.size()) * 96 + 40);
    int bodyHeight = std::max(textSize.cy, warning ? kIconSize : 0);
    // Title, body between two insets of 18, button band and border. A one-line text 17 high beside
    // an icon gives 30 + 18 + 32 + 18 + 46 + 2 = 146.
    int height = kTitleHeight + 18 + bodyHeight + 18 + kButtonBand + 2;
    *size = {width, height};
    std::u16string xml =
        u"<Window size=\"" + Num(width) + u"," + Num(height) + u"\" caption=\"0,0,0," + Num(kTitleHeight) + u"\">";
    xml += u"<Font id=\"0\" name=\"微软雅黑\" size=\"12\" default=\"true\"/>";
    xml += u"<Font id=\"1\" name=\"微软雅黑\" size=\"" + Num(kTextFontSize) + u"\"/>";
    xml += u"<VerticalLayout bkcolor=\"#FFFFFFFF\" bordercolor=\"#FF8A8A8A\" bordersize=\"1\" inset=\"1,1,1,1\">";
    xml += u"<HorizontalLayout height=\"" + Num(kTitleHeight) + u"\" bkcolor=\"#FFFFFFFF\">";
    xml += u"<Label name=\"title\" text=\"" + Escape(title) +
           u"\" textpadding=\"10,0,4,0\" endellipsis=\"true\" textcolor=\"#FF000000\"/>";
    xml +=
        u"<Button name=\"closebtn\" width=\"40\" text=\"\u2715\" textcolor=\"#FF202020\" hotbkcolor=\"#FFE81123\" "
        u"hottextcolor=\"#FFFFFFFF\"/>";
    xml += u"</HorizontalLayout>";
    xml += u"<HorizontalLayout inset=\"20,18,20,18\">";
    if (warning)
        xml += u"<VerticalLayout width=\"" + Num(kIconSize) + u"\"><WarningIcon name=\"icon\" height=\"" +
               Num(kIconSize) + u"\"/><Control/></VerticalLayout><Control width=\"14\"/>";
    xml += u"<Text name=\"text\" font=\"1\" text=\"" + Escape(text) + u"\" textcolor=\"#FF000000\"/>";
    xml += u"</HorizontalLayout>";
    xml += u"<HorizontalLayout height=\"" + Num(kButtonBand) +
           u"\" bkcolor=\"#FFF0F0F0\" inset=\"0,10,12,10\" childpadding=\"10\"><Control/>";
    for (const Button& b : buttons) {
        // The name goes in unescaped, so it must hold no markup characters. It must also be one
        // that SystemDialog::Notify knows, or a click on the button does nothing.
        xml += u"<Button name=\"" + std::u16string(b.name) + u"\" width=\"86\" text=\"" + Escape(b.text) +
               u"\" bkcolor=\"#FFE1E1E1\" hotbkcolor=\"#FFE5F1FB\" bordercolor=\"#FF0078D7\" bordersize=\"1\" "
               u"textcolor=\"#FF000000\"/>";
    }
    xml += u"</HorizontalLayout></VerticalLayout></Window>";
    return xml;
}

// The window the user works in: the one with the keyboard focus, else the frontmost one
// shown and enabled; null while none is shown (early in start-up).
plat::HWND ActiveWindow() {
    plat::HWND focus = plat::GetFocus();
    if (focus && plat::IsWindowVisible(focus)) return focus;
    for (plat::HWND hwnd : plat::EnumTopLevelWindows()) {
        if (plat::IsWindowVisible(hwnd) && plat::IsWindowEnabled(hwnd)) return hwnd;
    }
    return nullptr;
}

constexpr uint32_t kDialogStyle = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU;

int PresentMessageBox(plat::HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type) {
    // Only the icon bits of type matter here; the button choice in the other bits is ignored and
    // the box gets a single OK.
    bool warning = (type & 0xF0) == plat::MB_ICONWARNING;
    SIZE size;
    std::u16string markup = DialogMarkup(caption, text, warning, {{u"ok_btn", u"OK"}}, &size);
    auto* dialog = new SystemDialog(std::move(markup), u"ok_btn");
    // A box without an owner would fall behind the window it interrupts, which still
    // took input meanwhile; it belongs to that window instead.
    if (!owner) owner = ActiveWindow();
    if (!dialog->Create(owner, caption.c_str(), kDialogStyle, plat::WS_EX_DLGMODALFRAME, 0, 0, size.cx, size.cy)) {
        // Without a window no final message will come to delete the dialog, so it is deleted here.
        delete dialog;
        return plat::IDOK;
    }
    dialog->CenterWindow();
    // A box with only OK answers OK however it was closed.
    dialog->ShowModal();
    // Closing the window has deleted the dialog by now, so the pointer must not be used after
    // ShowModal.
    return plat::IDOK;
}

}  // namespace

void InstallMessageBoxPresenter() { plat::SetMessageBoxPresenter(PresentMessageBox); }

plat::HWND ShowFormatPrompt(char driveLetter) {
    std::u16string drive(1, static_cast<char16_t>(driveLetter));
    std::u16string text =
        u"You need to format the disk in drive " + drive + u": before you can use it.\n\nDo you want to format it?";
    SIZE size;
    std::u16string markup = DialogMarkup(u"Microsoft Windows", text, false,
                                         {{u"format_btn", u"Format disk"}, {u"cancel_btn", u"Cancel"}}, &size);
    auto* dialog = new SystemDialog(std::move(markup), u"format_btn");
    // Over the top window, not over a dialog it may outlive.
    plat::HWND owner = ActiveWindow();
    while (owner && plat::GetWindowOwner(owner)) owner = plat::GetWindowOwner(owner);
    plat::HWND hwnd =
        dialog->Create(owner, u"Microsoft Windows", kDialogStyle, plat::WS_EX_DLGMODALFRAME, 0, 0, size.cx, size.cy);
    if (!hwnd) {
        delete dialog;
        return nullptr;
    }
    dialog->CenterWindow();
    // Shown without activation, so the user's typing stays where it was. As no modal state exists,
    // the result passed to Close is dropped: both buttons merely close the window.
    dialog->ShowWindow(true, false);
    return hwnd;
}

void InstallFormatPromptPresenter() {
    plat::SetFormatPromptPresenter([](char driveLetter) { ShowFormatPrompt(driveLetter); });
}

}  // namespace ui
