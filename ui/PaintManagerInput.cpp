// The window's messages as the control tree sees them: focus, timers, notifications,
// mouse, keyboard, hover and tooltips.

#include <algorithm>
#include <functional>

#include "platform/native_window.h"
#include "platform/time.h"
#include "ui/Container.h"
#include "ui/PaintManager.h"
#include "ui/RichEdit.h"
#include "ui/accessibility/Hooks.h"

namespace ui {
namespace {

// Below the control timers' range, above any id a product picks.
constexpr plat::UINT_PTR kToolTipTimer = 0x7DFFFFFF;
// Counted from the moment the pointer enters a control: UpdateHover starts the timer only when the
// hovered control changes, so moves inside that control do not restart it.
constexpr unsigned kToolTipDelayMs = 500;

// Key messages carry no modifiers in their wParam, so the keyboard is asked. The 0x8000 bit of a
// key state means the key is down.
uint32_t KeyModifiers() {
    uint32_t m = 0;
    if (plat::GetKeyState(plat::VK_SHIFT) & 0x8000) m |= plat::MOD_SHIFT;
    if (plat::GetKeyState(plat::VK_CONTROL) & 0x8000) m |= plat::MOD_CONTROL;
    return m;
}

// Mouse messages bring their own key flags, valid for the moment of the message. A wParam of 0xC
// gives both modifiers; the wheel's delta sits in the high word and does not disturb these bits.
uint32_t MouseModifiers(plat::WPARAM wParam) {
    uint32_t m = 0;
    if (wParam & 0x4) m |= plat::MOD_SHIFT;    // MK_SHIFT
    if (wParam & 0x8) m |= plat::MOD_CONTROL;  // MK_CONTROL
    return m;
}

// Climbs the parent links. A control counts as inside itself, and a null control is inside
// nothing, so callers can pass pointers that may be unset.
bool IsInside(const CControlUI* control, const CControlUI* root) {
    for (; control; control = control->GetParent()) {
        if (control == root) return true;
    }
    return false;
}

// The control first, its outermost ancestor last; empty for null.
std::vector<CControlUI*> Chain(CControlUI* c) {
    std::vector<CControlUI*> chain;
    for (; c; c = c->GetParent()) chain.push_back(c);
    return chain;
}

// Notifiers and filters: each at most once in its list, null never.
template <typename T>
bool AddOnce(std::vector<T*>& list, T* item) {
    if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

// Erasing one match is enough, as AddOnce lets no duplicate in. The others keep their order, and
// the item itself is not deleted.
template <typename T>
bool RemoveFrom(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// A copy of the list: a filter may add or remove filters while it runs.
bool RunFilters(std::vector<IMessageFilterUI*> filters, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                plat::LRESULT& result) {
    // The first filter that handles the message ends the pass, and only then is result written.
    for (auto* f : filters) {
        bool handled = false;
        plat::LRESULT r = f->MessageHandler(message, wParam, lParam, handled);
        if (handled) {
            result = r;
            return true;
        }
    }
    return false;
}

// Keeps garbage alive while any handler of this manager is still on the stack.
struct DepthGuard {
    // A reference to the manager's own counter, so nested guards add up and CollectGarbage sees
    // zero only after the outermost one has ended.
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

// --- focus, timers, notifications --------------------------------------------------------

void CPaintManagerUI::SetFocus(CControlUI* control) {
    // DispatchMouse raises the flag for the length of a press, so focus gained by keyboard or by
    // code shows the ring.
    const bool ring = !m_bFocusByPress;
    if (control == m_pFocus) {
        // Focusing the same control again sends no events but may change the ring: clicking a
        // control reached by Tab hides it.
        if (m_pFocus && ring != m_bFocusRingShown) {
            m_bFocusRingShown = ring;
            m_pFocus->Invalidate();
        }
        return;
    }
    // A refused control leaves the focus where it was. Null passes this test and clears the focus.
    if (control && (control->GetManager() != this || !control->IsVisible() || !control->IsEnabled())) return;
    CControlUI* old = m_pFocus;
    // Changed before either event goes out, so a handler that calls GetFocus already sees the new
    // control. Each event names the other party as its sender.
    m_pFocus = control;
    m_bFocusRingShown = ring;
    accessibility::OnTreeChanged();
    if (old) {
        TEventUI e;
        e.Type = UIEVENT_KILLFOCUS;
        e.pSender = control;
        old->DoEvent(e);
    }
    // The handler of the lost focus may have moved the focus on or removed this control; then it
    // is no longer m_pFocus and must not be told it has the focus.
    if (control && m_pFocus == control) {
        TEventUI e;
        e.Type = UIEVENT_SETFOCUS;
        e.pSender = old;
        control->DoEvent(e);
        // Keys reach the tree through the window, so a visible window without the keyboard asks
        // for it.
        if (m_hWnd && plat::IsWindowVisible(m_hWnd) && plat::GetFocus() != m_hWnd) plat::SetFocus(m_hWnd);
    }
}

std::vector<CControlUI*> CPaintManagerUI::TabStops(int* focusAt) const {
    std::vector<CControlUI*> stops;
    *focusAt = -1;
    // Visits parents before children. A hidden or disabled control drops out with its whole
    // subtree, and if the focus lies in there focusAt stays -1.
    std::function<void(CControlUI*)> walk = [&](CControlUI* c) {
        if (!c->IsVisible() || !c->IsEnabled()) return;
        if (c == m_pFocus) *focusAt = static_cast<int>(stops.size());
        if (c->IsTabStop() && c->IsKeyboardEnabled()) stops.push_back(c);
        const int count = c->GetChildCount();
        // Only plain containers lay children over each other; the boxes place them apart.
        const bool stacks = c->GetInterface(u"Container") && !c->GetInterface(u"VerticalLayout") &&
                            !c->GetInterface(u"HorizontalLayout");
        for (int i = 0; i < count; ++i) {
            CControlUI* child = c->GetChildAt(i);
            bool covered = false;
            if (stacks) {
                // Only the centre decides. A child at 0,0,100,40 has its centre at 50,20: a later
                // sibling at 40,0,200,40 covers it, one starting at 60 does not. A covered child
                // is skipped with everything in it.
                const RECT& rc = child->GetPos();
                const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
                for (int j = i + 1; j < count && !covered; ++j) {
                    CControlUI* over = c->GetChildAt(j);
                    covered = over->IsVisible() && !over->IsFloat() && Contains(over->GetPos(), centre);
                }
            }
            if (!covered) walk(child);
        }
    };
    if (m_pRoot) walk(m_pRoot);
    return stops;
}

bool CPaintManagerUI::SetNextTabControl(bool forward) {
    // Tab stops are placed where the next paint shows them.
    UpdateLayout();
    int focusAt = -1;
    const std::vector<CControlUI*> stops = TabStops(&focusAt);
    if (stops.empty()) return false;
    const int n = static_cast<int>(stops.size());
    int next;
    // No focus among the controls walked: forward begins at the first stop, backward at the last.
    if (focusAt < 0) {
        next = forward ? 0 : n - 1;
    } else {
        // focusAt counts the stops before the focus; a focus that is no stop lies between two.
        const bool onStop = focusAt < n && stops[focusAt] == m_pFocus;
        // With the focus on a control between stops 0 and 1, focusAt is 1: forward goes to stop 1
        // itself, not past it, and backward goes to 0.
        next = forward ? (onStop ? focusAt + 1 : focusAt) : focusAt - 1;
        // Wraps at both ends. Adding n is needed because % keeps the sign: with three stops, going
        // back from 0 gives -1, then -1 + 3 = 2, the last stop; going forward from 2 gives 3, then
        // 0.
        next = (next % n + n) % n;
    }
    CControlUI* target = stops[next];
    SetFocus(target);
    // The stop may sit in scrolled containers nested in each other, so each ancestor container is
    // asked, innermost first.
    for (CControlUI* up = target->GetParent(); up; up = up->GetParent()) {
        if (auto* container = static_cast<CContainerUI*>(up->GetInterface(u"Container")))
            container->EnsureVisible(target);
    }
    return true;
}

// Asking uses the stored character up, whether it matches or not. Zero stands for none pending, so
// it never matches.
bool CPaintManagerUI::TakeCharOfPressKey(plat::WPARAM ch) {
    const bool taken = m_chPressKey != 0 && ch == m_chPressKey;
    m_chPressKey = 0;
    return taken;
}

bool CPaintManagerUI::FocusFirstField() {
    // TabStops compares control positions, which must come from an up-to-date layout.
    UpdateLayout();
    int focusAt = -1;
    for (CControlUI* stop : TabStops(&focusAt)) {
        if (stop->GetInterface(u"RichEdit")) {
            SetFocus(stop);
            return true;
        }
    }
    return false;
}

bool CPaintManagerUI::SetTimer(CControlUI* control, unsigned id, unsigned nominalMs) {
    if (!m_hWnd || !control) return false;
    // The same control and id again restart the existing window timer with the new interval
    // instead of adding a second one.
    for (auto& t : m_timers) {
        if (t.control == control && t.id == id) return plat::SetTimer(m_hWnd, t.windowTimer, nominalMs);
    }
    // Ids are private to a control. The window timer gets a number of its own, so two controls can
    // both use id 1, and OnTimer maps the number back.
    Timer t{control, id, m_nextTimerId++};
    m_timers.push_back(t);
    return plat::SetTimer(m_hWnd, t.windowTimer, nominalMs);
}

bool CPaintManagerUI::KillTimer(CControlUI* control, unsigned id) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->control == control && it->id == id) {
            // The entry is dropped even when the window no longer exists; there is just no window
            // timer left to stop then.
            if (plat::IsWindow(m_hWnd)) plat::KillTimer(m_hWnd, it->windowTimer);
            m_timers.erase(it);
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimers(CControlUI* control) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        // Takes the timers of the whole subtree, which is what ReapObjects needs when a container
        // leaves with its children.
        if (IsInside(it->control, control)) {
            if (plat::IsWindow(m_hWnd)) plat::KillTimer(m_hWnd, it->windowTimer);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) { return AddOnce(m_notifiers, notifier); }

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) { return RemoveFrom(m_notifiers, notifier); }

void CPaintManagerUI::SendNotify(CControlUI* sender, const char16_t* type, plat::WPARAM wParam, plat::LPARAM lParam) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    msg.dwTimestamp = plat::TickCountMs();
    msg.ptMouse = m_ptLastMouse;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // Controls that a notifier removes stay allocated at least until this call is over, the sender
    // included.
    DepthGuard guard(m_nEventDepth);
    // Walks a copy, as notifiers may change the list. The look into the live list keeps one that
    // was removed on the way from being called; one added on the way waits for the next
    // notification.
    std::vector<INotifyUI*> notifiers = m_notifiers;
    for (auto* n : notifiers) {
        if (std::find(m_notifiers.begin(), m_notifiers.end(), n) != m_notifiers.end()) n->Notify(msg);
    }
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { return AddOnce(m_messageFilters, filter); }

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) { return RemoveFrom(m_messageFilters, filter); }

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { return AddOnce(m_preMessageFilters, filter); }

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
    return RemoveFrom(m_preMessageFilters, filter);
}

// Takes ownership: CollectGarbage deletes the control. Hand each control over once, since the list
// is not checked for duplicates.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
    if (control) m_garbage.push_back(control);
}

void CPaintManagerUI::CollectGarbage() {
    // A message handled inside another one leaves the garbage to the outer one, whose handlers may
    // still be running in these controls.
    if (m_nEventDepth > 0) return;
    std::vector<CControlUI*> garbage;
    // Emptied before the deletions, so a control added while these are destroyed lands in the
    // fresh list and not in the one being walked.
    garbage.swap(m_garbage);
    for (auto* c : garbage) delete c;
}

// Call it while the parent links inside the subtree still stand, as IsInside climbs them. The
// focus is dropped without a UIEVENT_KILLFOCUS.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
    accessibility::OnControlGone(control);
    if (IsInside(m_pFocus, control)) m_pFocus = nullptr;
    if (IsInside(m_pEventHover, control)) m_pEventHover = nullptr;
    if (IsInside(m_pEventClick, control)) m_pEventClick = nullptr;
    // Hiding also stops the pending tooltip timer; with the pointer cleared, a timer message
    // already under way shows nothing.
    if (IsInside(m_pToolTipControl, control)) ShowToolTip(false), m_pToolTipControl = nullptr;
    KillTimers(control);
}

