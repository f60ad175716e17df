/*
 * Region scheduling over extended blocks.
 *
 * A block with a single predecessor of the same loop level (a link of an
 * extended block) gives its statements up to the end of that predecessor
 * when nothing they pass forbids it: the statements of the block left behind
 * them (no data dependence through a variable, a register or memory, no call
 * or inline code) and the predecessor's closing branch (the T bit it reads).
 * Before allocation (postpass 0) only statements into the optimizer's
 * temporaries move; after it (1) only statements into whole general
 * registers, on the register leaves of lopt,opt_reg.
 *
 * A predecessor of two successors runs the moved statement on its other way
 * too, so such a move is speculative: the statement's result must be dead on
 * entering the other successor (written there before anything reads it), and
 * the statement must not fault where the source did not execute it: a load
 * only of a fixed named location (lopt,global_schedule_move_load_of_*), a
 * division only under lopt,speculative_div; and only where the way into the
 * block is taken at least as often as lopt,global_schedule_speculative_move_prob
 * says.  Loads through a pointer or of an
 * array element are never speculated: their address may fault.  Volatile
 * accesses, stores, calls and statements of the T bit never move.
 *
 * Before allocation, an other successor that neither reads nor writes the
 * result answers by the live sets of the scope's blocks, taken once before
 * anything moves: the result is dead there when it is not live at that
 * block's end.  A move can make more live only at the end of the block it
 * goes into (the result it now writes there may be read on the way it came
 * from, once it climbs on); that block's set is dropped, and everywhere
 * else the sets taken before still hold all that is live.
 */
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "KXLOPT/REDUCE/block_sequence.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "KXLOPT/REDUCE/region_schedule.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t REG_R0 = 1, REG_R15 = 16;

template <typename F> void walk(const ILNode* n, F&& f)
{
    if (!n)
        return;
    f(n);
    if (IL_HasWalkableShape(n))
        IL_ForEachChild(n, [&](const ILNode* c) { walk(c, f); });
}

/* What a statement does, as the motion sees it. */
struct Effects {
    std::unordered_set<const Object*> use, def;
    LoptRegSet reg_use = 0, reg_def = 0;
    bool reads_memory = false;
    bool writes_memory = false; /* a store, a call, inline code */
    bool barrier = false;       /* nothing may pass it */
};

bool is_barrier_node(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_CALL:
    case IL_MACHINE_CALL:
    case IL_MACHINE_CODE:
    case IL_SYS_CODE:
    case IL_COMBINE:
    case IL_BRANCH_TABLE:
    case IL_LIL_ASSIGNED_GOTO:
    case IL_LIL_RETURN:
        return true;
    default:
        return false;
    }
}

Effects effects_of(const ILNode* stmt, bool postpass)
{
    Effects e;
    walk(stmt, [&](const ILNode* n) {
        if (is_barrier_node(n))
            e.barrier = e.writes_memory = true;
        switch (IL_Kind(n)) {
        case IL_STORE:
        case IL_POSTSTORE:
        case IL_PREFETCH:
            e.writes_memory = true;
            break;
        case IL_LOAD:
        case IL_LOAD_CONSTANT:
            e.reads_memory = true;
            break;
        case IL_LIL_OPT_TEMP:
        case IL_LIL_TEMP:
            /* every floating operation reads the precision mode in FPSCR,
             * which no reference of it names: nothing passes a change of
             * the mode before allocation */
            if (!postpass && setRequiredRegNo(const_cast<ILNode*>(n), 0, 0) == KXREG_FPSCR)
                e.barrier = true;
            break;
        default:
            break;
        }
        if (IL_IsLilRefLeaf(n)) {
            if (!isRefPoint(n) || LoptHasHiddenReferences(n)) {
                e.barrier = true;
                return;
            }
            const RefPoint* r = RP(n);
            if (RP_IsUse(r))
                e.use.insert(r->Object);
            if (RP_IsDef(r))
                e.def.insert(r->Object);
            /* a variable of memory is read or written as memory too */
            if (IL_Kind(n) == IL_LIL_OPT_ID) {
                e.reads_memory = e.reads_memory || RP_IsUse(r);
                e.writes_memory = e.writes_memory || RP_IsDef(r);
            }
        }
    });
    if (postpass) {
        const LoptRefs r = LoptSummarize(stmt, true);
        e.reg_use = r.use | r.fixed;
        e.reg_def = r.def;
        e.barrier = e.barrier || r.opaque || r.call;
    }
    return e;
}

