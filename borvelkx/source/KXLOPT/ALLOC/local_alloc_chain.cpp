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
#include "MD/register_table.h"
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

int32_t block_of_point(int32_t p) { return RA_LayerTable[LA_Layer.layer_no].ppoints[p].block_no; }

/* Where a DSP register's spill code goes on the edges out of a block, a
 * general register taken from a bound value is free there only when that
 * value does not live on past the block: its own spill code keeps it in its
 * slot within the block alone. */
bool dead_after_block(int32_t victim, int32_t bb) { return !in_set(RA_BBlockTable[bb].LiveOut, victim); }

/* A general register of the DSP address set (R2-R5) that nothing occupies
 * at the point, to address a DSP register's slot; when none is free, one
 * taken from a register-bound value at the point, which the spill step then
 * keeps in its slot in the block (the general lists are spilled after the
 * DSP lists, so its store comes before and its reload after this code). */
int32_t scratch_register_at(int32_t point, bool on_edges)
{
    BitSet* set = LA_Layer.scratch_points;
    if (point < 0 || !set || (uint32_t)point >= BitSet_Size(set))
        fail(__LINE__, "the point of a DSP register's spill code is strange");
    BitSet_Clear(set);
    BitSet_Add(set, (uint32_t)point);
    const uint32_t saved = LA_Layer.class_mask;
    LA_Layer.class_mask = 0x3Cu;
    int32_t kind = RA_ID_WHOLE;
    const int32_t bb = block_of_point(point);
    int32_t r = pickBlockRegister(set, bb, RA_ID_WHOLE, &kind);
    if (r == -1)
        r = evictForRange(-1, set, bb, point, point, RA_ID_WHOLE, on_edges ? dead_after_block : nullptr);
    LA_Layer.class_mask = saved;
    BitSet_Clear(set);
    return r;
}

/* The register's words into (store) or out of its slot, placed by the anchor;
 * a DSP register's go through a general register free at the point. */
void transfer(int32_t reg_no, int32_t kind, bool store, ILNode* anchor, BBlock* block, bool before, int32_t point = -1)
{
    if (kind == RA_ID_DSP32 || kind == RA_ID_DSP_ACCUM || kind == RA_ID_DSP_CLASS0) {
        const int32_t slot = slot_of(reg_no, kind);
        const int32_t depth = laPushDepthAt(block, anchor, !before);
        const bool on_edges = point >= 0 && RA_BBlockTable[block_of_point(point)].block != block;
        const int32_t scratch = scratch_register_at(point, on_edges);
        std::vector<ILNode*> stmts = laDspSlotStmts(reg_no, kind, scratch, slot, store, depth);
        /* inserted one by one before an anchor or at the block's end they
         * keep their order; after an anchor or at the block's start they
         * go in reverse */
        if ((anchor != nullptr) != before)
            std::reverse(stmts.begin(), stmts.end());
        for (ILNode* st : stmts)
            laPlaceStmt(st, anchor, block, before);
        return;
    }
    /* in a 64-bit mode the slot of a general register is a doubleword, but
     * the register holds a word: no KX general register is wider.  The
     * register leaves are the allocator's own, as the write-back makes them:
     * the passes after allocation follow the register through the spill
     * code (a copy propagated into the taken register's other uses would
     * leave the store reading a register nothing sets). */
    const int32_t slot = slot_of(reg_no, kind);
    const int32_t depth = laPushDepthAt(block, anchor, !before);
    const auto word = [&](int32_t part, int32_t at) {
        laPlaceStmt(laSlotStmtOf(makeRegLeaf(!store, reg_no, part), part, at, store, depth), anchor, block, before);
    };
    if (kind == RA_ID_DOUBLE) {
        word(RA_ID_EVEN, slot);
        word(RA_ID_ODD, slot + 4);
        return;
    }
    word(kind, slot);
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
    const int32_t last_point = RA_BBlockTable[bb].last_ppoint;
    if (!s || IL_Kind(s) == IL_MACHINE_CALL || IL_Kind(s) == IL_LIL_ASSIGN || IL_Kind(s) == IL_MACHINE_CODE) {
        transfer(reg_no, kind, false, nullptr, block, false, last_point);
        return;
    }
    /* A jump reads no register of its own but its condition or index: the
     * reload goes before it unless the jump reads the taken register, which
     * the block's value leaves only there. */
    const bool conditional_call = IL_Kind(s) == IL_CONDITIONAL && is_call_assignment(IL_Op(s, 3));
    if (!conditional_call && !names_register(s, reg_no)) {
        transfer(reg_no, kind, false, s, block, true, last_point);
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
            transfer(reg_no, kind, false, nullptr, e->BBlock_, false, last_point);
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
                    transfer(reg_no, kind, false, laSpillAnchorBefore(stmt), block, true, r->ppoint_no);
                if (raRefKind(r) & 4u)
                    transfer(reg_no, kind, true, laSpillAnchorAfter(stmt), block, false, r->ppoint_no);
            }
            if (r == span->tail_in_block)
                break;
        }
    if (in_set(b.ReachIn, v))
        transfer(reg_no, kind, true, nullptr, block, true, b.first_ppoint);
    if (in_set(b.LiveOut, v))
        reload_at_block_end(bb, reg_no, kind);
}

} // namespace

