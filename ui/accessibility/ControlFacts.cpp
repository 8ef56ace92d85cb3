/*
 * Turns one control into the role, name, text, value and states an assistive technology is given.
 * DescribeControl works out a name of the control's own, then asks for its interfaces from the
 * most specific to the plain label, and the first match fills in the facts. Controls left without
 * a name of their own, apart from list items and labels, borrow one from labels placed before them
 * through LabelNextTo, which shares CollectLabels with the list items. IsCoveredBySibling stands
 * apart and looks only at geometry and painting.
 */
#include "ui/accessibility/ControlFacts.h"

#include <algorithm>

#include "ui/Button.h"
#include "ui/Container.h"
#include "ui/List.h"
#include "ui/Progress.h"
#include "ui/RichEdit.h"
#include "ui/automation/AutomationRequests.h"

namespace ui::accessibility {
namespace {

using automation::IsEffectivelyEnabled;

// Buttons, edits and progress controls are ruled out even if they answer to Label, so their texts
// are not taken for captions of something else.
bool IsLabelKind(CControlUI* c) {
    return c->GetInterface(u"Label") && !c->GetInterface(u"Button") && !c->GetInterface(u"RichEdit") &&
           !c->GetInterface(u"Progress");
}

// The top byte of the colour is its alpha: 0x00FFFFFF paints nothing, 0xFF000000 does. What the
// control's children paint is not considered.
bool Paints(const CControlUI* c) { return (c->GetBkColor() >> 24) != 0 || !c->GetBkImage().IsEmpty(); }

// Label texts of a visible subtree in reading order.
void CollectLabels(CControlUI* c, std::vector<std::u16string>* texts) {
    // A hidden control hides its whole subtree; its ancestors are not checked here.
    if (!c->IsSelfVisible()) return;
    if (IsLabelKind(c)) {
        if (!c->GetText().IsEmpty()) texts->push_back(c->GetText().str());
        return;
    }
    for (int i = 0; i < c->GetChildCount(); ++i) {
        if (CControlUI* child = c->GetChildAt(i)) CollectLabels(child, texts);
    }
}

std::u16string Joined(const std::vector<std::u16string>& texts) {
    std::u16string out;
    for (const auto& t : texts) {
        if (!out.empty()) out += u", ";
        out += t;
    }
    return out;
}

// The first of the candidates that says something.
std::u16string FirstOf(std::initializer_list<std::u16string> candidates) {
    for (const auto& c : candidates) {
        if (!c.empty()) return c;
    }
    return {};
}

// The name given, else the labels before the control (looked for only when needed).
std::u16string OrLabelNextTo(const std::u16string& name, const CControlUI* control) {
    return name.empty() ? LabelNextTo(control) : name;
}

void DescribeEdit(CRichEditUI* edit, ControlFacts* f) {
    f->role = edit->IsPasswordMode() ? Role::PasswordText : Role::Text;
    // The field's text is its content, never its name; the tip says what belongs there.
    f->name = OrLabelNextTo(
        FirstOf({edit->GetAccessibleName().str(), edit->GetToolTip().str(), edit->GetTipValue().str()}), edit);
    f->hasText = true;
    // A password leaves the process no more than the screen shows of it.
    f->text = edit->IsPasswordMode() ? std::u16string(edit->GetTextLength(), u'\u25CF') : edit->GetText().str();
    long start = 0, end = 0;
    edit->GetSel(start, end);
    f->selectionStart = static_cast<int>(start);
    f->selectionEnd = static_cast<int>(end);
    // The caret sits at the end the selection was extended to; GetSel keeps no direction,
    // so a collapsed selection is the caret.
    f->caret = static_cast<int>(end);
    f->states |= state::kFocusable | state::kSingleLine;
    // Swaps the single-line state for the multi-line one, so a field never reports both.
    if (edit->IsMultiLine()) f->states = (f->states & ~state::kSingleLine) | state::kMultiLine;
    f->states |= edit->IsReadOnly() ? state::kReadOnly : state::kEditable;
}

void DescribeValue(CProgressUI* progress, bool operable, int step, ControlFacts* f) {
    f->hasValue = true;
    f->value.current = progress->GetValue();
    f->value.minimum = progress->GetMinValue();
    f->value.maximum = progress->GetMaxValue();
    f->value.step = step;
    f->value.settable = operable;
}

// Whether a text says something in words: a close button drawn as "×" does not, and its
// tooltip says it better.
bool SaysSomething(const std::u16string& text) {
    // Digits, Latin letters and characters from 0xC0 up count, except ×, ÷ and the range 0x2000 to
    // 0x2E7F, which holds punctuation, arrows and other signs. So "OK" and "é" pass, while "×" and
    // "…" do not. One passing character is enough.
    return std::any_of(text.begin(), text.end(), [](char16_t c) {
        const bool symbol = c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c < 0x2E80);
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
               (c >= 0xC0 && !symbol);
    });
}

}  // namespace

