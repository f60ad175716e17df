// The update tree of the common-code pass on the WZ and PQ families.  Calls
// replace code in the nodes of the functions that held it and take the WZ
// tree's filing and shifts; a master function is a node of its own (a
// symbol that did not exist before, old size 0, keyed by its piece's old
// end) made of its records alone.  Masters of one piece follow each other
// behind the piece's old code in the order they are filed.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "OT/samecode/cc_udtree.h"
#include "OT/update/ot_udphase_wz.h"

class OTCCUdTreeWZ : public OTUdTreeWZ {
public:
    using OTUdTreeWZ::OTUdTreeWZ;

    // Files a record in the node of a symbol of a piece (a master node made
    // from the piece's old end when missing), ORs kind into the node's flags
    // and keeps value as its value word.  Records of one offset keep their
    // filing order.  The tree owns the record from here on (freed with it);
    // null, and the record freed, when no node can hold it.
    OTTablePos addEdit(CMPosition symPos, OTUdTreeSubNode* sub, CODCH* record, uint32_t value, uint32_t kind);
    OTTablePos addMasterNode(CMPosition symPos, uint32_t key, OTUdTreeSubNode* sub);
    // Where the next master instruction of a piece goes: the piece's object
    // size plus the growth of its master nodes, raised to the piece's
    // alignment when that exceeds 4 and another node follows (or
    // startOfMaster).
    uint32_t getPlacementOffset(const OTUdTreeSubNode* sub, uint32_t objectSize, uint32_t align,
                                bool startOfMaster) const;
    // The function symbol of an object file's module that holds an offset
    // of a piece: value <= offset < value + size; null when none.
    static CMPosition getSymbolPosition(const OTPassContext& cx, CMPosition piecePos, CMPosition objFilePos,
                                        uint32_t offset);
    uint32_t valueOf(const OTURUdTreeSymNode* node) const;

    // A master node does not move what lies at its key: an offset there
    // takes the shift of the node in front of the masters.
    int refineShiftInSymbol(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                            OTTablePos node) override;
    // The new offset of a master's relocation: its place behind the
    // piece's old end was counted from where the master was to start.
    bool masterOffset(OTTablePos sub, uint32_t offset, uint32_t& newOffset) const;
    // The master node whose placement holds offset (the last placed at or
    // before it); null when none.
    const OTURUdTreeSymNode* masterAt(const OTUdTreeSubNode* sub, uint32_t offset) const;
    void setPlacement(const OTURUdTreeSymNode* node, uint32_t start) { m_placement[node] = start; }

    static OTUdTreeSubNode* subNodeOf(OTUdTree& tree, const OBSectionSub* piece);

private:
    std::unordered_map<const OTURUdTreeSymNode*, uint32_t> m_values;
    std::unordered_map<const OTURUdTreeSymNode*, uint32_t> m_placement;
};
