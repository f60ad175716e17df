/*
 * Frame slots shared between spilled temporaries.  Temporaries whose live
 * ranges never meet can keep their values in one frame slot, and the slots
 * most accesses go to take the offsets nearest the stack pointer, where the
 * short displacement forms reach them.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_SPILL_SLOTS_H
#define BORVELKX_KXLOPT_ALLOC_RA_SPILL_SLOTS_H

#include <cstdint>
#include <vector>

/* One temporary that needs a slot: the slot's size in bytes, the accesses
 * it takes, and its live program points (bit p of word p / 64). */
struct RA_SlotCandidate {
    int32_t size;
    uint32_t weight;
    std::vector<uint64_t> points;
};

/* The slot of each candidate: candidates of one slot have one size and
 * disjoint live points.  Slot 0 takes the most accesses, slot 1 the next,
 * and so on. */
std::vector<int32_t> RA_GroupSpillSlots(const std::vector<RA_SlotCandidate>& candidates);

/* Gives the temporaries of the scope being allocated that go to memory their
 * frame slots, shared where their ranges allow, before the references are
 * rewritten.  A temporary the function refers to in another scope keeps a
 * slot of its own: it may be live there, where this scope's ranges say
 * nothing. */
void RA_ShareSpillSlots(void);

#endif
