#pragma once
// The skinned modal message dialog and the progress window built on it.

#include "platform/window.h"
#include "ui/Label.h"
#include "ui/RichEdit.h"
#include "ui/WindowImplBase.h"

constexpr int MSGDLG_RENAME = 1;    // name field, Cancel and OK; the name goes to resultBuffer
constexpr int MSGDLG_QUESTION = 2;  // Cancel and OK
constexpr int MSGDLG_PROGRESS = 3;  // progress bar, OK once the result arrives
constexpr int MSGDLG_NOTICE = 5;    // OK

// Tells a progress window to show its result: lParam points at the UTF-16 text.
constexpr plat::UINT WM_PROGRESS_UPDATE = plat::WM_USER + 2234;

// Modal; 1 when confirmed, 0 otherwise. resultBuffer (26 bytes, rename mode only) gets
// the entered name in the ANSI code page, zero-terminated.
int ShowMessageDlg(plat::HWND owner, const char16_t* text, int mode, char* resultBuffer);

// Non-modal; the window deletes itself when it closes.
plat::HWND ShowProgressDlg(plat::HWND owner, const char16_t* text);

// One window class for the notice, the question, the rename prompt and the progress
// window; the mode picks the panel. Owns itself: deleted once its window is gone.
class CMessageDlg : public ui::WindowImplBase {
public:
    // Any mode other than question, progress and notice is the rename prompt.
    CMessageDlg(const char16_t* text, int mode);
    // The caller's zeroed 26-byte buffer for the name, or null; it must outlive the window.
    void SetResultBuffer(char* buffer) { m_pResult = buffer; }
    void Notify(ui::TNotifyUI& msg) override;

protected:
    const char16_t* GetWindowClassName() const override { return u"MessageDlg"; }
    void OnFinalMessage(plat::HWND hwnd) override;
    ~CMessageDlg() override;
    void InitWindow() override;
    ui::CDuiString GetSkinFolder() override { return ui::CDuiString(); }
    ui::CDuiString GetSkinFile() override;
    plat::LRESULT OnChar(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled) override;
    plat::LRESULT OnSysCommand(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled) override;
    plat::LRESULT HandleCustomMessage(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam,
                                      bool& bHandled) override;

private:
    bool IsRenameMode() const;
    // Copies the name and closes with 1; false when an empty name keeps the prompt open.
    bool OnConfirmBtnCommand();
    void FilterNameField();

    ui::CDuiString m_sMessage;
    int m_nMode;
    char* m_pResult = nullptr;
    ui::CControlUI* m_pProcessVer = nullptr;
    ui::CControlUI* m_pLayoutMid = nullptr;
    ui::CLabelUI* m_pTitle = nullptr;
    ui::CRichEditUI* m_pEdit = nullptr;
};
