/*
 * Routes the window's notifications to the methods that drive its flows, and switches between the
 * white pages and the green management area. Notify looks a message up in a constant table by its
 * type and its sender's name, runs the action of the first row that fits and then hands the
 * message to the base class. The page pointers used here are null until InitWindow has run Init,
 * so no action that dereferences them may run earlier. From InitWindow to OnFinalMessage the
 * object belongs to its window and ends by deleting itself.
 */
#include "mainwnd/MainWnd.h"

#include <algorithm>
#include <string>

#include "app/log.h"
#include "app/texts.h"
#include "dialogs/MessageDlg.h"
#include "platform/host.h"
#include "ui/Container.h"

namespace {

using Route = CMainWnd::NotifyRoute;
using Match = CMainWnd::SenderMatch;

// Names are compared whole except in the Prefix row, so btn_checkpasswd does not also catch
// btn_checkpasswd_changed. A new Prefix or Any row must stand below the rows of the same type that
// it would cover, or they are never reached. The lambdas capture nothing, which is what lets them
// convert to the plain function pointer in NotifyRoute.
const Route kNotifyRoutes[] = {
    {u"click", Match::Name, u"btn_zhuce",
     [](CMainWnd& w, ui::TNotifyUI&) {
         w.ShowPage(w.m_pSetPasswd);
         if (ui::CControlUI* edit = w.GetPaintManager().FindControl(u"edit_1_setpasswd")) edit->SetFocus();
     }},
    {u"click", Match::Name, u"btn_setname", [](CMainWnd& w, ui::TNotifyUI&) { w.OnSetNameBtnCommand(); }},
    {u"click", Match::Name, u"btn_setpasswd", [](CMainWnd& w, ui::TNotifyUI&) { w.OnSetPasswdBtnCommand(); }},
    {u"click", Match::Name, u"btn_setzhiwen",
     [](CMainWnd& w, ui::TNotifyUI&) {
         // The fingerprint command is stopped before the page changes, so it does not go on behind
         // a page that has no use for it.
         w.m_FingerModuleHandle.StopRunningCommand();
         w.ShowPage(w.m_pSetName);
         if (ui::CControlUI* edit = w.GetPaintManager().FindControl(u"edit_setname")) edit->SetFocus();
     }},
    {u"click", Match::Name, u"btn_backmanager", [](CMainWnd& w, ui::TNotifyUI&) { w.ShowManagerArea(); }},
    {u"click", Match::Name, u"btn_zhiwen_operator", [](CMainWnd& w, ui::TNotifyUI&) { w.OnOperatorZhiwen(); }},
    {u"click", Match::Name, u"btn_udisk_operator", [](CMainWnd& w, ui::TNotifyUI&) { w.OnOperatorUdisk(); }},
    {u"click", Match::Name, u"btn_checkzhiwen",
     [](CMainWnd& w, ui::TNotifyUI&) {
         w.m_FingerModuleHandle.StopRunningCommand();
         w.ShowPage(w.m_pCheckPasswd);
         if (ui::CControlUI* edit = w.GetPaintManager().FindControl(u"edit_checkpasswd")) edit->SetFocus();
     }},
    {u"click", Match::Name, u"btn_checkpasswd", [](CMainWnd& w, ui::TNotifyUI&) { w.OnCheckPwdBtnCommand(); }},
    {u"click", Match::Name, u"btn_checkpasswd_changed", [](CMainWnd& w, ui::TNotifyUI&) { w.StartFingerLogin(); }},
    {u"click", Match::Name, u"btn_lost_passwd", [](CMainWnd& w, ui::TNotifyUI&) { w.OnLostPasswd(); }},
    {u"click", Match::Name, u"btn_add_zhiwen", [](CMainWnd& w, ui::TNotifyUI&) { w.OnAddZhiwenBtnCommand(); }},
    {u"click", Match::Name, u"btn_modifypasswd", [](CMainWnd& w, ui::TNotifyUI&) { w.OnModifyPasswd(); }},
    {u"click", Match::Name, u"btn_modifypasswd_return", [](CMainWnd& w, ui::TNotifyUI&) { w.OnModifyPasswdReturn(); }},
    {u"click", Match::Prefix, u"btn_listitem_",
     [](CMainWnd& w, ui::TNotifyUI& msg) { w.HandleListOperator(msg.pSender); }},
    {u"click", Match::Name, u"btn_operator_udisk", [](CMainWnd& w, ui::TNotifyUI&) { w.OnPartitionBtnCommand(); }},
    {u"click", Match::Name, u"btn_Version", [](CMainWnd&, ui::TNotifyUI&) {}},
    {u"itemselect", Match::Any, nullptr, [](CMainWnd& w, ui::TNotifyUI& msg) { w.OnListItemSelect(msg.pSender); }},
    {u"valuechanged", Match::Any, nullptr,
     [](CMainWnd& w, ui::TNotifyUI& msg) { w.OnPartitionSliderChanged(msg.pSender); }},
    {u"textchanged", Match::Any, nullptr, [](CMainWnd& w, ui::TNotifyUI&) { w.FilterInputFields(); }},
};

bool SenderMatches(const Route& route, const ui::CDuiString& name) {
    switch (route.match) {
        case Match::Any: return true;
        case Match::Name: return name == route.sender;
        // Only a hit at index 0 counts: "btn_listitem_" followed by anything matches, while
        // "x_btn_listitem_" is found at 2 and refused.
        case Match::Prefix: return name.Find(route.sender) == 0;
    }
    // Reached only by a value outside the enum, which then matches nothing.
    return false;
}

}  // namespace