// --- input ---------------------------------------------------------------------------------

bool CPaintManagerUI::IsCaptionAt(int x, int y) const {
    RECT client = GetClientArea();
    POINT pt{x, y};
    // Left, top and right of m_rcCaption are insets, but bottom is the lower edge measured from
    // the content's top. With content from 10 to 410 across and from 10 down, a caption of
    // 5,0,80,30 covers x 15 to 329 and y 10 to 39.
    if (x < client.left + m_rcCaption.left || x >= client.right - m_rcCaption.right ||
        y < client.top + m_rcCaption.top || y >= client.top + m_rcCaption.bottom) {
        return false;
    }
    // Ancestors count too, so a label placed in a button does not drag the window. A container
    // showing its vertical scroll bar rules out dragging over its whole area.
    for (CControlUI* c = FindControl(pt); c; c = c->GetParent()) {
        if (c->GetInterface(u"Button") || c->GetInterface(u"RichEdit") || c->GetInterface(u"Slider") ||
            c->GetInterface(u"ListItem")) {
            return false;
        }
        if (auto* container = static_cast<CContainerUI*>(c->GetInterface(u"Container"))) {
            if (container->IsVScrollBarShown()) return false;
        }
    }
    return true;
}

void CPaintManagerUI::ShowToolTip(bool show) {
    // The old rectangle must be invalidated before it is reset, or the old tooltip would stay on
    // screen. Both ways of calling start by clearing; killing the timer here also makes it fire
    // just once per hover.
    if (!m_sToolTipShown.IsEmpty()) Invalidate(m_rcToolTip);
    m_sToolTipShown.Empty();
    m_rcToolTip = {};
    if (m_hWnd) plat::KillTimer(m_hWnd, kToolTipTimer);
    if (!show || !m_pToolTipControl) return;
    CDuiString tip = m_pToolTipControl->GetToolTip();
    if (tip.IsEmpty()) return;
    m_toolTipBlock.Update(tip.str(), m_fonts.Description(-1), DT_SINGLELINE, -1, -1, false, m_fScale);
    SIZE ext = m_toolTipBlock.Extent();
    RECT client = GetClientArea();
    int w = ext.cx + 10, h = ext.cy + 6;
    // Kept inside the content: with content 0 to 300, a tooltip 90 wide and the pointer at 250,
    // 254 becomes 210. The inner max keeps the bounds of clamp in order when the tooltip is wider
    // than the content; it then starts at the left edge.
    int x = std::clamp(m_ptToolTip.x + 4, client.left, std::max(client.left, client.right - w));
    int y = m_ptToolTip.y + 20;
    // No room below, so it goes above the pointer: at y 190 with a height of 20 and the bottom at
    // 200, 210 + 20 is too low and y becomes 166.
    if (y + h > client.bottom) y = std::max(client.top, m_ptToolTip.y - h - 4);
    m_rcToolTip = {x, y, x + w, y + h};
    m_sToolTipShown = tip;
    Invalidate(m_rcToolTip);
}

