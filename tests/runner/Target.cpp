/*
 * Turns the control names used in scenarios into pointers into a Control tree. ParseTarget splits
 * the text without needing a tree; ResolveTarget then narrows the search to a list row if one is
 * asked for, and looks up the name there with FindPreferred. The pointers handed out refer to the
 * caller's tree, so they hold only while it lives unchanged.
 */
#include "tests/runner/Target.h"

#include <cctype>

namespace scenario {
namespace {

// Rows are recognised by this kind alone.
constexpr const char* kRowKind = "ListContainerElement";

// The search does not go below a row, so a row nested in another is not listed. The node passed in
// is not tested itself.
void CollectRows(const Control& node, std::vector<const Control*>* rows) {
    for (const Control& child : node.children) {
        if (child.kind == kRowKind) rows->push_back(&child);
        else CollectRows(child, rows);
    }
}

// Empty input is refused, so a bare "#" is no row index.
bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// "main:#2/ok" sets mainWindow, leaves "#2/ok", and splits into rowIndex 2 and name "ok". At most
// one of row and rowIndex is set.
std::optional<Target> ParseTarget(std::string_view text, std::string* error) {
    Target t;
    std::string_view rest = text;
    if (rest.rfind("main:", 0) == 0) {
        t.mainWindow = true;
        rest.remove_prefix(5);
    }
    size_t slash = rest.find('/');
    std::string_view head = rest.substr(0, slash);
    std::string_view tail = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // With a slash, both sides must be filled and no second slash may follow: "a/", "/b" and
    // "a/b/c" are refused.
    if (slash != std::string_view::npos && (tail.empty() || tail.find('/') != std::string_view::npos || head.empty())) {
        *error = "a control is NAME, ROW/NAME, #I/NAME or #I: " + std::string(text);
        return std::nullopt;
    }
    if (!head.empty() && head[0] == '#') {
        if (!AllDigits(head.substr(1))) {
            *error = "a row index is # and a number from 0: " + std::string(text);
            return std::nullopt;
        }
        t.rowIndex = std::stoi(std::string(head.substr(1)));
        t.name = std::string(tail);
        return t;
    }
    if (head.empty()) {
        *error = "no control name in " + std::string(text);
        return std::nullopt;
    }
    if (slash == std::string_view::npos) {
        t.name = std::string(head);
    } else {
        t.row = std::string(head);
        t.name = std::string(tail);
    }
    return t;
}

std::vector<const Control*> ListRows(const Control& root) {
    std::vector<const Control*> rows;
    if (const Control* list = FindFirst(root, kListName)) CollectRows(*list, &rows);
    return rows;
}

const Control* FindPreferred(const Control& from, std::string_view name) {
    const Control* first = nullptr;
    const Control* shown = nullptr;
    ForEachControl(from, [&](const Control& c) {
        if (c.name != name) return;
        if (!first) first = &c;
        if (!shown && c.shown) shown = &c;
    });
    return shown ? shown : first;
}

// target.mainWindow is not looked at here; the caller chooses the root of the right window.
const Control* ResolveTarget(const Control& root, const Target& target, std::string* error) {
    const Control* scope = &root;
    if (!target.row.empty() || target.rowIndex >= 0) {
        if (!FindFirst(root, kListName)) {
            *error = std::string("no ") + kListName;
            return nullptr;
        }
        std::vector<const Control*> rows = ListRows(root);
        scope = nullptr;
        if (target.rowIndex >= 0) {
            if (static_cast<size_t>(target.rowIndex) < rows.size()) scope = rows[static_cast<size_t>(target.rowIndex)];
            else *error = "no row #" + std::to_string(target.rowIndex) + " among " + std::to_string(rows.size());
        } else {
            // The first of several rows with the same name wins.
            for (const Control* row : rows)
                if (!scope && row->name == target.row) scope = row;
            if (!scope) *error = "no row named " + target.row;
        }
        if (!scope) return nullptr;
        if (target.name.empty()) return scope;
    }
    const Control* found = FindPreferred(*scope, target.name);
    if (!found) *error = "no control " + target.name + (scope == &root ? std::string() : " in row " + scope->name);
    return found;
}

// Compares addresses, so control must come from this very tree, or the result is -1. Hidden
// controls count too: among "ok", "name", "ok", the last gets 1.
int SameNameIndex(const Control& root, const Control* control) {
    int index = -1, seen = 0;
    ForEachControl(root, [&](const Control& c) {
        if (c.name != control->name) return;
        if (&c == control) index = seen;
        ++seen;
    });
    return index;
}

}  // namespace scenario
