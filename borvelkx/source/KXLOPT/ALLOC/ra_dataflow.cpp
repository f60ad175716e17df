/*
 * The allocation data flow.  For a chunk of variables at a time (bit sets of a
 * bounded width), every allocator block gets its def and use sets, its local
 * liveness and reaching sets, and from a backward and a forward fixed point
 * its LiveOut and ReachIn sets.  A value is "reaching" while some register copy
 * of it exists on the path, so definitions do not kill reaching; calls that
 * depend on a variable and alias points do.  From these sets each variable's
 * live range is built (ra_liverange.cpp), and a second family of sets places
 * the memory traffic that a variable in a register still needs: loads after
 * calls and at entry, stores before calls and at exits, restores and saves
 * around calls it lives across.
 *
 * Every solution is a gen/kill problem in each variable alone, so it is
 * solved a variable at a time: a bit enters at the blocks that generate it
 * and spreads along the edges its kills let through, and each step costs a
 * block and a variable that the answer holds.  The chunk-wide iteration,
 * whose every step costs the chunk's words on every edge (a switch of n
 * cases makes it n blocks times n variables), stays as the check of the
 * sparse answer under dflow,test and for a solution that does not start
 * from empty sets.  The loads at entry of the variables that are only read
 * are answered where they are referenced alone (entryLoadsOnDemand): over
 * every block they are dense.
 */
#include "KXLOPT/ALLOC/ra_dataflow.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_call_dummies.h"
#include "KXLOPT/ALLOC/ra_dataflow_state.h"
#include "KXLOPT/ALLOC/ra_loop_motion.h"
#include "Option/kx_option.h"

int32_t RA_ChunkBase, RA_ChunkLast;

namespace raDataFlowState {
int32_t width;
std::vector<int32_t> order;
std::vector<std::vector<int32_t>> successors, predecessors;
MemSection *bitset_section, *bbset_section;

bool localMode(void) { return RA_InLocalAlloc != 0; }
bool isAliased(int32_t v)
{
    return opt_lopt_allocate_alias_var && RA_AllocPass == 0 && (RA_VariableTable[v].VarAttr & RA_VA_ALIASED);
}
bool inChunk(int32_t v) { return v >= RA_ChunkBase && v <= RA_ChunkLast; }
uint32_t bitOf(int32_t v) { return (uint32_t)(v - RA_ChunkBase); }
bool has(const BitSet* s, int32_t v) { return s && inChunk(v) && BitSet_Contains(s, bitOf(v)); }
void add(BitSet* s, int32_t v)
{
    if (s && inChunk(v))
        BitSet_Add(s, bitOf(v));
}
void remove(BitSet* s, int32_t v)
{
    if (s && inChunk(v))
        BitSet_Remove(s, bitOf(v));
}

void buildGraph(void)
{
    const int32_t blocks = RA_BBlockTable.last + 1;
    order.clear();
    successors.assign((size_t)blocks, {});
    predecessors.assign((size_t)blocks, {});
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = Cflow_Ext(b)->DFN_Next)
        order.push_back(RA_BBlockNoOf(b));
    for (int32_t n : order) {
        BBlock* b = RA_BBlockTable[n].block;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ && Cflow_InScope(e->BBlock_, current_scope))
                successors[(size_t)n].push_back(RA_BBlockNoOf(e->BBlock_));
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
            if (e->BBlock_ && Cflow_InScope(e->BBlock_, current_scope))
                predecessors[(size_t)n].push_back(RA_BBlockNoOf(e->BBlock_));
    }
}

bool blockFlag(int32_t bb, uint32_t flag)
{
    const BBlock* b = RA_BBlockTable[bb].block;
    return b && Cflow_Ext(b) && (Cflow_Ext(b)->BlockFlags & flag);
}

namespace {
std::vector<std::vector<int32_t>> through;
bool through_stale = true;
const std::vector<int32_t> no_blocks;

void collectThroughBlocks(void)
{
    through.resize((size_t)width);
    for (auto& list : through)
        list.clear();
    for (int32_t bb : order) {
        const RA_BBlock& b = RA_BBlockTable[bb];
        if (!b.ReachIn || !b.LiveOut)
            continue;
        const uint32_t words = std::min(BitSet_WordCount(b.ReachIn), BitSet_WordCount(b.LiveOut));
        for (uint32_t w = 0; w < words; ++w)
            for (uint32_t bits = b.ReachIn[1 + w] & b.LiveOut[1 + w]; bits; bits &= bits - 1) {
                const size_t bit = (size_t)w * 32 + (size_t)__builtin_ctz(bits);
                if (bit < through.size())
                    through[bit].push_back(bb);
            }
    }
    through_stale = false;
}
} // namespace

const std::vector<int32_t>& throughBlocks(int32_t v)
{
    if (!inChunk(v))
        return no_blocks;
    if (through_stale)
        collectThroughBlocks();
    return bitOf(v) < through.size() ? through[bitOf(v)] : no_blocks;
}
} // namespace raDataFlowState

using namespace raDataFlowState;

