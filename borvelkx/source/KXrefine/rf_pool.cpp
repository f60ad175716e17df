/*
 * Literal pool placement.  A KX literal load reaches only forwards, a 16-bit
 * literal about 510 bytes and a 32-bit one about 1020, so stage 1 places each
 * pool early enough: after the last barrier (an instruction control never
 * falls through) that keeps every earlier load in reach, or, when there is
 * none, behind a branch around the pool inserted where it becomes urgent.
 * Reach is measured on the unit's running total size.  The look-aheads at the
 * end of the file give the worst-case size of a loop ahead, so a pool that
 * would fall out of reach inside the loop is placed in front of it.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "KXPseudoGen/ps_emit.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXrefine/refine.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Decides at the stream's current record whether the collected literals must be written out as a
// pool, and where. Literals wait in the pending tables until a barrier, then join the pool tables;
// a pool placed at that barrier takes the pool tables, and what is still pending seeds the next
// ones. RF_PoolState holds the barrier, the unit total that belongs to it and a base per literal
// width from which distance is measured, so inserting a pool means updating these together with
// the recorded locations. The size functions estimate the pool itself and the code ahead.
#define RF_POOL_SOURCE "KXrefine/cpabrefine"

RfPoolState RF_PoolState = {};

namespace {

[[noreturn]] void Broken(int line, const char* text) { LogicalError(RF_POOL_SOURCE, line, 1, text, nullptr); }

bool Provisional() { return RF_Pass.provisional != 0; }
// Offset in the current section, used for the pool's alignment; distances use the unit total
// instead.
uint32_t Here() { return RF_Tables.loc[RF_Pass.section]; }
bool NonEmpty(const RfLitTable* t) { return t && t->head; }
bool CpuKxa() { return MD_CpuRecordLineIs(MD_CPU_LINE_KXA); }
// Room allowed for a branch that may have to go in before the pool: 4 bytes, or 18 under 16-byte
// code alignment.
int32_t BranchWidth() { return RF_Pass.code_align > 4 ? RF_Pass.code_align + 2 : 4; }

/* Units of the pending table's literals that the pool table does not hold yet. */
uint32_t NewUnits(const RfLitTable* pool, const RfLitTable* pending)
{
    // A literal the pool already holds is shared and costs nothing. A double counts as two units,
    // so it takes 8 bytes in the 32-bit table.
    uint32_t units = 0;
    if (!pending)
        return 0;
    for (const RfLiteral* l = pending->head; l; l = l->next)
        if (!RF_find_literal(pool, l->kind, l->value1, l->value2, l->object))
            units += l->kind == RFLIT_DOUBLE ? 2 : 1;
    return units;
}

// Copies without emptying the source, so callers clear it afterwards; moving the same table twice
// would count its uses twice.
void MoveTable(RfLitTable* to, RfLitTable* from)
{
    for (const RfLiteral* l = from->head; l; l = l->next) {
        RfLiteral* item = RF_add_literal(to, l->kind, l->value1, l->value2, l->object);
        // The add itself stands for one use, so a literal used three times brings two more.
        item->uses += l->uses - 1;
    }
}

void Grow(int32_t bytes)
{
    // The section offset and the unit total must grow together: alignment is worked out from the
    // first and reach from the second.
    RF_Tables.loc[RF_Pass.section] += (uint32_t)bytes;
    RF_Tables.total += (uint32_t)bytes;
}

PseudoCode* SkipDeleted(PseudoCode* p)
{
    return p && p->Code == PS_DELETED ? p->Next : p;
}

/* Under 16- or 32-byte code alignment the code after a pool may need up to
 * this much padding; stage 1 reserves it with the pool. */
int32_t AlignReserve() { return RF_Pass.code_align > 4 ? RF_Pass.code_align - 2 : 0; }

/* Inserts a pool before `before`, with the bookkeeping every inserted pool gets. */
PseudoCode* PlacePool(PseudoCode* before, PseudoCode* restore, uint32_t label, int32_t size, int32_t kind)
{
    // The pool goes in at the stream's current record, so that is moved to the insertion point and
    // put back afterwards. The pool tables must still hold exactly what is to be written, and
    // barrier_index must still belong to this insertion, because the shift below starts from it.
    PS_mgr_set_current_to(before);
    PseudoCode* pool = RF_insert_litdata(label, size, RF_Pass.pool16, RF_Pass.pool32, kind);
    RF_shift_locations(size + AlignReserve());
    Grow(size + AlignReserve());
    PS_mgr_set_current_to(restore);
    return pool;
}

void ClearPending()
{
    RF_clear_lit_table(RF_Pass.pend16);
    RF_clear_lit_table(RF_Pass.pend32);
}

/* A branch to a new label, inserted before `before` (the stream's current
 * record is left at the new branch). */
PseudoCode* InsertBranch(PseudoCode* before, uint32_t label, uint32_t line)
{
    PS_mgr_set_current_to(before);
    PsOperand target;
    PseudoCode* branch = RF_make_code(KXJUMP, 0, PS_opnd_label(&target, label, 0), nullptr, nullptr, nullptr, line);
    branch->RefineFlags[3] = 0;
    return branch;
}

PseudoCode* InsertLabel(PseudoCode* before, uint32_t label)
{
    PS_mgr_set_current_to(before);
    PseudoCode* l = PS_emit_label_ex(label, 0, 0); /* with its block end */
    l->Args[4] = 0;
    RF_align_branch_target(l);
    return l;
}

void MoveBases(bool both_tables)
{
    if (opt_refine_nnoreflit_opt)
        return;
    // With no literal of a width waiting, no earlier load limits the reach, so its base follows
    // the unit total. If the first 16-bit literal appears after the total has reached 700,
    // distance counts from about there and not from the unit's start.
    const bool empty16 = !NonEmpty(RF_Pass.pool16) && (!both_tables || !NonEmpty(RF_Pass.pend16));
    const bool empty32 = !NonEmpty(RF_Pass.pool32) && (!both_tables || !NonEmpty(RF_Pass.pend32));
    if (empty16)
        RF_PoolState.base16 = RF_Tables.total;
    if (empty32)
        RF_PoolState.base32 = RF_Tables.total;
}

