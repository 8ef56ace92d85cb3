/*
 * Builds Control trees and WindowInfo records from the automation interface's JSON. Reading is
 * lenient: a field that is absent or of the wrong type takes a default instead of throwing, so
 * callers see no difference between the two. ControlFromJson calls itself for the children,
 * keeping their order.
 */
#include "tests/runner/TreeJson.h"

namespace scenario {
namespace {

using nlohmann::json;

std::string Str(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Flag(const json& o, const char* key, bool fallback) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// A number with a fraction is not an integer to the JSON library and gives 0, as does a missing
// field; MaybeInt keeps missing apart from 0.
int Int(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? it->get<int>() : 0;
}

std::optional<int> MaybeInt(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int>();
}

Box BoxOf(const json& o) { return {Int(o, "x"), Int(o, "y"), Int(o, "width"), Int(o, "height")}; }

}  // namespace

Control ControlFromJson(const json& node) {
    Control c;
    if (!node.is_object()) return c;
    c.name = Str(node, "name");
    c.kind = Str(node, "kind");
    c.text = Str(node, "text");
    c.tooltip = Str(node, "tooltip");
    // Presence counts here: a "tip" that is no string still gives an empty placeholder, while no
    // "tip" at all leaves the optional unset.
    if (node.contains("tip")) c.tip = Str(node, "tip");
    c.image = Str(node, "bkimage");
    c.userData = Str(node, "userdata");
    c.visible = Flag(node, "visible", true);
    // The own flag must be read first, as it stands in when the effective one is not reported.
    c.shown = Flag(node, "effectiveVisible", c.visible);
    c.enabled = Flag(node, "enabled", true);
    c.usable = Flag(node, "effectiveEnabled", c.enabled);
    c.focused = Flag(node, "focused", false);
    c.height = Int(node, "fixedHeight");
    c.box = BoxOf(node);
    if (auto it = node.find("visibleRect"); it != node.end() && it->is_object()) c.visibleBox = BoxOf(*it);
    c.value = MaybeInt(node, "value");
    c.minValue = MaybeInt(node, "min");
    c.maxValue = MaybeInt(node, "max");
    c.selection = MaybeInt(node, "selection");
    c.count = MaybeInt(node, "count");
    // An entry that is no object still becomes a default Control, so positions match the array.
    if (auto it = node.find("children"); it != node.end() && it->is_array())
        for (const json& child : *it) c.children.push_back(ControlFromJson(child));
    return c;
}

WindowInfo WindowFromJson(const json& window) {
    WindowInfo w;
    if (!window.is_object()) return w;
    // Non-negative integers are parsed as unsigned; a negative or missing handle leaves 0.
    if (auto it = window.find("handle"); it != window.end() && it->is_number_unsigned()) w.handle = it->get<uint64_t>();
    w.className = Str(window, "class");
    w.title = Str(window, "title");
    w.visible = Flag(window, "visible", true);
    w.enabled = Flag(window, "enabled", true);
    w.toolkit = Flag(window, "toolkit", false);
    w.box = BoxOf(window);
    return w;
}

}  // namespace scenario