/* --- Chain sharing ------------------------------------------------------------------------ */

namespace {

RA_PPoint* layer_points(void) { return RA_LayerTable[LA_Layer.layer_no].ppoints; }

/* The source of the assignment that a value's first reference defines. */
const ILNode* loaded_source(const RA_VarLayer* R)
{
    const RA_Reference* head = R->first_ref;
    if (!head || !head->node || !(raRefKind(head) & 4u) || (raRefKind(head) & 2u))
        return nullptr;
    const ILNode* parent = IL_Parent(head->node);
    if (parent && IL_Kind(parent) == IL_LINK_VARIABLE_CHILD)
        parent = IL_Parent(parent);
    if (!parent || IL_Kind(parent) != IL_LIL_ASSIGN || IL_Op(parent, 1) != head->node)
        return nullptr;
    return IL_Op(parent, 2);
}

int32_t definitions(const RA_VarLayer* R)
{
    int32_t n = 0;
    for (const RA_Reference* r = R->first_ref; r; r = r->next_of_var)
        n += (raRefKind(r) & 4u) ? 1 : 0;
    return n;
}

bool same_immediate(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_IMMEDIATE || IL_Kind(b) != IL_IMMEDIATE)
        return false;
    if ((IL_Header(a) & 0xE00000u) != (IL_Header(b) & 0xE00000u))
        return false;
    if ((IL_Word(a, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET) != (IL_Word(b, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET))
        return false;
    return Lil_ImmediateValue(a) == Lil_ImmediateValue(b);
}

bool same_loaded_value(const RA_VarLayer* a, const RA_VarLayer* b, uint32_t mode)
{
    const ILNode* x = loaded_source(a);
    const ILNode* y = loaded_source(b);
    if (!x || !y || IL_Kind(x) != IL_Kind(y) || IL_Shape(x) != IL_Shape(y) || IL_Shape(x) < IL_SHAPE_UNARY)
        return false;
    if (IL_GetNodeType(x).Attribute != IL_GetNodeType(y).Attribute ||
        IL_GetNodeType(x).TypeCode != IL_GetNodeType(y).TypeCode)
        return false;
    const ILNode* xa = IL_Op(x, 1);
    const ILNode* ya = IL_Op(y, 1);
    if (mode == 0x800 && xa && ya && IL_Kind(xa) == IL_LIL_CONST && IL_Kind(ya) == IL_LIL_CONST)
        return IL_Word(xa, IL_WORD_SYMBOL) != 0 && IL_Word(xa, IL_WORD_SYMBOL) == IL_Word(ya, IL_WORD_SYMBOL) &&
               IL_Shape(x) == IL_SHAPE_UNARY;
    if (mode == 0x800000)
        return IL_Shape(x) == IL_SHAPE_UNARY && same_immediate(xa, ya);
    /* an offset from one base register */
    if (IL_Shape(x) != IL_SHAPE_BINARY || !xa || !ya || IL_Kind(xa) != IL_REG || IL_Kind(ya) != IL_REG ||
        lilGetNodeRegister(xa) != lilGetNodeRegister(ya))
        return false;
    return same_immediate(IL_Op(x, 2), IL_Op(y, 2));
}

bool has_call_between(int32_t from, int32_t to)
{
    const RA_PPoint* points = layer_points();
    for (int32_t p = from; p <= to; ++p)
        if (raPointKind(points[p]) & (RA_PP_CALL | RA_PP_MILLICODE))
            return true;
    return false;
}

int32_t pick_reserved_for_chain(const BitSet* chain, int32_t first, int32_t last, const std::vector<int32_t>& members)
{
    const int32_t length = LA_Layer.gr_length;
    if (length == 0)
        return -1;
    int32_t busy = 0;
    for (int32_t i = 0; i < length; ++i)
        busy += laOccupancyDisjoint(ReservedGRList[i].reg_no, RA_ID_WHOLE, chain) ? 0 : 1;
    int32_t highest = 0;
    for (int32_t p = first; p <= last; ++p) {
        int32_t n = LA_Layer.pressure[(size_t)p];
        for (int32_t w : members) {
            const RA_VarLayer* R = RA_VariableTable[w].current_layer();
            if (R->first_ref && R->first_ref->ppoint_no <= p && p <= R->last_ref->ppoint_no)
                --n;
        }
        highest = std::max(highest, n);
    }
    if (highest > length - busy - 1)
        return -1;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t r = ReservedGRList[i].reg_no;
        if (laMaskAllows(r) && laOccupancyDisjoint(r, RA_ID_WHOLE, chain) && laSurvivesCalls(r, RA_ID_WHOLE, -1, chain)) {
            laOccupy(r, RA_ID_WHOLE, chain);
            return r;
        }
    }
    return -1;
}

void lower_pressure_over(const RA_VarLayer* R)
{
    if (!R->first_ref)
        return;
    for (int32_t p = R->first_ref->ppoint_no; p <= R->last_ref->ppoint_no; ++p)
        --LA_Layer.pressure[(size_t)p];
}

} // namespace