// For each width: d is the distance in bytes from its base, s the size its literals would take
// including the pending ones, and ne whether there are any.
struct Reach {
    int32_t d16, d32, s16, s32;
    bool ne16, ne32;
};

Reach Measure()
{
    Reach r{};
    r.d16 = (int32_t)(RF_Tables.total - RF_PoolState.base16);
    r.d32 = (int32_t)(RF_Tables.total - RF_PoolState.base32);
    r.ne16 = NonEmpty(RF_Pass.pool16) || NonEmpty(RF_Pass.pend16);
    r.ne32 = NonEmpty(RF_Pass.pool32) || NonEmpty(RF_Pass.pend32);
    r.s16 = r.ne16 ? RF_pool_size_at_label(0, 2) : 0;
    r.s32 = r.ne32 ? RF_pool_size_at_label(0, 4) : 0;
    return r;
}

// The limit lies a little below the real reach. With a distance of 480, a branch of 4 and 20 bytes
// of literals the sum is 504 and a pool is due; with 18 bytes it is not yet.
bool Urgent16(const Reach& r, int32_t extra) { return r.ne16 && r.d16 + extra + r.s16 >= 504; }
// The 16-bit literals come first in a pool and push the 32-bit ones further away, so their size
// counts here too.
bool Urgent32(const Reach& r, int32_t extra) { return r.ne32 && r.d32 + extra + r.s32 + r.s16 >= 1016; }

bool IsBarrier(const PseudoCode* p)
{
    switch (p->Code) {
    case KXJUMP: case KXRTS: case KXRTE: case KXJMPTIL: case KXRTSN: case KXRTVN: return true;
    // On KXA this code is handled before the barrier test in RF_check_literal_pool and never gets
    // a pool behind it there.
    case JMP: return !CpuKxa();
    case KXTRAP: return (p->GenFlags2 & 0x20) != 0;
    default: return false;
    }
}

// Tries to make p the new barrier. If earlier loads would still reach a pool placed here, the
// older barrier is forgotten; if not, p comes too late and the pool goes to the older one.
void AfterBarrier(PseudoCode* p)
{
    int32_t reserve = 0;
    // A branch made by PlaceNowWithoutBarrier brings the size of the loop ahead with it. A loop of
    // 200 bytes adds 208 to the distance, so the pool is judged as if the loop had already been
    // passed. The reserve is used once and then zeroed.
    if (p->Code == KXJUMP && (p->GenFlags2 & GENFLAG2_POOL_BRANCH) && RF_PoolState.branch_reserve) {
        reserve = RF_PoolState.branch_reserve + 8;
        RF_PoolState.branch_reserve = 0;
    }
    const Reach r = Measure();
    const bool u16 = r.ne16 && r.d16 + reserve + r.s16 >= 512;
    const int32_t v32 = r.d32 + r.s32 + reserve + r.s16;
    const bool u32 = r.ne32 && v32 >= 1024;
    if (!u16 && !u32) {
        // Every load seen so far lies before p, so the pending literals may share a pool placed
        // here.
        RF_commit_pending_literals();
        ClearPending();
        RF_PoolState.last_point = RF_Tables.total;
        RF_PoolState.barrier_index = RF_Tables.location_count;
        // With nothing to place, the barrier field keeps its old value, though the point and the
        // location index still move on.
        if (NonEmpty(RF_Pass.pool16) || NonEmpty(RF_Pass.pool32)) {
            RF_PoolState.barrier = p;
            RF_PoolState.added_after_barrier = 0;
        }
        if (!opt_refine_nnoreflit_opt) {
            if (!NonEmpty(RF_Pass.pool16))
                RF_PoolState.base16 = RF_Tables.total;
            if (!NonEmpty(RF_Pass.pool32))
                RF_PoolState.base32 = RF_Tables.total;
        }
        return;
    }
    // The 32-bit literals can still wait, so just the 16-bit part is written at the older barrier.
    if (v32 < 1024) {
        if (NonEmpty(RF_Pass.pool16)) {
            RfLitTable* keep = RF_Pass.pool32;
            // If the 32-bit table stayed visible, RF_place_pool_at_barrier would turn part 1 into
            // a request for both widths and write it out as well.
            RF_Pass.pool32 = RF_Pass.empty;
            RF_place_pool_at_barrier(p->Code, 1);
            RF_Pass.pool32 = keep;
            RF_PoolState.barrier_index = RF_Tables.location_count;
        }
        RF_commit_pending_literals();
        ClearPending();
        return;
    }
    RF_place_pool_at_barrier(p->Code, u32 ? 2 : 1);
    RF_PoolState.barrier_index = RF_Tables.location_count;
}

void AfterBookkeeping(int32_t size)
{
    // The pool stands at last_point, so the loads it does not serve start behind it: a point of
    // 400 and a pool of 36 bytes give a base of 436. This must be computed before last_point is
    // overwritten.
    RF_PoolState.base32 = RF_PoolState.last_point + (uint32_t)size;
    RF_PoolState.last_point = RF_Tables.total;
    RF_PoolState.base16 = RF_PoolState.base32;
    // New tables are made instead of clearing the old ones, because the old ones were handed over
    // with the inserted pool.
    RF_Pass.pool16 = RF_new_lit_table();
    RF_Pass.pool32 = RF_new_lit_table();
    ClearPending();
    RF_PoolState.barrier = nullptr;
}

