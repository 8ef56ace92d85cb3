#pragma once
// "fpdrive panel [at=X,Y]": opens the drive panel and runs until it is closed.

#include <string>
#include <vector>

namespace fpdrive {

// words are those after "panel". Returns the exit code: 0 closed, 1 no window, 2 usage.
int RunPanel(const std::vector<std::string>& words);

}  // namespace fpdrive
