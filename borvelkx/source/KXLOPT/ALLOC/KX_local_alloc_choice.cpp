/*
 * The register choice of the block-local allocation: each temporary, in order
 * of first reference, takes the first reserved register that no fixed use
 * holds over its range and no earlier temporary still holds; when none is
 * left, a scratch register that no statement of its range names, kept in a
 * frame slot around the range (or a DSP register free there); and the
 * temporary to send to the frame when no register is left at all.
 */
#include "KXLOPT/ALLOC/KX_local_alloc.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc_parts.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_reg_query.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

using namespace la_block;

/* --- Register choice --------------------------------------------------------------------- */

/* Whether no value bound to the entry's register holds it over a range:
 * the statements after the first up to the last, or the one statement of a
 * value defined and never used. */
static bool float_entry_free(int32_t entry, int32_t first, int32_t last)
{
    if (!fr_busy || !fr_busy[entry])
        return true;
    for (int32_t s = last > first ? first + 1 : first; s <= last; ++s)
        if (BitSet_Contains(fr_busy[entry], (uint32_t)s))
            return false;
    return true;
}

static bool range_is_free(int32_t position, int32_t first, int32_t last)
{
    if (!LA_BusySets || !LA_BusySets[position])
        return true;
    /* A value defined and never used still writes its register: not one
     * that holds a bound value across the statement (busy at it and after
     * it), as an argument waiting for its call does beside the dead second
     * word of a narrowed long long. */
    if (last <= first)
        return !BitSet_Contains(LA_BusySets[position], (uint32_t)first) || first >= LA_StmtLast ||
               !BitSet_Contains(LA_BusySets[position], (uint32_t)first + 1);
    /* only the words of the range: a test over the whole block's set would
     * make a long block quadratic */
    if (BitSet_MeetsRange(LA_BusySets[position], (uint32_t)first + 1, (uint32_t)last))
        return false;
    return !sharing_mode || !BitSet_MeetsRange(shared_range, (uint32_t)first + 1, (uint32_t)last);
}

static bool general_register_allowed(int32_t reg_no)
{
    if (current_branch_table && (reg_no == 0 || reg_no == 1))
        return false;
    return current_mask == 0xFFFFFF || (reg_no <= 9 && ((current_mask >> reg_no) & 1u));
}

int32_t pickReservedGR(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind)
{
    for (int32_t step = 0; step < length; ++step) {
        const int32_t i = (start + step) % length;
        ReservedReg& e = ReservedGRList[i];
        if (!general_register_allowed(e.reg_no) || e.occupant > first || !range_is_free(i, first, last))
            continue;
        e.occupant = last;
        if (sharing_mode && scratch_set && last > first)
            BitSet_AddRange(shared_range, (uint32_t)first + 1, (uint32_t)last);
        *kind = RA_ID_WHOLE;
        return e.reg_no;
    }
    return -1;
}

/* A half of a double register and the whole register overlap. */
static bool held_by_operand(int32_t reg_no, int32_t kind)
{
    for (int32_t i = 0; i < held_operand_count; ++i) {
        const HeldOperand& h = held_operands[i];
        if (h.reg_no == reg_no && (h.kind == kind || h.kind == RA_ID_DOUBLE || kind == RA_ID_DOUBLE))
            return true;
    }
    return false;
}

int32_t pickReservedFR(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind)
{
    for (int32_t i = start; i < length; ++i) {
        const int32_t half = (i - start) % 2 == 0 ? RA_ID_EVEN : RA_ID_ODD;
        if (ReservedFRList[i].occupant <= first && !held_by_operand(ReservedFRList[i].reg_no, half) &&
            float_entry_free(i, first, last)) {
            ReservedFRList[i].occupant = last;
            *kind = half;
            return ReservedFRList[i].reg_no;
        }
    }
    return -1;
}

int32_t pickReservedDR(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind)
{
    for (int32_t i = start; i + 1 < length; i += 2)
        if (ReservedFRList[i].occupant <= first && ReservedFRList[i + 1].occupant <= first &&
            !held_by_operand(ReservedFRList[i].reg_no, RA_ID_DOUBLE) && float_entry_free(i, first, last) &&
            float_entry_free(i + 1, first, last)) {
            ReservedFRList[i].occupant = ReservedFRList[i + 1].occupant = last;
            *kind = RA_ID_DOUBLE;
            return ReservedFRList[i].reg_no;
        }
    return -1;
}

static int32_t pick_dsp(int32_t first, int32_t last, int32_t start, int32_t length, bool accumulators, int32_t* kind)
{
    for (int32_t i = start; i < length; ++i) {
        ReservedReg& e = ReservedDSPList[i];
        if (accumulators && e.reg_no != 71 && e.reg_no != 72)
            continue;
        const bool allowed = current_mask == 0xFFFFFF || ((current_mask >> (16 + e.reg_no - 67)) & 1u);
        if (!allowed || e.occupant > first)
            continue;
        e.occupant = last;
        *kind = accumulators ? RA_ID_DSP_ACCUM : RA_ID_DSP32;
        return e.reg_no;
    }
    /* Without optimization no variable lives in a DSP register and every
     * one is a scratch register of the convention, so a value that no call
     * crosses may take any register of its groups. */
    if (opt_back_is_optimize)
        return -1;
    for (int32_t s = first + 1; s < last; ++s)
        if (LA_Stmts[s].StmtKind == LA_STMT_CALL)
            return -1;
    static const int32_t order[8] = {67, 68, 69, 70, 73, 74, 71, 72};
    for (int32_t reg_no : order) {
        if (accumulators && reg_no != 71 && reg_no != 72)
            continue;
        bool reserved = false;
        for (int32_t i = 0; i < length; ++i)
            reserved = reserved || ReservedDSPList[i].reg_no == reg_no;
        const bool allowed = current_mask == 0xFFFFFF || ((current_mask >> (16 + reg_no - 67)) & 1u);
        if (reserved || !allowed || dsp_busy[reg_no - 67] > first)
            continue;
        dsp_busy[reg_no - 67] = last;
        *kind = accumulators ? RA_ID_DSP_ACCUM : RA_ID_DSP32;
        return reg_no;
    }
    return -1;
}

