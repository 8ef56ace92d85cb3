/*
 * Connects a native window to the toolkit's paint manager. WM_CREATE builds the control tree from
 * the skin and registers the window as message filter and notifier. Later messages pass through
 * HandleCustomMessage, the On... handlers, the paint manager and finally CWindowWnd, until one of
 * them handles the message. Clicks return from the paint manager through Notify and NotifyPump to
 * OnClick. OnFinalMessage undoes the registrations.
 */
#include "ui/WindowImplBase.h"

#include <cstdio>

#include "platform/utf8.h"
#include "ui/Container.h"

namespace ui {

bool CNotifyPump::NotifyPump(TNotifyUI& msg) {
    if (msg.sType == u"click") {
        OnClick(msg);
        return true;
    }
    return false;
}

// An override that deletes the object must call this first, while the paint manager still exists.
void WindowImplBase::OnFinalMessage(plat::HWND) {
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
}

void WindowImplBase::Notify(TNotifyUI& msg) { NotifyPump(msg); }

void WindowImplBase::OnClick(TNotifyUI& msg) {
    if (!msg.pSender) return;
    CDuiString name = msg.pSender->GetName();
    if (name == u"closebtn") {
        // Close only posts the message, so the clicked control still exists when this handler
        // returns.
        Close(0);
    } else if (name == u"minbtn") {
        // Goes through HandleMessage like a system command from outside, so OnSysCommand overrides
        // see it too.
        SendMessage(plat::WM_SYSCOMMAND, plat::SC_MINIMIZE, 0);
    }
}

plat::LRESULT WindowImplBase::MessageHandler(plat::UINT, plat::WPARAM, plat::LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

// The window includes its shadow on each side, so the margin counts twice: with a margin of 8, 400
// x 300 becomes 416 x 316.
void WindowImplBase::ResizeClient(int cx, int cy) {
    int m = m_PaintManager.GetShadowMargin();
    CWindowWnd::ResizeClient(cx + 2 * m, cy + 2 * m);
}

plat::LRESULT WindowImplBase::HandleCustomMessage(plat::UINT, plat::WPARAM, plat::LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

plat::LRESULT WindowImplBase::OnCreate(plat::UINT, plat::WPARAM, plat::LPARAM, bool& bHandled) {
    bHandled = true;
    m_PaintManager.Init(m_hWnd);
    m_PaintManager.AddPreMessageFilter(this);
    CDuiString folder = GetSkinFolder();
    // The resource path is static, shared by all paint managers; an empty folder keeps the current
    // one.
    if (!folder.IsEmpty()) CPaintManagerUI::SetResourcePath(folder);
    CDuiString file = GetSkinFile();
    CDialogBuilder builder;
    CControlUI* root = builder.Create(file.GetData(), nullptr, this, &m_PaintManager);
    if (!root) {
        std::fprintf(stderr, "ui: window %s: layout %s could not be built\n",
                     plat::ToUtf8Replacing(GetWindowClassName()).c_str(),
                     file.GetLength() > 80 ? "(markup)" : plat::ToUtf8Replacing(file.str()).c_str());
        // An empty layout stands in, so the window still opens and AttachDialog always gets a
        // root.
        root = new CVerticalLayoutUI;
    }
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(this);
    // Needs the attached tree for FindControl, and comes before the preparation of fonts and
    // images because it may still change what is shown.
    InitWindow();
    m_PaintManager.PrepareShownFonts();
    m_PaintManager.PrepareShownImages();
    return 0;
}

// Like the other handlers that clear bHandled, this lets the message go on to the paint manager
// and CWindowWnd, which destroys the window on WM_CLOSE.
plat::LRESULT WindowImplBase::OnClose(plat::UINT, plat::WPARAM, plat::LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

plat::LRESULT WindowImplBase::OnDestroy(plat::UINT, plat::WPARAM, plat::LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

plat::LRESULT WindowImplBase::OnChar(plat::UINT, plat::WPARAM, plat::LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

plat::LRESULT WindowImplBase::OnSysCommand(plat::UINT, plat::WPARAM, plat::LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

plat::LRESULT WindowImplBase::OnKeyDown(plat::UINT, plat::WPARAM wParam, plat::LPARAM, bool& bHandled) {
    bHandled = ResponseDefaultKeyEvent(wParam);
    return 0;
}

plat::LRESULT WindowImplBase::OnSetFocus(plat::UINT, plat::WPARAM, plat::LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

plat::LRESULT WindowImplBase::OnKillFocus(plat::UINT, plat::WPARAM, plat::LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

bool WindowImplBase::ResponseDefaultKeyEvent(plat::WPARAM key) {
    if (key == plat::VK_ESCAPE && IsModal()) {
        Close(0);
        return true;
    }
    return false;
}

plat::LRESULT WindowImplBase::HandleMessage(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam) {
    bool bHandled = false;
    plat::LRESULT lRes = 0;
    if (uMsg == plat::WM_CREATE) return OnCreate(uMsg, wParam, lParam, bHandled);
    if (uMsg == plat::WM_CHAR && m_PaintManager.TakeCharOfPressKey(wParam)) return 0;
    // WM_NCDESTROY skips the custom handler, so no subclass can stop the release of the paint
    // manager below.
    if (uMsg != plat::WM_NCDESTROY) {
        lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
        if (bHandled) return lRes;
    }
    // Preset to true: an On... override that leaves the flag alone ends the handling there, and
    // must clear it to pass the message on.
    bHandled = true;
    switch (uMsg) {
        case plat::WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
        case plat::WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
        case plat::WM_CHAR: lRes = OnChar(uMsg, wParam, lParam, bHandled); break;
        case plat::WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
        case plat::WM_KEYDOWN: lRes = OnKeyDown(uMsg, wParam, lParam, bHandled); break;
        case plat::WM_SETFOCUS:
            // A dialog opens, and comes back, with the focus in its first field.
            if (IsModal() && !m_PaintManager.GetFocus()) m_PaintManager.FocusFirstField();
            lRes = OnSetFocus(uMsg, wParam, lParam, bHandled);
            break;
        case plat::WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
        case plat::WM_NCDESTROY:
            m_PaintManager.ReleaseWindow();
            bHandled = false;
            break;
        default: bHandled = false; break;
    }
    if (bHandled) return lRes;
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace ui
