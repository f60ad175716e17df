/*
 * The successor of a block by edge kind and the kind of the block's exit.
 */
#include "hopt/hopt_edges.h"

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"

BBlock* Hopt_GetSuccOfEdgeKind(const BBlock* block, int32_t edge_kind)
{
    for (const BBlockEdge* e = block ? block->HeadSuccList : nullptr; e; e = e->Next)
        if (e->Kind == edge_kind)
            return e->BBlock_;
    LogicalError("hopt/hopt_edges", __LINE__, 1, "指定された種別のエッジは出ていない", nullptr);
}

int32_t Hopt_GetBBlockExitKind(const BBlock* block)
{
    for (const BBlockEdge* e = block ? block->HeadSuccList : nullptr; e; e = e->Next)
        switch (e->Kind) {
        case EDGE_OTHER: return HOPT_EXIT_OTHER;
        case EDGE_TAKEN:
        case EDGE_NOT_TAKEN: return HOPT_EXIT_BRANCH;
        case EDGE_SWITCH: return HOPT_EXIT_SWITCH;
        case EDGE_UNCOND: return HOPT_EXIT_UNCOND;
        default: break;
        }
    return HOPT_EXIT_NONE;
}