int32_t pickReservedDSP(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind)
{
    return pick_dsp(first, last, start, length, false, kind);
}

int32_t pickReservedAccumulator(int32_t first, int32_t last, int32_t start, int32_t length, int32_t* kind)
{
    return pick_dsp(first, last, start, length, true, kind);
}

/* Whether a statement names the register: a register leaf of it, a half of
 * a double register counting for the pair and the pair for each half. */
bool la_block::statement_names(ILNode* node, int32_t reg_no)
{
    if (!node)
        return false;
    const int32_t k = IL_Kind(node);
    if (k == IL_REG || k == IL_OPT_REG || k == IL_LIL_TEMP || k == IL_LIL_OPT_TEMP) {
        const int32_t code = lilGetNodeRegister(node);
        return code > 0 && regTableRegNoOfCode(code, nullptr) == reg_no;
    }
    return IL_AnyChild(node, [reg_no](ILNode* c) { return statement_names(c, reg_no); });
}

static bool is_call_statement(const ILNode* s)
{
    if (!s)
        return false;
    if (IL_Kind(s) == IL_MACHINE_CALL)
        return true;
    return IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_MACHINE_CALL;
}

/* The statements from one to another in block order, both included. */
template <class F> static bool each_statement_between(ILNode* from, ILNode* to, F visit)
{
    for (ILNode* head = IL_GetStmtHead(from); head; head = IL_NextElement(head)) {
        if (!visit(IL_Op(head, 1)))
            return false;
        if (IL_Op(head, 1) == to)
            return true;
    }
    return true;
}

/* Whether nothing reads the register from after the statement to the
 * return that ends the block.  The caller expects nothing of a scratch
 * register, so a borrow whose range ends in the copy of the returned value
 * into R0 keeps nothing: a restore after that copy, from a slot beyond the
 * short displacement, would build its address in R0. */
static bool unread_until_return(ILNode* after, int32_t reg_no)
{
    ILNode* head = IL_GetStmtHead(after);
    for (head = head ? IL_NextElement(head) : nullptr; head; head = IL_NextElement(head)) {
        ILNode* s = IL_Op(head, 1);
        if (!s)
            continue;
        if (IL_Kind(s) == IL_LIL_RETURN)
            return true;
        if (statement_names(s, reg_no) || is_call_statement(s) || IL_Kind(s) == IL_MACHINE_CODE ||
            IL_Kind(s) == IL_CONDITIONAL || IL_Kind(s) == IL_BRANCH_TABLE)
            return false;
    }
    return false;
}

/* --- DSP registers free over a range ------------------------------------------------- */

/* The DSP register (bit n for number 67 + n) of a leaf, its guard part
 * counting for the accumulator. */
/* Whether a borrow of the block holds the register (any part of it) at a
 * position from..to. */
static bool held_by_borrow(int32_t reg_no, int32_t from, int32_t to)
{
    for (const Borrow& w : borrows)
        if (w.reg_no == reg_no && w.from <= to && from <= w.to)
            return true;
    return false;
}

static uint32_t dsp_bit_of(const ILNode* leaf)
{
    const int32_t k = IL_Kind(leaf);
    if (k != IL_REG && k != IL_OPT_REG && k != IL_LIL_TEMP && k != IL_LIL_OPT_TEMP)
        return 0;
    const int32_t code = lilGetNodeRegister(leaf);
    if (code >= 84 && code <= 91)
        return 1u << (code - 84);
    if (code == 96 || code == 97) /* A0G, A1G */
        return 1u << (code - 96 + 4);
    return 0;
}

/* The DSP registers a statement writes whole, and those it reads; a call
 * writes them all, the convention keeping none.  A part written (the guard
 * of an accumulator) counts as read, for the rest of the register lives on. */
static void dsp_effect(ILNode* s, uint32_t* defs, uint32_t* uses)
{
    *defs = *uses = 0;
    if (!s)
        return;
    if (IL_Kind(s) == IL_COMBINE) {
        uint32_t d = 0, u = 0;
        for (ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e)) {
            dsp_effect(e, &d, &u);
            *uses |= u & ~*defs;
            *defs |= d;
        }
        return;
    }
    ILNode* target = IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 1) : nullptr;
    auto visit = [&](ILNode* leaf) {
        const uint32_t bit = dsp_bit_of(leaf);
        if (!bit)
            return;
        const bool paired = target && IL_Kind(target) == IL_PAIR && IL_ParentThroughLinks(leaf) == target;
        const bool written = leaf == target || paired;
        const int32_t code = lilGetNodeRegister(leaf);
        if (written && code != 96 && code != 97)
            *defs |= bit;
        else
            *uses |= bit;
    };
    laForEachLeaf(s, visit);
    if (is_call_statement(s))
        *defs |= 0xFFu;
}

static uint32_t dsp_live_before(ILNode* s, uint32_t live_after)
{
    uint32_t d = 0, u = 0;
    dsp_effect(s, &d, &u);
    return (live_after & ~d) | u;
}

