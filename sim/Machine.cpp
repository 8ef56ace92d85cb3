/*
 * Looks up drives and sticks by linear search; the returned pointers point into the machine's
 * vectors, so adding or removing elements can invalidate them.
 */
#include "sim/Machine.h"

namespace sim {

Drive* Machine::FindDrive(const std::string& identity) {
    for (Drive& d : drives)
        if (identity.empty() || d.identity == identity) return &d;
    return nullptr;
}

const Drive* Machine::FindDrive(const std::string& identity) const {
    // The cast is sound because the other overload modifies nothing.
    return const_cast<Machine*>(this)->FindDrive(identity);
}

// Unlike FindDrive, an empty id is no wildcard here.
Stick* Machine::FindStick(const std::string& id) {
    for (Stick& s : sticks)
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace sim