bool meets(const std::unordered_set<const Object*>& a, const std::unordered_set<const Object*>& b)
{
    for (const Object* o : a)
        if (b.count(o))
            return true;
    return false;
}

/* The statements a moved one passes, gathered. */
struct Passed {
    std::unordered_set<const Object*> use, def;
    LoptRegSet reg_use = 0, reg_def = 0;
    bool reads_memory = false, writes_memory = false, barrier = false;
    void add(const Effects& e)
    {
        use.insert(e.use.begin(), e.use.end());
        def.insert(e.def.begin(), e.def.end());
        reg_use |= e.reg_use;
        reg_def |= e.reg_def;
        reads_memory = reads_memory || e.reads_memory;
        writes_memory = writes_memory || e.writes_memory;
        barrier = barrier || e.barrier;
    }
};

bool depends(const Effects& s, const Passed& p)
{
    if (p.barrier)
        return true;
    if (meets(s.use, p.def) || meets(s.def, p.use) || meets(s.def, p.def))
        return true;
    if ((s.reg_use & p.reg_def) || (s.reg_def & (p.reg_use | p.reg_def)))
        return true;
    return s.reads_memory && p.writes_memory;
}

/* The T bit, explicit (a leaf of SR, a compare) or implied by an operation's
 * carry or shift-out flags. */
bool touches_t(const ILNode* stmt)
{
    if (treeTouchesTbitOrCall(stmt) || LoptTouchesImpliedT(stmt))
        return true;
    bool t = false;
    walk(stmt, [&](const ILNode* n) { t = t || IL_Kind(n) == IL_FLOAT_COMP; });
    return t;
}

bool is_fixed_address(const ILNode* a)
{
    return a && IL_Kind(a) == IL_LIL_CONST && IL_WordPtr<void>(a, IL_WORD_SYMBOL) &&
           !Lil_GetField(a, LF_LilConstIsOffsetFromSP) && !Lil_GetField(a, LF_LilConstIsOffsetFromGBR) &&
           !Lil_GetField(a, LF_LilConstIsGBRNoNameSymbol);
}

/* A named variable read as a leaf: a scalar of fixed storage, which cannot
 * fault; one the compiler made answers to its own option. */
bool may_speculate_variable(const ILNode* n)
{
    const Object* o = RP(n)->Object;
    const DictSymbol* y = o ? o->Symbol : nullptr;
    if (y && Sym_Is(y, TI_IS_COMPILER_GENERATED))
        return opt_lopt_global_schedule_move_load_of_compiler_generated_object != 0;
    return opt_lopt_global_schedule_move_load_of_scalar_object != 0;
}

/* Whether the statement may run where the source did not run it. */
bool may_speculate(const ILNode* stmt)
{
    bool ok = true;
    walk(stmt, [&](const ILNode* n) {
        switch (IL_Kind(n)) {
        case IL_LOAD:
            /* only a word of a fixed scalar's own address: an array element
             * or an address computed at run time may lie outside memory */
            ok = ok && is_fixed_address(IL_Op(n, 1)) && opt_lopt_global_schedule_move_load_of_scalar_object &&
                 !Sym_Is(IL_WordPtr<DictSymbol>(IL_Op(n, 1), IL_WORD_SYMBOL), TI_IS_ARRAY);
            break;
        case IL_INT_DIV:
        case IL_FLOAT_DIV:
        case IL_MOD:
            ok = ok && opt_lopt_speculative_div;
            break;
        case IL_LIL_OPT_ID:
            ok = ok && (n == IL_Op(stmt, 1) || may_speculate_variable(n));
            break;
        case IL_LIL_OPT_TEMP:
            ok = ok && (n == IL_Op(stmt, 1) || opt_lopt_global_schedule_move_load_of_temp_object);
            break;
        default:
            break;
        }
    });
    return ok;
}

/* A statement that may move at all: an assignment into a temporary (before
 * allocation) or a whole general register (after it), of no volatile access,
 * no store, call or T bit, and no immediate still to be revised. */