// Puts the waiting literals in front of a case table when its first entry is reached. All loads
// seen so far come before the table, so the pending literals are included.
void CaseTablePool(PseudoCode* p)
{
    RF_PoolState.barrier = p->Prev;
    RF_Pass.pool_position = 3;
    RF_commit_pending_literals();
    ClearPending();
    const int32_t in_case = RF_Pass.in_case_table;
    RF_Pass.in_case_table = 1;
    // RF_pool_size also sets RF_PoolKind, which is passed on below, so it has to run first.
    const int32_t size = RF_pool_size();
    RF_Pass.in_case_table = in_case;
    PseudoCode* l = RF_PoolState.barrier;
    // Walks back to the nearest label, which names the table; finding none is an internal error.
    while (l && !PS_IsPseudoOp(l, PS_LABEL))
        l = l->Prev;
    if (!l)
        Broken(__LINE__, "ラベルテーブルが見つからない");
    const uint32_t table = (uint32_t)l->Args[0];
    /* the pool goes in front of the table's label, which then still names
     * the first entry; the pool gets a label of its own (with the table's
     * the label would be defined twice, and the table's load would read
     * the pool) */
    PlacePool(RF_PoolState.barrier, p, RF_new_label(), size, RF_PoolKind);
    if (size) {
        RfLocation* loc = RF_find_location(table);
        if (!loc)
            Broken(__LINE__, "ラベルテーブルが見つからない");
        loc->referenced = 1;
    }
    AfterBookkeeping(size);
}

/* A branch around the pool in front of a loop, or at `after` when no barrier is
 * recorded; the pool itself follows the branch at once (`place_now`) or is
 * placed by the check of the new branch. */
void RepeatLoopPool(PseudoCode* p)
{
    // A barrier with this mark is not used for the loop's pool; the code below then falls back on
    // a branch in front of the loop set-up.
    if (RF_PoolState.added_after_barrier) {
        RF_PoolState.barrier = nullptr;
        RF_PoolState.added_after_barrier = 0;
    }
    RF_commit_pending_literals();
    ClearPending();
    int32_t size = RF_pool_size();
    if (size == 0)
        return;
    PseudoCode* ldrs = RF_Pass.ldrs;
    // The resulting order is branch, pool, label, loop set-up, so the repeat loop itself stays in
    // one piece.
    if (!RF_PoolState.barrier && ldrs) {
        const uint32_t lb = RF_new_label();
        PseudoCode* branch = InsertBranch(ldrs, lb, RF_line_near(ldrs));
        RF_PoolState.barrier = branch;
        // The branch may need its target address from a literal, so the label is queued as one.
        RF_add_literal(RF_Pass.pend32, RFLIT_LABEL, lb, 0, nullptr);
        Grow(6);
        RF_PoolState.last_point += 6;
        RF_PoolState.barrier_index = RF_Tables.location_count;
        // The label literal was queued after the size was taken, so the tables are committed and
        // measured again. The extra unit adds 4 bytes, and perhaps alignment.
        RF_commit_pending_literals();
        size = RF_pool_size();
        RF_add_location(lb, RF_Pass.section, RF_Tables.total - (uint32_t)RF_PoolState.last_asm_size + (uint32_t)size,
                        branch, 0, 0);
        PS_mgr_set_current_to(ldrs);
        PseudoCode* pool = RF_insert_litdata(RF_new_label(), size, RF_Pass.pool16, RF_Pass.pool32, RF_PoolKind);
        (void)pool;
        // These literals are already in the pool just inserted; left pending, they would be
        // written a second time later.
        ClearPending();
        InsertLabel(ldrs, lb)->GenFlags2 |= GENFLAG2_POOL_BRANCH;
        RF_shift_locations(size + AlignReserve());
        Grow(size + AlignReserve());
        PS_mgr_set_current_to(p);
    } else if (RF_PoolState.barrier) {
        PlacePool(SkipDeleted(RF_PoolState.barrier->Next), p, RF_new_label(), size, RF_PoolKind);
    } else {
        // There is neither a barrier nor a loop set-up record to insert at, so the literals stay
        // in the pool tables for a later check.
        return;
    }
    RF_PoolState.base32 = RF_PoolState.last_point + (uint32_t)size;
    RF_PoolState.last_point = RF_Tables.total;
    RF_PoolState.base16 = RF_PoolState.base32;
    RF_Pass.pool16 = RF_new_lit_table();
    RF_Pass.pool32 = RF_new_lit_table();
    RF_PoolState.barrier = nullptr;
}

void PlaceNowWithoutBarrier(PseudoCode* p, int32_t loop_size)
{
    // An assembler block may be longer than the reach, so the branch goes in front of it instead
    // of behind. The pool is not inserted here; the branch is recorded as the barrier for it.
    if (p->Code == KXPRAGMAASM || p->Code == KXPRAGMAINLASM) {
        const uint32_t lb = RF_new_label();
        PseudoCode* branch = InsertBranch(p, lb, RF_line_near(p));
        RF_PoolState.barrier = branch;
        RF_add_literal(RF_Pass.pend32, RFLIT_LABEL, lb, 0, nullptr);
        RF_PoolState.last_point += 6;
        Grow(6);
        // Taken before the new label's location is added, so that location counts as lying after
        // the barrier and moves when a pool goes in.
        RF_PoolState.barrier_index = RF_Tables.location_count;
        PseudoCode* label = InsertLabel(p, lb);
        RF_commit_pending_literals();
        const int32_t size = RF_pool_size();
        // The unit total is reduced by last_asm_size so that the label is located in front of the
        // assembler block and not behind it.
        RF_add_location(lb, RF_Pass.section,
                        RF_Tables.total - (uint32_t)RF_PoolState.last_asm_size + (uint32_t)size, label, 0, 0);
        ClearPending();
        PS_mgr_set_current_to(p);
        return;
    }
    PseudoCode* group_start = nullptr;
    // A branch must not split a parallel group, so inside one the insertion point moves back to
    // the group's start.
    if (RF_Pass.in_para)
        for (PseudoCode* q = p; q; q = q->Prev)
            if (PS_IsPseudoOp(q, PS_START_OF_PARA)) {
                group_start = q;
                break;
            }
    PseudoCode* after = p->Next;
    if (after && after->Code == PS_DELETED)
        after = after->Next;
    // At the end of the stream there is no record to insert in front of.
    if (!group_start && !after)
        return;
    const uint32_t lb = RF_new_label();
    PseudoCode* branch = InsertBranch(group_start ? group_start : after, lb, RF_line_near(p));
    // This flag lets AfterBarrier recognise the branch and pick up the loop size stored in
    // branch_reserve.
    branch->GenFlags2 |= GENFLAG2_POOL_BRANCH;
    RF_PoolState.barrier = branch;
    RF_PoolState.added_after_barrier = 0;
    RF_PoolState.branch_reserve = loop_size;
    RF_add_literal(RF_Pass.pend32, RFLIT_LABEL, lb, 0, nullptr);
    RF_PoolState.barrier_index = RF_Tables.location_count;
    RF_PoolState.last_point = RF_Tables.total;
    PseudoCode* label = InsertLabel(group_start ? group_start : after, lb);
    label->GenFlags2 |= GENFLAG2_POOL_BRANCH;
    label->Addr.AddrDisp = (int32_t)(RF_Tables.total + 4);
    // In a group the new branch lies before p, so the stream is set back to it; otherwise the
    // branch is still ahead of p. Either way the branch can get its own check, which places the
    // pool.
    PS_mgr_set_current_to(group_start ? branch : p);
    RF_commit_pending_literals();
    ClearPending();
}