static uint32_t dsp_live_into(const BBlock* b, uint32_t live_out)
{
    std::vector<ILNode*> stmts;
    if (b->Stmt)
        for (ILNode* head = IL_ListFirst(b->Stmt); head; head = IL_NextElement(head))
            stmts.push_back(IL_Op(head, 1));
    uint32_t live = live_out;
    for (auto it = stmts.rbegin(); it != stmts.rend(); ++it)
        live = dsp_live_before(*it, live);
    return live;
}

/* Which DSP registers global values hold at each block's end, by the
 * registers the global allocation wrote into the code. */
void la_block::compute_dsp_liveness(void)
{
    dsp_live_out.clear();
    /* only the DSP models have DSP temporaries to place */
    if (!current_function || !MD_CpuHasDsp()) return;
    std::unordered_map<const BBlock*, uint32_t> live_in;
    for (bool changed = true; changed;) {
        changed = false;
        for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence) {
            uint32_t out = 0;
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                out |= live_in[e->BBlock_];
            const uint32_t in = dsp_live_into(b, out);
            if (out != dsp_live_out[b] || in != live_in[b]) {
                changed = true;
                dsp_live_out[b] = out;
                live_in[b] = in;
            }
        }
    }
}

/* The DSP registers live right after a statement of the current block. */
static uint32_t dsp_live_after(ILNode* stmt)
{
    std::vector<ILNode*> after;
    bool seen = false;
    if (current_block && current_block->Stmt)
        for (ILNode* head = IL_ListFirst(current_block->Stmt); head; head = IL_NextElement(head)) {
            if (seen)
                after.push_back(IL_Op(head, 1));
            seen = seen || IL_Op(head, 1) == stmt;
        }
    auto found = dsp_live_out.find(current_block);
    uint32_t live = found == dsp_live_out.end() ? 0xFFu : found->second;
    for (auto it = after.rbegin(); it != after.rend(); ++it)
        live = dsp_live_before(*it, live);
    return live;
}

static bool is_call_statement(const ILNode* s);
template <class F> static bool each_statement_between(ILNode* from, ILNode* to, F visit);

/* A data register (X0, X1, Y0, Y1) that a global value holds over the range
 * and no statement of the range names: its word is kept in a frame slot
 * around the range, through R0, which the DSP register moves to and from. */
static int32_t borrow_held_dsp_register(int32_t list, ILNode* first_stmt, ILNode* last_stmt, int32_t* number,
                                        int32_t* kind)
{
    if (list != 4)
        return 0;
    if (IL_Kind(last_stmt) == IL_CONDITIONAL || IL_Kind(last_stmt) == IL_BRANCH_TABLE ||
        IL_Kind(last_stmt) == IL_LIL_RETURN || is_call_statement(last_stmt))
        return 0;
    ILNode* save_at = laSpillAnchorBefore(first_stmt);
    ILNode* restore_at = laSpillAnchorAfter(last_stmt);
    if (!lil_position.count(save_at) || !lil_position.count(restore_at) || !laFrameIsSetAt(save_at))
        return 0;
    const int32_t from = lil_position[save_at], to = lil_position[restore_at];
    const bool clean = each_statement_between(save_at, restore_at, [&](ILNode* s) {
        return !laMovesStackPointer(s) && (s == first_stmt || (!is_call_statement(s) && IL_Kind(s) != IL_MACHINE_CODE));
    });
    if (!clean)
        return 0;
    for (int32_t r = 67; r <= 70; ++r) {
        const bool allowed = current_mask == 0xFFFFFF || ((current_mask >> (16 + r - 67)) & 1u);
        if (!allowed || list_has_register(r, ReservedDSPList, LA_ReservedDSP))
            continue;
        if (held_by_borrow(r, from, to))
            continue;
        if (!each_statement_between(save_at, restore_at, [r](ILNode* s) { return !statement_names(s, r); }))
            continue;
        borrows.push_back(Borrow{r, RA_ID_DSP32, from, to, save_at, restore_at, true});
        *number = r;
        *kind = RA_ID_DSP32;
        return 1;
    }
    return 0;
}

/* Whether a statement after the first up to the last names the register. */
static bool named_after(ILNode* first_stmt, ILNode* last_stmt, int32_t reg_no, bool with_last = true)
{
    ILNode* first_head = IL_GetStmtHead(first_stmt);
    ILNode* last_head = IL_GetStmtHead(last_stmt);
    if (!first_head || first_head == last_head)
        return false;
    for (ILNode* head = IL_NextElement(first_head); head; head = IL_NextElement(head)) {
        if (head == last_head && !with_last)
            return false;
        if (statement_names(IL_Op(head, 1), reg_no))
            return true;
        if (head == last_head)
            return false;
    }
    return false;
}

/* A DSP register that holds no global value over the range, that no
 * statement of the range names after its first (which may read the value
 * dying there) and that no other borrow of the block holds is taken as it
 * is: nothing needs saving.  No call may lie inside the range, which would
 * clobber the temporary. */
