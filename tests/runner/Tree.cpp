#include "tests/runner/Tree.h"

namespace scenario {

const Control* FindFirst(const Control& root, const std::string& name) {
    if (root.name == name)
        return &root;
    for (const Control& child : root.children)
        if (const Control* found = FindFirst(child, name))
            return found;
    return nullptr;
}

}  // namespace scenario