// Tells controls what the pointer left and entered. Ancestors common to both places hear nothing:
// from one button to its sibling, only those two get events. Leaving runs from the inside out,
// entering from the outside in.
void CPaintManagerUI::UpdateHover(POINT pt) {
    CControlUI* hover = FindControl(pt);
    if (hover == m_pEventHover) return;
    std::vector<CControlUI*> oldChain = Chain(m_pEventHover);
    std::vector<CControlUI*> newChain = Chain(hover);
    // Set before the events, so a handler that calls GetHover gets the new control.
    m_pEventHover = hover;
    for (CControlUI* c : oldChain) {
        if (std::find(newChain.begin(), newChain.end(), c) != newChain.end()) continue;
        TEventUI e;
        e.Type = UIEVENT_MOUSELEAVE;
        e.pSender = c;
        e.ptMouse = pt;
        c->DoEvent(e);
    }
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
        if (std::find(oldChain.begin(), oldChain.end(), *it) != oldChain.end()) continue;
        TEventUI e;
        e.Type = UIEVENT_MOUSEENTER;
        e.pSender = *it;
        e.ptMouse = pt;
        (*it)->DoEvent(e);
    }
    ShowToolTip(false);
    m_pToolTipControl = hover;
    if (hover && !hover->GetToolTip().IsEmpty() && m_hWnd) {
        // The tooltip is placed by the point of entry, not by where the pointer is when the delay
        // ends.
        m_ptToolTip = pt;
        plat::SetTimer(m_hWnd, kToolTipTimer, kToolTipDelayMs);
    }
}