static int32_t borrow_dsp_register(int32_t list, int32_t first, int32_t last, int32_t* number, int32_t* kind)
{
    ILNode* first_stmt = LA_Stmts[first].Stmt;
    ILNode* last_stmt = LA_Stmts[last].Stmt;
    if (!lil_position.count(first_stmt) || !lil_position.count(last_stmt))
        return 0;
    const int32_t from = lil_position[first_stmt], to = lil_position[last_stmt];
    for (int32_t s = first + 1; s < last; ++s)
        if (LA_Stmts[s].StmtKind == LA_STMT_CALL)
            return 0;
    const uint32_t live = dsp_live_after(last_stmt);
    uint32_t first_defs = 0, first_uses = 0, last_defs = 0, last_uses = 0;
    dsp_effect(first_stmt, &first_defs, &first_uses);
    dsp_effect(last_stmt, &last_defs, &last_uses);
    const int32_t part = list == 5 ? RA_ID_DSP_ACCUM : RA_ID_DSP32;
    for (int32_t r = 67; r <= 74; ++r) {
        const uint32_t bit = 1u << (r - 67);
        if (list == 5 && r != 71 && r != 72)
            continue;
        /* The statement where the value dies reads it before it writes its
         * target: a register that statement writes whole, and reads in no
         * other operand, holds nothing else until then (a shift of the
         * value into the accumulator that then takes the result). */
        const bool taken_at_last = first != last && (last_defs & bit) && !(last_uses & bit);
        const bool allowed = current_mask == 0xFFFFFF || ((current_mask >> (16 + r - 67)) & 1u);
        if (!allowed || list_has_register(r, ReservedDSPList, LA_ReservedDSP) || ((live & bit) && !taken_at_last) ||
            (first_defs & bit))
            continue;
        if (held_by_borrow(r, from, to))
            continue;
        if (named_after(first_stmt, last_stmt, r, !taken_at_last))
            continue;
        borrows.push_back(Borrow{r, part, from, to, first_stmt, last_stmt, false});
        *number = r;
        *kind = part;
        return 1;
    }
    return borrow_held_dsp_register(list, first_stmt, last_stmt, number, kind);
}

int32_t borrowFreeRegister(int32_t list, int32_t first, int32_t last, int32_t* number, int32_t* kind)
{
    if (opt_lopt_all_spill)
        return 0;
    if (list < 1 || list > 5)
        fail(__LINE__, "the register kind is strange");
    if (current_temp < 0)
        return 0;
    if (list > 3)
        return borrow_dsp_register(list, first, last, number, kind);
    /* The register holds nothing of the temporary before its definition, so
     * a value live into the block cannot borrow one. */
    const LocalTemp* t = &LA_Temps[current_temp];
    if (!t->FirstRef || t->FirstRef->Mode != LA_DEF || !current_block)
        return 0;
    ILNode* first_stmt = LA_Stmts[first].Stmt;
    ILNode* last_stmt = LA_Stmts[last].Stmt;
    /* A range that ends in a call or at the return keeps nothing of the
     * scratch register, which the call clobbers anyway and the caller does
     * not expect kept.  Otherwise the restore follows the last statement,
     * which must leave room after it in the block. */
    const bool ends_in_call = is_call_statement(last_stmt) || IL_Kind(last_stmt) == IL_LIL_RETURN;
    /* Nor does a range that starts with the call defining the value (its
     * result, copied out of R0): what the register held before the call is
     * lost in it for everyone, so nothing is saved nor restored, and a
     * register whose own range ended in that call's arguments is free. */
    const bool starts_at_call = first != last && is_call_statement(first_stmt);
    const bool keep = !ends_in_call && !starts_at_call;
    if (keep && (IL_Kind(last_stmt) == IL_CONDITIONAL || IL_Kind(last_stmt) == IL_BRANCH_TABLE))
        return 0;
    ILNode* save_at = keep ? laSpillAnchorBefore(first_stmt) : first_stmt;
    ILNode* restore_at = keep ? laSpillAnchorAfter(last_stmt) : last_stmt;
    if (!lil_position.count(save_at) || !lil_position.count(restore_at))
        return 0;
    const int32_t from = lil_position[save_at], to = lil_position[restore_at];
    /* A call or inline code inside the range may clobber any scratch
     * register; the slot is addressed from a stack pointer that must stay.
     * A call that defines the temporary is no harm: the register's content
     * before it is lost in the call for everyone. */
    if (keep && !laFrameIsSetAt(save_at))
        return 0;
    const bool clean = each_statement_between(save_at, restore_at, [&](ILNode* s) {
        return (!keep || !laMovesStackPointer(s)) &&
               (s == first_stmt || s == last_stmt || (!is_call_statement(s) && IL_Kind(s) != IL_MACHINE_CODE));
    });
    if (!clean)
        return 0;
    /* The candidates in order: R0 to R15; for a single-precision value the
     * two halves of DR0 to DR14, for a double-precision one the pairs.  A
     * statement that names a half names its pair, and the pair both halves. */
    struct Candidate {
        int32_t reg_no, kind;
    };
    std::vector<Candidate> candidates;
    if (list == 1) {
        for (int32_t r = 0; r <= 15; ++r)
            if (general_register_allowed(r) && !isReservedRegister(r, 1))
                candidates.push_back({r, RA_ID_WHOLE});
    } else {
        for (int32_t r = RA_NO_DR0; r <= RA_NO_DR14; ++r) {
            if (isReservedRegister(r, 2))
                continue;
            if (list == 2) {
                candidates.push_back({r, RA_ID_EVEN});
                candidates.push_back({r, RA_ID_ODD});
            } else {
                candidates.push_back({r, RA_ID_DOUBLE});
            }
        }
    }
    auto overlaps = [](int32_t a, int32_t b) { return a == b || a == RA_ID_DOUBLE || b == RA_ID_DOUBLE; };
    for (const Candidate& c : candidates) {
        bool scratch = true;
        for (int32_t part : {c.kind == RA_ID_DOUBLE ? RA_ID_EVEN : c.kind, c.kind == RA_ID_DOUBLE ? RA_ID_ODD : c.kind})
            scratch = scratch && (RegTable[regTableIndex(c.reg_no, part)].usage & MD_USAGE_SCRATCH);
        if (!scratch)
            continue;
        bool taken = false;
        for (const Borrow& w : borrows)
            taken = taken || (w.reg_no == c.reg_no && overlaps(w.kind, c.kind) && w.from <= to && from <= w.to &&
                              !(starts_at_call && !w.keep && w.to == from && w.last == first_stmt));
        if (taken)
            continue;
        const int32_t r = c.reg_no;
        const bool named = !each_statement_between(save_at, restore_at, [r](ILNode* s) { return !statement_names(s, r); });
        if (named)
            continue;
        borrows.push_back(Borrow{c.reg_no, c.kind, from, to, save_at, restore_at, keep && !(laDefinesR0(restore_at) && unread_until_return(restore_at, r))});
        *number = c.reg_no;
        *kind = c.kind;
        return 1;
    }
    return 0;
}

