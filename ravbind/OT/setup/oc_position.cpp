// The numbers of positions (see oc_position.h): the positions by number in
// one array, and an open-addressed index from a position to its number that
// a look-up probes from the slot of the position's hash.  Every answer is
// noted among the positions seen, which the assignment asks first.
#include "OT/setup/oc_position.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace {
CMPosition g_nullOnly[1] = {nullptr};

struct PositionNumbers {
    std::vector<CMPosition> byNumber{nullptr};
    std::vector<uint32_t> slots = std::vector<uint32_t>(64, 0);  // a number, 0 an empty slot
};

PositionNumbers& numbers() {
    static PositionNumbers* n = new PositionNumbers;
    return *n;
}

size_t slotOf(CMPosition position, size_t mask) {
    const auto bits = reinterpret_cast<uintptr_t>(position);
    return static_cast<size_t>((bits >> 3) * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

void grow(PositionNumbers& n) {
    std::vector<uint32_t> slots(n.slots.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (uint32_t k = 1; k < n.byNumber.size(); ++k) {
        size_t s = slotOf(n.byNumber[k], mask);
        while (slots[s]) s = (s + 1) & mask;
        slots[s] = k;
    }
    n.slots.swap(slots);
}
}  // namespace

CMPosition* oc_positionTable = g_nullOnly;
OCPositionSeen oc_positionsSeen[OC_POSITIONS_SEEN];

uint32_t oc_positionNumber(CMPosition position) {
    PositionNumbers& n = numbers();
    size_t mask = n.slots.size() - 1;
    size_t s = slotOf(position, mask);
    while (uint32_t k = n.slots[s]) {
        if (n.byNumber[k] == position) {
            oc_positionSeen(position) = {position, k};
            return k;
        }
        s = (s + 1) & mask;
    }
    if (n.byNumber.size() >= UINT32_MAX) throw std::bad_alloc();
    const auto k = static_cast<uint32_t>(n.byNumber.size());
    n.byNumber.push_back(position);
    oc_positionTable = n.byNumber.data();
    if (static_cast<size_t>(k) * 2 >= n.slots.size()) {
        grow(n);
    } else {
        n.slots[s] = k;
    }
    oc_positionSeen(position) = {position, k};
    return k;
}

uint32_t oc_positionCount() { return static_cast<uint32_t>(numbers().byNumber.size() - 1); }