bool movable(const ILNode* s, bool postpass)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2))
        return false;
    const ILNode* d = IL_Op(s, 1);
    if (!IL_IsLilRefLeaf(d) || !isRefPoint(d))
        return false;
    if (postpass) {
        const int32_t r = LoptRegOfLeaf(d, true);
        if (!LoptIsGpr(r) || r == REG_R0 || r == REG_R15 || IL_Kind(d) != IL_OPT_REG)
            return false;
        /* R0 is borrowed by the expansions of other statements */
        if (LoptSummarize(s, true).use & LoptBit(REG_R0))
            return false;
    } else if (IL_Kind(d) != IL_LIL_OPT_TEMP) {
        return false;
    }
    if (lilHasVolatileReference(s) || touches_t(s) || LoptHasRevisedImmediate(s))
        return false;
    bool bad = false;
    walk(s, [&](const ILNode* n) {
        switch (IL_Kind(n)) {
        case IL_STORE:
        case IL_POSTSTORE:
        case IL_PREFETCH:
        case IL_REG:
            bad = true;
            break;
        case IL_LIL_CONST:
            bad = bad || Lil_GetField(n, LF_LilConstIsOffsetFromSP) || Lil_GetField(n, LF_LilConstIsOffsetFromGBR);
            break;
        case IL_OPT_REG:
        case IL_LIL_OPT_TEMP:
            /* a temporary tied to a register keeps its place beside the
             * register's own leaves */
            bad = bad || (!postpass && setRequiredRegNo(const_cast<ILNode*>(n), 0, 0) != 0);
            break;
        case IL_IMMEDIATE:
            bad = bad || Lil_GetField(n, LF_ImmediateIsOffsetFromSP) != 0;
            break;
        default:
            bad = bad || is_barrier_node(n);
            break;
        }
    });
    return !bad;
}

/* The live-out sets of the scope's blocks before the moves, by block. */
using LiveOutSets = std::unordered_map<const BBlock*, const BitSet*>;

/* Every Object the statement writes is absent from the set, and was made
 * before it (a later one reads as absent: it may be live). */
bool dead_at_end(const Effects& mine, const BitSet* live_out)
{
    if (!live_out || mine.def.empty())
        return false;
    for (const Object* o : mine.def)
        if (o->ObjectNo < 0 || (uint32_t)o->ObjectNo >= BitSet_Size(live_out) ||
            BitSet_Contains(live_out, (uint32_t)o->ObjectNo))
            return false;
    return true;
}

/* The value the statement writes is dead on entering the block: the block
 * writes it before anything reads it, or (before allocation) does neither
 * and the value is not live at its end. */
bool dead_on_entry(const ILNode* s, const BBlock* c, bool postpass, const LiveOutSets& live_out)
{
    const Effects mine = effects_of(s, postpass);
    for (ILNode* h : IL_Stmts(c)) {
        const ILNode* t = IL_Op(h, 1);
        if (!t)
            continue;
        const Effects e = effects_of(t, postpass);
        if (e.barrier || meets(mine.def, e.use) || (mine.reg_def & e.reg_use))
            return false;
        if (postpass) {
            const LoptRefs r = LoptSummarize(t, true);
            if ((mine.reg_def & r.kill) == mine.reg_def)
                return true;
            continue;
        }
        bool killed = false;
        walk(t, [&](const ILNode* n) {
            if (IL_IsLilRefLeaf(n) && isRefPoint(n) && mine.def.count(RP(n)->Object) && RP_IsKilling(RP(n)))
                killed = true;
        });
        if (killed)
            return true;
    }
    if (postpass)
        return false;
    const auto it = live_out.find(c);
    return it != live_out.end() && dead_at_end(mine, it->second);
}

bool plain_block(const BBlock* b)
{
    return !Reduce_IsFixedBlock(b) && b->Kind != BB_ENTRY && b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST;
}

bool innermost(const Loop* l) { return l && l->ParentLoop && !l->FirstChildLoop; }

/* Where a statement goes in the predecessor: in front of its closing branch,
 * else at its end; null with *refuse set where nothing may go after it. */
ILNode* insertion_point(const BBlock* p, bool* refuse)
{
    *refuse = false;
    ILNode* last = BBlock_GetEndStmt(p, 0);
    if (!last)
        return nullptr;
    if (IL_Kind(last) == IL_LIL_ASSIGNED_GOTO || IL_Kind(last) == IL_LIL_RETURN || effects_of(last, false).barrier) {
        /* a call may close the block and fall through; the others leave it */
        *refuse = IL_Kind(last) != IL_LIL_ASSIGN;
        return nullptr;
    }
    return nodeIsBranch(last) ? last : nullptr;
}

void move_into(ILNode* s, BBlock* to, ILNode* before)
{
    registerTreeToReanalyze(s);
    if (Analyze_RefPointsActive)
        Detach_RefPoints_Of_Tree(s);
    const BBlock* from = IL_GetBBlockOfNode(s);
    ILNode* moved = BBLOCK_NODE_EXTRACT(s);
    BBlock_InsertStmt(before, moved, to, before ? 1 : 0);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(moved);
    registerTreeToReanalyze(moved);
    LoptMemoChanged(to);
    LoptMemoChanged(from);
}