void PlaceNowAtBarrier(PseudoCode* p, const Reach& r, int32_t loop_size)
{
    /* after the barrier's next record (its block end), and after a deleted
     * marker that follows that */
    PseudoCode* after = RF_PoolState.barrier->Next;
    if (after && after->Next && after->Next->Code == PS_DELETED)
        after = after->Next;
    PseudoCode* at = after ? after->Next : nullptr;
    if (!at)
        return;
    // The 32-bit literals are due as well, counting the loop ahead, so the whole pool goes to the
    // barrier. Otherwise the 16-bit part alone may be enough.
    if (r.d32 + BranchWidth() + r.s32 + loop_size + r.s16 >= 1016) {
        const int32_t size = RF_pool_size();
        PlacePool(at, p, RF_new_label(), size, RF_PoolKind);
        RF_Pass.pool16 = RF_new_lit_table();
        RF_Pass.pool32 = RF_new_lit_table();
        // The pending loads stand behind the barrier and cannot reach back to this pool, so their
        // literals open the next one.
        MoveTable(RF_Pass.pool16, RF_Pass.pend16);
        MoveTable(RF_Pass.pool32, RF_Pass.pend32);
        ClearPending();
        RF_PoolState.base32 = RF_PoolState.last_point + (uint32_t)size;
        // Kind 0 means the pool held both widths; with any other kind the 16-bit base stays where
        // it was.
        if (RF_PoolKind == 0)
            RF_PoolState.base16 = RF_PoolState.base32;
        RF_PoolState.last_point = RF_Tables.total;
        RF_PoolState.barrier = nullptr;
    } else if (NonEmpty(RF_Pass.pool16)) {
        // Hides the 32-bit table while the 16-bit part is inserted; it is restored below and goes
        // on waiting.
        RfLitTable* keep = RF_Pass.pool32;
        RF_Pass.pool32 = RF_Pass.empty;
        const int32_t size = RF_pool_part_size(1);
        if (size) {
            PlacePool(at, p, RF_new_label(), size, 1);
            RF_Pass.pool16 = RF_new_lit_table();
            MoveTable(RF_Pass.pool16, RF_Pass.pend16);
            RF_clear_lit_table(RF_Pass.pend16);
            RF_PoolState.base16 = RF_PoolState.last_point + (uint32_t)size;
            RF_PoolState.last_point = RF_Tables.total;
            RF_PoolState.barrier = nullptr;
        }
        RF_Pass.pool32 = keep;
    }
    PS_mgr_set_current_to(p);
    // A barrier still set here means that nothing was placed. Once the pending literals are
    // merged, the tables also serve loads behind the barrier, which could not reach back to it, so
    // the barrier is given up and the next urgent check inserts a branch.
    if (RF_PoolState.barrier) {
        RF_commit_pending_literals();
        ClearPending();
        if (NonEmpty(RF_Pass.pool16) || NonEmpty(RF_Pass.pool32))
            RF_PoolState.barrier = nullptr;
    }
}

/* Head and last record of an innermost loop that starts right after p. */
PseudoCode* InnerLoopAhead(PseudoCode* x, PseudoCode** last)
{
    if (x->GenFlags3 & GENFLAG3_INNER_LOOP)
        return nullptr;
    PseudoCode* n1 = x->Next;
    if (!n1 || !n1->Next)
        return nullptr;
    PseudoCode* n2 = n1->Next;
    PseudoCode* head = nullptr;
    if (PS_IsPseudoOp(n2, PS_LABEL))
        head = n2;
    else if (PS_IsPseudoOp(n1, PS_COMMENT) && n2->Next && PS_IsPseudoOp(n2->Next, PS_LABEL))
        head = n2->Next;
    if (!head || !(head->GenFlags3 & GENFLAG3_INNER_LOOP))
        return nullptr;
    PseudoCode* end = head;
    // The loop is taken to be the unbroken run of flagged records that follows its label.
    while (end->Next && (end->Next->GenFlags3 & GENFLAG3_INNER_LOOP))
        end = end->Next;
    *last = end;
    return n1;
}

}  // namespace

// Clears the pool state for a new unit but carries branch_reserve and last_asm_size over.
void RF_pool_begin_unit(void)
{
    const int32_t branch_reserve = RF_PoolState.branch_reserve;
    const int32_t last_asm = RF_PoolState.last_asm_size;
    RF_PoolState = RfPoolState{};
    RF_PoolState.branch_reserve = branch_reserve;
    RF_PoolState.last_asm_size = last_asm;
    RF_Pass.pool_position = 0;
}

// The pending tables stay filled; ClearPending has to follow before the next commit, or the uses
// would be added again.
void RF_commit_pending_literals(void)
{
    MoveTable(RF_Pass.pool16, RF_Pass.pend16);
    MoveTable(RF_Pass.pool32, RF_Pass.pend32);
}

void RF_shift_locations(int32_t delta)
{
    /* the locations entered after the barrier, and the last two PROC
     * entries (of a single one, only another function's) */
    for (uint32_t index = RF_PoolState.barrier_index; index < RF_Tables.location_count; ++index)
        RF_location_at(index)->location += (uint32_t)delta;
    const uint32_t procs = RF_proc_count();
    // With three entries the second and third move. With two, the walk starts behind the list
    // head, so just the second can move, and it stays put if it belongs to the current function.
    RfProc* q = procs >= 2 ? RF_proc_at(procs - 2) : RF_Tables.proc_head;
    for (RfProc* r = q == RF_Tables.proc_head ? q->next : q; r; r = r->next)
        if (r != RF_Pass.proc || q != RF_Tables.proc_head)
            r->pLocation += (uint32_t)delta;
}

