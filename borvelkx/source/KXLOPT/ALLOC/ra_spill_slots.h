/*
 * Frame slots shared between spilled variables.  Temporaries and automatic
 * variables whose live ranges never meet can keep their values in one frame
 * slot, and the slots
 * most accesses go to take the offsets nearest the stack pointer, where the
 * short displacement forms reach them.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_SPILL_SLOTS_H
#define BORVELKX_KXLOPT_ALLOC_RA_SPILL_SLOTS_H

#include <cstdint>
#include <vector>

/* One variable that needs a slot: the slot's size in bytes, the accesses it
 * takes, its live program points (bit p of word p / 64), and whether it
 * keeps the slot to itself. */
struct RA_SlotCandidate {
    int32_t size;
    uint32_t weight;
    std::vector<uint64_t> points;
    bool alone;
};

/* The slot of each candidate: candidates of one slot have one size and
 * disjoint live points, and a candidate alone has its slot to itself.  Slot 0 takes the most accesses, slot 1 the next,
 * and so on. */
std::vector<int32_t> RA_GroupSpillSlots(const std::vector<RA_SlotCandidate>& candidates);

/* Gives the temporaries and the automatic variables of the scope being
 * allocated that go to memory their frame slots, shared where their ranges
 * allow, before the references are rewritten.  A variable the function
 * refers to in another scope keeps a slot of its own: it may be live there,
 * where this scope's ranges say nothing. */
void RA_ShareSpillSlots(void);

/* Called as the low-level optimization of each scope begins: the first scope
 * of a function (or of its compile again) forgets what the blocks of the one
 * before referred to. */
void RA_BeginScopeSpillSlots(void);

#endif