int32_t reuseLoadTarget(int32_t temp_no)
{
    if (opt_lopt_new_local_alloc)
        return -1;
    const LocalTemp* t = &LA_Temps[temp_no];
    const LocalRef* last = t->LastRef;
    if (!last || last == t->FirstRef || last->StmtNo != t->FirstRef->StmtNo + 1 || last->Mode != LA_USE)
        return -1;
    ILNode* load = IL_Parent(last->Node);
    if (!load || IL_Kind(load) != IL_LOAD || IL_Op(load, 1) != last->Node || ((IL_Header(load) >> 10) & 0x1F) != 1)
        return -1;
    if (!IL_Op(load, 2) || IL_Kind(IL_Op(load, 2)) != IL_IMMEDIATE)
        return -1;
    ILNode* assign = IL_Parent(load);
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 2) != load)
        return -1;
    ILNode* target = IL_Op(assign, 1);
    if (!target || (IL_Kind(target) != IL_REG && IL_Kind(target) != IL_OPT_REG))
        return -1;
    return regTableRegNoOfCode(lilGetNodeRegister(target), nullptr);
}

int32_t shareValueRegister(int32_t temp_no)
{
    LocalTemp* self = &LA_Temps[temp_no];
    const int32_t kind = LocalTemp_ValueKind(self);
    /* the candidates, highest number first */
    int32_t candidates[64];
    int32_t count = 0;
    for (int32_t t = LA_TempLast; t > temp_no && count < 64; --t) {
        const LocalTemp* o = &LA_Temps[t];
        if ((o->Flags & LA_FIXED_REGISTER) || o->Reg != -1 || LocalTemp_ValueKind(o) != kind || !o->FirstRef)
            continue;
        const bool same = kind == LA_VALUE_LITERAL ? o->Value == self->Value && o->ValueOffset == self->ValueOffset
                                                   : o->Value == 0 && self->Value == 0;
        if (same)
            candidates[count++] = t;
    }
    const int32_t first = self->FirstRef->StmtNo;
    int32_t head = 0;
    while (head < count) {
        const int32_t end = LA_Temps[candidates[head]].LastRef->StmtNo;
        bool blocked = false;
        for (int32_t s = first; s < end && !blocked; ++s)
            blocked = LA_Stmts[s].StmtKind == LA_STMT_CALL || LA_Stmts[s].Pressure >= LA_ReservedGR;
        int32_t reg = -1, reg_kind = 0;
        if (!blocked) {
            sharing_mode = true;
            const int32_t start = opt_lopt_round_robin_for_local && LA_ReservedGR ? temp_no % LA_ReservedGR : 0;
            reg = pickReservedGR(first, end, start, LA_ReservedGR, &reg_kind);
            sharing_mode = false;
        }
        if (reg != -1) {
            for (int32_t i = head; i < count; ++i) {
                LocalTemp* o = &LA_Temps[candidates[i]];
                o->Reg = reg;
                o->Kind = (o->Kind & ~0xFFFFu) | (uint32_t)RA_ID_WHOLE;
                o->Flags |= LA_VALUE_SHARED;
                /* the shared register already holds the value: the later load goes */
                LocalRef* load = o->FirstRef;
                o->FirstRef = load->Next;
                if (o->FirstRef)
                    o->FirstRef->Prev = nullptr;
                if (ILNode* s = statement_of(load->Node))
                    shared_loads.push_back(s);
            }
            return reg;
        }
        ++head;
    }
    return -1;
}

static int32_t self_reference_position(const LocalTemp* t)
{
    for (const LocalRef* r = t->FirstRef; r; r = r->Next) {
        if (r->Mode != LA_DEF)
            continue;
        ILNode* assign = IL_Parent(r->Node);
        if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 1) != r->Node)
            continue;
        ILNode* source = IL_Op(assign, 2);
        switch (source ? IL_Kind(source) : 0) {
        case IL_AND: case IL_EXCLUSIVE_OR: case IL_OR: case IL_INT_ADD: case IL_INT_SUB: case IL_FLOAT_ADD:
        case IL_FLOAT_SUB: case IL_FLOAT_MPY: case IL_FLOAT_DIV: case IL_FLOAT_ABS: case IL_FLOAT_SQRT:
        case IL_FLOAT_NEG: case IL_LEFT_SHIFT: case IL_RIGHT_SHIFT: case IL_FLOAT_MPY_ADDSUB:
        case IL_FLOAT_RECIPROCAL: case IL_RIGHT_ROTATE: case IL_LEFT_ROTATE: {
            ILNode* first = IL_Op(source, 1);
            if (!first || IL_Kind(first) != IL_LIL_OPT_TEMP || lilGetNodeRegister(first) == 0)
                continue;
            const int32_t reg = regTableRegNoOfCode(lilGetNodeRegister(first), nullptr);
            for (int32_t i = 0; i < LA_ReservedGR; ++i)
                if (ReservedGRList[i].reg_no == reg)
                    return i;
            continue;
        }
        default:
            continue;
        }
    }
    return -1;
}