// The order of the tests matters: barriers come first, then case tables and repeat loops, and last
// the ordinary check, which also looks for an inner loop ahead. Except at a barrier, the distances
// are measured once, before anything is inserted.
void RF_check_literal_pool(void)
{
    PseudoCode* p = PS_mgr_get_current();
    if (!p)
        return;
    if (p->Code == KXBRAF || (p->Code == JMP && CpuKxa())) {
        // No pool is considered here; the reset also keeps the case-table branch below from being
        // taken until the position is 2 again.
        RF_Pass.pool_position = 0;
        return;
    }
    if (IsBarrier(p)) {
        AfterBarrier(p);
        return;
    }
    Reach r = Measure();
    const bool urgent = Urgent16(r, BranchWidth()) || Urgent32(r, BranchWidth());
    if (p->Code == KXCENT && RF_Pass.pool_position == 2) {
        CaseTablePool(p);
        return;
    }
    if (RF_Pass.ldre_seen) {
        // The flag serves one check, so the records that follow are treated normally.
        RF_Pass.ldre_seen = 0;
        if (r.s32 + r.s16 == 0) {
            // While a barrier is recorded, last_point must keep the total that belongs to it,
            // because the base after a pool is computed from it.
            if (!RF_PoolState.barrier)
                RF_PoolState.last_point = RF_Tables.total;
            MoveBases(true);
            return;
        }
        const int32_t rest = RF_repeat_loop_rest_size();
        // The look-ahead moves the stream's current record forward, so it is put back before
        // anything else uses it.
        PS_mgr_set_current_to(p);
        // Tests the end of the repeat loop as well as this point: a pool that would become due
        // inside the loop is placed before it.
        if (!urgent && !Urgent16(r, rest + BranchWidth()) && !Urgent32(r, rest + BranchWidth())) {
            MoveBases(true);
            return;
        }
        RepeatLoopPool(p);
        return;
    }
    int32_t loop_size = 0;
    bool place_now = urgent;
    if (!urgent) {
        PseudoCode* x = p;
        // From the start of a parallel group the search for a loop begins at the group's end,
        // since nothing may be inserted between the two.
        if (PS_IsPseudoOp(p, PS_START_OF_PARA))
            while (x && !PS_IsPseudoOp(x, PS_END_OF_PARA))
                x = x->Next;
        PseudoCode* last = nullptr;
        PseudoCode* n1 = x ? InnerLoopAhead(x, &last) : nullptr;
        if (n1 && r.s32 + r.s16 != 0) {
            loop_size = RF_range_size(n1, last);
            const int32_t bw = BranchWidth();
            // With a distance of 300, a branch of 4, a loop of 180 and 20 bytes of literals the
            // sum is 504, so the pool is placed now although it is not yet due at this record.
            const bool u16 = r.s16 != 0 && r.d16 + bw + loop_size + r.s16 >= 504;
            const bool u32 = r.s32 != 0 && r.d32 + bw + r.s32 + loop_size + r.s16 >= 1016;
            if (u16 || u32) {
                if (opt_back_logical_message)
                    LogicalMsg_FormatLine("最内側ループ内のリテラル挿入抑止", "KXC", "9.04", "03.19", "01", "Refine", 1);
                place_now = true;
            }
        }
    }
    if (!place_now) {
        if (!RF_PoolState.barrier)
            RF_PoolState.last_point = RF_Tables.total;
        MoveBases(true);
        return;
    }
    // Without a barrier control would run into the pool, so a branch has to be made for it first.
    if (!RF_PoolState.barrier) {
        PlaceNowWithoutBarrier(p, loop_size);
        RF_PoolState.last_asm_size = 0;
        return;
    }
    PlaceNowAtBarrier(p, r, loop_size);
    RF_PoolState.last_asm_size = 0;
}

// Part 1 stands for the 16-bit literals, 2 for the 32-bit ones and 0 for both. A request for one
// width becomes 0 when the other table also holds literals, so a caller that wants one width alone
// must hide the other table first.
void RF_place_pool_at_barrier(uint32_t code, int32_t part)
{
    PseudoCode* restore = PS_mgr_get_current();
    if (part == 1 && NonEmpty(RF_Pass.pool32))
        part = 0;
    if (part == 2 && NonEmpty(RF_Pass.pool16))
        part = 0;
    // If the tables asked for are empty, the pending literals are taken instead, so these are
    // written at the barrier. This happens even when one of the checks below then returns without
    // placing anything.
    if (part == 0 && !NonEmpty(RF_Pass.pool16) && !NonEmpty(RF_Pass.pool32)) {
        MoveTable(RF_Pass.pool16, RF_Pass.pend16);
        MoveTable(RF_Pass.pool32, RF_Pass.pend32);
        ClearPending();
    } else if (part == 1 && !NonEmpty(RF_Pass.pool16)) {
        MoveTable(RF_Pass.pool16, RF_Pass.pend16);
        RF_clear_lit_table(RF_Pass.pend16);
    } else if (part == 2 && !NonEmpty(RF_Pass.pool32)) {
        MoveTable(RF_Pass.pool32, RF_Pass.pend32);
        RF_clear_lit_table(RF_Pass.pend32);
    }
    PseudoCode* barrier = RF_PoolState.barrier;
    if (!barrier || barrier->Code == PS_DELETED)
        return;
    PseudoCode* follow = barrier->Next;
    if (!follow)
        return;
    // The pool goes behind the record that follows the barrier, and behind a deleted marker after
    // that.
    PseudoCode* at = follow->Next;
    if (follow->Code != PS_DELETED && at && at->Code == PS_DELETED)
        at = at->Next;
    if (!at)
        return;
    RfLitTable* keep32 = RF_Pass.pool32;
    RfLitTable* keep16 = RF_Pass.pool16;
    // The size and the insertion both read these tables, so an empty one in place of the other
    // width gives a pool of the chosen part.
    if (part == 1)
        RF_Pass.pool32 = RF_Pass.empty;
    if (part == 2)
        RF_Pass.pool16 = RF_Pass.empty;
    const int32_t size = RF_pool_size();
    uint32_t label;
    if ((code == KXBRAF || (code == JMP && CpuKxa())) && follow->Code != PS_DELETED &&
        PS_IsPseudoOp(at, PS_LABEL)) {
        label = (uint32_t)at->Args[0];
        at = at->Next;
        RF_Pass.pool_position = 3;
    } else {
        label = RF_new_label();
    }
    PlacePool(at, restore, label, size, part);
    // Put back before the new tables are made, so the width that was not placed keeps its
    // literals.
    RF_Pass.pool32 = keep32;
    RF_Pass.pool16 = keep16;
    if (part == 0) {
        RF_Pass.pool16 = RF_new_lit_table();
        RF_Pass.pool32 = RF_new_lit_table();
        MoveTable(RF_Pass.pool16, RF_Pass.pend16);
        MoveTable(RF_Pass.pool32, RF_Pass.pend32);
        ClearPending();
        RF_PoolState.base32 = RF_PoolState.last_point + (uint32_t)size;
        RF_PoolState.base16 = RF_PoolState.base32;
    } else if (part == 1) {
        RF_PoolState.base16 = RF_PoolState.last_point + (uint32_t)size;
        RF_Pass.pool16 = RF_new_lit_table();
        MoveTable(RF_Pass.pool16, RF_Pass.pend16);
        RF_clear_lit_table(RF_Pass.pend16);
    } else {
        RF_Pass.pool32 = RF_new_lit_table();
        MoveTable(RF_Pass.pool32, RF_Pass.pend32);
        RF_clear_lit_table(RF_Pass.pend32);
        RF_PoolState.base32 = RF_PoolState.last_point + (uint32_t)size;
    }
    RF_PoolState.barrier = nullptr;
    // Must come last, since the bases above are computed from the old value.
    RF_PoolState.last_point = RF_Tables.total;
}

