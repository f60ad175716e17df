// The constant-data merge on VN links.  The choice is the KX merge's (equal
// 1-, 2- and 4-byte constants, one survivor per group, a copy behind the
// first member's piece when no global member has the group's alignment);
// the update is the VN family's, over a tree whose deleted nodes keep no
// bytes.  Constants of the INDIRECT, ABS8 and ABS16 sections stay, since
// their addresses are fixed by the accesses that reach them.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "OT/string/srs_opt.h"
#include "OT/update/ur_opt_vn.h"

// The VN pass's tree: the merge's marks over the VN deletion tree.
using OTSRUdTreeVN = OTSRMergeTreeOf<OTURUdTreeVN>;

// The first phase: the VN one, with the copies written behind the code of
// their pieces.
class OTSRUdPhase1VN : public OTUdPhase1VN {
public:
    using OTUdPhase1VN::OTUdPhase1VN;
    void onSymbolNode(OTUdTree& tree, OTTablePos node) override;
    void updateObjDepOnOpt(OTTablePos node, uint32_t& out, OBObject* oldCode, OBObject* newCode,
                           OTUdTree& tree) override;
};

class OTSRSOptVN : public OTOpt {
public:
    explicit OTSRSOptVN(const OTPassContext& cx) : m_cx(cx) {}
    void optimize(OTUdTree& tree) override;
    // 1 when a constant of the piece may take part, 0 when not.
    static uint16_t checkFamily(const SCT_SUB_OPT* record);
    uint32_t mergedCount() const { return m_merged; }

private:
    using Entry = OTSRConstEntry;
    using Group = OTSRConstGroup;
    bool candidate(CMPosition symbol, uint32_t& value);
    void resolve(OTSRUdTreeVN& tree, std::vector<Group>& list);
    const OTPassContext m_cx;
    std::vector<OTSRConstRelocation> m_firsts;
    OTSRRelocationCursor m_cursor;
    uint32_t m_merged = 0;
};

// The pass on a VN link, called by sr_main.
void sr_mainVN(const OTPassContext& cx);