// Picks the receiver by kind: a press goes to the control under the pointer and captures it, the
// release to the captured one, the wheel to the one under the pointer, and the rest to the
// captured control or else the hovered one.
void CPaintManagerUI::DispatchMouse(int type, POINT pt, plat::WPARAM wParam) {
    CControlUI* target = nullptr;
    const bool press = type == UIEVENT_BUTTONDOWN || type == UIEVENT_DBLCLICK;
    // Whatever the press focuses, the control itself or a row it selects, shows no ring.
    struct PressFocus {
        // The destructor lowers the flag on every way out, the early returns included; left up, it
        // would hide the ring at the next Tab.
        bool& flag;
        ~PressFocus() { flag = false; }
    } pressFocus{m_bFocusByPress};
    m_bFocusByPress = press;
    if (press) {
        m_chPressKey = 0;
        target = FindControl(pt);
        if (!target) return;
        ShowToolTip(false);
        target->SetFocus();
        // Focus handlers may have removed the control.
        if (!IsInside(target, m_pRoot)) return;
        m_pEventClick = target;
    } else if (type == UIEVENT_BUTTONUP) {
        target = m_pEventClick;
        // Capture ends before the event, so the handler sees the press as over and a capture it
        // sets itself survives. A release with nothing captured is dropped below.
        m_pEventClick = nullptr;
    } else if (type == UIEVENT_SCROLLWHEEL) {
        target = FindControl(pt);
    } else {
        target = m_pEventClick ? m_pEventClick : m_pEventHover;
    }
    if (!target) return;
    TEventUI e;
    e.Type = type;
    e.pSender = target;
    e.ptMouse = pt;
    e.wKeyState = MouseModifiers(wParam);
    // The wheel's delta is the signed high word. Through int16_t, 0xFF88 becomes -120 and not
    // 65416.
    if (type == UIEVENT_SCROLLWHEEL)
        e.wParam = static_cast<plat::WPARAM>(static_cast<int16_t>((wParam >> 16) & 0xFFFF));
    target->DoEvent(e);
}

