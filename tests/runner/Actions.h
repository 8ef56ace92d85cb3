#pragma once
// The input commands of a scenario, given as a person gives them: each finds its
// control on the current screen and clicks, types or drags there.

#include <string>

#include "tests/runner/Peer.h"
#include "tests/runner/Script.h"
#include "tests/runner/Tree.h"

namespace scenario {

enum class Step {
    Done,
    Retry,   // not possible yet (no such control, hidden, disabled, no dialog open)
    Failed,  // the client refused the input
};

struct ActionResult {
    Step step = Step::Done;
    std::string error;
};

bool IsAction(const std::string& verb);
// Runs one input command against the screen as it is now.
ActionResult RunAction(const Command& command, const Snapshot& screen, Peer& peer);

// Where a slider of that box and range takes the value (x), as the mouse must point.
int SliderX(const Box& box, int minValue, int maxValue, int value);

}  // namespace scenario