namespace {

std::vector<char> exitless;
BitSet* exit_store_set;
BitSet* scratch;

BitSet* newSet(void) { return BitSet_New((uint32_t)width, RA_MemBitSet); }

/* One fixed-point solver: recompute each visited block's set into the scratch
 * set and assign it only when it changed.  A block's set is made from its
 * sources' sets of the same field (predecessors forward, successors
 * backward) and sets that stay fixed during the solution, so a block none of
 * whose sources changed since it was last computed would give the same set
 * again: it is skipped, and the passes that only confirm cost no words. */
template <class Field, class Compute> void solve(bool forward, Field field, Compute compute, uint32_t skip_flag)
{
    static std::vector<uint32_t> changed_at, computed_at;
    changed_at.assign((size_t)RA_BBlockTable.last + 1, 0u);
    computed_at.assign((size_t)RA_BBlockTable.last + 1, 0u);
    uint32_t step = 0;
    bool changed = true;
    for (bool first = true; changed; first = false) {
        changed = false;
        const size_t n = order.size();
        for (size_t i = 0; i < n; ++i) {
            const int32_t bb = order[forward ? i : n - 1 - i];
            if (skip_flag && blockFlag(bb, skip_flag))
                continue;
            bool stale = first;
            for (const int32_t s : forward ? predecessors[(size_t)bb] : successors[(size_t)bb])
                if (stale || changed_at[(size_t)s] > computed_at[(size_t)bb]) {
                    stale = true;
                    break;
                }
            if (!stale)
                continue;
            computed_at[(size_t)bb] = ++step;
            BitSet_Clear(scratch);
            compute(bb, scratch);
            BitSet* target = field(RA_BBlockTable[bb]);
            if (!BitSet_Equal(target, scratch)) {
                BitSet_Assign(target, scratch);
                changed_at[(size_t)bb] = ++step; /* after its own reading: a block may be its own source */
                changed = true;
            }
        }
    }
}

using SetField = BitSet* RA_BBlock::*;

/* One solution: a block's target set gains its own sets; from each source
 * (its predecessors forward, its successors backward) the source's gen sets
 * and what of the source's target none of the source's kills holds; and
 * extra when the block lies in a loop without an exit.  A block with the
 * skip flag keeps the set it has, and so does a source outside the order. */
struct Flow {
    bool forward;
    uint32_t skip_flag;
    SetField target;
    SetField gen[2];
    SetField kill[3];
    SetField own[2];
    const BitSet* extra;
};

void gainWords(BitSet* out, const BitSet* a, const BitSet* b, const BitSet* k1, const BitSet* k2, const BitSet* k3);

const BitSet* setOf(const RA_BBlock& b, SetField f) { return f ? b.*f : nullptr; }

/* Whether the flow has a set at the block (it skips the marked ones). */
bool solvedAt(const Flow& f, int32_t bb) { return !(f.skip_flag && blockFlag(bb, f.skip_flag)); }

const std::vector<int32_t>& sourcesOf(const Flow& f, int32_t bb)
{
    return f.forward ? predecessors[(size_t)bb] : successors[(size_t)bb];
}

/* The whole chunk a block at a time, to the fixed point. */
void solveDense(const Flow& f)
{
    solve(
        f.forward, [&f](RA_BBlock& b) { return b.*f.target; },
        [&f](int32_t bb, BitSet* out) {
            const RA_BBlock& b = RA_BBlockTable[bb];
            for (SetField own : f.own)
                if (const BitSet* o = setOf(b, own))
                    BitSet_Union(out, o);
            for (int32_t s : sourcesOf(f, bb)) {
                const RA_BBlock& sb = RA_BBlockTable[s];
                gainWords(out, setOf(sb, f.gen[0]), sb.*f.target, setOf(sb, f.kill[0]), setOf(sb, f.kill[1]),
                          setOf(sb, f.kill[2]));
                if (const BitSet* g = setOf(sb, f.gen[1]))
                    BitSet_Union(out, g);
            }
            if (f.extra && exitless[(size_t)bb])
                BitSet_Union(out, f.extra);
        },
        f.skip_flag);
}

/* What is known of each solution's sets: emptied and not solved since, so
 * that the form a variable at a time starts without reading every set; and
 * found dense in this data flow, so that the later chunks go to the
 * chunk-wide iteration at once. */
struct TargetState {
    SetField target;
    bool empty, dense;
};
TargetState target_states[] = {{&RA_BBlock::LiveOut, false, false},  {&RA_BBlock::ReachIn, false, false},
                               {&RA_BBlock::LoadIn, false, false},   {&RA_BBlock::RefLater, false, false},
                               {&RA_BBlock::StoreOut, false, false}, {&RA_BBlock::RestoreIn, false, false},
                               {&RA_BBlock::SaveOut, false, false}};

TargetState& stateOf(SetField target)
{
    for (TargetState& t : target_states)
        if (t.target == target)
            return t;
    LOGICAL_ERROR(1, "a data-flow solution of the allocator without its record");
    return target_states[0];
}

void markEmpty(std::initializer_list<SetField> targets)
{
    for (SetField t : targets)
        stateOf(t).empty = true;
}

void markAllEmpty(void)
{
    for (TargetState& t : target_states)
        t.empty = true;
}

void forgetDense(void)
{
    for (TargetState& t : target_states)
        t.dense = false;
}

template <class Visit> void forEachBit(const BitSet* set, Visit visit)
{
    if (!set)
        return;
    const uint32_t words = BitSet_WordCount(set);
    for (uint32_t w = 0; w < words; ++w)
        for (uint32_t bits = set[1 + w]; bits; bits &= bits - 1)
            visit(w * 32 + (uint32_t)__builtin_ctz(bits));
}

/* The same least solution a variable at a time.  Returns false, the sets
 * as they were, when the sets were not emptied since their last solution
 * (the chunk-wide iteration then starts from what they hold), and when the
 * answer proves dense or proved so in an earlier chunk: a variable that is loaded at the entry and not
 * touched reaches every block, and bit by bit that costs more than the
 * chunk-wide words do.  A step (a bit looked at in a set) costs several
 * times a word of the chunk-wide pass, so the bits stop at an eighth of the
 * pass's words (at least four per edge and block) and the sets are emptied
 * again. */
bool solveSparse(const Flow& f)
{
    const size_t blocks = (size_t)RA_BBlockTable.last + 1;
    static std::vector<char> computed;
    static std::vector<int32_t> start, dependents;
    static std::vector<std::pair<int32_t, uint32_t>> work;
    TargetState& state = stateOf(f.target);
    if (!state.empty || state.dense)
        return false;
    computed.assign(blocks, 0);
    for (int32_t bb : order)
        if (solvedAt(f, bb)) {
            if (opt_dflow_test && !BitSet_IsEmpty(RA_BBlockTable[bb].*f.target))
                LOGICAL_ERROR(1, "a data-flow solution of the allocator starts from sets taken as empty that are not");
            computed[(size_t)bb] = 1;
        }
    /* who reads each block's target, as offsets into one array */
    start.assign(blocks + 1, 0);
    for (int32_t bb : order)
        if (computed[(size_t)bb])
            for (int32_t s : sourcesOf(f, bb))
                ++start[(size_t)s + 1];
    for (size_t n = 0; n < blocks; ++n)
        start[n + 1] += start[n];
    const size_t budget = ((size_t)start[blocks] + order.size()) * std::max<size_t>(BitSet_WordCount(scratch) / 8, 4);
    size_t steps = 0;
    dependents.resize((size_t)start[blocks]);
    {
        std::vector<int32_t> at(start.begin(), start.end() - 1);
        for (int32_t bb : order)
            if (computed[(size_t)bb])
                for (int32_t s : sourcesOf(f, bb))
                    dependents[(size_t)at[(size_t)s]++] = bb;
    }
    work.clear();
    auto gain = [&f, &steps](int32_t bb, uint32_t bit) {
        ++steps;
        BitSet* t = RA_BBlockTable[bb].*f.target;
        if (!BitSet_Contains(t, bit)) {
            BitSet_Add(t, bit);
            work.emplace_back(bb, bit);
        }
    };
    auto spread = [&gain, &steps, budget](int32_t s, uint32_t bit) {
        for (int32_t i = start[(size_t)s]; i < start[(size_t)s + 1] && steps <= budget; ++i)
            gain(dependents[(size_t)i], bit);
    };
    auto killed = [&f](const RA_BBlock& b, uint32_t bit) {
        for (SetField k : f.kill)
            if (const BitSet* set = setOf(b, k); set && BitSet_Contains(set, bit))
                return true;
        return false;
    };
    for (int32_t bb : order)
        if (computed[(size_t)bb] && steps <= budget) {
            const RA_BBlock& b = RA_BBlockTable[bb];
            for (SetField own : f.own)
                forEachBit(setOf(b, own), [&](uint32_t bit) { gain(bb, bit); });
            if (f.extra && exitless[(size_t)bb])
                forEachBit(f.extra, [&](uint32_t bit) { gain(bb, bit); });
        }
    for (size_t n = 0; n < blocks && steps <= budget; ++n) {
        if (start[n] == start[n + 1])
            continue;
        const int32_t s = (int32_t)n;
        const RA_BBlock& sb = RA_BBlockTable[n];
        for (SetField g : f.gen)
            forEachBit(setOf(sb, g), [&](uint32_t bit) { spread(s, bit); });
        if (!computed[n])
            forEachBit(sb.*f.target, [&](uint32_t bit) {
                if (!killed(sb, bit))
                    spread(s, bit);
            });
    }
    while (!work.empty() && steps <= budget) {
        const auto [s, bit] = work.back();
        work.pop_back();
        if (!killed(RA_BBlockTable[s], bit))
            spread(s, bit);
    }
    if (steps <= budget)
        return true;
    for (int32_t bb : order)
        if (computed[(size_t)bb])
            BitSet_Clear(RA_BBlockTable[bb].*f.target);
    state.dense = true;
    return false;
}

void solveFlow(const Flow& f)
{
    const bool solved = solveSparse(f);
    stateOf(f.target).empty = false;
    if (!solved) {
        solveDense(f);
        return;
    }
    if (!opt_dflow_test)
        return;
    std::vector<BitSet*> sparse;
    for (int32_t bb : order)
        if (solvedAt(f, bb)) {
            BitSet* t = RA_BBlockTable[bb].*f.target;
            sparse.push_back(BitSet_Copy(t, bbset_section));
            BitSet_Clear(t);
        }
    solveDense(f);
    size_t i = 0;
    for (int32_t bb : order)
        if (solvedAt(f, bb) && !BitSet_Equal(sparse[i++], RA_BBlockTable[bb].*f.target))
            LOGICAL_ERROR(1, "the allocator's data flow a variable at a time differs from the chunk-wide one");
}

void allocateSets(void)
{
    for (int32_t c = 0; c <= RA_CallTable.last; ++c) {
        RA_CallTable[c].CrossLiveRange = newSet();
        RA_CallTable[c].DependenceVars = newSet();
    }
    for (int32_t n = 0; n <= RA_BBlockTable.last; ++n) {
        RA_BBlock& b = RA_BBlockTable[n];
        for (BitSet** s : {&b.DefSet, &b.UseSet, &b.LiveLoc, &b.LiveOut, &b.ReachLoc, &b.ReachIn, &b.AliasKill,
                           &b.LoadLoc, &b.StoreLoc, &b.RestoreLoc, &b.SaveLoc, &b.LoadIn, &b.StoreOut, &b.RestoreIn,
                           &b.SaveOut, &b.RefLater})
            *s = newSet();
        b.CallSet = (b.flags & RA_BB_FUNC_CALL_EXIT) ? newSet() : nullptr;
    }
    scratch = newSet();
    exit_store_set = newSet();
    markAllEmpty();
}

void clearSets(void)
{
    through_stale = true;
    for (int32_t c = 0; c <= RA_CallTable.last; ++c) {
        BitSet_Clear(RA_CallTable[c].CrossLiveRange);
        BitSet_Clear(RA_CallTable[c].DependenceVars);
    }
    for (int32_t n = 0; n <= RA_BBlockTable.last; ++n) {
        RA_BBlock& b = RA_BBlockTable[n];
        for (BitSet* s : {b.DefSet, b.UseSet, b.LiveLoc, b.LiveOut, b.ReachLoc, b.ReachIn, b.CallSet, b.AliasKill,
                          b.LoadLoc, b.StoreLoc, b.RestoreLoc, b.SaveLoc, b.LoadIn, b.StoreOut, b.RestoreIn, b.SaveOut,
                          b.RefLater})
            if (s)
                BitSet_Clear(s);
    }
    BitSet_Clear(exit_store_set);
    markAllEmpty();
}

void markExitlessLoops(void)
{
    exitless.assign((size_t)RA_BBlockTable.last + 1, 0);
    for (int32_t l = 0; l <= RA_LoopTable.last; ++l) {
        const Loop* loop = RA_LoopTable[l].loop;
        if (!loop || CflowIsDummyLoop(loop) || loop->ExitEdgeList)
            continue;
        for (const EdgeListNode* e = loop->BackEdgeList; e; e = e->next)
            if (e->first && Cflow_InScope(e->first, current_scope))
                exitless[(size_t)RA_BBlockNoOf(e->first)] = 1;
    }
}

/* Without the dependence information of the analysis objects, every call is
 * taken to depend on every variable that asks for a store before calls: the
 * safe answer, which costs memory traffic but never a wrong value. */
void callDependence(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    if (!(var.VarAttr & RA_VA_STORE_BEFORE_CALL) || !var.leaf)
        return;
    for (int32_t c = 0; c <= RA_CallTable.last; ++c)
        add(RA_CallTable[c].DependenceVars, v);
}

void callSets(void)
{
    for (int32_t n = 0; n <= RA_BBlockTable.last; ++n) {
        RA_BBlock& b = RA_BBlockTable[n];
        if (!b.CallSet)
            continue;
        for (int32_t c = FindFirstCall(b.layer_no, b.first_ppoint);
             c <= RA_CallTable.last && RA_CallTable[c].layer_no == b.layer_no &&
             RA_CallTable[c].ppoint_no <= b.last_ppoint;
             ++c)
            BitSet_Union(b.CallSet, RA_CallTable[c].DependenceVars);
    }
}

void defUseSets(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    for (RA_RangeList* s = var.ranges; s; s = s->next) {
        RA_BBlock& b = RA_BBlockTable[s->block_no];
        for (RA_Reference* r = s->head_in_block; r; r = r->next_of_var) {
            add(raRefIsUse(r) ? b.UseSet : b.DefSet, v);
            if (r == s->tail_in_block)
                break;
        }
    }
}

void localLiveReach(int32_t v)
{
    const RA_Variable& var = RA_VariableTable[v];
    for (RA_RangeList* s = var.ranges; s; s = s->next) {
        RA_BBlock& b = RA_BBlockTable[s->block_no];
        const RA_Reference* head = s->head_in_block;
        const RA_Reference* tail = s->tail_in_block;
        if (head && raRefIsUse(head) &&
            !((var.VarAttr & RA_VA_STORE_BEFORE_CALL) &&
              CallTouchesVar(b.layer_no, b.first_ppoint, head->ppoint_no, v, 1)) &&
            !(isAliased(v) && AliasDefInRange(v, b.first_ppoint, head->ppoint_no)))
            add(b.LiveLoc, v);
        if (tail &&
            !((var.VarAttr & RA_VA_STORE_BEFORE_CALL) &&
              CallTouchesVar(b.layer_no, tail->ppoint_no, b.last_ppoint, v, 1)) &&
            !(isAliased(v) && AliasDefInRange(v, tail->ppoint_no, b.last_ppoint + 1)))
            add(b.ReachLoc, v);
    }
}

/* Def and use sets, load motion (first pass, lopt,load_opt), then the local
 * liveness and reaching that see the new load points. */
void localDefUse(int32_t v)
{
    defUseSets(v);
    if (opt_lopt_load_opt && RA_AllocPass == 0 && RA_TakesPartInLoadMotion(v))
        HoistLoads(v);
    localLiveReach(v);
}

/* out gains a | (b & ~(k1 | k2 | k3)), a word at a time and with no set
 * made on the way: each step of a solution costs the chunk's words of every
 * edge, and the chunk is as wide as the variables.  a and the kills may be
 * absent; every set has the chunk's width. */
void gainWords(BitSet* out, const BitSet* a, const BitSet* b, const BitSet* k1, const BitSet* k2, const BitSet* k3)
{
    const uint32_t words = BitSet_WordCount(out);
    for (uint32_t w = 1; w <= words; ++w) {
        const uint32_t kill = (k1 ? k1[w] : 0) | (k2 ? k2[w] : 0) | (k3 ? k3[w] : 0);
        out[w] |= (a ? a[w] : 0) | (b[w] & ~kill);
    }
}

void solveLiveness(void)
{
    through_stale = true;
    solveFlow({false, 0, &RA_BBlock::LiveOut, {&RA_BBlock::LiveLoc, nullptr},
               {&RA_BBlock::DefSet, &RA_BBlock::CallSet, &RA_BBlock::AliasKill}, {nullptr, nullptr}, nullptr});
    FlushMemSection(bbset_section);
    solveFlow({true, 0, &RA_BBlock::ReachIn, {&RA_BBlock::ReachLoc, nullptr},
               {&RA_BBlock::CallSet, &RA_BBlock::AliasKill, nullptr}, {nullptr, nullptr}, nullptr});
    FlushMemSection(bbset_section);
}

/* The variables of the chunk whose VarAttr has the bit. */
BitSet* withAttribute(uint32_t bit)
{
    BitSet* s = BitSet_New((uint32_t)width, bbset_section);
    for (int32_t v = RA_ChunkBase; v <= RA_ChunkLast; ++v)
        if (RA_VariableTable[v].VarAttr & bit)
            add(s, v);
    return s;
}

void localPlacement(void)
{
    BitSet* reload = withAttribute(RA_VA_RELOAD_AFTER_CALL);
    BitSet* restore = withAttribute(RA_VA_RESTORE_AFTER_CALL);
    BitSet* store = withAttribute(RA_VA_STORE_BEFORE_CALL);
    BitSet* save = withAttribute(RA_VA_SAVE_BEFORE_CALL);
    BitSet* t = BitSet_New((uint32_t)width, bbset_section);
    for (int32_t n = 0; n <= RA_BBlockTable.last; ++n) {
        RA_BBlock& b = RA_BBlockTable[n];
        RA_PPoint* points = raPointsOfBlock(n);
        if (!points || b.first_ppoint < 0)
            continue;
        for (int32_t p = b.first_ppoint; p <= b.last_ppoint; ++p) {
            const uint32_t kind = raPointKind(points[p]);
            if (kind & RA_PP_MILLICODE)
                LogicalError("KXLOPT/ALLOC/data_flow", __LINE__, 1, "a millicode call appeared on Power", nullptr);
            if (kind & RA_PP_CALL) {
                const RA_Call& c = RA_CallTable[points[p].call_no];
                BitSet_IntersectTo(c.DependenceVars, reload, t);
                BitSet_Union(b.LoadLoc, t);
                BitSet_IntersectTo(c.CrossLiveRange, restore, t);
                BitSet_Union(b.RestoreLoc, t);
            } else {
                for (const RA_Reference* r = points[p].first_ref; r; r = r->next_at_point) {
                    remove(b.LoadLoc, r->var_no);
                    remove(b.RestoreLoc, r->var_no);
                }
            }
            if ((kind & RA_PP_ALIAS) && points[p].AliasDef)
                BitSet_Union(b.LoadLoc, points[p].AliasDef);
        }
        for (int32_t p = b.last_ppoint; p >= b.first_ppoint; --p) {
            const uint32_t kind = raPointKind(points[p]);
            if (kind & RA_PP_CALL) {
                const RA_Call& c = RA_CallTable[points[p].call_no];
                BitSet_IntersectTo(c.DependenceVars, store, t);
                BitSet_Union(b.StoreLoc, t);
                BitSet_IntersectTo(c.CrossLiveRange, save, t);
                BitSet_Union(b.SaveLoc, t);
            } else {
                for (const RA_Reference* r = points[p].first_ref; r; r = r->next_at_point)
                    if (raRefIsDef(r)) {
                        remove(b.StoreLoc, r->var_no);
                        remove(b.SaveLoc, r->var_no);
                    }
            }
            if (kind & RA_PP_ALIAS) {
                if (points[p].AliasDef)
                    BitSet_Union(b.StoreLoc, points[p].AliasDef);
                if (points[p].AliasUse)
                    BitSet_Union(b.StoreLoc, points[p].AliasUse);
            }
        }
    }
    FlushMemSection(bbset_section);
}

/* The loads at entry that are asked for only where they are used.  A
 * variable loaded at the scope's entry that nothing defines, no call reloads
 * and no alias point loads has its LoadIn asked at the blocks that
 * reference it alone (whether the first reference there loads), and feeds
 * StoreOut only where no definition asks for it: its bit at such a block is
 * whether the block is an entry, or is reached from one by a path through
 * blocks that do not reference it.  The answer of the solution over every
 * block is the same there, and elsewhere nobody reads it; but over every
 * block it is dense (each of the n constants of a switch of n cases loaded
 * at the entry reaches all n cases), which costs the blocks times the
 * chunk's words.  The search runs back from each reference; a search that
 * finds no entry marks what it crossed as reaching none.  Past a budget of
 * the blocks and edges the chunk-wide solution is made instead. */
struct EntryLoads {
    std::vector<int32_t> vars;                      /* the variables so answered */
    std::vector<std::pair<int32_t, int32_t>> bits; /* (block, variable) of LoadIn */
};

bool entryLoadsOnDemand(const std::vector<int32_t>& entries, EntryLoads& out)
{
    if (opt_lopt_alloc_dump_gra_bblock_info || entries.empty())
        return false;
    const size_t blocks = (size_t)RA_BBlockTable.last + 1;
    static std::vector<char> ordered;
    static std::vector<uint32_t> seen, dead;
    static uint32_t epoch;
    ordered.assign(blocks, 0);
    if (seen.size() < blocks) {
        seen.assign(blocks, 0);
        dead.assign(blocks, 0);
        epoch = 0;
    }
    size_t edges = 0;
    for (int32_t bb : order) {
        ordered[(size_t)bb] = 1;
        edges += predecessors[(size_t)bb].size();
    }
    BitSet* loaded = BitSet_New((uint32_t)width, bbset_section);
    for (int32_t n = 0; n <= RA_BBlockTable.last; ++n) {
        const RA_BBlock& b = RA_BBlockTable[n];
        if (b.LoadLoc)
            BitSet_Union(loaded, b.LoadLoc);
    }
    const size_t budget = 4 * (edges + blocks);
    size_t steps = 0;
    std::vector<int32_t> stack;
    for (int32_t v = RA_ChunkBase; v <= RA_ChunkLast; ++v) {
        const RA_Variable& var = RA_VariableTable[v];
        if (!(var.VarAttr & RA_VA_LOAD_AT_ENTRY) || has(loaded, v))
            continue;
        bool defined = false;
        for (const RA_RangeList* r = var.ranges; r && !defined; r = r->next)
            defined = has(RA_BBlockTable[r->block_no].DefSet, v);
        if (defined)
            continue;
        const uint32_t var_mark = ++epoch;
        out.vars.push_back(v);
        for (const RA_RangeList* r = var.ranges; r; r = r->next) {
            const int32_t at = r->block_no;
            if (!ordered[(size_t)at] || seen[(size_t)at] == var_mark)
                continue;
            seen[(size_t)at] = var_mark;
            if (blockFlag(at, EXT_BB_SCOPE_ENTRY)) {
                out.bits.emplace_back(at, v);
                continue;
            }
            /* back from the block: an entry that does not reference the
             * variable hands its load on, as does any block that does not */
            const uint32_t search = ++epoch;
            std::vector<int32_t> crossed;
            stack.assign(predecessors[(size_t)at].begin(), predecessors[(size_t)at].end());
            bool found = false;
            while (!stack.empty() && !found) {
                const int32_t p = stack.back();
                stack.pop_back();
                if (++steps > budget)
                    return false;
                const RA_BBlock& pb = RA_BBlockTable[p];
                /* a block outside the order holds no loads: the solution leaves it empty */
                if (!ordered[(size_t)p] || seen[(size_t)p] == search || dead[(size_t)p] == var_mark ||
                    has(pb.UseSet, v) || has(pb.DefSet, v))
                    continue;
                seen[(size_t)p] = search;
                crossed.push_back(p);
                if (blockFlag(p, EXT_BB_SCOPE_ENTRY)) {
                    found = true;
                    break;
                }
                for (int32_t q : predecessors[(size_t)p])
                    stack.push_back(q);
            }
            if (found)
                out.bits.emplace_back(at, v);
            else
                for (int32_t p : crossed)
                    dead[(size_t)p] = var_mark;
            seen[(size_t)at] = var_mark;
        }
    }
    return !out.vars.empty();
}

void globalPlacement(void)
{
    std::vector<int32_t> entries, exits;
    for (int32_t bb : order) {
        if (blockFlag(bb, EXT_BB_SCOPE_ENTRY))
            entries.push_back(bb);
        if (blockFlag(bb, EXT_BB_SCOPE_EXIT))
            exits.push_back(bb);
    }
    EntryLoads on_demand;
    const bool demand = entryLoadsOnDemand(entries, on_demand);
    /* under dflow,test the whole solution is made and the answers checked against it */
    BitSet* answered = nullptr;
    if (demand && !opt_dflow_test) {
        answered = BitSet_New((uint32_t)width, bbset_section);
        for (int32_t v : on_demand.vars)
            add(answered, v);
    }
    for (int32_t v = RA_ChunkBase; v <= RA_ChunkLast; ++v) {
        const uint32_t attr = RA_VariableTable[v].VarAttr;
        if ((attr & RA_VA_LOAD_AT_ENTRY) && !has(answered, v))
            for (int32_t bb : entries)
                add(RA_BBlockTable[bb].LoadIn, v);
        if (attr & RA_VA_STORE_AT_EXIT) {
            for (int32_t bb : exits)
                add(RA_BBlockTable[bb].StoreOut, v);
            add(exit_store_set, v);
        }
    }
    solveFlow({true, EXT_BB_SCOPE_ENTRY, &RA_BBlock::LoadIn, {&RA_BBlock::LoadLoc, nullptr},
               {&RA_BBlock::DefSet, &RA_BBlock::UseSet, nullptr}, {nullptr, nullptr}, nullptr});
    if (demand) {
        if (opt_dflow_test) {
            std::set<std::pair<int32_t, int32_t>> listed(on_demand.bits.begin(), on_demand.bits.end());
            for (int32_t v : on_demand.vars)
                for (const RA_RangeList* r = RA_VariableTable[v].ranges; r; r = r->next)
                    if (listed.count({r->block_no, v}) != (size_t)has(RA_BBlockTable[r->block_no].LoadIn, v))
                        LOGICAL_ERROR(1, "the allocator's loads at entry asked where used differ from the chunk-wide ones");
        } else {
            for (const auto& [bb, v] : on_demand.bits)
                add(RA_BBlockTable[bb].LoadIn, v);
        }
    }
    FlushMemSection(bbset_section);
    if (!last_scope) {
        solveFlow({false, EXT_BB_SCOPE_EXIT, &RA_BBlock::RefLater, {nullptr, nullptr}, {nullptr, nullptr, nullptr},
                   {&RA_BBlock::DefSet, &RA_BBlock::UseSet}, nullptr});
        for (int32_t bb : order)
            BitSet_Intersect(RA_BBlockTable[bb].LoadIn, RA_BBlockTable[bb].RefLater);
    }
    solveFlow({false, EXT_BB_SCOPE_EXIT, &RA_BBlock::StoreOut, {&RA_BBlock::LoadIn, &RA_BBlock::StoreLoc},
               {&RA_BBlock::DefSet, nullptr, nullptr}, {nullptr, nullptr}, exit_store_set});
    FlushMemSection(bbset_section);
    solveFlow({true, 0, &RA_BBlock::RestoreIn, {&RA_BBlock::RestoreLoc, nullptr},
               {&RA_BBlock::DefSet, &RA_BBlock::UseSet, nullptr}, {nullptr, nullptr}, nullptr});
    FlushMemSection(bbset_section);
    solveFlow({false, 0, &RA_BBlock::SaveOut, {&RA_BBlock::RestoreIn, &RA_BBlock::SaveLoc},
               {&RA_BBlock::DefSet, nullptr, nullptr}, {nullptr, nullptr}, nullptr});
    FlushMemSection(bbset_section);
}

/* After store motion added references: the liveness, reaching and
 * placement of the chunk again, and the ranges and marks of the variables
 * that changed. */
void recomputeForVars(const std::vector<int32_t>& vars)
{
    for (int32_t n = 0; n <= RA_BBlockTable.last; ++n) {
        RA_BBlock& b = RA_BBlockTable[n];
        for (int32_t v : vars) {
            remove(b.LiveOut, v);
            remove(b.ReachIn, v);
        }
        for (BitSet* s : {b.LoadLoc, b.StoreLoc, b.RestoreLoc, b.SaveLoc, b.LoadIn, b.StoreOut, b.RestoreIn, b.SaveOut})
            if (s)
                BitSet_Clear(s);
    }
    markEmpty({&RA_BBlock::LoadIn, &RA_BBlock::StoreOut, &RA_BBlock::RestoreIn, &RA_BBlock::SaveOut});
    BitSet_Clear(exit_store_set);
    solveLiveness();
    for (int32_t v : vars) {
        for (RA_Reference* r = RA_VariableTable[v].current_layer() ? RA_VariableTable[v].current_layer()->first_ref : nullptr;
             r; r = r->next_of_var)
            raRefClear(r, RA_ATTR_LOAD | RA_ATTR_RESTORE);
        ResetVariableLiveRange(v);
        BuildVarLiveRange(v);
    }
    localPlacement();
    globalPlacement();
    for (int32_t v : vars) {
        MarkLoadRestore(v);
        MarkStoreSave(v);
    }
}

/* A use that loads its register starts a new value, as a definition does:
 * the live ranges of the variables with such uses are rebuilt with it (the
 * placement sets and the marks stay). */
void recomputeLoadPointVars(const std::vector<int32_t>& vars)
{
    for (int32_t n = 0; n <= RA_BBlockTable.last; ++n) {
        RA_BBlock& b = RA_BBlockTable[n];
        for (int32_t v : vars)
            for (BitSet* s : {b.DefSet, b.UseSet, b.LiveLoc, b.LiveOut, b.ReachLoc, b.ReachIn})
                remove(s, v);
    }
    for (int32_t v : vars) {
        defUseSets(v);
        localLiveReach(v);
    }
    solveLiveness();
    for (int32_t v : vars) {
        ResetVariableLiveRange(v);
        BuildVarLiveRange(v);
    }
}

void runChunk(int32_t first, int32_t last, bool single)
{
    RA_ChunkBase = first;
    RA_ChunkLast = last;
    if (!localMode()) {
        for (int32_t v = first; v <= last; ++v)
            callDependence(v);
        if (!single)
            callSets();
    }
    if (!single && opt_lopt_allocate_alias_var && RA_AllocPass == 0) {
        ClearAliasPoints();
        BuildAliasPoints(first, last);
        BuildAliasKill(first, last);
    }
    for (int32_t v = first; v <= last; ++v)
        localDefUse(v);
    solveLiveness();
    for (int32_t v = first; v <= last; ++v)
        if (!(RA_VariableTable[v].type_and_kind & RA_KW_NOT_ALLOCATED))
            BuildVarLiveRange(v);
    if (single)
        ResetVariableLiveRange(first);
    if (localMode())
        return;
    localPlacement();
    globalPlacement();
    for (int32_t v = first; v <= last; ++v) {
        MarkLoadRestore(v);
        MarkStoreSave(v);
    }
    if (opt_lopt_store_opt && RA_AllocPass == 0 && !single) {
        const std::vector<int32_t> moved = RA_MoveStoresOutOfLoops(first, last);
        if (!moved.empty())
            recomputeForVars(moved);
    }
    if (opt_lopt_dummy_ref_at_call && RA_AllocPass == 0 && !single) {
        const std::vector<int32_t> dummies = RA_InsertCallDummies();
        if (!dummies.empty()) {
            recomputeForVars(dummies);
            RA_FixCallDummyMarks();
        }
    }
    if (opt_lopt_recalc_liverange_when_exist_load_point && !single) {
        std::vector<int32_t> loaded;
        for (int32_t v = first; v <= last; ++v) {
            const RA_VarLayer* lv = RA_VariableTable[v].current_layer();
            for (const RA_Reference* r = lv ? lv->first_ref : nullptr; r; r = r->next_of_var)
                if ((raRefKind(r) & 2u) && raRefHas(r, RA_ATTR_LOAD)) {
                    loaded.push_back(v);
                    break;
                }
        }
        if (!loaded.empty())
            recomputeLoadPointVars(loaded);
    }
}

} // namespace

