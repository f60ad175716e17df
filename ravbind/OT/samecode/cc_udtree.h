// The update tree of the common-code pass.  The pass files each change as a
// code-change record (CODCH) in the edit list of the symbol node it belongs
// to: a master function's code and return in a node of its own (kind
// CCUD_MASTER, a symbol that did not exist before), each call that replaces
// an occurrence in the node of the function that held it (kind
// CCUD_CALLS).  The tree then answers how large a node becomes and how far
// an old offset of a piece moves, and writes a node's new code.
//
// A shift is a direction (+1, -1 or 0) and a magnitude; the sums inside a
// node are signed and are folded into that pair as one signed amount.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "OT/update/ot_udtree.h"

struct CODCH;
struct OFFINF_KX;

enum : uint32_t {
    CCUD_UPDATED = 0x20,
    CCUD_MASTER = 0x4000,
    CCUD_CALLS = 0x8000,
};

// Where the next master of a piece goes, in the trees of every family: the
// piece's object size plus the growth of its master nodes, each raised to
// the piece's alignment when that exceeds 4 and another node follows (or
// startOfMaster).
uint32_t cc_placementOffset(const OTUdTreeSubNode* sub, uint32_t objectSize, uint32_t align, bool startOfMaster);

class OTCCUdTree : public OTUdTree {
public:
    using OTUdTree::OTUdTree;

    // Files a record in the node of a symbol of a piece, made when missing
    // (a master node from the symbol's value and size), ORs kind into the
    // node's flags and keeps value as its value word.  The edit list stays in
    // ascending chg_ob_off; records of one offset keep their filing order.
    // Null when the node cannot be had.
    OTTablePos addEdit(CMPosition symPos, const OBSymbol& symbol, OTUdTreeSubNode* sub, CODCH* record,
                       uint32_t value, uint32_t kind);
    OTTablePos addMasterNode(CMPosition symPos, const OBSymbol& symbol, OTUdTreeSubNode* sub);
    // Where the next master of a piece goes (cc_placementOffset).
    uint32_t getPlacementOffset(const OTUdTreeSubNode* sub, uint32_t objectSize, uint32_t align,
                                bool startOfMaster) const;
    uint32_t valueOf(const OTURUdTreeSymNode* node) const;

    // The shift of an old offset: the node in front of it, then the edits of
    // that node in front of the offset.  0 when the offset lies behind the
    // piece (the position cleared).
    int getShift(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset) override;
    // The shift of an offset by the node whose (new) range ends past it; a
    // node that did not exist before counts by its new size.
    int shiftAtOffset(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset);
    // An offset inside a replaced region moves back to the start of the call
    // that replaces it.
    void snapIntoCall(uint32_t offset, int32_t& direction, uint32_t& magnitude, const OTURUdTreeSymNode* node) const;

    // What becomes of a relocation at an old offset of a piece: -1 it goes
    // (it lies in replaced code and is not the record's own), 1 it stays at
    // newOffset.  A relocation of a node with calls moves by the shift at
    // its offset wherever it lies outside the replaced regions, in front of
    // an edit as well as behind the last one.
    int relocationFate(OTTablePos sub, uint32_t offset, uint32_t relPos, uint32_t& newOffset);

    // A node's new code: its old code with every replaced region written
    // over by its record, or, for a master node, its records alone.
    std::vector<uint8_t> rebuildCode(const OTURUdTreeSymNode* node, const uint8_t* oldCode) const;


protected:
    std::unordered_map<const OTURUdTreeSymNode*, uint32_t> m_values;
};

class OTCCUdTreeKX : public OTCCUdTree {
public:
    using OTCCUdTree::OTCCUdTree;
    uint16_t hasPassChanges(OTURUdTreeSymNode* node) override { return hasCallEdits(node) ? 1 : 0; }
    static bool hasCallEdits(const OTURUdTreeSymNode* node) { return node && (node->flags & CCUD_CALLS); }
    // The shift inside a node (see getShift): the growth of the records in
    // front of the offset, 0 when it lies inside a replaced region.  With
    // the end-inclusive flag (cleared by this query) an offset at the start
    // of a replaced region lies inside it.
    int refineShiftInSymbol(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                            OTTablePos node) override;
    // New start from the node in front, new size from the records; a master
    // followed by another master of a piece aligned beyond 4 bytes is padded
    // to that alignment.  Marks the node updated.
    void updateNode(OTTablePos node, uint32_t align);
    void sizeMasterNode(OTTablePos node, uint32_t align);
    // The alignment record of the fill behind a padded master, not yet in
    // any chain; null for a master without fill.
    static OFFINF_KX* masterFill(const OTURUdTreeSymNode* node);
    void setInclusiveEnd() { m_inclusiveEnd = 1; }

private:
    uint16_t m_inclusiveEnd = 0;
};

// The displacement of a BSR at source (its address) to target, in 2-byte
// units from source + 4; false when it does not fit 12 bits.
bool cc_bsrDisplacement(uint32_t target, uint32_t source, int32_t& displacement);
// Writes a 12-bit displacement into the two bytes of a BSR in the object's
// byte order.
void cc_patchBsr(uint8_t bytes[2], int32_t displacement, bool littleEndian);