bool CPaintManagerUI::PreMessageHandler(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                                        plat::LRESULT& result) {
    return RunFilters(m_preMessageFilters, message, wParam, lParam, result);
}

bool CPaintManagerUI::MessageHandler(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                                     plat::LRESULT& result) {
    if (!m_hWnd) return false;
    // These change the window's own state, so accessibility hears of them even when a filter then
    // consumes the message.
    if (message == plat::WM_SHOWWINDOW || message == plat::WM_ENABLE || message == plat::WM_SETFOCUS ||
        message == plat::WM_KILLFOCUS) {
        accessibility::OnTreeChanged();
    }
    result = 0;
    bool handled = false;
    {
        // The guard's block must end before CollectGarbage, which does nothing while the depth is
        // above zero. A message consumed by a filter skips the collection, and the garbage waits
        // for a later one.
        DepthGuard guard(m_nEventDepth);
        if (RunFilters(m_messageFilters, message, wParam, lParam, result)) return true;
        // Hit tests and handlers need current positions, so a pending layout is done before the
        // message is routed.
        if (message != plat::WM_PAINT) UpdateLayout();
        handled = RouteMessage(message, wParam, lParam);
    }
    CollectGarbage();
    return handled;
}

// WM_SIZE and WM_KILLFOCUS are acted on but reported as not handled, so the window's own
// processing of them goes on.
bool CPaintManagerUI::RouteMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    const POINT pt{plat::PointParamX(lParam), plat::PointParamY(lParam)};
    switch (message) {
        case plat::WM_PAINT: Paint(); return true;
        case plat::WM_SIZE: OnSize(); return false;
        case plat::WM_MOUSEMOVE: OnMouseMove(pt, wParam); return true;
        case plat::WM_LBUTTONDOWN: OnButtonDown(UIEVENT_BUTTONDOWN, pt, wParam); return true;
        case plat::WM_LBUTTONDBLCLK: OnButtonDown(UIEVENT_DBLCLICK, pt, wParam); return true;
        case plat::WM_LBUTTONUP: OnButtonUp(pt, wParam); return true;
        case plat::WM_MOUSEWHEEL: DispatchMouse(UIEVENT_SCROLLWHEEL, pt, wParam); return true;
        case plat::WM_MOUSELEAVE: OnMouseLeave(); return true;
        case plat::WM_KEYDOWN:
        case plat::WM_KEYUP:
        case plat::WM_CHAR: return OnKey(message, wParam, lParam);
        case plat::WM_TIMER: return OnTimer(wParam);
        case plat::WM_KILLFOCUS: OnKillFocus(); return false;
        default: return false;
    }
}

void CPaintManagerUI::OnSize() {
    plat::RECT rc;
    if (plat::GetWindowRect(m_hWnd, &rc)) m_szWindow = {Width(rc), Height(rc)};
    NeedUpdate();
}

