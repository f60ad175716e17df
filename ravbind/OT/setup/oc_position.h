// A position in four bytes.  Every per-instruction record of a piece repeats
// the unit, the piece and the section sub it lies in (and many name a
// symbol): a hundred thousand records of one large function hold the same
// few pointers over and over.  A table numbers each position the first time
// one is held, and a record keeps the number: it reads as the position and
// is assigned one, so the code that uses the records reads them as before.
// A number is never given back, so a position's number never changes while
// the program runs, and a freed node's address, if the C library hands it out
// again, keeps the number it had.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"

// The positions by number, the null position at 0.
extern CMPosition* oc_positionTable;
// The number of a non-null position, numbered now if it has none yet.
uint32_t oc_positionNumber(CMPosition position);
// How many positions have a number.
uint32_t oc_positionCount();

// The numbers of the positions asked last, by a few bits of their address: a
// reader that makes a record assigns the same unit, piece and section sub in
// turn, and finds each here without a call.
struct OCPositionSeen {
    CMPosition position;
    uint32_t number;
};
enum : uint32_t { OC_POSITIONS_SEEN = 256 };
extern OCPositionSeen oc_positionsSeen[OC_POSITIONS_SEEN];
inline OCPositionSeen& oc_positionSeen(CMPosition position) {
    const auto bits = reinterpret_cast<uintptr_t>(position);
    return oc_positionsSeen[((bits >> 4) ^ (bits >> 12)) & (OC_POSITIONS_SEEN - 1)];
}

// A plain field of a zero-filled record: all bits zero is the null position.
class OCPositionRef {
public:
    OCPositionRef() = default;
    // So that a null stands for a position where a record's fields are
    // listed.
    constexpr OCPositionRef(decltype(nullptr)) : m_number(0) {}
    OCPositionRef& operator=(CMPosition position) {
        if (!position) {
            m_number = 0;
        } else {
            const OCPositionSeen& seen = oc_positionSeen(position);
            m_number = seen.position == position ? seen.number : oc_positionNumber(position);
        }
        return *this;
    }
    operator CMPosition() const { return oc_positionTable[m_number]; }
    CMListNode* operator->() const { return oc_positionTable[m_number]; }

private:
    uint32_t m_number;
};