// Writes out everything collected so far, whether due or not. No branch is added, so the caller
// must pick a point that control does not fall into.
void RF_flush_pool_before(PseudoCode* record)
{
    if (!record)
        Broken(__LINE__, "リテラル挿入が不正な引数で呼ばれた");
    PseudoCode* restore = PS_mgr_get_current();
    RF_commit_pending_literals();
    ClearPending();
    if (NonEmpty(RF_Pass.pool16) || NonEmpty(RF_Pass.pool32)) {
        const int32_t size = RF_pool_size();
        PlacePool(record, restore, RF_new_label(), size, RF_PoolKind);
        RF_Pass.pool16 = RF_new_lit_table();
        RF_Pass.pool32 = RF_new_lit_table();
        RF_PoolState.last_point = RF_Tables.total - (uint32_t)size;
        RF_PoolState.barrier = nullptr;
        RF_PoolState.base16 = RF_PoolState.base32 = RF_Tables.total;
    }
    PS_mgr_set_current_to(restore);
}

// Gives up a recorded barrier that can no longer serve, so that a later check makes a new branch
// instead of using it.
void RF_check_barrier_reach(void)
{
    const Reach r = Measure();
    const int32_t bw = BranchWidth();
    bool pass = true;
    if (r.ne16)
        pass = r.d16 + bw + r.s16 < 504;
    else if (r.ne32)
        pass = r.d32 + r.s32 + bw < 1016;
    if (pass || RF_Pass.section_changed)
        return;
    PseudoCode* b = RF_PoolState.barrier;
    if (b && b->Code == KXJUMP) {
        const PseudoCode* two = b->Next ? b->Next->Next : nullptr;
        // A jump whose target label is the second record after it leads around the pool's place,
        // so it is kept as the barrier.
        if (two && PS_IsPseudoOp(two, PS_LABEL) && two->Args[0] == b->Addr.AddrLabel)
            return;
    }
    RF_PoolState.barrier = nullptr;
}

// Returns 1 with the line filled in for an instruction, -1 for a comment, which a search may step
// over, and 0 for a record that ends the search.
int32_t RF_line_of(const PseudoCode* record, uint32_t* line)
{
    if (RF_is_insn(record)) {
        *line = record->LineNo;
        return 1;
    }
    return PS_IsPseudoOp(record, PS_COMMENT) ? -1 : 0;
}

// Looks backwards first, then forwards from the record itself, so an inserted branch gets the line
// of nearby code. Comments are skipped and other non-instructions stop the search; the result is 0
// if neither direction finds a line.
uint32_t RF_line_near(PseudoCode* record)
{
    uint32_t line = 0;
    for (PseudoCode* p = record ? record->Prev : nullptr; p; p = p->Prev) {
        const int32_t r = RF_line_of(p, &line);
        if (r == 1)
            return line;
        if (r == 0)
            break;
    }
    for (PseudoCode* p = record; p; p = p->Next) {
        const int32_t r = RF_line_of(p, &line);
        if (r == 1)
            return line;
        if (r == 0 && p != record)
            break;
    }
    return 0;
}

/* --- Pool sizes ------------------------------------------------------------------- */

int32_t RF_pool_size(void)
{
    const uint32_t c = Here();
    const int32_t s16 = (int32_t)RF_Pass.pool16->size * 2;
    int32_t size = s16;
    if (s16 || RF_Pass.pool16->head)
        RF_PoolKind = NonEmpty(RF_Pass.pool32) ? 0 : 1;
    else
        RF_PoolKind = 2;
    if (NonEmpty(RF_Pass.pool32)) {
        // At offset 100, three 16-bit literals end at 106, so 2 bytes of padding precede the
        // 32-bit ones; two of those make 16 bytes in all. While sizes are provisional the padding
        // is always counted.
        if ((c + (uint32_t)s16) % 4 || Provisional())
            size += 2;
        size += (int32_t)RF_Pass.pool32->size * 4;
    }
    return size;
}

