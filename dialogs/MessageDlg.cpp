/*
 * Shows a modal message window in one of four looks: a question, a progress display, a notice or a
 * prompt for a name. ShowMessageDlg creates the dialog, hands it the caller's buffer and blocks
 * until it closes, while InitWindow chooses panels, captions and size by mode. Clicks arrive
 * through Notify and Enter through OnChar; both can reach OnConfirmBtnCommand, which copies the
 * typed name into the buffer before closing with 1. Cancel closes with 0. The object lives on the
 * heap and frees itself once its window is gone.
 */
#include "dialogs/MessageDlg.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "app/conversions.h"
#include "app/name_characters.h"
#include "app/texts.h"
#include "platform/host.h"
#include "ui/Container.h"
#include "ui/Progress.h"

namespace {

// The caller's buffer holds 26 bytes; the name keeps one for the terminator.
constexpr size_t kMaxNameBytes = 25;

// Null controls are skipped here and in SetControlText, so InitWindow can pass on lookups that
// found nothing in the loaded skin.
void SetShown(ui::CControlUI* control, bool visible) {
    if (control) control->SetVisible(visible);
}

void SetControlText(ui::CControlUI* control, const std::u16string& text) {
    if (control) control->SetText(text.c_str());
}

struct ModeLook {
    int width;
    int height;
};

}  // namespace

CMessageDlg::CMessageDlg(const char16_t* text, int mode) : m_sMessage(text ? text : u""), m_nMode(mode) {}