/* The register an operand holds at its statement, as far as the block's
 * allocation has decided it. */
static bool operand_register(const ILNode* leaf, int32_t* reg_no, int32_t* kind)
{
    if (!leaf)
        return false;
    const int32_t k = IL_Kind(leaf);
    if ((k == IL_LIL_TEMP || k == IL_LIL_OPT_TEMP) && lilGetNodeRegister(leaf) == 0) {
        const int32_t no = temp_no_of(temp_key(leaf), false);
        if (no < 0)
            return false;
        const LocalTemp* o = &LA_Temps[no];
        if ((o->Flags & LA_FIXED_REGISTER) || o->Reg == -1)
            return false;
        *reg_no = o->Reg;
        *kind = LocalTemp_RegKind(o);
        return true;
    }
    if (k != IL_REG && k != IL_OPT_REG && k != IL_LIL_TEMP && k != IL_LIL_OPT_TEMP)
        return false;
    return raRegOfAnyLeaf(leaf, reg_no, kind);
}

/* Only the statement of the first reference matters: a temporary defined
 * there takes its register from that statement on, so any other operand of
 * a later definition that holds the register would still be live over the
 * temporary's range and keep the register from it anyway. */
static void note_held_operands(const LocalTemp* t)
{
    held_operand_count = 0;
    const LocalRef* r = t->FirstRef;
    if (!r || r->Mode != LA_DEF)
        return;
    ILNode* assign = IL_Parent(r->Node);
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 1) != r->Node || !IL_Op(assign, 2))
        return;
    ILNode* source = IL_Op(assign, 2);
    int from = 0, to = -1;
    switch (IL_Kind(source)) {
    case IL_FLOAT_SUB: case IL_FLOAT_DIV:
        from = to = 2;
        break;
    case IL_FLOAT_MPY_ADDSUB: /* the addend is the one overwritten */
        from = 1;
        to = 2;
        break;
    default:
        return;
    }
    for (int i = from; i <= to; ++i) {
        HeldOperand h{-1, 0};
        if (operand_register(IL_Op(source, i), &h.reg_no, &h.kind))
            held_operands[held_operand_count++] = h;
    }
}

/* A floating register leaf's register and part, when it is one of the
 * temporary's class (a double pair for class 2, a single half for class 1). */
static bool float_register_of_class(const ILNode* leaf, int32_t cls, int32_t* reg_no, int32_t* kind)
{
    if (!leaf || (IL_Kind(leaf) != IL_REG && IL_Kind(leaf) != IL_OPT_REG) || lilGetNodeRegister(leaf) == 0)
        return false;
    if (!raRegOfAnyLeaf(leaf, reg_no, kind))
        return false;
    return cls == 2 ? *kind == RA_ID_DOUBLE : *kind == RA_ID_EVEN || *kind == RA_ID_ODD;
}

/* Whether a temporary of this block already given the register overlaps
 * the statements first to last (a range that ends at first may share). */
static bool register_taken_by_temp(int32_t self, int32_t reg_no, int32_t kind, int32_t first, int32_t last)
{
    for (int32_t i = 0; i <= LA_TempLast; ++i) {
        const LocalTemp* o = &LA_Temps[i];
        if (i == self || o->Reg != reg_no || !o->FirstRef || !o->LastRef)
            continue;
        const int32_t k = LocalTemp_RegKind(o);
        if (k != kind && k != RA_ID_DOUBLE && kind != RA_ID_DOUBLE)
            continue;
        if (o->LastRef->StmtNo > first && o->FirstRef->StmtNo < last)
            return true;
    }
    return false;
}

/* A floating temporary that only carries a value from one statement to a
 * copy in the next takes the register at the copy's other side, which makes
 * the copy a move of a register onto itself, deleted later:
 *   T = load (or conversion, copy); R = copy T   ->  R = load
 *   T = copy R; store = T                        ->  store = R
 * The temporary lives in no other statement, so R is free for it: in the
 * first form R is written by the copy right after and not read by the
 * statement that defines T; in the second the store writes no register. */
