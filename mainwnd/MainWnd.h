#pragma once
// CMainWnd: the client's only main window. Its layout holds two areas, `white` with the
// login, registration and password pages and `green` with the management area; the
// notification dispatcher and the custom messages drive every flow from the UI thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/FingerModuleHandle.h"
#include "platform/window.h"
#include "ui/List.h"
#include "ui/WindowImplBase.h"

// Private messages the window sends itself two seconds after a fingerprint check ended.
constexpr plat::UINT WM_FINGER_LOGIN_RETRY = plat::WM_USER + 1010;
constexpr plat::UINT WM_FINGER_LOGIN_DONE = plat::WM_USER + 1011;
constexpr plat::UINT WM_FINGER_UNLOCK_DONE = plat::WM_USER + 1012;
constexpr plat::UINT WM_FINGER_UNLOCK_RETRY = plat::WM_USER + 1013;

constexpr plat::UINT_PTR TIMER_REMOVAL_CHECK = 2;
constexpr plat::UINT_PTR TIMER_FORMAT_PROMPT = 3;

// The longest password, in ANSI bytes, that is sent to the drive.
constexpr size_t MAX_PASSWORD_BYTES = 16;
// The least size the slider gives either partition.
constexpr int64_t MIN_PARTITION_BYTES = 0x20000000;

class CMainWnd : public ui::WindowImplBase {
public:
    static constexpr const char kLogSourceFile[] = "MainWnd.cpp";

    // One row of the notification dispatcher, walked in order, first match wins.
    enum class SenderMatch { Any, Name, Prefix };
    struct NotifyRoute {
        const char16_t* type;
        SenderMatch match;
        const char16_t* sender;
        void (*action)(CMainWnd& window, ui::TNotifyUI& msg);
    };
    static const NotifyRoute* FindNotifyRoute(const ui::CDuiString& type, const ui::CDuiString& senderName);

    // Sizes the slider at percent p gives the two partitions.
    struct PartitionSplit {
        int percent;  // the slider's value after clamping to 5..95
        int64_t publicBytes;
        int64_t privateBytes;
    };
    static PartitionSplit SplitByPercent(int percent, int64_t total);
    // Initial slider positions from the public volume's size; a total of 0 gives minimum.
    static int SliderPositionByVolumes(int64_t publicBytes, int64_t total);
    static int SliderPositionByCapacity(int64_t publicBytes, int64_t total, int minimum);

    CMainWnd();
    ~CMainWnd() override;

    // Window
    const char16_t* GetWindowClassName() const override;
    void OnFinalMessage(plat::HWND hwnd) override;
    void InitWindow() override;
    ui::CDuiString GetSkinFolder() override;
    ui::CDuiString GetSkinFile() override;
    plat::LRESULT OnChar(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled) override;
    plat::LRESULT HandleCustomMessage(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam,
                                      bool& bHandled) override;
    void Notify(ui::TNotifyUI& msg) override;

    // Frame
    void ShowPage(ui::CControlUI* page);
    void OnOperatorZhiwen();
    void OnOperatorUdisk();
    void OnListItemSelect(ui::CControlUI* list);

    // Start-up
    void Init();

    // Custom messages and device arrival
    static plat::DWORD DeferredNotify(void* param);
    void StartDeferredNotify(plat::UINT message);
    static bool fn_KillWin7DiagWnd();
    void OnRemovalCheckTimer();
    // No volume of the drive has a letter and its device path names nothing attached.
    bool IsDriveGone();
    // The change-password page is the current page (its fingerprint check owns the sensor).
    bool IsChangePageShown() const;

    // Fingerprint login
    void StartFingerLogin();
    void OnCheckZhiwenError(int bFlag);

    // Password login
    void OnCheckPwdBtnCommand();
    void ReportPasswordFailure();
    void SetPasswordInputEnabled(bool enable);
    void StoreFailCount();

    // Input fields and Enter
    void FilterInputFields();