bool DescribeControl(CControlUI* c, ControlFacts* f) {
    *f = ControlFacts{};
    const std::u16string text = c->GetText().str(), tip = c->GetToolTip().str();
    // An accessible name wins; then the text, unless it has no words and there is a tip. Text "×"
    // with tip "Close" gives "Close", "Save" with any tip stays "Save", and "×" without a tip
    // stays "×".
    const std::u16string own =
        FirstOf({c->GetAccessibleName().str(), SaysSomething(text) || tip.empty() ? text : tip, tip});
    // Set before the branches because the slider's reads kEnabled back to decide whether its value
    // can be set.
    if (IsEffectivelyEnabled(c)) f->states |= state::kEnabled | state::kSensitive;

    if (auto* item = static_cast<CListContainerElementUI*>(c->GetInterface(u"ListContainerElement"))) {
        f->role = Role::ListItem;
        std::vector<std::u16string> labels;
        CollectLabels(item, &labels);
        // Only the first visible label names the item; an item with several columns is not read
        // out as a whole.
        f->name = FirstOf({own, labels.empty() ? std::u16string() : labels.front()});
        f->states |= state::kFocusable | state::kSelectable | (item->IsSelected() ? state::kSelected : 0);
        f->actions = {"click"};
        return true;
    }
    if (c->GetInterface(u"List")) {
        f->role = Role::List;
        f->name = OrLabelNextTo(own, c);
        return true;
    }
    if (auto* edit = static_cast<CRichEditUI*>(c->GetInterface(u"RichEdit"))) {
        DescribeEdit(edit, f);
        return true;
    }
    // Asked before Progress because a slider is a progress control as well and would lose its role
    // and step there.
    if (auto* slider = static_cast<CSliderUI*>(c->GetInterface(u"Slider"))) {
        // A slider the mouse cannot move only shows how far something has come.
        const bool operable = slider->IsMouseEnabled() && slider->CanChange();
        f->role = operable ? Role::Slider : Role::ProgressBar;
        f->name = OrLabelNextTo(own, c);
        // A disabled slider keeps its role, but its value is not settable.
        DescribeValue(slider, operable && (f->states & state::kEnabled), slider->GetChangeStep(), f);
        if (operable) f->states |= state::kFocusable;
        return true;
    }
    if (auto* progress = static_cast<CProgressUI*>(c->GetInterface(u"Progress"))) {
        f->role = Role::ProgressBar;
        f->name = OrLabelNextTo(own, c);
        DescribeValue(progress, false, 1, f);
        return true;
    }
    if (auto* button = static_cast<CButtonUI*>(c->GetInterface(u"Button"))) {
        // A button counts as a link only when it is text-only, has a text and shows the hand
        // cursor; lacking one of these, it is a push button.
        const bool link =
            button->IsTextOnly() && !button->GetText().IsEmpty() && button->GetCursorShape() == plat::CursorShape::Hand;
        f->role = link ? Role::Link : Role::PushButton;
        f->name = OrLabelNextTo(own, c);
        // The tip becomes the description only if it is not already the name, so that it is not
        // read twice.
        if (f->name != button->GetToolTip().str()) f->description = button->GetToolTip().str();
        f->states |= state::kFocusable;
        f->actions = {"click"};
        return true;
    }
    // Comes last, as the kinds handled above may answer to Label too. No neighbouring label is
    // borrowed: this is itself the text others borrow.
    if (c->GetInterface(u"Label")) {
        f->role = Role::Label;
        f->name = own;
        if (f->name != c->GetToolTip().str()) f->description = c->GetToolTip().str();
        f->hasText = true;
        f->text = c->GetText().str();
        if (c->GetInterface(u"Text") ||
            (static_cast<CLabelUI*>(c->GetInterface(u"Label"))->GetTextStyle() & DT_WORDBREAK)) {
            f->states |= state::kMultiLine;
        }
        // A label without text is a picture, or a text still to come.
        return !own.empty();
    }
    return false;
}

bool IsCoveredBySibling(const CControlUI* control) {
    const CControlUI* parent = control->GetParent();
    if (!parent) return false;
    const RECT& own = control->GetPos();
    // An empty rectangle would lie inside nearly anything, so it is not reported as covered.
    if (IsEmptyRect(own)) return false;
    bool after = false;
    for (int i = 0; i < parent->GetChildCount(); ++i) {
        const CControlUI* sibling = parent->GetChildAt(i);
        if (sibling == control) {
            after = true;
            continue;
        }
        // Only siblings after the control can hide it, as later ones are drawn on top.
        if (!after || !sibling || !sibling->IsSelfVisible() || !Paints(sibling)) continue;
        const RECT& over = sibling->GetPos();
        // One sibling must contain the whole rectangle, shared edges included: 0,0,100,50 covers
        // 10,10,90,40, but two siblings covering half each do not count.
        if (over.left <= own.left && over.top <= own.top && over.right >= own.right && over.bottom >= own.bottom) {
            return true;
        }
    }
    return false;
}

std::u16string LabelNextTo(const CControlUI* control) {
    // Each round moves one level up, so a control with no label beside it takes one placed before
    // its container.
    for (const CControlUI* c = control; c && c->GetParent(); c = c->GetParent()) {
        const CControlUI* parent = c->GetParent();
        int index = -1;
        for (int i = 0; i < parent->GetChildCount(); ++i) {
            if (parent->GetChildAt(i) == c) index = i;
        }
        // Goes backwards from the control and stops at the nearest sibling with any text. For a
        // label "Port", a spacer and an edit, the edit has index 2, the spacer gives nothing and
        // the result is "Port".
        for (int i = index - 1; i >= 0; --i) {
            std::vector<std::u16string> texts;
            if (CControlUI* sibling = parent->GetChildAt(i)) CollectLabels(sibling, &texts);
            if (!texts.empty()) return Joined(texts);
        }
    }
    return {};
}

}  // namespace ui::accessibility