void CreateDataFlowSections(void)
{
    CreateMemSection(&bitset_section, "&ra_MemBitSet");
    CreateMemSection(&bbset_section, "&ra_MemBBSet");
}

void DeleteDataFlowSections(void)
{
    if (bitset_section)
        DeleteMemSection(bitset_section);
    if (bbset_section)
        DeleteMemSection(bbset_section);
    bitset_section = bbset_section = nullptr;
}

void DataFlow(void)
{
    const int32_t last = RA_VariableTable.last;
    const int32_t most = RA_MaxBitSetSize();
    width = most > 0 && most < last ? most : last + 1;
    if (width < 1)
        width = 1;
    CreateDataFlowSections();
    buildGraph();
    forgetDense();
    allocateSets();
    markExitlessLoops();
    for (int32_t base = 0; base <= last; base += width) {
        if (base > 0)
            clearSets();
        runChunk(base, std::min(base + width - 1, last), false);
    }
    if (!localMode() && RA_AllocPass == 0 && opt_lopt_liverange_divide) {
        FlushMemSection(bitset_section);
        DivideLiveRanges();
        const int32_t divided_last = RA_VariableTable.last;
        if (divided_last != last)
            for (int32_t base = 0; base <= divided_last; base += width) {
                clearSets();
                RecomputeDividedVars(base, std::min(base + width - 1, divided_last));
            }
    }
    DeleteDataFlowSections();
}

