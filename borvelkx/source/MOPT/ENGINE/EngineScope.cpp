/*
 * The Morel graph of the current scope: one node per block that takes part
 * (not the start, end, prologue or epilogue block, not a scope entry or
 * exit), keyed by its
 * depth-first number, with the edges between such blocks.  A node with a
 * predecessor outside carries the entry mark, one with a successor outside
 * (or with none, a block that ends the function) the exit mark.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_morel.h"
#include "MOPT/ENGINE/engine_table.h"

bool bblockIsInScope(const BBlock* b)
{
    if (!b) ENGINE_ERROR("bblockIsInScope: bblock is null.");
    if (b->Kind == BB_START || b->Kind == BB_END || !b->Ext) return false;
    /* the prologue and epilogue blocks take no computation: later phases
     * receive the parameters and build the frame there */
    if (b->Kind >= BB_FUNC_PRO && b->Kind <= BB_ENTRY_EPI) return false;
    if (b->Ext->BlockFlags & (EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT)) return false;
    return b->Ext->BelongingScope == current_scope;
}

MorelGraph* makeMorelGraph(int32_t last)
{
    if (last < 0) ENGINE_ERROR("mopt makeMorelGraph: bit length < 0.");
    MorelGraph* g = newMorelGraph(last);
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
        if (bblockIsInScope(b)) addMorelnode(g, b->Ext->DFN_No);
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!bblockIsInScope(b)) continue;
        MorelNode* n = dfnToMorelNode(g, b->Ext->DFN_No);
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
            if (bblockIsInScope(e->BBlock_))
                addEdgeMorel(g, e->BBlock_->Ext->DFN_No, b->Ext->DFN_No);
            else
                n->entry_mark = 1;
        }
        if (!b->HeadSuccList) n->exit_mark = 1;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (!bblockIsInScope(e->BBlock_)) {
                n->exit_mark = 1;
                break;
            }
    }
    return g;
}

void freeMorelGraph(MorelGraph* graph)
{
    if (graph) deleteAllBitset();
}

BBlock* getBBlockFromDFN(int32_t dfn)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
        if (b->Ext && b->Ext->DFN_No == dfn) return b;
    ENGINE_ERROR("mopt getBBlockFromDFN: BB not found.");
}
