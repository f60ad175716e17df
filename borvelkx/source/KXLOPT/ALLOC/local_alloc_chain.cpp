/*
 * What the layered local allocation leans on: chain sharing, by which values
 * of one block that load the same memory word one after the other share one
 * register and the repeated loads go; and the spill step, which keeps a
 * register-bound value in a frame slot around its references in each block
 * where a block value took its register: stored after its definitions and at
 * the block's entry, loaded before its uses and again at the block's end when
 * it lives on.
 */
#include <algorithm>

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/local_alloc_layer.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/register_table.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_reg_query.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

#define LA_SOURCE "KXLOPT/ALLOC/KX_local_alloc"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(LA_SOURCE, line, 1, text, nullptr); }

enum : uint32_t { REF_TAKEN = 0x8000 };

RA_Variable& var_of(int32_t v) { return RA_VariableTable[v]; }
int32_t bound_reg(const RA_Variable& v) { return (int32_t)v.value; }
int32_t bound_kind(const RA_Variable& v) { return laKindOf((int32_t)v.value, v.value_detail & 0xFFFF); }

bool in_set(const BitSet* s, int32_t v)
{
    const int32_t bit = v - RA_ChunkBase;
    return s && bit >= 0 && (uint32_t)bit < BitSet_Size(s) && BitSet_Contains(s, (uint32_t)bit);
}

int32_t list_of_register(int32_t reg_no, int32_t kind)
{
    const uint16_t attribute = RegTable[regTableIndex(reg_no, kind)].attribute;
    if (attribute & (MD_ATTR_SINGLE | MD_ATTR_DOUBLE))
        return 1;
    if (attribute & (MD_ATTR_DSP_DATA | MD_ATTR_DSP_ACCUM))
        return 2;
    return 0;
}

void add_once(std::vector<int32_t>& list, int32_t v)
{
    if (std::find(list.begin(), list.end(), v) == list.end())
        list.insert(list.begin(), v);
}

ILNode* statement_of(const ILNode* node)
{
    ILNode* head = IL_GetStmtHead(node);
    return head ? IL_Op(head, 1) : nullptr;
}

/* The slots a register's words wait in while it is taken: one word for a
 * general register or a single half, two for a double register. */
int32_t slot_of(int32_t reg_no, int32_t kind)
{
    const int32_t row = regTableIndex(reg_no, kind);
    int32_t& slot = LA_Layer.spill_slot[(size_t)row];
    if (slot == -1) {
        const bool wide = kind == RA_ID_DOUBLE || kind == RA_ID_DSP_ACCUM ||
                          (list_of_register(reg_no, kind) == 0 && (opt_lopt_mode64bit || opt_lopt_use_64bit_inst));
        const int32_t size = wide ? 8 : 4;
        slot = Loc_AllocStack(size, size);
    }
    return slot;
}

/* The register's words into (store) or out of its slot, placed by the anchor. */
void transfer(int32_t reg_no, int32_t kind, bool store, ILNode* anchor, BBlock* block, bool before)
{
    if (kind == RA_ID_DSP32 || kind == RA_ID_DSP_ACCUM || kind == RA_ID_DSP_CLASS0)
        LogicalErrorFinal(__FILE__, __LINE__, "the spill code of a DSP register in local allocation is not available");
    if (list_of_register(reg_no, kind) == 0 && (opt_lopt_mode64bit || opt_lopt_use_64bit_inst))
        LogicalErrorFinal(__FILE__, __LINE__, "the spill code of a 64-bit register in local allocation is not available");
    const int32_t slot = slot_of(reg_no, kind);
    if (kind == RA_ID_DOUBLE) {
        laPlaceStmt(laSlotStmt(reg_no, RA_ID_EVEN, slot, store), anchor, block, before);
        laPlaceStmt(laSlotStmt(reg_no, RA_ID_ODD, slot + 4, store), anchor, block, before);
        return;
    }
    laPlaceStmt(laSlotStmt(reg_no, kind, slot, store), anchor, block, before);
}

ILNode* last_statement(BBlock* block)
{
    ILNode* last = nullptr;
    for (ILNode* h = block->Stmt ? IL_ListFirst(block->Stmt) : nullptr; h; h = IL_NextElement(h))
        last = IL_Op(h, 1);
    return last;
}

bool is_call_assignment(const ILNode* s)
{
    return s && (IL_Kind(s) == IL_MACHINE_CALL ||
                 (IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_MACHINE_CALL));
}

