/*
 * Takes a fingerprint enrollment from the add button to its result. The button opens the name page
 * if there is room for another record, sensor events then move the prompt and picture along, and
 * the final status leads either to the management area or back to a state from which the user can
 * try again. Events and result write to the same two controls, which Init looks up once.
 */
#include "app/texts.h"
#include "app/log.h"
#include "device/DeviceConstants.h"
#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "mainwnd/MainWnd.h"

namespace {

// With 5 records a sixth can still be added; with 6 the button only shows a notice.
constexpr size_t kMaxFingerprints = 6;

// A progress of 3 gives "zhiwen3.png". The number is not checked, so it must be one that has a
// picture; 0 is the starting picture and 5 the finished one.
ui::CDuiString ProgressPicture(int progress) {
    ui::CDuiString picture;
    picture.Format(u"%s%d%s", u"zhiwen", progress, u".png");
    return picture;
}

}  // namespace

void CMainWnd::OnAddZhiwenBtnCommand() {
    LOG_LINE("OnAddZhiwenBtnCommand Begin..");
    m_FingerModuleHandle.GetUserList(m_vecUsers);
    if (m_vecUsers.size() >= kMaxFingerprints) {
        ShowNotice(u"MessageBoxFingerLimited");
        return;
    }
    ShowPage(m_pSetName);
    Focus(u"edit_setname");
}

void CMainWnd::OnFingerEvent(int event, int value) {
    ui::CControlUI* prompt = m_pLabAddZhiwen;
    ui::CControlUI* picture = m_pLabAddZhiwenImg;
    // If either control is missing the event is dropped whole, whereas OnAddFingerResult checks
    // the two separately.
    if (!prompt || !picture) return;
    switch (event) {
        case FINGER_EVENT_NO_FINGER:
            prompt->SetText(LoadLocalText(u"NOFINGER").c_str());
            picture->SetBkImage(ProgressPicture(value));
            break;
        case FINGER_EVENT_PLACED:
            prompt->SetText(u"");
            picture->SetBkImage(ProgressPicture(value));
            break;
        case FINGER_EVENT_STILL_ON:
        case FINGER_EVENT_FAILED:
            prompt->SetText(LoadLocalText(u"SetTextPushPress").c_str());
            picture->SetBkImage(ProgressPicture(value));
            break;
        case FINGER_EVENT_COMPLETE:
            prompt->SetText(LoadLocalText(u"SetTextRecordingSuccess").c_str());
            // The finished picture is fixed and the event's value ignored, unlike in the other
            // cases.
            picture->SetBkImage(u"zhiwen5.png");
            break;
        case FINGER_EVENT_MOVE:
            prompt->SetText(LoadLocalText(u"SetTextChangerPosition").c_str());
            picture->SetBkImage(ProgressPicture(value));
            break;
        default: break;
    }
}

void CMainWnd::OnAddFingerResult(int status) {
    ui::CControlUI* prompt = m_pLabAddZhiwen;
    ui::CControlUI* picture = m_pLabAddZhiwenImg;
    if (status == 0) {
        if (prompt) {
            prompt->SetText(LoadLocalText(u"NOFINGER").c_str());
            prompt->SetVisible(true);
        }
        if (picture) picture->SetBkImage(u"zhiwen0.png");
        ShowManagerArea();
        // Tested after ShowManagerArea: a single record means that this enrollment was the first.
        // Then, if the format state is FORMAT_STATE_NONE, a notice is shown and the drive's panel
        // opened; with two records neither happens.
        if (m_vecUsers.size() == 1 && m_FingerModuleHandle.m_nFormatState == FORMAT_STATE_NONE) {
            ShowNotice(u"MessageBoxAfterFirstRegister");
            OnOperatorUdisk();
        }
        return;
    }
    // A cancelled enrollment ends silently, leaving prompt, picture and button as they are.
    if (status == STATUS_CANCELLED) return;

    ui::CDuiString text;
    if (status == SDK_ALREADY_ENROLLED) {
        text = LoadLocalText(u"MessageBoxAlreadyRegister");
    } else {
        text.Format(u"%s:ErrorCode=%d", LoadLocalText(u"MessageBoxAddFingerprintError").c_str(), status);
    }
    ShowMessageDlg(m_hWnd, text.GetData(), MSGDLG_NOTICE, nullptr);
    // If the button was disabled for the attempt, this allows the next one.
    if (ui::CControlUI* button = Find(u"btn_setname")) button->SetEnabled(true);
    if (prompt) {
        prompt->SetText(LoadLocalText(u"SetTextAgainAdd").c_str());
        prompt->SetVisible(true);
    }
    if (picture) picture->SetBkImage(u"zhiwen0.png");
}