int32_t shareChainRegister(int32_t v)
{
    RA_Variable& var = var_of(v);
    RA_VarLayer* R = var.current_layer();
    if (!R->first_ref || definitions(R) != 1 || !loaded_source(R))
        return -1;
    const int32_t first = R->first_ref->ppoint_no;
    int32_t last = R->last_ref->ppoint_no;
    const int32_t block = layer_points()[first].block_no;
    const uint32_t mode = (R->var_attr & 0x800u) ? 0x800u : (R->var_attr & 0x400u) ? 0x400u : 0x800000u;
    std::vector<int32_t> members;
    std::vector<int32_t> ends; /* the chain's last point after each member */
    for (int32_t w = v + 1; w <= RA_VariableTable.last; ++w) {
        const RA_Variable& wv = var_of(w);
        const RA_VarLayer* rw = wv.current_layer();
        if (!rw || rw->layer_no != LA_Layer.layer_no || (wv.type_and_kind & RA_KW_HARD_REGISTER) || !rw->first_ref ||
            !(rw->var_attr & mode) || (rw->var_attr & RA_VA_DECIDED) || rw->preferred)
            continue;
        if (layer_points()[rw->first_ref->ppoint_no].block_no != block)
            break;
        if (raVarKind(wv) != raVarKind(var) || wv.dsp_mask != LA_Layer.class_mask ||
            rw->first_ref->ppoint_no <= last || definitions(rw) != 1 || !same_loaded_value(R, rw, mode))
            continue;
        members.push_back(w);
        last = std::max(last, rw->last_ref->ppoint_no);
        ends.push_back(last);
    }
    while (!members.empty() && has_call_between(first, ends.back())) {
        members.pop_back();
        ends.pop_back();
    }
    int32_t reg = -1;
    while (!members.empty()) {
        BitSet* chain = LA_Layer.chain_points;
        BitSet_Clear(chain);
        BitSet_AddRange(chain, (uint32_t)first, (uint32_t)ends.back());
        int32_t kind = RA_ID_WHOLE;
        reg = pickBlockRegister(chain, block, RA_ID_WHOLE, &kind);
        if (reg == -1)
            reg = pick_reserved_for_chain(chain, first, ends.back(), members);
        if (reg != -1)
            break;
        members.pop_back();
        ends.pop_back();
    }
    if (reg == -1)
        return -1;
    const int32_t end = ends.back();
    lower_pressure_over(R);
    RA_LiveRangeAddSpan(R, first, end);
    for (int32_t w : members) {
        RA_VarLayer* rw = var_of(w).current_layer();
        lower_pressure_over(rw);
        rw->reg_no = reg;
        rw->reg_type = RA_ID_WHOLE;
        /* the register already holds the value: the member's load goes */
        RA_Reference* load = rw->first_ref;
        LA_Layer.deletions.push_back(load->node);
        rw->first_ref = load->next_of_var;
        if (!rw->first_ref)
            rw->last_ref = nullptr;
        RA_LiveRangeAddSpan(rw, first, end);
        rw->var_attr |= RA_VA_DECIDED;
        BitSet_Add(LA_Layer.allocated, (uint32_t)w);
    }
    return reg;
}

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
