// What the cache pass's placement keeps for one link while it runs: the
// blocks of each piece, the orders of the sections whose pieces it lays out
// anew, and what its cuts and copies left for the update's last steps.  The
// pass's state record (CAState) owns it, so the types stand apart from the
// placement's routines in ca_place.h.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

class OBSectionSub;
struct RARNG_SCT;
struct RARNG_SUB;
struct RARNGFNCINF;
struct SCT_SUB_OPT;

namespace caplace {
// A PC-relative field whose target the assembler resolved: a branch of 8 or
// 12 bits, or (width 0) a reference that must stay inside its block.  A
// literal load gives the width of its literal (2 or 4) in load: its
// displacement may be written anew when a cut separates it from its pool.
struct CARef {
    uint32_t at;
    uint32_t target;
    uint8_t width;
    uint8_t load = 0;
    bool call = false;  // a bsr or bra the records name by its target's symbol
};

// A block of a piece: its place before the pass and the alignment that its
// code needs kept.
struct CABlock {
    RARNGFNCINF* function;
    uint32_t start;
    uint32_t end;
    uint32_t align;
    uint32_t at;         // its place in the current arrangement
    uint32_t extra = 0;  // the copied literals laid behind it there
};

struct CAPieceInfo {
    bool movable = false;
    uint32_t size = 0;
    uint32_t prefix = 0;  // the code in front of the first function stays
    std::vector<CARef> refs;
    std::vector<uint32_t> wordAligned;  // words whose place modulo 4 must stay
    std::vector<uint32_t> fills;        // alignment fills: modulo the piece's alignment
    std::vector<CABlock> blocks;        // by start
    // The function behind whose block a move that was made put the copy of
    // a load's literal (by the load's offset): it stays there while the
    // groups grow.  It only chooses the host: an entry of a layout put back
    // stays, so which loads the copies serve is the update's plan's to say.
    std::unordered_map<uint32_t, const RARNGFNCINF*> copyHosts;
};

// The size that the debugging information gives a function whose size a
// cut changed (its record's before literals left it), and how far its unit's
// address ranges already followed the change.
struct CADebugSize {
    uint32_t size;
    int32_t ranged;
};

// The pieces of a section in their current order and where they lie.
struct CASectionOrder {
    bool usable = false;
    uint32_t start = 0;  // the first piece's place, which stays
    uint32_t end = 0;    // the section's extent before the pass
    std::vector<OBSectionSub*> pieces;
    std::vector<uint32_t> places;  // of the current order
    bool moved = false;
    // A unit of a piece of several units' code moved apart from the piece:
    // the order no longer tells where each unit's code lies (each record's
    // offset does).
    bool split = false;
};

// What the placement keeps of one link: emptied as the pass starts and as
// it ends (ca_free_placement).
struct CAPlacement {
    // The blocks of each piece record, made once (infoOf); a piece that a
    // cut or the literals it dropped changed is described anew.
    std::unordered_map<const RARNG_SUB*, CAPieceInfo> pieces;
    // The order of each section record's pieces, made once (orderOf).
    std::unordered_map<const RARNG_SCT*, CASectionOrder> orders;
    // The optimizer records of the pieces that moves cut, the new ones and
    // the ones they were cut from.
    std::vector<SCT_SUB_OPT*> cutRecords;
    // Whether copies of address constants added relocations.
    bool copiedRelocations = false;
    // Of each compiled function whose size a cut changed (copies joined its
    // pool, literals left it), what its debugging information gives.
    std::unordered_map<const RARNGFNCINF*, CADebugSize> debugSizes;
};
}  // namespace caplace
