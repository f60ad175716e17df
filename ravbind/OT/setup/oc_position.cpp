// The numbers of positions (see oc_position.h): the positions by number in
// one array, and an open-addressed index from a position to its number that
// a look-up probes from the slot of the position's hash.  Every answer is
// noted among the positions seen, which the assignment asks first.
#include "OT/setup/oc_position.h"

#include "OT/setup/oc_numbering.h"

namespace {
CMPosition g_nullOnly[1] = {nullptr};

struct PositionHash {
    uint64_t operator()(CMPosition position) const {
        return (reinterpret_cast<uintptr_t>(position) >> 3) * 0x9E3779B97F4A7C15ull;
    }
};
struct SamePosition {
    bool operator()(CMPosition a, CMPosition b) const { return a == b; }
};
using PositionNumbers = OCNumbering<CMPosition, PositionHash, SamePosition>;

PositionNumbers& numbers() {
    static PositionNumbers* n = new PositionNumbers;
    return *n;
}
}  // namespace

CMPosition* oc_positionTable = g_nullOnly;
OCPositionSeen oc_positionsSeen[OC_POSITIONS_SEEN];

uint32_t oc_positionNumber(CMPosition position) {
    PositionNumbers& n = numbers();
    bool fresh = false;
    const uint32_t k = n.numberOf(position, fresh);
    if (fresh) oc_positionTable = n.values();
    oc_positionSeen(position) = {position, k};
    return k;
}

uint32_t oc_positionCount() { return numbers().count(); }