static int32_t copy_partner_register(int32_t temp_no, int32_t cls, int32_t* kind)
{
    const LocalTemp* t = &LA_Temps[temp_no];
    const LocalRef* def = t->FirstRef;
    const LocalRef* use = t->LastRef;
    if (!opt_back_is_optimize || !def || !use || def->Next != use || def->Mode != LA_DEF || use->Mode != LA_USE ||
        use->StmtNo != def->StmtNo + 1)
        return -1;
    ILNode* def_assign = IL_Parent(def->Node);
    if (!def_assign || IL_Kind(def_assign) != IL_LIL_ASSIGN || IL_Op(def_assign, 1) != def->Node || !IL_Op(def_assign, 2))
        return -1;
    ILNode* source = IL_Op(def_assign, 2);
    ILNode* use_parent = IL_Parent(use->Node);
    int32_t reg = -1;
    ILNode* naming = nullptr; /* the statement that must not name R */
    if (use_parent && IL_Kind(use_parent) == IL_FLOAT_COPY && IL_Op(use_parent, 1) == use->Node) {
        ILNode* copy_assign = IL_Parent(use_parent);
        if (!copy_assign || IL_Kind(copy_assign) != IL_LIL_ASSIGN || IL_Op(copy_assign, 2) != use_parent)
            return -1;
        const int32_t k = IL_Kind(source);
        if (k != IL_LOAD && k != IL_FLOAT_CONVERT && k != IL_FLOAT_COPY)
            return -1;
        if (!float_register_of_class(IL_Op(copy_assign, 1), cls, &reg, kind))
            return -1;
        naming = def_assign;
    } else if (use_parent && IL_Kind(use_parent) == IL_LIL_ASSIGN && IL_Op(use_parent, 2) == use->Node &&
               IL_Op(use_parent, 1) && IL_Kind(IL_Op(use_parent, 1)) == IL_STORE) {
        if (IL_Kind(source) != IL_FLOAT_COPY || !float_register_of_class(IL_Op(source, 1), cls, &reg, kind))
            return -1;
        naming = use_parent;
    } else {
        return -1;
    }
    if (statement_names(naming, reg) || register_taken_by_temp(temp_no, reg, *kind, def->StmtNo, use->StmtNo))
        return -1;
    /* a reserved entry of the register is held over the range, as a picker
     * holds the entry it hands out */
    for (int32_t i = 0; i < 2 * LA_ReservedFR; ++i) {
        const int32_t half = i % 2 == 0 ? RA_ID_EVEN : RA_ID_ODD;
        if (ReservedFRList[i].reg_no == reg && (*kind == RA_ID_DOUBLE || *kind == half)) {
            if (ReservedFRList[i].occupant > def->StmtNo || !float_entry_free(i, def->StmtNo, use->StmtNo))
                return -1;
        }
    }
    for (int32_t i = 0; i < 2 * LA_ReservedFR; ++i) {
        const int32_t half = i % 2 == 0 ? RA_ID_EVEN : RA_ID_ODD;
        if (ReservedFRList[i].reg_no == reg && (*kind == RA_ID_DOUBLE || *kind == half))
            ReservedFRList[i].occupant = use->StmtNo;
    }
    return reg;
}

/* A temporary that one of its references wants in a register of its own
 * (the index of a branch table in R0), or whose last reference is a copy
 * into a register (an argument placed for its call), may hold that register
 * over its whole range when nothing else there names it, no other
 * temporary or borrow holds it and no call lies inside: with no reserved
 * register left (none may be reserved) and none to borrow, that is a
 * register it can have, and the copy becomes a move of the register onto
 * itself. */
static int32_t bound_register_over_range(int32_t temp_no, int32_t first, int32_t last)
{
    const LocalTemp* t = &LA_Temps[temp_no];
    if (!t->FirstRef || t->FirstRef->Mode != LA_DEF)
        return -1;
    int32_t reg = -1;
    for (const LocalRef* r = t->FirstRef; r && reg == -1; r = r->Next)
        if (const int32_t code = lilGetNodeRegister(r->Node))
            reg = regTableRegNoOfCode(code, nullptr);
    /* the destination of a copy that reads the temporary last */
    const ILNode* copied_into = nullptr;
    if (reg == -1 && t->LastRef->Mode == LA_USE) {
        const ILNode* copy = IL_Parent(t->LastRef->Node);
        const ILNode* assign = copy && IL_Kind(copy) == IL_INT_COPY ? IL_Parent(copy) : nullptr;
        const ILNode* to = assign && IL_Kind(assign) == IL_LIL_ASSIGN && IL_Op(assign, 2) == copy ? IL_Op(assign, 1) : nullptr;
        if (to && IL_Kind(to) == IL_REG && lilGetNodeRegister(to) > 0) {
            reg = regTableRegNoOfCode(lilGetNodeRegister(to), nullptr);
            copied_into = to;
        }
    }
    /* a branch table's own work registers (R0 and R1) are no harm to its
     * index when that is the one the index asks for */
    const bool allowed = current_mask == 0xFFFFFF || (reg >= 0 && reg <= 9 && ((current_mask >> reg) & 1u));
    if (reg < 0 || reg > 15 || isReservedRegister(reg, 1) || !allowed ||
        register_taken_by_temp(temp_no, reg, RA_ID_WHOLE, first, last))
        return -1;
    const auto own_leaf = [t](const ILNode* leaf) {
        for (const LocalRef* r = t->FirstRef; r; r = r->Next)
            if (r->Node == leaf)
                return true;
        return false;
    };
    /* the register named elsewhere than by the temporary's own leaves */
    const auto names_other = [&](const ILNode* node, const auto& self) -> bool {
        if (!node)
            return false;
        const int32_t k = IL_Kind(node);
        if (k == IL_REG || k == IL_OPT_REG || k == IL_LIL_TEMP || k == IL_LIL_OPT_TEMP) {
            const int32_t code = lilGetNodeRegister(node);
            return code > 0 && regTableRegNoOfCode(code, nullptr) == reg && !own_leaf(node) && node != copied_into;
        }
        return IL_AnyChild(node, [&](ILNode* c) { return self(c, self); });
    };
    for (int32_t s = first; s <= last; ++s)
        if (names_other(LA_Stmts[s].Stmt, names_other) || (s > first && s < last && LA_Stmts[s].StmtKind == LA_STMT_CALL))
            return -1;
    /* the saves and restores of a borrowed register build a far slot's
     * address in R0: R0 may be held only where no other temporary lives at
     * a statement of the range, so that none of that code falls inside it */
    if (reg == 0)
        for (int32_t i = 0; i <= LA_TempLast; ++i) {
            const LocalTemp* o = &LA_Temps[i];
            if (i == temp_no || !o->FirstRef)
                continue;
            for (const LocalRef* r = o->FirstRef; r; r = r->Next)
                if (r->StmtNo >= first && r->StmtNo <= last)
                    return -1;
        }
    ILNode* first_stmt = LA_Stmts[first].Stmt;
    ILNode* last_stmt = LA_Stmts[last].Stmt;
    if (!lil_position.count(first_stmt) || !lil_position.count(last_stmt))
        return -1;
    const int32_t from = lil_position[first_stmt], to = lil_position[last_stmt];
    if (held_by_borrow(reg, from, to))
        return -1;
    /* held as a borrow that keeps nothing, so that no later borrow takes it */
    borrows.push_back(Borrow{reg, RA_ID_WHOLE, from, to, first_stmt, last_stmt, false});
    return reg;
}

