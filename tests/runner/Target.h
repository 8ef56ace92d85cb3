#pragma once
// Control names as scenarios write them:
//   NAME        in the client's foremost window
//   main:NAME   in the main window
//   ROW/NAME    inside the fingerprint-list row named ROW (the user id)
//   #I/NAME     inside the row at index I, from 0;  #I  that row itself
// Where several controls carry a name, the first effectively visible one is meant, else
// the first in tree order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/runner/Tree.h"

namespace scenario {

inline constexpr const char* kListName = "list_zhiwen";
inline constexpr const char* kRowLabel = "lab_listitem_name";

struct Target {
    bool mainWindow = false;
    std::string row;    // ROW/ form
    int rowIndex = -1;  // #I form
    std::string name;   // empty: the row itself
};

std::optional<Target> ParseTarget(std::string_view text, std::string* error);

// The rows of the fingerprint list in order: the outermost controls below the list that
// hold a row label.
std::vector<const Control*> ListRows(const Control& root);

// The control meant in a window's tree; null with *error saying what is missing.
const Control* ResolveTarget(const Control& root, const Target& target, std::string* error);

// The first effectively visible control of that name below (and including) from, else
// the first of that name; null when none.
const Control* FindPreferred(const Control& from, std::string_view name);

// Index among the controls of the same name in tree order, root included (how the
// automation interface picks one of several).
int SameNameIndex(const Control& root, const Control* control);

}  // namespace scenario