// Unlike RF_pool_size, leaves RF_PoolKind alone.
int32_t RF_pool_part_size(int32_t part)
{
    if (part == 1)
        return (int32_t)RF_Pass.pool16->size * 2;
    const uint32_t c = Here();
    if (!NonEmpty(RF_Pass.pool32))
        return 0;
    int32_t size = (int32_t)RF_Pass.pool32->size * 4;
    if (c % 4 || Provisional())
        size += 2 - (int32_t)(c % 2);
    return size;
}

// Predicts the pool as if the pending literals were already committed, without changing any table.
// Mode 2 gives the 16-bit part, 4 the 32-bit part with its padding, and anything else the sum.
int32_t RF_pool_size_at_label(int32_t extra, int32_t mode)
{
    const uint32_t c = Here() + (uint32_t)extra;
    const uint32_t n16 = RF_Pass.pool16->size + NewUnits(RF_Pass.pool16, RF_Pass.pend16);
    const uint32_t n32 = RF_Pass.pool32->size + NewUnits(RF_Pass.pool32, RF_Pass.pend32);
    const int32_t s16 = (int32_t)n16 * 2;
    int32_t s32 = (int32_t)n32 * 4;
    if (n32) {
        const int32_t misalign = c % 4 || Provisional() ? 2 : 0;
        // At offset 102 with one 16-bit literal the two halves cancel out and no padding is
        // needed; at offset 100 the same literal costs 2 bytes.
        if ((s16 + misalign) % 4)
            s32 += 2;
    }
    switch (mode) {
    case 2: return s16;
    case 4: return s32;
    default: return s16 + s32;
    }
}

/* --- Worst-case look-aheads ---------------------------------------------------------- */

namespace {

bool HasRegister(const PseudoCode* p) { return p->Reg2 != PS_NO_REG; }
bool Kxm() { return MD_CpuRecordIsKxm(); }
int32_t Align() { return RF_Pass.code_align; }
bool Wide() { return Align() > 4; }

// Signed range test: 8 bits accept -128 to 127.
bool Fits(int64_t v, int bits) { return v >= -(int64_t(1) << (bits - 1)) && v < (int64_t(1) << (bits - 1)); }

int32_t CheckedCode(const PseudoCode* p)
{
    if (RF_find_code_entry(p->Code) < 0)
        Broken(__LINE__, "対応する疑似コードが存在しない");
    if (p->Code != PS_PSEUDO_OP && (p->Code < 1 || p->Code > 2000))
        Broken(__LINE__, "不正な疑似コード");
    return p->Code;
}

// Uses upper figures by code without looking at operands, so it gives a coarser result than
// RepeatSizeOf.
int32_t RangeSizeOf(const PseudoCode* p, bool in_para)
{
    const int32_t a = Align();
    switch (p->Code) {
    case KXJUMPF: case KXJUMPT: return Wide() ? 14 + a : 16;
    case KXJUMP: case KXJMPTIL: return Wide() ? 8 + a : 10;
    case KXRTS: case KXRTE: return Wide() ? a + 2 : 4;
    case KXRTSN: case KXRTVN: return Wide() ? a : 2;
    case KXTRAP: return (p->GenFlags2 & 0x20) && Wide() ? a : 2;
    case KXJUMPSR: case KXMOVAFC: case KXJUMSRN: return 10;
    case KXCENT: case KXFDIVS: case JMP: case KXBRAF: case KXJUMSRNIDISP: return 4;
    case KXMOVI: case KXLOADWPC: case KXLOADPC: case KXMOVA: case KXENTRY: case KXMOVGBR1: return 6;
    case KXMOVIF: case KXLOADLOCALB: case KXLOADLOCALW: case KXLOADLOCAL: case KXSTORELOCALB: case KXSTORELOCALW:
    case KXSTORELOCAL: return 8;
    case KXBANDB: case KXBANDNOTB: case KXBCLRB: case KXBLDB: case KXBLDNOTB: case KXBORB: case KXBORNOTB:
    case KXBSETB: case KXBSTB: case KXBXORB: return 12;
    case KXADDI: case KXANDI: case KXCMPEQI: case KXFSTORES: case KXFLOADS: case KXFLOADSP: case KXFSTORESM:
    case KXORI: case KXTSTI: case KXXORI: case KXANDIB: case KXORIB: case KXTSTIB: case KXXORIB: case KXCASESHL:
    case KXCASELOAD: case KXLDRE: case KXLDRS: return 2;
    // A block of unstated size counts as 4096 bytes, more than either literal reach, which forces
    // a pool in front of it.
    case KXPRAGMAASM: case KXPRAGMAINLASM: return p->Imm > 0 ? p->Imm : 4096;
    default:
        // Relies on the order of the code values: a new code inside one of these ranges would be
        // counted as 2 bytes.
        if ((p->Code >= KXSTOREB && p->Code <= KXLOADP) || (p->Code >= KXSTOREBD && p->Code <= KXLOADD))
            return 2;
        // The caller has already counted 4 bytes at the group's start, so its members add nothing
        // here.
        if (in_para)
            return 0;
        return RF_is_32bit_class(RF_class_of(p)) ? 4 : 2;
    }
}

int32_t FrameSize(int64_t f, int32_t s8, int32_t s16, int32_t s32)
{
    return Fits(f, 8) ? s8 : Fits(f, 16) ? s16 : s32;
}

// Looks at operands, the options and the pending frame adjustment, which applies to records whose
// Revise has bit 2 set.
int32_t RepeatSizeOf(PseudoCode* p, bool in_para)
{
    const int32_t a = Align();
    const int64_t f = RF_Pass.frame_adjust;
    const bool applied = (p->Revise & 2) != 0;
    switch (p->Code) {
    case KXJUMPF: case KXJUMPT: return RF_Pass.fpu_function ? 14 : 12;
    case KXJUMP: return Wide() ? 8 + a : 10;
    case KXJUMPSR: case KXJMPTIL: {
        const int32_t tail = p->Code == KXJMPTIL && Wide() ? 4 + a : 0;
        if (HasRegister(p))
            return p->Code == KXJMPTIL && Wide() ? a + 2 : 4;
        if (p->Addr.AddrKind == ADDR_LABEL)
            return 4 + tail;
        if (p->Addr.AddrKind == ADDR_SYMBOL) {
            if (KX_Option_Is_Pic())
                return 10 + tail;
            return RF_call_target_load_size(reinterpret_cast<const void*>(p->Addr.AddrLabel), 0, 0, 1) + tail;
        }
        Broken(__LINE__, "呼び出しの不正な疑似コード");
    }
    case KXCENT: case JMP: case KXBRAF: case KXJUMSRNIDISP: return 4;
    case KXRTS: case KXRTE: return Wide() ? a + 2 : 4;
    case KXRTSN: case KXRTVN: return Wide() ? a : 2;
    case KXTRAP: return (p->GenFlags2 & 0x20) && Wide() ? a : 2;
    case KXENTRY: return 6;
    case KXMOVAFC: return 10;
    case KXMOVGBR1: return 6;
    case KXMOVA: return p->Addr.AddrKind == ADDR_LABEL ? 2 : 6;
    // A constant of 100 takes 2 bytes, but with a frame adjustment of 40 it becomes 140, no longer
    // fits 8 bits and takes 4 unless the Kxm form below applies. Beyond 16 bits it takes 6.
    case KXMOVI: {
        const int64_t v = p->Imm;
        const int64_t vf = v + (applied ? f : 0);
        if (Fits(vf, 8))
            return 2;
        if (Kxm() && Fits(v <= 0 ? v - 128 : v + 128, 28))
            return (v & 0xff) ? 8 : 6;
        return Fits(vf, 16) ? 4 : 6;
    }
    case KXMOVIF: return 8;
    case KXLOADWPC: case KXLOADPC:
        return RF_symbol_load_size(reinterpret_cast<const void*>(p->Addr.AddrLabel), 0, 0, 1);
    case KXLOADLOCALB: case KXLOADLOCALW: case KXLOADLOCAL: case KXSTORELOCALB: case KXSTORELOCALW:
    case KXSTORELOCAL: {
        const int32_t s = p->Code == KXLOADLOCALB || p->Code == KXSTORELOCALB ? 0
                          : p->Code == KXLOADLOCALW || p->Code == KXSTORELOCALW ? 1 : 2;
        // The local size functions work on the stream's current record, so p is made current for
        // the call. It must be put back, because RF_repeat_loop_rest_size steps through the stream
        // from there.
        PseudoCode* restore = PS_mgr_get_current();
        PS_mgr_set_current_to(p);
        const int32_t size = p->Code <= KXLOADLOCAL ? RF_local_load_size(s, 0, 1) : RF_local_store_size(s, 0, 1);
        PS_mgr_set_current_to(restore);
        return size;
    }
    case KXFSTORES: case KXFLOADS: return applied && f ? FrameSize(f, 4, 6, 8) : 2;
    case KXFLOADSP: case KXFSTORESM: return applied && f ? FrameSize(f, 6, 8, 10) : 2;
    case KXFDIVS:
        return KX_Cominf && MD_CpuRecordIsKxbf() && KX_Cominf->fdivpatch
                   ? 4
                   : 2;
    case KXPRAGMAASM: case KXPRAGMAINLASM: {
        int32_t s = p->Imm > 0 ? p->Imm : 4096;
        // Remembered so that a label later put in front of the block can be located correctly.
        RF_PoolState.last_asm_size = s;
        // Rounded up to an even size plus 2 bytes: 7 becomes 10.
        return s + (s & 1) + 2;
    }
    default:
        if (p->Code >= KXSTOREB && p->Code <= KXLOAD)
            return applied ? FrameSize(f, 6, 8, 10) : 2;
        if (p->Code >= KXSTOREBM && p->Code <= KXLOADP)
            return applied ? FrameSize(f, 8, 10, 12) : 2;
        if (p->Code >= KXSTOREBD && p->Code <= KXLOADD)
            return applied ? FrameSize((int64_t)p->Addr.AddrDisp + f, 6, 8, 10) : 2;
        if (in_para)
            return 0;
        return RF_is_32bit_class(RF_class_of(p)) ? 4 : 2;
    }
}

}  // namespace

