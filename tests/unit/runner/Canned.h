/*
 * Builds JSON control trees and window records, so that the rules can be tested without a live
 * client. Node makes one control, With overrides its fields, and Row, MainWindow and Dialog nest
 * such controls into whole trees, which Tree turns into the Control type that the rules read.
 * Nothing here works out visibility from the parents: each builder passes the effective flag
 * itself. Tests also reach into the trees by child index, so the order of children is part of what
 * they rely on.
 */
#pragma once
// Control trees as the automation interface reports them, trimmed to what the rules read.

#include <nlohmann/json.hpp>

#include <string>

#include "tests/runner/TreeJson.h"

namespace scenario::canned {

using nlohmann::json;

// A control; shown and visible default to true.
inline json Node(const std::string& name, json children = json::array(), bool shown = true, bool visible = true) {
    // Here shown fills effectiveVisible and visible fills the control's own flag. The two can
    // disagree, as for a page left visible inside a hidden area.
    return json{{"name", name},
                {"kind", "Control"},
                {"visible", visible},
                {"effectiveVisible", shown},
                {"enabled", true},
                {"effectiveEnabled", true},
                {"children", std::move(children)}};
}

// Works on its own copy of node. A key that exists is replaced whole, not merged, and a new key is
// added.
inline json With(json node, const json& fields) {
    for (auto it = fields.begin(); it != fields.end(); ++it) node[it.key()] = it.value();
    return node;
}

// A row of the fingerprint list. The id serves both as the row's control name and as the userdata
// of its two buttons.
inline json Row(const std::string& id, const std::string& name, bool open = false) {
    json top = Node("hl_top", {Node("vl_name", {With(Node("lab_listitem_name"), {{"text", name}})}),
                               With(Node("btn_listitem_more"), {{"userdata", id}, {"x", 300}, {"y", 10}})});
    // Only an open row shows its lower half with the delete button.
    json bottom =
        Node("hl_bottom", {With(Node("btn_listitem_delete", {}, open, open), {{"userdata", id}})}, open, open);
    return With(Node(id, {Node("vl_main", {top, bottom})}),
                {{"kind", "ListContainerElement"}, {"fixedHeight", open ? 100 : 50}});
}

// The main window with white showing page, or green showing the sub-page.
inline json MainWindow(const std::string& page, json rows = json::array()) {
    // Holds when page starts with "operator_", since rfind from position 0 can only match there.
    bool green = page.rfind("operator_", 0) == 0;
    json whitePages = json::array();
    for (const char* p : {"zhuce", "setpasswd", "setname", "setzhiwen", "checkzhiwen", "checkpasswd", "modifypasswd"})
        whitePages.push_back(Node(p, {}, !green && page == p, page == p));
    json white = Node("white", whitePages, !green, !green);
    // The close button goes in front, so the pages start at index 1: setpasswd is 2 and
    // checkpasswd is 6.
    white["children"].insert(white["children"].begin(), With(Node("closebtn", {}, !green), {{"tooltip", "Close"}}));
    // The count stays 0 whatever rows are passed; the rows themselves are the children of the
    // nameless node.
    json list = With(Node("list_zhiwen", {Node("", std::move(rows), green)}, green),
                     {{"kind", "List"}, {"selection", -1}, {"count", 0}});
    // Green's children are the close button at 0, operator_zhiwen at 1 and operator_udisk at 2.
    json green_ = Node("green",
                       {With(Node("closebtn", {}, green), {{"tooltip", "Close"}, {"x", 385}, {"y", 0}}),
                        Node("operator_zhiwen", {list}, green && page == "operator_zhiwen", page == "operator_zhiwen"),
                        Node("operator_udisk", {}, green && page == "operator_udisk", page == "operator_udisk")},
                       green, green);
    return Node("", {Node("main", {white, green_})});
}

inline Control Tree(const json& j) { return ControlFromJson(j); }

}  // namespace scenario::canned

namespace scenario::canned {

// A message dialog in one of its modes; a progress window after its update shows its OK.
inline json Dialog(const std::string& mode, const std::string& text, bool updated = false) {
    // A question sets none of the three flags: it is the rename panel with its title but without
    // the edit field.
    bool rename = mode == "rename", process = mode == "progress", notice = mode == "notice";
    std::string title = rename || mode == "question" ? text : "";
    // This panel is reported as shown in every mode, also behind a notice or a progress panel, so
    // its flag alone does not tell the mode.
    json renamePanel =
        Node("message_rename",
             {With(Node("messagedlg_title"), {{"text", title}}),
              Node("layout_mid", {With(Node("messagedlg_edit", {}, rename), {{"kind", "RichEdit"}, {"tip", ""}})},
                   rename, rename),
              With(Node("cancel_btn"), {{"x", 90}, {"y", 150}}), With(Node("confirm_btn"), {{"x", 270}, {"y", 150}})});
    json processPanel =
        Node("message_process",
             {With(Node("message_process_title", {}, process), {{"text", process ? text : ""}}),
              With(Node("slider_operator_size", {}, process), {{"value", updated ? 10 : 3}, {"min", 1}, {"max", 10}}),
              Node("process_ver", {Node("process_confirm_btn", {}, process && updated, updated || notice)}, process)},
             process, process);
    json okPanel = Node("message_OK",
                        {With(Node("messagedlgPop_title", {}, notice), {{"text", notice ? text : ""}}),
                         With(Node("confirm_btn", {}, notice), {{"x", 150}, {"y", 140}})},
                        notice, notice);
    return Node("", {Node("main", {renamePanel, processPanel, okPanel})});
}

// The box is x, y, width and height. The toolkit flag is set for every class name, "#32770"
// included.
inline WindowInfo Window(uint64_t handle, const std::string& className, const std::string& title = "",
                         bool enabled = true) {
    WindowInfo w;
    w.handle = handle;
    w.className = className;
    w.title = title;
    w.enabled = enabled;
    w.toolkit = true;
    w.box = {0, 0, 420, 460};
    return w;
}

}  // namespace scenario::canned