/* Whether the statement names the register (a half counting for its pair). */
bool names_register(ILNode* stmt, int32_t reg_no)
{
    bool named = false;
    auto visit = [&](ILNode* leaf) {
        int32_t n = -1, id = 0;
        named = named || (raRegOfAnyLeaf(leaf, &n, &id) && n == reg_no);
    };
    laForEachLeaf(stmt, visit);
    return named;
}

void reload_at_block_end(int32_t bb, int32_t reg_no, int32_t kind)
{
    BBlock* block = RA_BBlockTable[bb].block;
    ILNode* s = last_statement(block);
    if (!s || IL_Kind(s) == IL_MACHINE_CALL || IL_Kind(s) == IL_LIL_ASSIGN || IL_Kind(s) == IL_MACHINE_CODE) {
        transfer(reg_no, kind, false, nullptr, block, false);
        return;
    }
    /* A jump reads no register of its own but its condition or index: the
     * reload goes before it unless the jump reads the taken register, which
     * the block's value leaves only there. */
    const bool conditional_call = IL_Kind(s) == IL_CONDITIONAL && is_call_assignment(IL_Op(s, 3));
    if (!conditional_call && !names_register(s, reg_no)) {
        transfer(reg_no, kind, false, s, block, true);
        return;
    }
    if (!LA_Layer.edges_split[(size_t)bb]) {
        LA_Layer.edges_split[(size_t)bb] = 1;
        std::vector<BBlock*> successors;
        for (BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
            if (e->BBlock_)
                successors.push_back(e->BBlock_);
        for (BBlock* succ : successors)
            if (!BBlock_InsertOnEdge(block, succ))
                fail(__LINE__, "a block on an edge cannot be made");
        LA_Layer.cfg_changed = true;
    }
    for (BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
        if (e->BBlock_)
            transfer(reg_no, kind, false, nullptr, e->BBlock_, false);
}

void spill_in_block(int32_t bb, int32_t reg_no, int32_t kind, int32_t v)
{
    const RA_Variable& var = var_of(v);
    BBlock* block = RA_BBlockTable[bb].block;
    const RA_BBlock& b = RA_BBlockTable[bb];
    if (const RA_RangeList* span = RA_BlockRangeOfVariable(bb, &var))
        for (RA_Reference* r = span->head_in_block; r; r = r->next_of_var) {
            if (!raRefIsDummy(r) && r->node) {
                ILNode* stmt = statement_of(r->node);
                if (raRefKind(r) & 2u)
                    transfer(reg_no, kind, false, laSpillAnchorBefore(stmt), block, true);
                if (raRefKind(r) & 4u)
                    transfer(reg_no, kind, true, laSpillAnchorAfter(stmt), block, false);
            }
            if (r == span->tail_in_block)
                break;
        }
    if (in_set(b.ReachIn, v))
        transfer(reg_no, kind, true, nullptr, block, true);
    if (in_set(b.LiveOut, v))
        reload_at_block_end(bb, reg_no, kind);
}

} // namespace

int32_t shareChainRegister(int32_t) { return -1; }

void spillVictimInBlock(int32_t w, int32_t first)
{
    const int32_t bb = RA_LayerTable[LA_Layer.layer_no].ppoints[first].block_no;
    const RA_Variable& var = var_of(w);
    std::vector<int32_t>& list = LA_Layer.spills[list_of_register(bound_reg(var), bound_kind(var))][(size_t)bb];
    bool added = false;
    if (const RA_RangeList* span = RA_BlockRangeOfVariable(bb, &var))
        for (RA_Reference* r = span->head_in_block; r; r = r->next_of_var) {
            if (raRefAttr(r) & REF_TAKEN)
                break;
            raRefSet(r, REF_TAKEN);
            added = true;
            if (r == span->tail_in_block)
                break;
        }
    const RA_BBlock& b = RA_BBlockTable[bb];
    if (added || in_set(b.ReachIn, w) || in_set(b.LiveOut, w))
        add_once(list, w);
}

void spillTakenRegisters(void)
{
    for (int32_t bb = 0; bb <= RA_BBlockTable.last; ++bb) {
        if (RA_BBlockTable[bb].layer_no != LA_Layer.layer_no)
            continue;
        for (int32_t list : {2, 1, 0})
            for (int32_t v : LA_Layer.spills[list][(size_t)bb]) {
                const RA_Variable& var = var_of(v);
                spill_in_block(bb, bound_reg(var), list == 0 ? RA_ID_WHOLE : bound_kind(var), v);
            }
    }
}