// The result points into the constant table, so it stays valid and is not the caller's to free;
// null means that no row fits.
const CMainWnd::NotifyRoute* CMainWnd::FindNotifyRoute(const ui::CDuiString& type, const ui::CDuiString& senderName) {
    for (const Route& route : kNotifyRoutes) {
        if (type == route.type && SenderMatches(route, senderName)) return &route;
    }
    return nullptr;
}

CMainWnd::CMainWnd() { LOG_LINE("CMainWnd Begin.."); }

// The running command, if any, was stopped while the window was destroyed.
CMainWnd::~CMainWnd() = default;

const char16_t* CMainWnd::GetWindowClassName() const { return u"ORVEX"; }

ui::CDuiString CMainWnd::GetSkinFolder() { return ui::CDuiString(); }

ui::CDuiString CMainWnd::GetSkinFile() {
    try {
        if (IsChineseLanguage(plat::GetSystemDefaultLangID())) return ui::CDuiString(u"language/main_Chinese.xml");
        return ui::CDuiString(u"language/main_English.xml");
    } catch (...) {
        // Whatever was thrown is replaced by a UTF-16 string naming the step, so a caller has to
        // catch std::u16string and no longer sees the first exception's type or text.
        throw std::u16string(u"CMainWnd::GetSkinFile");
    }
}

void CMainWnd::InitWindow() {
    try {
        Init();
    } catch (...) {
        throw std::u16string(u"CMainWnd::Init");
    }
}

// The order matters: the base class finishes with the window first, the quit message ends the
// thread's message loop, and the delete comes last because no member may be touched after it. The
// object must therefore come from new and have no other owner that deletes it.
void CMainWnd::OnFinalMessage(plat::HWND hwnd) {
    try {
        WindowImplBase::OnFinalMessage(hwnd);
        plat::PostQuitMessage(0);
        delete this;
    } catch (...) {
        throw std::u16string(u"CMainWnd::OnFinalMessage");
    }
}

void CMainWnd::Notify(ui::TNotifyUI& msg) {
    // A message without a sender gets an empty name, which fits only the Any rows; their actions
    // must cope with a null pSender.
    ui::CDuiString name = msg.pSender ? msg.pSender->GetName() : ui::CDuiString();
    if (const NotifyRoute* route = FindNotifyRoute(msg.sType, name)) route->action(*this, msg);
    WindowImplBase::Notify(msg);
}

ui::CControlUI* CMainWnd::Find(const char16_t* name) const { return m_PaintManager.FindControl(name); }

void CMainWnd::Focus(const char16_t* name) {
    if (ui::CControlUI* control = Find(name)) control->SetFocus();
}

void CMainWnd::ShowNotice(const char16_t* key) {
    // The temporary string lives until ShowMessageDlg returns, so the pointer stays good for the
    // whole call.
    ShowMessageDlg(m_hWnd, LoadLocalText(key).c_str(), MSGDLG_NOTICE, nullptr);
}

// A skin that lacks a page or its container shows what it has.
void CMainWnd::ShowPage(ui::CControlUI* page) {
    auto show = [](ui::CControlUI* control, bool visible) {
        if (control) control->SetVisible(visible);
    };
    // Membership in the list decides the area: a listed page brings up white, any other argument,
    // such as m_pGreen, brings up green.
    if (std::find(m_vecWhitePages.begin(), m_vecWhitePages.end(), page) != m_vecWhitePages.end()) {
        show(m_pWhite, true);
        show(m_pGreen, false);
        // All pages are hidden before the wanted one is shown, which leaves one visible whatever
        // was shown before. The other way round, the loop would hide the page again.
        for (ui::CControlUI* white : m_vecWhitePages) show(white, false);
        show(page, true);
    } else {
        // The white pages' own settings are not touched here; only their container is hidden.
        show(m_pWhite, false);
        show(m_pGreen, true);
    }
}

// Swaps the two management panels without bringing up the green area, which is ShowPage's work.
// Both panels and m_pGreen must exist, as they are used without a null check.
void CMainWnd::OnOperatorZhiwen() {
    LOG_LINE("OnOperatorZhiwen Begin..");
    m_pOperatorZhiwen->SetVisible(true);
    m_pOperatorUdisk->SetVisible(false);
    m_pGreen->SetBkImage(u"bk_green_manager.png");
}

void CMainWnd::OnOperatorUdisk() {
    LOG_LINE("OnOperatorUdisk Begin..");
    m_pOperatorUdisk->SetVisible(true);
    m_pOperatorZhiwen->SetVisible(false);
    m_pGreen->SetBkImage(u"bk_green_manager.png");
}

void CMainWnd::OnListItemSelect(ui::CControlUI* list) {
    // The "itemselect" route takes any sender, so controls that do not offer the List interface
    // are turned away here, before the cast is relied on.
    auto* rows = list ? static_cast<ui::CListUI*>(list->GetInterface(u"List")) : nullptr;
    if (!rows) return;
    int selected = rows->GetCurSel();
    for (int i = 0; i < rows->GetCount(); ++i) {
        ui::CControlUI* item = rows->GetItemAt(i);
        // Every row is set afresh, so the row selected before shrinks back to 50 without having to
        // be remembered. If no index equals the selection, all rows end up closed.
        item->SetAttribute(u"height", i == selected ? u"100" : u"50");
        // The search is confined to this row, since each row may hold a control of the same name.
        if (ui::CControlUI* bottom = m_PaintManager.FindSubControlByName(item, u"hl_bottom")) {
            bottom->SetVisible(i == selected);
        }
    }
    // The heights have changed, so the list needs a new layout as well as a repaint.
    rows->NeedUpdate();
    rows->Invalidate();
}
