// What an assistive technology does to the controls: actions, focus, values and text.
// Each goes the way a person's input goes, so the window's handlers and filters see it
// as they see typing and clicks; edits are answered with the refreshed tree.

#include <cmath>

#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/RichEdit.h"
#include "platform/utf8.h"
#include "ui/accessibility/AccessibleTree.h"
#include "ui/accessibility/AccessibleTreeNode.h"
#include "ui/accessibility/TextOffsets.h"

namespace ui::accessibility {
namespace {

// Through the loop's own steps, as a typed message is handled.
void Deliver(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam) {
    const plat::MSG msg{hwnd, message, wParam, 0};
    if (!CPaintManagerUI::TranslateMessage(&msg)) plat::DispatchMessage(msg);
}

void PressKey(plat::HWND hwnd, plat::WPARAM vk) {
    Deliver(hwnd, plat::WM_KEYDOWN, vk);
    Deliver(hwnd, plat::WM_KEYUP, vk);
}

CRichEditUI* EditOf(CControlUI* control) {
    auto* edit = control ? static_cast<CRichEditUI*>(control->GetInterface(u"RichEdit")) : nullptr;
    return edit && !edit->IsReadOnly() ? edit : nullptr;
}

// The field takes the focus first, as a click into it would give it.
void FocusField(CControlUI* control) {
    CPaintManagerUI* manager = control->GetManager();
    if (manager->GetFocus() != control) manager->SetFocus(control);
    const plat::HWND hwnd = manager->GetPaintWindow();
    if (plat::GetFocus() != hwnd) plat::SetFocus(hwnd);
}

}  // namespace

bool AccessibleTree::Type(CControlUI* control, const std::u16string& text) {
    auto* edit = EditOf(control);
    const plat::HWND hwnd = control->GetManager()->GetPaintWindow();
    for (char16_t unit : text) {
        // Inserted text is no key press: a line break or control character in it must not
        // act as Enter or Tab would.
        if (unit == u'\n' && edit->IsMultiLine()) unit = u'\r';
        else if (unit < 0x20 || unit == 0x7F) continue;
        Deliver(hwnd, plat::WM_CHAR, unit);
        // A handler may have moved the focus, or hidden or removed the field.
        if (!HoldsFocus(control)) return false;
    }
    return true;
}

bool AccessibleTree::HoldsFocus(const CControlUI* control) const {
    return m_controlIds.count(control) && control->GetManager() && control->GetManager()->GetFocus() == control;
}

bool AccessibleTree::SetSelection(NodeId id, int start, int end) {
    CRichEditUI* edit = static_cast<CRichEditUI*>(Reachable(id) ? Reachable(id)->GetInterface(u"RichEdit") : nullptr);
    if (!edit) return false;
    const std::u16string text = edit->GetText().str();
    edit->SetSel(Utf16Index(text, start), Utf16Index(text, end));
    Refresh();
    return true;
}

bool AccessibleTree::InsertText(NodeId id, int position, const std::string& utf8) {
    CControlUI* control = Reachable(id);
    CRichEditUI* edit = EditOf(control);
    if (!edit) return false;
    FocusField(control);
    const int at = Utf16Index(edit->GetText().str(), position);
    edit->SetSel(at, at);
    const bool typed = Type(control, plat::FromUtf8Replacing(utf8));
    Refresh();
    return typed;
}

bool AccessibleTree::DeleteText(NodeId id, int start, int end) {
    CControlUI* control = Reachable(id);
    CRichEditUI* edit = EditOf(control);
    if (!edit) return false;
    const std::u16string text = edit->GetText().str();
    const int from = Utf16Index(text, start), to = Utf16Index(text, end);
    if (from >= to) return false;
    FocusField(control);
    edit->SetSel(from, to);
    PressKey(control->GetManager()->GetPaintWindow(), plat::VK_DELETE);
    Refresh();
    return true;
}

bool AccessibleTree::SetTextContents(NodeId id, const std::string& utf8) {
    CControlUI* control = Reachable(id);
    CRichEditUI* edit = EditOf(control);
    if (!edit) return false;
    FocusField(control);
    edit->SetSelAll();
    // Typing over a selection replaces it; with nothing to type, Delete clears it.
    const std::u16string text = plat::FromUtf8Replacing(utf8);
    bool done = true;
    if (edit->GetTextLength() > 0) PressKey(control->GetManager()->GetPaintWindow(), plat::VK_DELETE);
    if (!text.empty() && HoldsFocus(control)) done = Type(control, text);
    Refresh();
    return done;
}

bool AccessibleTree::DoAction(NodeId id, int index) {
    const Node* node = Find(id);
    if (!node || index < 0 || index >= static_cast<int>(node->actions.size()) || !Reachable(id)) return false;
    m_host->Post([this, id] {
        CControlUI* control = Reachable(id);
        if (!control) return;
        // A click as the mouse gives it: the control takes the focus, then is pressed and
        // released at its centre.
        const RECT& rc = control->GetPos();
        TEventUI event;
        event.ptMouse = POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        event.wParam = plat::MK_LBUTTON;
        control->SetFocus();
        if (!(control = Reachable(id))) return;
        event.Type = UIEVENT_BUTTONDOWN;
        event.pSender = control;
        control->DoEvent(event);
        // The press may have moved the page on and taken the control away.
        if (!(control = Reachable(id))) return;
        event.Type = UIEVENT_BUTTONUP;
        event.wParam = 0;
        control->DoEvent(event);
    });
    return true;
}

bool AccessibleTree::SetValue(NodeId id, double value) {
    const Node* node = Find(id);
    CControlUI* control = Reachable(id);
    auto* progress = control ? static_cast<CProgressUI*>(control->GetInterface(u"Progress")) : nullptr;
    if (!progress || !node->hasValue || !node->value.settable || !std::isfinite(value)) return false;
    progress->SetValue(static_cast<int>(std::lround(std::clamp(value, node->value.minimum, node->value.maximum))));
    // As a released slider tells its window.
    control->GetManager()->SendNotify(control, u"valuechanged");
    Refresh();
    return true;
}

bool AccessibleTree::GrabFocus(NodeId id) {
    const Node* node = Find(id);
    if (!node || !node->hwnd || !plat::IsWindow(node->hwnd)) return false;
    if (node->control) {
        CControlUI* control = Reachable(id);
        if (!control || !(node->states & state::kFocusable)) return false;
        control->GetManager()->SetFocus(control);
    }
    plat::SetFocus(node->hwnd);
    Refresh();
    return true;
}

}  // namespace ui::accessibility
