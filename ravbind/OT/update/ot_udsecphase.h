// The section update phase: after the first phase rebuilt the code, every
// record that describes it gets its new offset, KX literal loads and branches
// get their new displacements written into the code, basic blocks, object
// pieces, section pieces and sections their new places and sizes, and
// relocations move with their code or go with it.
#pragma once
#include <cstdint>
#include <vector>

#include "OT/update/ot_udphase.h"
#include "OT/update/ot_udtree.h"

class OBSectionSub;
class OBRelocation;
class OBStartList;
class OTUtility;
struct OFFINF_KX;

// The piece whose offset records the phase's walk updates, as the updates of
// their loads and branches read it, and what those carry from one record to
// the next while the piece's records move (the tree's nodes and edit items
// stay as they are meanwhile).
struct OTUdLinkedPiece {
    OTUdTree& tree;
    OTTablePos sub;
    // The new offset of the object piece the records lie in.
    uint32_t newPieceOffset;
    // The shift the piece's branches and loads carry to the places they
    // translate: the places of one stretch between two edits are many, and
    // a translation the carried place and stretch answer is a few
    // instructions in the asker's own loop.
    OTUdCarriedShift m_carried;
    // The walk's stretch that answered the record being updated, null when
    // none did: a place of the piece it holds moves as the record does.
    const OTUdCarriedShift::Stretch* m_walked = nullptr;
};

class OTUdSecPhaseUtility {
public:
    virtual ~OTUdSecPhaseUtility() {}
    // Whether a record whose offset the tree could not translate may keep it.
    virtual bool acceptUnresolvedOffset(OTUdTree& tree, OTTablePos sub, void* record, uint32_t offset,
                                        int result) = 0;
    // The record's linked record (its load, branch or literal) after the
    // record moved from oldOffset to newOffset of the piece; the walk hands
    // over only a KX link's records that have one (the other families'
    // records link none that moves with them).
    virtual void updateLinkedRecord(OTUdLinkedPiece& piece, void* record, uint32_t newOffset,
                                    uint32_t oldOffset) = 0;
};

class OTUdSecPhaseUtilityKX final : public OTUdSecPhaseUtility {
public:
    bool acceptUnresolvedOffset(OTUdTree& tree, OTTablePos sub, void* record, uint32_t offset, int result) override;
    void updateLinkedRecord(OTUdLinkedPiece& piece, void* record, uint32_t newOffset, uint32_t oldOffset) override;
    // updateLinkedRecord's body, which the section walk takes inline.
    void updateLinked(OTUdLinkedPiece& piece, OFFINF_KX* record, uint32_t newOffset, uint32_t oldOffset);
    void updateMov(OTUdLinkedPiece& piece, OFFINF_KX* record, uint32_t newOffset, uint32_t oldOffset);
    // A branch by a displacement (updateLinked has given it its new offset).
    void updateJsr(OTUdLinkedPiece& piece, OFFINF_KX* record, uint32_t newOffset, uint32_t oldOffset);
};

class OTUdSecPhaseUtilityVN : public OTUdSecPhaseUtility {
public:
    bool acceptUnresolvedOffset(OTUdTree&, OTTablePos, void*, uint32_t, int) override { return true; }
    void updateLinkedRecord(OTUdLinkedPiece&, void*, uint32_t, uint32_t) override {}
};

class OTUdSecPhaseUtilityWZ : public OTUdSecPhaseUtilityVN {};

class OTUdSecPhaseUtilityPQ : public OTUdSecPhaseUtilityVN {
public:
    bool acceptUnresolvedOffset(OTUdTree&, OTTablePos, void* record, uint32_t, int) override;
};

// An address of a RAM copy's piece given for its twin, the piece that holds it.
uint32_t toTwinAddress(OTUdTree& tree, uint32_t address, OTTablePos sub);

// A place named by its distance from a piece's start: the old distance in,
// the new one out when the answer is translateAddress's 1 (the offset is
// left as it was otherwise).
struct OTUdPlace {
    int32_t offset;
    int answer;
};
// Translates the places of a piece, the vector keeping their order.  They
// may come in any order; the tree is asked in rising order of offset with a
// carried shift, so that a stretch between two edits is asked of it once.
// Only while the tree's items stay frozen.
void translatePlaces(OTUdTree& tree, OTTablePos sub, std::vector<OTUdPlace>& places);

class OTUdSecPhase : public OTUdPhase {
public:
    // The start list whose sections are updated; the link's when null.
    explicit OTUdSecPhase(OTUdSecPhaseUtility* utility, const OBStartList* starts = nullptr)
        : m_utility(utility), m_starts(starts) {}
    void run(OTUdTree& tree) override;
    virtual int resolveRecordOffset(OTUdTree& /*tree*/, OTTablePos& /*sub*/, CMPosition /*piecePos*/,
                                    void* /*record*/, uint32_t /*offset*/, uint32_t /*newPieceOffset*/, int result) {
        return result;
    }
    // A record an optimizer made: its place comes from the edit item naming it.
    virtual void updateLabelRecord(OTTablePos symNode, void* record, uint32_t newPieceOffset) = 0;
    virtual void onRelocation(OTUdTree& /*tree*/, uint32_t /*index*/) {}
    virtual void updateOBRelocationDepOnOpt2(uint32_t /*index*/, int /*decision*/) {}
    // -1: the relocation goes.
    virtual int updateOBRelocationDepOnOpt3(OTUdTree& /*tree*/, OTTablePos& /*sub*/, uint32_t /*index*/) {
        return -1;
    }
    // True when an edit decides the relocation's new place (through
    // updateOBRelocationDepOnOpt3), not the plain shift of its offset.
    virtual bool editDecides(OTUdTree& /*tree*/, OTTablePos /*sub*/, uint32_t /*index*/) { return false; }
    virtual void removeRelocations(OTUdTree& tree, OTTablePos sub, CMPosition piecePos);

    void updateOffinf(OTUdTree& tree, OTTablePos sub, CMPosition piecePos);
    void updateShortConstants(OTUdTree& tree, OTTablePos sub);
    void updateBasicBlocks(OTUdTree& tree, OTTablePos sub);
    void updateObjectPieces(OTUdTree& tree, OBSectionSub* piece);
    OTUdSecPhaseUtility* utility() const { return m_utility; }

protected:
    template <bool kKX> void walkOffinf(OTUdTree& tree, OTTablePos sub, CMPosition piecePos, OTUtility* u);
    OTUdSecPhaseUtility* m_utility;
    const OBStartList* m_starts;
};
