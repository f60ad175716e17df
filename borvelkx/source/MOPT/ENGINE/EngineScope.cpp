/*
 * The Morel graph of the current scope: one node per block that takes part
 * (not the start, end, prologue or epilogue block, not a scope entry or
 * exit), keyed by its
 * depth-first number, with the edges between such blocks.  A node with a
 * predecessor outside carries the entry mark, one with a successor outside
 * (or with none, a block that ends the function) the exit mark.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_morel.h"
#include "MOPT/ENGINE/engine_table.h"
#include "Option/kx_option.h"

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

namespace {

/* The scope's blocks by their numbers as the chain gave them when last read,
 * for one opening of the engine and one scope.  An entry answers while its
 * block still has its number, belongs to the scope and is on the chain;
 * otherwise the chain is read again. */
struct DfnTable {
    uint32_t opening = 0;
    const Scope* scope = nullptr;
    std::vector<BBlock*> blocks;
} dfn_table;

BBlock* walk_for_dfn(int32_t dfn)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
        if (b->Ext && b->Ext->DFN_No == dfn) return b;
    return nullptr;
}

bool still_numbered(const BBlock* b, int32_t dfn)
{
    if (!b || !b->Ext || b->Ext->DFN_No != dfn || b->Ext->BelongingScope != current_scope) return false;
    const BBlock* prev = b->Ext->DFN_Prev;
    return b == current_scope->DFN_FirstBB || (prev && prev->Ext && prev->Ext->DFN_Next == b);
}

/* The first block of each number along the chain, as the walk finds it. */
void read_chain(void)
{
    dfn_table.opening = MoptEngine::Opening();
    dfn_table.scope = current_scope;
    dfn_table.blocks.clear();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Ext || b->Ext->DFN_No < 0) continue;
        const size_t k = (size_t)b->Ext->DFN_No;
        if (k >= dfn_table.blocks.size()) dfn_table.blocks.resize(k + 1, nullptr);
        if (!dfn_table.blocks[k]) dfn_table.blocks[k] = b;
    }
}

BBlock* table_entry(int32_t dfn)
{
    return dfn >= 0 && (size_t)dfn < dfn_table.blocks.size() ? dfn_table.blocks[(size_t)dfn] : nullptr;
}

} // namespace

BBlock* getBBlockFromDFN(int32_t dfn)
{
    BBlock* b = nullptr;
    if (!MoptEngine::IsOpen() || dfn < 0) {
        b = walk_for_dfn(dfn);
    } else {
        if (dfn_table.opening != MoptEngine::Opening() || dfn_table.scope != current_scope ||
            !still_numbered(table_entry(dfn), dfn))
            read_chain();
        b = table_entry(dfn);
        if (opt_dflow_test && b != walk_for_dfn(dfn))
            ENGINE_ERROR("mopt getBBlockFromDFN: the table differs from the chain.");
    }
    if (!b) ENGINE_ERROR("mopt getBBlockFromDFN: BB not found.");
    return b;
}
