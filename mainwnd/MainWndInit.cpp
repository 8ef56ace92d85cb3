/*
 * Takes the window from its loaded skin to its first page. The controls are looked up first,
 * because every later step may show a page or write to one; then the drive is opened and its
 * product checked, and the launch status picks registration, password or fingerprint login.
 * Failing to open the drive or to accept it ends the process after a notice, so the later steps
 * can count on an open device.
 */
#include <cstdlib>

#include "app/log.h"
#include "app/texts.h"
#include "device/DeviceConstants.h"
#include "dialogs/MessageDlg.h"
#include "mainwnd/MainWnd.h"
#include "mainwnd/ProductConfig.h"
#include "platform/time.h"

namespace {

constexpr int kOpenAttempts = 3;
constexpr uint32_t kOpenRetryMs = 2000;
constexpr char16_t kVersion[] = u"7.9";

}  // namespace

void CMainWnd::Init() {
    LOG_LINE("Init Begin....");
    m_pWhite = Find(u"white");
    m_pGreen = Find(u"green");
    m_pZhuce = Find(u"zhuce");
    m_pSetPasswd = Find(u"setpasswd");
    m_pSetName = Find(u"setname");
    m_pSetZhiwen = Find(u"setzhiwen");
    m_pCheckZhiwen = Find(u"checkzhiwen");
    m_pCheckPasswd = Find(u"checkpasswd");
    m_pModifyPasswd = Find(u"modifypasswd");
    m_pOperatorUdisk = Find(u"operator_udisk");
    m_pOperatorZhiwen = Find(u"operator_zhiwen");
    ui::CControlUI* list = Find(u"list_zhiwen");
    // The cast is valid only because the control itself answers to the List interface; otherwise
    // the pointer stays null.
    m_pListZhiwen = list ? static_cast<ui::CListUI*>(list->GetInterface(u"List")) : nullptr;
    m_pLabAddZhiwen = Find(u"lab_addzhiwen");
    m_pLabAddZhiwenImg = Find(u"lab_addzhiwen_img");
    // Must be filled before the first ShowPage, which would take a page missing from this list for
    // the green area.
    m_vecWhitePages = {m_pZhuce,       m_pSetPasswd,   m_pSetName,     m_pSetZhiwen,
                       m_pCheckZhiwen, m_pCheckPasswd, m_pModifyPasswd};

    bool opened = false;
    // Each attempt searches again, as the accessory type found decides how to open. The wait comes
    // only between attempts, so three failures block this thread for two waits, 4000 ms in all,
    // plus the calls themselves.
    for (int attempt = 1; attempt <= kOpenAttempts && !opened; ++attempt) {
        m_FingerModuleHandle.FindDevice(FIND_DRIVE);
        int64_t capacity = 0;
        if (m_FingerModuleHandle.m_nAccessoryType == ACCESSORY_DEVICE_LIST) {
            opened = m_FingerModuleHandle.InitFromDeviceList(m_hWnd, &capacity);
        } else {
            opened = m_FingerModuleHandle.InitFromSdkPath(m_hWnd, &capacity);
        }
        if (!opened && attempt < kOpenAttempts) plat::Sleep(kOpenRetryMs);
    }
    if (!opened) {
        ShowNotice(u"MessageBoxInitializeError");
        // exit does not unwind the stack, so the catch in InitWindow is not entered.
        std::exit(-1);
    }

    if (!IsAcceptedProduct(*m_FingerModuleHandle.m_pDevInfo)) {
        ShowNotice(u"MessageBoxProductError");
        std::exit(-1);
    }

    ui::CControlUI* versionButton = Find(u"btn_Version");
    ui::CControlUI* versionLabel = Find(u"lab_Version");
    if (versionButton && versionLabel) {
        std::u16string version = LoadLocalText(u"TextProduct") + kVersion;
        versionButton->SetText(version.c_str());
        versionLabel->SetText(version.c_str());
    }

    m_llDiskTotal = m_FingerModuleHandle.m_llCapacity;

    int launch = m_FingerModuleHandle.AcceptLaunchStatus();
    if (launch == LAUNCH_UNREGISTERED) {
        ShowPage(m_pZhuce);
        Focus(u"zhuce_title");
    } else if (launch == LAUNCH_NO_FINGERPRINT) {
        ShowPage(m_pCheckPasswd);
        Focus(u"edit_checkpasswd");
    } else {
        StartFingerLogin();
    }

    // A count of 15 still allows input, 16 disables it, whichever page was chosen above.
    if (m_FingerModuleHandle.m_nFailCount > 15) SetPasswordInputEnabled(false);
    LOG_LINE("Init end");
}
