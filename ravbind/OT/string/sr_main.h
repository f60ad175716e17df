// The string unification pass.  On the KX family equal literal-pool entries
// of a unit's code are merged: the loads of an entry that an equal entry
// farther on still reaches load that one, and the entry goes.  The pass
// rewrites the loads on the linked layout and records the deleted entries in
// the update tree; the update frame moves code and records and writes every
// load's displacement for the new layout.
#pragma once
#include <cstdint>

#include "OT/setup/ot_passctx.h"
#include "OT/update/ur_opt.h"

struct OFFINF_KX;
struct SCT_SUB_OPT;

class OTSRLOpt : public OTOpt {
public:
    explicit OTSRLOpt(const OTPassContext& cx) : m_cx(cx) {}
    void optimize(OTUdTree& tree) override;
    void scanPiece(OTUdTree& tree, SCT_SUB_OPT* record, uint32_t largestAlign);
    uint32_t mergedCount() const { return m_merged; }

private:
    // Merges the entry with the equal ones its loads reach; false when
    // nothing merged.
    bool searchSameLtr(OTUdTree& tree, SCT_SUB_OPT* record, OFFINF_KX* entry, uint32_t largestAlign);
    const OTPassContext m_cx;
    uint32_t m_merged = 0;
};

// The entry (optimize item string_unify), called by the optimizer's driver.
void sr_main(const OTPassContext& cx);