void CPaintManagerUI::OnMouseMove(POINT pt, plat::WPARAM wParam) {
    m_ptLastMouse = pt;
    // Comes before the dispatch, which sends the move to the hovered control when nothing is
    // captured.
    UpdateHover(pt);
    DispatchMouse(UIEVENT_MOUSEMOVE, pt, wParam);
    // During a drag the cursor stays that of the captured control, wherever the pointer is. Read
    // after the dispatch, as handlers may have changed either pointer.
    CControlUI* over = m_pEventClick ? m_pEventClick : m_pEventHover;
    plat::SetCursorShape(over ? over->GetCursorShape() : plat::CursorShape::Arrow);
}

void CPaintManagerUI::OnButtonDown(int type, POINT pt, plat::WPARAM wParam) {
    m_ptLastMouse = pt;
    // The control gets its UIEVENT_MOUSEENTER before the press, even if no move came first.
    UpdateHover(pt);
    DispatchMouse(type, pt, wParam);
}

void CPaintManagerUI::OnButtonUp(POINT pt, plat::WPARAM wParam) {
    m_ptLastMouse = pt;
    // The reverse order of a press: the captured control gets its release before any hover change
    // caused by the new position.
    DispatchMouse(UIEVENT_BUTTONUP, pt, wParam);
    UpdateHover(pt);
}

void CPaintManagerUI::OnMouseLeave() {
    // While a press is held the hover stays as it is, since the drag may come back into the
    // window.
    if (!m_pEventClick) UpdateHover(POINT{-1, -1});
    ShowToolTip(false);
}

bool CPaintManagerUI::OnKey(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    // The character of a press key follows it at once, or is lost with it.
    if (message != plat::WM_CHAR) m_chPressKey = 0;
    if (message == plat::WM_KEYDOWN && wParam == plat::VK_TAB) {
        OnTabKey();
        return true;
    }
    // Tab has already moved the focus on its key down; its character must not reach the newly
    // focused field as text.
    if (message == plat::WM_CHAR && wParam == u'\t') return true;
    CControlUI* focus = m_pFocus;
    if (!focus || !focus->IsVisible() || !focus->IsEnabled()) return false;
    if (message == plat::WM_KEYDOWN && focus->IsPressedByKey() && focus->IsKeyboardEnabled() &&
        (wParam == plat::VK_RETURN || wParam == plat::VK_SPACE)) {
        // Stored before the event goes out, because the press may move the focus to a field, where
        // the character that follows would be typed.
        m_chPressKey = wParam == plat::VK_RETURN ? u'\r' : u' ';
    }
    TEventUI e;
    e.Type = message == plat::WM_KEYDOWN ? UIEVENT_KEYDOWN : message == plat::WM_KEYUP ? UIEVENT_KEYUP : UIEVENT_CHAR;
    e.pSender = focus;
    // A virtual key code for key down and key up, a character for WM_CHAR.
    e.chKey = static_cast<char16_t>(wParam);
    e.lParam = lParam;
    e.wKeyState = KeyModifiers();
    e.ptMouse = m_ptLastMouse;
    focus->DoEvent(e);
    return true;
}

void CPaintManagerUI::OnTabKey() {
    bool back = (plat::GetKeyState(plat::VK_SHIFT) & 0x8000) != 0;
    // Tabbing into a field selects its text, as on the original.
    if (SetNextTabControl(!back) && m_pFocus && m_pFocus->GetInterface(u"RichEdit")) {
        static_cast<CRichEditUI*>(m_pFocus->GetInterface(u"RichEdit"))->SetSelAll();
    }
}

bool CPaintManagerUI::OnTimer(plat::WPARAM windowTimer) {
    if (windowTimer == kToolTipTimer) {
        ShowToolTip(true);
        return true;
    }
    // Leaves right after the event, because the handler may set or kill timers and so change the
    // list being walked. A timer not found here is reported as not handled.
    for (const Timer& t : m_timers) {
        if (t.windowTimer != windowTimer) continue;
        CControlUI* control = t.control;
        TEventUI e;
        e.Type = UIEVENT_TIMER;
        e.pSender = control;
        e.wParam = t.id;
        control->DoEvent(e);
        return true;
    }
    return false;
}

// A press still held when the window loses the keyboard is released off every control.
void CPaintManagerUI::OnKillFocus() {
    if (!m_pEventClick) return;
    TEventUI e;
    e.Type = UIEVENT_BUTTONUP;
    e.pSender = m_pEventClick;
    e.ptMouse = POINT{-1, -1};
    CControlUI* c = m_pEventClick;
    // Cleared first, as in an ordinary release. m_pFocus is left alone, so keys go to the same
    // control when the window gets the keyboard back.
    m_pEventClick = nullptr;
    c->DoEvent(e);
}

}  // namespace ui