// The base class goes first because the object is gone after the delete. This is why the dialog
// must be created with new and why its owner must not delete it.
void CMessageDlg::OnFinalMessage(plat::HWND hwnd) {
    ui::WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

CMessageDlg::~CMessageDlg() = default;

// Any mode value outside the three named ones counts as a name prompt, matching the default case
// in InitWindow.
bool CMessageDlg::IsRenameMode() const {
    return m_nMode != MSGDLG_QUESTION && m_nMode != MSGDLG_PROGRESS && m_nMode != MSGDLG_NOTICE;
}

// Looks up the controls by name, fills in the localized captions, then shows the panels for the
// mode. Each GetInterface result is tested before use, since the lookup may yield null.
void CMessageDlg::InitWindow() {
    ui::CPaintManagerUI& pm = m_PaintManager;
    ui::CControlUI* rename = pm.FindControl(u"message_rename");
    ui::CControlUI* process = pm.FindControl(u"message_process");
    ui::CControlUI* ok = pm.FindControl(u"message_OK");
    m_pProcessVer = pm.FindControl(u"process_ver");
    m_pLayoutMid = pm.FindControl(u"layout_mid");
    ui::CControlUI* title = pm.FindControl(u"messagedlg_title");
    m_pTitle = title ? static_cast<ui::CLabelUI*>(title->GetInterface(u"Label")) : nullptr;
    ui::CControlUI* edit = pm.FindControl(u"messagedlg_edit");
    m_pEdit = edit ? static_cast<ui::CRichEditUI*>(edit->GetInterface(u"RichEdit")) : nullptr;
    ui::CControlUI* processTitle = pm.FindControl(u"message_process_title");
    ui::CControlUI* popTitle = pm.FindControl(u"messagedlgPop_title");
    ui::CControlUI* processConfirm = pm.FindControl(u"process_confirm_btn");
    ui::CControlUI* cancel = pm.FindControl(u"cancel_btn");
    ui::CControlUI* confirm = pm.FindControl(u"confirm_btn");
    ui::CControlUI* okBtn = pm.FindControl(u"ok_btn");
    ui::CControlUI* sliderControl = pm.FindControl(u"slider_operator_size");
    auto* slider = sliderControl ? static_cast<ui::CSliderUI*>(sliderControl->GetInterface(u"Slider")) : nullptr;

    const std::u16string okText = LoadLocalText(u"SetTextOK");
    SetControlText(processConfirm, okText);
    SetControlText(confirm, okText);
    auto* okPanel = ok ? static_cast<ui::CContainerUI*>(ok->GetInterface(u"Container")) : nullptr;
    // Searched inside the notice panel because another button has the same name, confirm_btn.
    // Notify goes by name alone, so a click on either one runs OnConfirmBtnCommand.
    ui::CControlUI* noticeConfirm = okPanel ? okPanel->FindSubControl(u"confirm_btn") : nullptr;
    // The notice's own OK carries a fixed Chinese caption in the layout; an English
    // notice must not show it.
    SetControlText(noticeConfirm, okText);
    SetControlText(cancel, LoadLocalText(u"SetTextCancel"));
    SetControlText(okBtn, okText);

    if (m_pEdit) {
        m_pEdit->SetText(u"");
        m_pEdit->SetTipValue(LoadLocalText(u"MessageBoxRenameTips").c_str());
        // Set before any input, so that a first paste is held to the limit too.
        m_pEdit->SetLimitText(kNameFieldLimit);
    }

    // The starting size is that of the name prompt, whose case leaves it alone; the other cases
    // replace it.
    ModeLook look{360, 200};
    switch (m_nMode) {
        case MSGDLG_QUESTION:
            SetControlText(m_pTitle, m_sMessage.str());
            SetShown(rename, true);
            // The question shares the prompt's panel but hides its middle layout, hence a height
            // of 150 where the prompt has 200.
            SetShown(m_pLayoutMid, false);
            SetShown(process, false);
            look = {360, 150};
            break;
        case MSGDLG_PROGRESS:
            SetControlText(processTitle, m_sMessage.str());
            SetShown(process, true);
            SetShown(m_pLayoutMid, false);
            SetShown(processConfirm, false);
            if (slider) slider->SetValue(3);
            if (m_pProcessVer) m_pProcessVer->SetBkColor(0xFFFFFFFF);
            look = {360, 180};
            break;
        case MSGDLG_NOTICE:
            SetControlText(popTitle, m_sMessage.str());
            SetShown(ok, true);
            SetShown(m_pLayoutMid, false);
            SetShown(process, false);
            SetShown(sliderControl, false);
            SetShown(processConfirm, true);
            // process_confirm_btn lies in the hidden progress panel and cannot take the
            // focus; the notice's own OK takes it, so Enter or Space answers the notice.
            if (noticeConfirm) noticeConfirm->SetFocus();
            look = {300, 180};
            break;
        default:
            SetControlText(m_pTitle, m_sMessage.str());
            SetShown(rename, true);
            SetShown(m_pLayoutMid, true);
            SetShown(process, false);
            break;
    }

    // The shadow is drawn inside the window, around the content.
    const int margin = pm.GetShadowMargin();
    // The margin counts on both sides: with a margin of 10, a 360 by 200 look gives a window of
    // 380 by 220. The position 0, 0 is provisional; CenterWindow has to follow the resize because
    // centering depends on the final size.
    plat::MoveWindow(m_hWnd, 0, 0, look.width + 2 * margin, look.height + 2 * margin, false);
    m_sMessage.Empty();
    CenterWindow();
}

// The skin follows the system's default language. Any exception leaves as a char16_t string
// literal, so a handler has to catch a const char16_t pointer, not a std::exception.
ui::CDuiString CMessageDlg::GetSkinFile() {
    try {
        return IsChineseLanguage(plat::GetSystemDefaultLangID()) ? ui::CDuiString(u"language/messagedlg_Chinese.xml")
                                                                 : ui::CDuiString(u"language/messagedlg_English.xml");
    } catch (...) {
        throw u"CMessageDlg::GetSkinFile";
    }
}

// Enter confirms only while the name field has the focus; other characters stay unhandled and go
// on to normal processing.
plat::LRESULT CMessageDlg::OnChar(plat::UINT, plat::WPARAM wParam, plat::LPARAM, bool& bHandled) {
    bHandled = false;
    if (wParam == u'\r' && m_pEdit && m_PaintManager.GetFocus() == m_pEdit) {
        // An empty name keeps the prompt open and the field gets no Enter.
        bHandled = !OnConfirmBtnCommand();
    }
    return 0;
}

plat::LRESULT CMessageDlg::OnSysCommand(plat::UINT, plat::WPARAM, plat::LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

// Clicks are told apart by control name, so renaming a button in a skin file disconnects it from
// its action. The value given to Close is what ShowMessageDlg returns.
void CMessageDlg::Notify(ui::TNotifyUI& msg) {
    if (msg.sType == u"click" && msg.pSender) {
        ui::CDuiString name = msg.pSender->GetName();
        name.MakeLower();
        if (name.CompareNoCase(u"confirm_btn") == 0) {
            OnConfirmBtnCommand();
        } else if (name.CompareNoCase(u"process_confirm_btn") == 0 || name.CompareNoCase(u"ok_btn") == 0) {
            Close(1);
        } else if (name.CompareNoCase(u"cancel_btn") == 0) {
            Close(0);
        }
    } else if (msg.sType == u"textchanged" && msg.pSender && msg.pSender == m_pEdit) {
        FilterNameField();
    }
}

// Returns false only when a name prompt with a result buffer is confirmed empty; the window then
// stays open with the focus back in the field. Without a buffer it simply closes with 1.
bool CMessageDlg::OnConfirmBtnCommand() {
    if (m_pResult) {
        const std::string name = m_pEdit ? WideToAnsi(m_pEdit->GetText().str()) : std::string();
        // The limit counts bytes after conversion, not characters. A 30-byte name is cut to 25,
        // with the terminator at index 25, the last of the buffer's 26 bytes.
        const size_t length = std::min(name.size(), kMaxNameBytes);
        std::memcpy(m_pResult, name.data(), length);
        // Written before the empty check, so a refused confirmation has already cleared the
        // buffer, whereas Cancel does not touch it.
        m_pResult[length] = '\0';
        if (length == 0 && IsRenameMode()) {
            if (m_pEdit) m_pEdit->SetFocus();
            return false;
        }
    }
    Close(1);
    return true;
}

// Notify calls this only when the sender is the edit control, so m_pEdit is not null here.
void CMessageDlg::FilterNameField() {
    m_pEdit->SetLimitText(kNameFieldLimit);
    const std::u16string text = m_pEdit->GetText().str();
    if (text.empty()) return;
    std::u16string kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept), IsNameCharacter);
    // Filtering only removes characters, so equal sizes mean unchanged text. This also ends the
    // recursion: if one of four characters is dropped, the nested call finds 3 and 3 and returns.
    if (kept.size() == text.size()) return;
    // Writing back raises textchanged again; the text then passes unchanged.
    m_pEdit->SetText(kept.c_str());
    // Puts the caret at the end, so typing continues after the kept text.
    m_pEdit->SetSel(static_cast<long>(kept.size()), static_cast<long>(kept.size()));
}

// A non-null resultBuffer must hold at least 26 bytes and outlive the call. A result of 0 means
// either Cancel or a window that could not be created.
int ShowMessageDlg(plat::HWND owner, const char16_t* text, int mode, char* resultBuffer) {
    auto* dialog = new CMessageDlg(text, mode);
    if (!dialog->Create(owner, u"MessageDlg", plat::WS_POPUP | plat::WS_CLIPCHILDREN, plat::WS_EX_TOOLWINDOW)) return 0;
    // The buffer has to be set before ShowModal, during which the confirm handler writes to it.
    dialog->SetResultBuffer(resultBuffer);
    dialog->CenterWindow();
    // The dialog deletes itself as its window goes away, so the pointer must not be used after
    // this call.
    return static_cast<int>(dialog->ShowModal());
}
