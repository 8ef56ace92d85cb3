#pragma once
// Reading the automation interface's "windows" and "tree" answers.

#include <nlohmann/json.hpp>

#include "tests/runner/Tree.h"

namespace scenario {

Control ControlFromJson(const nlohmann::json& node);
WindowInfo WindowFromJson(const nlohmann::json& window);

}  // namespace scenario
