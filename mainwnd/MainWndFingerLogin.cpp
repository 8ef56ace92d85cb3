/*
 * Starts the fingerprint check for login and displays the state of a check. StartFingerLogin shows
 * the page, has any earlier command finish and only then issues the new one; OnCheckZhiwenError
 * serves the waiting and matched states as well as the failed one.
 */
#include "app/log.h"
#include "app/texts.h"
#include "device/DeviceConstants.h"
#include "device/DeviceMessages.h"
#include "mainwnd/MainWnd.h"

void CMainWnd::StartFingerLogin() {
    ShowPage(m_pCheckZhiwen);
    FinishRunningCommand();
    m_FingerModuleHandle.CheckFingerCmd(REQ_FINGER_LOGIN);
}

void CMainWnd::OnCheckZhiwenError(int bFlag) {
    LOG_LINE("OnCheckZhiwenError Begin..");
    LOG_FORMAT("bFlag: %d", bFlag);
    const char16_t* picture = nullptr;
    const char16_t* key = nullptr;
    switch (bFlag) {
        case CHECK_DISPLAY_FAILED:
            picture = u"check_fail.png";
            key = u"SetTextCheckError";
            break;
        case CHECK_DISPLAY_WAITING:
            picture = u"check_nor.png";
            key = u"SetTextPushToCheck";
            break;
        case CHECK_DISPLAY_MATCHED:
            picture = u"check_ok.png";
            key = u"SetTextCheckSuccess";
            break;
        default: break;
    }
    // An unknown flag leaves both pointers null and the display unchanged. Otherwise both pictures
    // are set, whichever page is showing.
    if (picture) {
        if (ui::CControlUI* login = Find(u"lab_checkzhiwen")) login->SetBkImage(picture);
        if (ui::CControlUI* change = Find(u"lab_checkzhiwen_")) change->SetBkImage(picture);
        if (ui::CControlUI* text = Find(u"lab_checkzhiwentext")) text->SetText(LoadLocalText(key).c_str());
    }
    LOG_LINE("OnCheckZhiwenError end");
}
