// One piece of a unit in a linker section sub, with its SCT_SUB_OPT, for the
// unit tests of the records the optimizer keeps on a piece: the linker's
// piece, its object piece of the given size and the unit's node, and the
// optimizer's record of the piece, whose chains go with it.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"

struct OTTestPiece {
    OBSectionSub sub{OBSectionInfo()};
    CMListNode subNode{nullptr, nullptr, &sub};
    OBObjectSectionSub record;
    CMListNode recordNode{nullptr, nullptr, &record};
    CMListNode unitNode{nullptr, nullptr, nullptr};
    SCT_SUB_OPT* opt = static_cast<SCT_SUB_OPT*>(std::calloc(1, sizeof(SCT_SUB_OPT)));
    explicit OTTestPiece(uint32_t size = 0x10000) : record{&subNode, 0, size} {
        opt->sub_opt_objfil_posp = &unitNode;
        opt->sub_opt_obobsub_posp = &recordNode;
        opt->sub_opt_obsecsub_posp = &subNode;
        sub.setOptimizeInfo(opt);
    }
    ~OTTestPiece() { oc_freeSubOptChain(&sub); }
    OTTestPiece(const OTTestPiece&) = delete;
    OTTestPiece& operator=(const OTTestPiece&) = delete;
};