/* The pieces of divided variables get the whole computation of a chunk
 * again, restricted to them: their own call dependence and crossings, live
 * ranges and memory marks, since each piece may now get a register of its own
 * class. */
void RecomputeDividedVars(int32_t first, int32_t last)
{
    RA_ChunkBase = first;
    RA_ChunkLast = last;
    auto divided = [](int32_t v) { return (RA_VariableTable[v].VarAttr & RA_VA_DIVIDED) != 0; };
    for (int32_t v = first; v <= last; ++v)
        if (divided(v))
            callDependence(v);
    callSets();
    for (int32_t v = first; v <= last; ++v)
        if (divided(v))
            localDefUse(v);
    solveLiveness();
    for (int32_t v = first; v <= last; ++v)
        if (divided(v) && !(RA_VariableTable[v].type_and_kind & RA_KW_NOT_ALLOCATED)) {
            ResetVariableLiveRange(v);
            BuildVarLiveRange(v);
        }
    localPlacement();
    globalPlacement();
    for (int32_t v = first; v <= last; ++v)
        if (divided(v)) {
            MarkLoadRestore(v);
            MarkStoreSave(v);
        }
}

void RA_SingleVariableCallDependence(int32_t v)
{
    RA_ChunkBase = RA_ChunkLast = v;
    for (int32_t c = 0; c <= RA_CallTable.last; ++c) {
        remove(RA_CallTable[c].DependenceVars, v);
        remove(RA_CallTable[c].CrossLiveRange, v);
    }
    callDependence(v);
}