void chooseLocalRegister(int32_t temp_no, int32_t first, int32_t last)
{
    LocalTemp* t = &LA_Temps[temp_no];
    const int32_t cls = LocalTemp_Class(t);
    int32_t reg = -1, kind = 0;
    int32_t list = 0;
    note_held_operands(t);
    if ((cls == 1 || cls == 2) && (reg = copy_partner_register(temp_no, cls, &kind)) != -1) {
        t->Reg = reg;
        t->Kind = (t->Kind & ~0xFFFFu) | (uint32_t)kind;
        RegTable[regTableIndex(reg, kind)].used = 1;
        return;
    }
    switch (cls) {
    case 0: {
        list = 1;
        if (!opt_lopt_all_spill && LocalTemp_ValueKind(t) != 0) {
            reg = shareValueRegister(temp_no);
            if (reg != -1)
                kind = RA_ID_WHOLE;
        }
        if (reg == -1) {
            int32_t start = opt_lopt_round_robin_for_local && LA_ReservedGR ? temp_no % LA_ReservedGR : 0;
            if (opt_lopt_allocate_same_reg_for_self_reference) {
                const int32_t p = self_reference_position(t);
                if (p >= 0)
                    start = p;
            }
            reg = pickReservedGR(first, last, start, LA_ReservedGR, &kind);
        }
        break;
    }
    case 1:
        list = 2;
        reg = pickReservedFR(first, last, 0, 2 * LA_ReservedFR, &kind);
        break;
    case 2:
        list = 3;
        reg = pickReservedDR(first, last, 0, 2 * LA_ReservedFR, &kind);
        break;
    case 6:
        list = 4;
        reg = pickReservedDSP(first, last, 0, LA_ReservedDSP, &kind);
        break;
    case 7:
    case 8:
        list = 5;
        reg = pickReservedAccumulator(first, last, 0, LA_ReservedDSP, &kind);
        break;
    default:
        fail(__LINE__, "the variable's type is strange");
    }
    if (reg == -1 && !borrowFreeRegister(list, first, last, &reg, &kind))
        reg = -1;
    if (reg == -1 && list == 1) {
        reg = reuseLoadTarget(temp_no);
        kind = RA_ID_WHOLE;
    }
    /* A value defined and never used needs a register only for the moment of
     * its definition: R0, when it is not handed out and the statement does
     * not name it, holds nothing then. */
    if (reg == -1 && list == 1 && t->FirstRef == t->LastRef && t->FirstRef->Mode == LA_DEF &&
        !isReservedRegister(0, 1) && !statement_names(LA_Stmts[first].Stmt, 0)) {
        reg = 0;
        kind = RA_ID_WHOLE;
    }
    if (reg == -1 && list == 1 && take_bound_registers) {
        reg = bound_register_over_range(temp_no, first, last);
        kind = RA_ID_WHOLE;
    }
    if (reg == -1 && may_spill) {
        /* the block goes round again with a temporary in the frame */
        failed_temp = temp_no;
        return;
    }
    if (reg == -1)
        fail(__LINE__, "no register to allocate is found");
    t->Reg = reg;
    t->Kind = (t->Kind & ~0xFFFFu) | (uint32_t)kind;
    RegTable[regTableIndex(reg, kind)].used = 1;
}

/* The temporary to send to the frame when the failed one finds no register:
 * of the general temporaries that hold a register over part of its range,
 * and the failed one itself, the one whose range is longest, since its
 * register is then free over the most statements. */
int32_t la_block::choose_spill_victim(int32_t failed)
{
    const LocalTemp* f = &LA_Temps[failed];
    const int32_t cls = LocalTemp_Class(f);
    const int32_t first = f->FirstRef->StmtNo, last = f->LastRef->StmtNo;
    int32_t best = -1, best_span = -1;
    auto consider = [&](int32_t i) {
        const LocalTemp* t = &LA_Temps[i];
        if (LocalTemp_Class(t) != cls || !laCanSpillTemp(t))
            return;
        const int32_t a = t->FirstRef->StmtNo, b = t->LastRef->StmtNo;
        if (i != failed && (t->Reg == -1 || a >= last || b <= first))
            return;
        if (b - a > best_span) {
            best = i;
            best_span = b - a;
        }
    };
    consider(failed);
    for (int32_t i = 0; i <= LA_TempLast; ++i)
        if (i != failed)
            consider(i);
    return best;
}

void assignLocalTemps(void)
{
    for (int32_t i = 0; i <= LA_TempLast; ++i) {
        LocalTemp* t = &LA_Temps[i];
        if ((t->Flags & LA_FIXED_REGISTER) || t->Reg != -1 || !t->FirstRef)
            continue;
        current_branch_table = (t->Flags & LA_IN_BRANCH_TABLE) != 0;
        current_mask = t->ClassMask;
        current_temp = i;
        chooseLocalRegister(i, t->FirstRef->StmtNo, t->LastRef->StmtNo);
        if (failed_temp != -1)
            break;
    }
    current_branch_table = false;
    current_mask = 0xFFFFFF;
    current_temp = -1;
    held_operand_count = 0;
}
