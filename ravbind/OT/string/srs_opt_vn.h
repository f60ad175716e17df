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
using OTSRUdPhase1VN = OTSRUdPhase1Of<OTUdPhase1VN, OTSRUdTreeVN>;

// The VN family's part of the merge: the constants of the INDIRECT, ABS8 and
// ABS16 sections stay, and the VN family has no protected-area counts.
class OTSRSOptVN : public OTSRSOptOf<OTSRUdTreeVN> {
public:
    using OTSRSOptOf::OTSRSOptOf;
    uint16_t checkFamily(const SCT_SUB_OPT* record, const SYM_OPT*, uint8_t) override { return checkSection(record); }
    bool protectedCounters() const override { return false; }
    // 1 when a constant of the piece may take part, 0 when not.
    static uint16_t checkSection(const SCT_SUB_OPT* record);
};

// The pass on a VN link, called by sr_main.
void sr_mainVN(const OTPassContext& cx);