void RecomputeVariableDataFlow(int32_t v)
{
    forgetDense();
    clearSets();
    runChunk(v, v, true);
}

int32_t FindFirstCall(int32_t layer, int32_t point)
{
    int32_t c = 0;
    while (c <= RA_CallTable.last &&
           (RA_CallTable[c].layer_no < layer || (RA_CallTable[c].layer_no == layer && RA_CallTable[c].ppoint_no < point)))
        ++c;
    return c;
}

bool CallTouchesVar(int32_t layer, int32_t from, int32_t to, int32_t v, int32_t)
{
    for (int32_t c = FindFirstCall(layer, from);
         c <= RA_CallTable.last && RA_CallTable[c].layer_no == layer && RA_CallTable[c].ppoint_no <= to; ++c)
        if (has(RA_CallTable[c].DependenceVars, v))
            return true;
    return false;
}

bool AliasDefInRange(int32_t v, int32_t from, int32_t to)
{
    if (RA_LayerTable.last < 1)
        return false;
    const RA_LayerInfo& layer = RA_LayerTable[1];
    for (int32_t p = std::max(from, 0); p < to && p <= layer.last_ppoint; ++p)
        if ((raPointKind(layer.ppoints[p]) & RA_PP_ALIAS) && has(layer.ppoints[p].AliasDef, v))
            return true;
    return false;
}

bool AliasRefInRange(int32_t v, int32_t from, int32_t to)
{
    if (RA_LayerTable.last < 1)
        return false;
    const RA_LayerInfo& layer = RA_LayerTable[1];
    for (int32_t p = std::max(from, 0); p < to && p <= layer.last_ppoint; ++p)
        if ((raPointKind(layer.ppoints[p]) & RA_PP_ALIAS) &&
            (has(layer.ppoints[p].AliasDef, v) || has(layer.ppoints[p].AliasUse, v)))
            return true;
    return false;
}

bool AliasDefInBlock(int32_t v, int32_t block)
{
    const RA_BBlock& b = RA_BBlockTable[block];
    return b.layer_no != 0 && AliasDefInRange(v, b.first_ppoint, b.last_ppoint + 1);
}
