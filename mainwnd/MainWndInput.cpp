#include "app/name_characters.h"
#include "app/texts.h"
#include "mainwnd/MainWnd.h"
#include "platform/secure_zero.h"
#include "ui/RichEdit.h"

namespace {

bool IsAsciiLetterOrDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

struct InputField {
    const char16_t* name;
    int limit;
    bool (*allowed)(char16_t);
};

const InputField kInputFields[] = {
    {u"edit_setname", kNameFieldLimit, IsNameCharacter}, {u"edit_1_modifypasswd", 8, IsAsciiLetterOrDigit},
    {u"edit_2_modifypasswd", 8, IsAsciiLetterOrDigit},   {u"edit_checkpasswd", 8, IsAsciiLetterOrDigit},
    {u"edit_1_setpasswd", 8, IsAsciiLetterOrDigit},      {u"edit_2_setpasswd", 8, IsAsciiLetterOrDigit},
};

constexpr plat::WPARAM kEnter = 13;

}  // namespace

void CMainWnd::FilterInputFields() {
    for (const InputField& field : kInputFields) {
        ui::CControlUI* control = Find(field.name);
        auto* edit = control ? static_cast<ui::CRichEditUI*>(control->GetInterface(u"RichEdit")) : nullptr;
        if (!edit) continue;
        edit->SetLimitText(field.limit);
        // Nobody types into a disabled field: its text is a notice of ours, to be kept whole.
        if (!edit->IsEnabled()) continue;
        ui::CDuiString text = edit->GetText();
        // Most of these fields hold passwords: the copy goes with every pass, and characters
        // are taken out in place, leaving no partial copies behind.
        plat::SecureZeroOnExit wipe([&] { text.SecureEmpty(); });
        if (text.IsEmpty()) continue;
        // Writing the text back raises "textchanged" again; that nested pass removes the
        // same characters, so this walk and the field stay in step.
        for (int i = 0; i < text.GetLength();) {
            if (field.allowed(text.GetAt(i))) {
                ++i;
                continue;
            }
            text.Delete(i);
            edit->SetText(text.GetData());
            edit->SetSel(text.GetLength(), text.GetLength());
        }
    }
}

plat::LRESULT CMainWnd::OnChar(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled) {
    if (wParam == kEnter) {
        auto focusIs = [this](const char16_t* name) {
            ui::CControlUI* focus = m_PaintManager.GetFocus();
            return focus && focus->GetName() == name;
        };
        if (focusIs(u"edit_checkpasswd")) OnCheckPwdBtnCommand();
        if (focusIs(u"edit_setname")) OnSetNameBtnCommand();
        if (focusIs(u"edit_2_modifypasswd")) {
            ui::CControlUI* button = Find(u"btn_modifypasswd");
            if (button && button->GetText().CompareNoCase(LoadLocalText(u"TextChangePW").c_str()) == 0)
                OnModifyPasswd();
        }
        if (focusIs(u"edit_2_setpasswd")) OnSetPasswdBtnCommand();
    }
    return WindowImplBase::OnChar(uMsg, wParam, lParam, bHandled);
}
