/*
 * Maps window handles to their records and keeps the windows' front-to-back order, both in one
 * process-wide registry behind one mutex. Registering fills a slot and puts the new handle in
 * front; unregistering empties the slot and takes the handle out, so the order holds only
 * registered windows. Lookups hand out shared pointers, so a record stays usable after its window
 * is unregistered.
 */
#include <algorithm>
#include <iterator>
#include <list>

#include "platform/linux/window_record.h"

namespace plat::detail {

namespace {

// A handle is slot index + 1 in the low half and the slot's generation in the high
// half; reusing a slot bumps its generation, so old handles stop matching.
struct Slot {
    uint32_t generation = 0;
    WindowPtr window;
};

struct Registry {
    std::mutex mutex;
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    std::list<HWND> zOrder;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // outlives thread-local queues at exit
    return *registry;
}

// Does not look at the slots: the caller still has to check index and generation against them. A
// low half of 0, as in a null handle, is refused because index 0 is stored as 1.
bool Decode(HWND hwnd, uint32_t* index, uint32_t* generation) {
    const auto value = reinterpret_cast<uintptr_t>(hwnd);
    const auto low = static_cast<uint32_t>(value & 0xFFFFFFFFu);
    if (low == 0) {
        return false;
    }
    *index = low - 1;
    *generation = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
    return true;
}

// The window of a handle under the registry lock; null for a stale one.
WindowPtr Live(const Registry& r, HWND hwnd) {
    uint32_t index = 0, generation = 0;
    if (!Decode(hwnd, &index, &generation) || index >= r.slots.size() || r.slots[index].generation != generation) {
        return nullptr;
    }
    // Null too between unregistering and reuse: the generation still matches then, but the slot is
    // empty.
    return r.slots[index].window;
}

}  // namespace

// The mutex is not recursive: while holding this lock, do not call the functions below that take
// it, such as FindRecord.
std::unique_lock<std::mutex> LockWindows() { return std::unique_lock<std::mutex>(TheRegistry().mutex); }

HWND RegisterWindow(const WindowPtr& window) {
    static_assert(sizeof(uintptr_t) == 8, "handles pack a generation into the upper half");
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    uint32_t index;
    if (!r.freeSlots.empty()) {
        index = r.freeSlots.back();
        r.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(r.slots.size());
        r.slots.emplace_back();
    }
    Slot& slot = r.slots[index];
    ++slot.generation;
    slot.window = window;
    // The first window in slot 0 gets generation 1 and so the handle 0x100000001.
    const uint64_t value = (static_cast<uint64_t>(slot.generation) << 32) | (index + 1);
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
    window->hwnd = hwnd;
    r.zOrder.push_front(hwnd);
    return hwnd;
}

void UnregisterWindow(HWND hwnd) {
    Registry& r = TheRegistry();
    // Declared ahead of the guard and so destroyed after it: a last reference runs the record's
    // destructor with the mutex free.
    WindowPtr released;  // dropped outside the lock
    std::lock_guard lock(r.mutex);
    uint32_t index, generation;
    if (!Decode(hwnd, &index, &generation) || index >= r.slots.size() || r.slots[index].generation != generation ||
        !r.slots[index].window) {
        return;
    }
    released = std::move(r.slots[index].window);
    r.freeSlots.push_back(index);
    r.zOrder.remove(hwnd);
}

WindowPtr FindRecord(HWND hwnd) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return Live(r, hwnd);
}

std::vector<WindowPtr> WindowsInZOrder() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<WindowPtr> windows;
    windows.reserve(r.zOrder.size());
    for (HWND hwnd : r.zOrder) {
        uint32_t index = 0, generation = 0;
        if (Decode(hwnd, &index, &generation)) {
            windows.push_back(r.slots[index].window);
        }
    }
    return windows;
}

void BringToFront(HWND hwnd) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = std::find(r.zOrder.begin(), r.zOrder.end(), hwnd);
    if (it == r.zOrder.end()) {
        return;
    }
    r.zOrder.splice(r.zOrder.begin(), r.zOrder, it);
    // The windows it owns stay in front of it, in their own order.
    auto ownedBy = [&](HWND candidate) {
        // Climbs the owner chain, so windows owned through others count too; a stale owner ends
        // it.
        for (WindowPtr w = Live(r, candidate); w && w->owner; w = Live(r, w->owner)) {
            if (w->owner == hwnd) {
                return true;
            }
        }
        return false;
    };
    std::vector<HWND> owned;
    std::copy_if(std::next(r.zOrder.begin()), r.zOrder.end(), std::back_inserter(owned), ownedBy);
    // Going backwards keeps their order. Raising C in A, B, C, where C owns A and B, gives C, A,
    // B, then B, C, A, then A, B, C.
    for (auto o = owned.rbegin(); o != owned.rend(); ++o) {
        r.zOrder.splice(r.zOrder.begin(), r.zOrder, std::find(r.zOrder.begin(), r.zOrder.end(), *o));
    }
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Union(const RECT& a, const RECT& b) {
    // An empty rectangle must not stretch the result towards its own coordinates.
    if (IsEmpty(a)) {
        return b;
    }
    if (IsEmpty(b)) {
        return a;
    }
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return IsEmpty(r) ? RECT{} : r;
}

}  // namespace plat::detail