int32_t schedule_block(BBlock* b, bool postpass, int32_t level, LiveOutSets& live_out)
{
    if (BBlock_NumPred(b) != 1 || !plain_block(b))
        return 0;
    BBlock* p = b->HeadPredList->BBlock_;
    if (!p || p == b || !plain_block(p) || !p->Ext || !b->Ext || !Cflow_InScope(p, current_scope))
        return 0;
    const Loop* loop = b->Ext->BelongingLoop;
    if (p->Ext->BelongingLoop != loop)
        return 0;
    if (opt_lopt_region_schedule_only_inner_loop && !innermost(loop))
        return 0;
    if (opt_lopt_global_schedule_global_move_only_in_innermost_loop && !innermost(loop))
        return 0;
    const int32_t succs = BBlock_NumSucc(p);
    if (succs < 1 || succs > 2)
        return 0;
    const bool speculative = succs == 2;
    const BBlock* other = nullptr;
    if (speculative) {
        if (level < 1 || (opt_lopt_global_schedule_speculative_only_in_innermost_loop && !innermost(loop)))
            return 0;
        float taken = 0;
        for (const BBlockEdge* e = p->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ != b)
                other = e->BBlock_;
            else
                taken = e->BranchProb;
        if (!other || !other->Stmt || IL_Kind(other->Stmt) != IL_LIL_STMT_LIST)
            return 0;
        /* the work moved runs for nothing on the other way: only where the
         * block is reached often enough */
        if (taken < opt_lopt_global_schedule_speculative_move_prob)
            return 0;
    }
    bool refuse = false;
    ILNode* before = insertion_point(p, &refuse);
    if (refuse)
        return 0;
    Passed passed;
    std::vector<ILNode*> chosen;
    for (ILNode* h : IL_Stmts(b)) {
        ILNode* s = IL_Op(h, 1);
        if (!s)
            continue;
        if (nodeIsBranch(s))
            break;
        const Effects e = effects_of(s, postpass);
        const bool ok = movable(s, postpass) && !e.barrier && !depends(e, passed) &&
                        (!speculative || (may_speculate(s) && dead_on_entry(s, other, postpass, live_out)));
        if (ok)
            chosen.push_back(s);
        else
            passed.add(e);
    }
    for (ILNode* s : chosen)
        move_into(s, p, before);
    if (!chosen.empty()) {
        CflowNumberStmts(p);
        CflowNumberStmts(b);
        live_out.erase(p);
    }
    return (int32_t)chosen.size();
}

} // namespace

int32_t RegionScheduleScope(int32_t postpass)
{
    if (postpass && !opt_lopt_opt_reg)
        return 0;
    const int32_t level = postpass ? opt_lopt_global_schedule_postpass_speculation_level
                                   : opt_lopt_global_schedule_prepass_speculation_level;
    const int32_t max_blocks = opt_lopt_global_schedule_max_bb_for_scheduling;
    if (max_blocks >= 0) {
        int32_t count = 0;
        for (const BBlock* b : IL_DfnBlocks(current_scope))
            count += b ? 1 : 0;
        if (count > max_blocks)
            return 0;
    }
    /* the block sets are copied out and freed at once: the moves re-register
     * references, and the data flow's working section is not the pass's.
     * Making them brings the depth-first order up to date, so the blocks
     * are taken after. */
    LiveOutSets live_out;
    MemSection* live_section = nullptr;
    if (!postpass && Analyze_RefPointsActive) {
        Reanalyze_Registered_Objects();
        CreateMemSection(&live_section, "&region_schedule_live");
        Analyze_Live_Vars_Of_BBlocks();
        for (const BBlock* b : IL_DfnBlocks(current_scope))
            live_out[b] = Get_Live_Out_Of_BBlock(b, live_section);
        Free_Live_Vars_Of_BBlocks();
    }
    std::vector<BBlock*> blocks;
    for (BBlock* b : IL_DfnBlocks(current_scope))
        blocks.push_back(b);
    if (postpass)
        LoptScanRegLeaves();
    int32_t moved = 0;
    /* a block's statements go to its predecessor, which is earlier in the
     * depth-first order: from the last block on, a statement may climb a
     * whole chain in one run */
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        moved += schedule_block(*it, postpass != 0, level, live_out);
    if (live_section)
        DeleteMemSection(live_section);
    if (moved)
        Reanalyze_Registered_Objects();
    return moved;
}