// Adds up to but not including last. Labels and procedure starts count 2 bytes each for possible
// alignment, and deleted records nothing.
int32_t RF_range_size(PseudoCode* first, PseudoCode* last)
{
    int32_t total = 0;
    bool in_para = false;
    for (PseudoCode* p = first; p && p != last; p = p->Next) {
        if (p->Code == PS_DELETED)
            continue;
        CheckedCode(p);
        if (p->Code == PS_PSEUDO_OP) {
            if (p->PsKind == PS_PROC || p->PsKind == PS_LABEL)
                total += 2;
            else if (p->PsKind == PS_START_OF_PARA) {
                total += 4;
                in_para = true;
            } else if (p->PsKind == PS_END_OF_PARA)
                in_para = false;
            continue;
        }
        total += RangeSizeOf(p, in_para);
    }
    return total;
}

// Starts behind the current record and moves it along, so the caller has to restore it. If the
// procedure or the stream ends before the loop does, the result is 0 and the sum so far is
// dropped.
int32_t RF_repeat_loop_rest_size(void)
{
    int32_t total = 0;
    bool in_para = false, after_end_label = false;
    for (PseudoCode* p = PS_mgr_get_next(); p; p = PS_mgr_get_next()) {
        if (p->Code == PS_DELETED)
            continue;
        CheckedCode(p);
        if (p->Code == PS_PSEUDO_OP) {
            if (p->PsKind == PS_PROC_END)
                return 0;
            if (p->PsKind == PS_LABEL) {
                if (p->Args[0] == RF_Pass.repeat_start)
                    total += 2;
                if (p->Args[0] == RF_Pass.repeat_end)
                    after_end_label = true;
            } else if (p->PsKind == PS_START_OF_PARA) {
                total += 4;
                in_para = true;
            } else if (p->PsKind == PS_END_OF_PARA) {
                in_para = false;
            }
            continue;
        }
        total += RepeatSizeOf(p, in_para);
        // The end label stands before the loop's last instruction, so that instruction is added
        // before the sum is returned.
        if (after_end_label || (p->GenFlags & GENFLAG_AFTER_REPEAT))
            return total;
    }
    return 0;
}