    // Password change and recovery
    void OnLostPasswd();
    void OnModifyPasswd();
    void OnModifyPasswdReturn();
    void SetChangeButtonState(bool enable);

    // Registration
    void OnSetPasswdBtnCommand();
    void OnSetNameBtnCommand();

    // Fingerprint enrollment
    void OnAddZhiwenBtnCommand();
    void OnFingerEvent(int event, int value);

    // Fingerprint management
    void ShowManagerArea();
    void FillManagerByVolumes();
    void FillManagerByCapacity();
    void FillUserRows();
    void HandleListOperator(ui::CControlUI* sender);

    // Partition page
    void OnPartitionSliderChanged(ui::CControlUI* slider);
    void OnPartitionBtnCommand();

    // Results: the router, and each flow's reaction to its command's end
    void OnCmdResult(int requestCode, int status);
    void OnShowDoOperatorError(int status);
    void OnVerifyPasswordResult(int status);
    void OnFingerCheckResult(int requestCode, int status);
    void OnAddFingerResult(int status);
    void OnPartitionResult(int status);
    void OnModifyPasswordResult(int status);

    ui::CControlUI* m_pWhite = nullptr;
    ui::CControlUI* m_pGreen = nullptr;
    ui::CControlUI* m_pZhuce = nullptr;
    ui::CControlUI* m_pSetPasswd = nullptr;
    ui::CControlUI* m_pSetName = nullptr;
    ui::CControlUI* m_pSetZhiwen = nullptr;
    ui::CControlUI* m_pCheckZhiwen = nullptr;
    ui::CControlUI* m_pCheckPasswd = nullptr;
    ui::CControlUI* m_pModifyPasswd = nullptr;
    ui::CControlUI* m_pOperatorUdisk = nullptr;
    ui::CControlUI* m_pOperatorZhiwen = nullptr;
    ui::CListUI* m_pListZhiwen = nullptr;
    // The enrollment prompt and picture, set at every sensor event (every 200 ms while a
    // check waits for a finger), so found once.
    ui::CControlUI* m_pLabAddZhiwen = nullptr;
    ui::CControlUI* m_pLabAddZhiwenImg = nullptr;
    std::vector<ui::CControlUI*> m_vecWhitePages;
    std::vector<_FingerPrint*> m_vecUsers;
    CFingerModuleHandle m_FingerModuleHandle;
    int64_t m_llDiskTotal = 0;
    int64_t m_llNewPrivateSize = 0;
    plat::HWND m_hProgressDlg = nullptr;
    // From a confirmed repartition until its result is handled: the drive's volumes come
    // and go (reset, format, rescan), so a removal check waits for the end.
    bool m_bPartitionRunning = false;
    // The drive's "pulled out" notice is open; the client ends when it closes.
    bool m_bPulledOutShown = false;

private:
    ui::CControlUI* Find(const char16_t* name) const;
    void Focus(const char16_t* name);
    void ShowNotice(const char16_t* key);
    // A record's name from the client's list (ANSI, terminated or filling its field).
    static std::u16string RecordName(const _FingerPrint* record);
    // "language/listitem_English.xml" or its Chinese twin, by the system language.
    static const char16_t* ListItemLayout();
    // The row buttons' actions. Delete and rename walk a copy of the window's list: their
    // dialogs run loops of their own, which may refill it (the records stay valid). The
    // delete answers false when it refuses to take the last fingerprint.
    int ListRowIndex(const ui::CDuiString& id) const;
    void OnListItemMore(int rowIndex);
    bool OnListItemDelete(int rowIndex, const ui::CDuiString& id);
    void OnListItemRename(const ui::CDuiString& id);
    // A stopped fingerprint check may still be sending its last event to this thread,
    // and a starter called here would wait for that worker while this thread cannot
    // answer. Stops a running fingerprint loop and answers its events until the worker
    // has ended; called before every command and when the window is destroyed.
    void FinishRunningCommand();
};
