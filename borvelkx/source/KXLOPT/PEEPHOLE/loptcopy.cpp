/*
 * Aggressive local copy propagation after global register allocation.
 *
 * For a register copy dst := src in a block, the nearest earlier definition of
 * src in the block is made to define dst instead, every later reference of
 * that value reads dst, and the copy goes.  A copy whose destination is never
 * read again goes outright, and a copy of a register into itself goes at the
 * end.
 *
 * After allocation the references are physical registers, which carry no
 * reference points, so the pass works from the registers themselves: each
 * statement is summarised by the general registers it reads and writes
 * (lopt_regs.h), a backward liveness of the general registers over the blocks
 * tells which values leave a block, and a rewrite renames the register in
 * every statement that holds the value.  Registers the code forms tie to their
 * place (R0, R15, argument and return registers) are never renamed.  With
 * lopt,opt_reg the register leaves are OPT_REG references of the registers'
 * Objects: they are read as the registers they name, a renamed leaf becomes
 * a reference of the new register, and the Objects of every rewritten or
 * deleted statement go on the re-analysis chain.
 */
#include <algorithm>
#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_blocks.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "KXLOPT/PEEPHOLE/loptcopy_refs.h"
#include "KXLOPT/REDUCE/classic.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

typedef LoptRegSet RegSet;
typedef LoptRefs Refs;
const RegSet ALL_GPR = LOPT_ALL_GPR;
bool is_gpr(int32_t r) { return LoptIsGpr(r); }
RegSet bit(int32_t r) { return LoptBit(r); }
/* With lopt,opt_reg the allocator's register leaves are OPT_REG references of
 * the registers' Objects: the pass follows them as their registers, and each
 * rewrite puts the Objects it touched on the re-analysis chain. */
bool g_refs = false;
int32_t reg_of(const ILNode* n) { return LoptRegOfLeaf(n, g_refs); }
bool is_reg(const ILNode* n) { return n && (IL_Kind(n) == IL_REG || (g_refs && reg_of(n) != 0)); }
void delete_stmt(ILNode* head) { LoptDeleteStatement(head, g_refs); }
Refs summarize(const ILNode* stmt) { return LoptSummarize(stmt, g_refs); }
ILNode* stmt_of(ILNode* head) { return LoptStmtOf(head); }
std::vector<ILNode*> heads_of(const BBlock* b) { return LoptHeadsOf(b); }

/* --- Liveness of the general registers at block ends -------------------------- */

/* The blocks are numbered by a table sorted by address, made with one
 * allocation and kept for the next use while the block chain is the same:
 * the liveness is made again at each use, over every block of the function,
 * and a hash table made a node per block. */
struct Liveness {
    std::vector<BBlock*> blocks;
    std::vector<std::pair<const BBlock*, int32_t>> number;
    std::vector<RegSet> in, out;
    RegSet dsp_tied = 0; /* the registers the DSP forms of the function tie */
    int32_t index(const BBlock* b) const
    {
        const auto it = std::lower_bound(number.begin(), number.end(), std::make_pair(b, (int32_t)-1));
        return it == number.end() || it->first != b ? -1 : it->second;
    }
};

void collect_dsp_tied(const ILNode* n, RegSet& into);

/* What a block does to the general registers: those it reads before it
 * writes them, those it certainly writes, and those its DSP forms tie. */
void block_regs(const BBlock* b, RegSet& use, RegSet& kill, RegSet& dsp)
{
    use = kill = dsp = 0;
    const std::vector<ILNode*> hs = heads_of(b);
    for (auto it = hs.rbegin(); it != hs.rend(); ++it) {
        const Refs r = summarize(stmt_of(*it));
        use = (use & ~r.kill) | r.use;
        kill |= r.kill;
    }
    for (ILNode* h : hs)
        collect_dsp_tied(stmt_of(h), dsp);
}

void regs_of(const BBlock* b, RegSet& use, RegSet& kill, RegSet& dsp)
{
    LoptBlockMemo* m = LoptMemoOf(b, g_refs);
    if (!m) {
        block_regs(b, use, kill, dsp);
        return;
    }
    if (!m->has_regs) {
        block_regs(b, m->use, m->kill, m->dsp);
        m->has_regs = true;
    }
    use = m->use;
    kill = m->kill;
    dsp = m->dsp;
}

/* What is live out of block j: what is live into its successors, and
 * everything where a successor is outside the chain (-1). */
RegSet live_out_of(size_t j, const std::vector<int32_t>& succ, const std::vector<int32_t>& succ_start,
                   const std::vector<RegSet>& in)
{
    RegSet out = 0;
    for (int32_t x = succ_start[j]; x < succ_start[j + 1]; ++x) {
        const int32_t k = succ[(size_t)x];
        out |= k < 0 ? ALL_GPR : in[(size_t)k];
    }
    return out;
}

/* The least solution of the backward liveness: sweeps from the last block
 * to the first until nothing changes. */
void solve_liveness(const std::vector<int32_t>& succ, const std::vector<int32_t>& succ_start,
                    const std::vector<RegSet>& use, const std::vector<RegSet>& kill, std::vector<RegSet>& in,
                    std::vector<RegSet>& out)
{
    const size_t n = use.size();
    in.assign(n, 0);
    out.assign(n, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t j = n; j-- > 0;) {
            const RegSet o = live_out_of(j, succ, succ_start, in);
            const RegSet i = use[j] | (o & ~kill[j]);
            if (o != out[j] || i != in[j]) {
                out[j] = o;
                in[j] = i;
                changed = true;
            }
        }
    }
}

void compute_liveness(Liveness& lv)
{
    lv.blocks.clear();
    lv.number.clear();
    lv.dsp_tied = 0;
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        lv.number.emplace_back(b, (int32_t)lv.blocks.size());
        lv.blocks.push_back(b);
    }
    /* the passes ask again and again with the blocks unchanged: the last
     * sorted table serves while the chain is the same */
    static std::vector<BBlock*> last_blocks;
    static std::vector<std::pair<const BBlock*, int32_t>> last_number;
    if (lv.blocks == last_blocks) {
        lv.number = last_number;
    } else {
        std::sort(lv.number.begin(), lv.number.end());
        last_blocks = lv.blocks;
        last_number = lv.number;
    }
    const size_t n = lv.blocks.size();
    std::vector<RegSet> use(n, 0), kill(n, 0);
    /* the successors of block i are succ[succ_start[i]] .. succ[succ_start[i + 1] - 1] */
    std::vector<int32_t> succ, succ_start(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        RegSet dsp = 0;
        regs_of(lv.blocks[i], use[i], kill[i], dsp);
        lv.dsp_tied |= dsp;
        succ_start[i] = (int32_t)succ.size();
        for (BBlockEdge* e = lv.blocks[i]->HeadSuccList; e; e = e->Next) {
            const int32_t k = lv.index(e->BBlock_);
            /* a successor outside the chain: take everything as live there */
            succ.push_back(k);
        }
    }
    succ_start[n] = (int32_t)succ.size();
    solve_liveness(succ, succ_start, use, kill, lv.in, lv.out);
}

/* Whether a list holds exactly one edge (a switch block has thousands). */
bool one_edge(const BBlockEdge* e) { return e && !e->Next; }

/* The index of the block that b alone leads to and that only b reaches, or -1. */
template <class Numbering> int32_t sole_link_from(const Numbering& lv, const BBlock* b)
{
    if (!one_edge(b->HeadSuccList))
        return -1;
    const BBlock* s = b->HeadSuccList->BBlock_;
    if (s == b || !one_edge(s->HeadPredList))
        return -1;
    return lv.index(s);
}

/* Whether b is reached only from a block that leads only to b. */
template <class Numbering> bool sole_link_into(const Numbering& lv, const BBlock* b)
{
    if (!one_edge(b->HeadPredList))
        return false;
    const BBlock* p = b->HeadPredList->BBlock_;
    return p != b && lv.index(p) >= 0 && sole_link_from(lv, p) == lv.index(b);
}

/* The runs of blocks the copy propagation takes as one straight line, in the
 * order it takes them: from each block not reached by a sole link, along the
 * sole links; then each block of a cycle of sole links alone. */
template <class Numbering>
std::vector<std::vector<int32_t>> copy_runs(const Numbering& lv, const std::vector<BBlock*>& blocks)
{
    std::vector<std::vector<int32_t>> runs;
    std::vector<bool> taken(blocks.size(), false);
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (taken[i] || sole_link_into(lv, blocks[i]))
            continue;
        std::vector<int32_t> run;
        for (size_t k = i; !taken[k];) {
            taken[k] = true;
            run.push_back((int32_t)k);
            const int32_t next = sole_link_from(lv, blocks[k]);
            if (next < 0)
                break;
            k = (size_t)next;
        }
        runs.push_back(std::move(run));
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        if (!taken[i])
            runs.push_back({(int32_t)i});
    return runs;
}

/* --- Liveness kept through a scope's optimization -----------------------------
 * While a scope is optimized, what is live at the ends of the function's
 * blocks is kept with the block table (lopt_blocks.h) and brought up to date
 * from the blocks whose statements may have changed: a block is solved again
 * when what it reads or certainly writes, or what is live into a successor,
 * changed, the last in sequence first, since a block's successors mostly
 * follow it.  A cycle of blocks is solved whole from nothing, with what is
 * live where it leaves: started from the old answer, a value that only the
 * cycle itself kept alive would stay.  The answer is the least solution, the
 * one the sweeps over every block give; under dflow,test it is checked
 * against them. */
struct KeptLiveness {
    uint64_t made = 0;
    bool refs = false;
    std::vector<RegSet> use, kill, dsp, in, out;
    std::vector<int32_t> pred, pred_start;
    std::vector<int32_t> cycle;               /* the cycle of each block, or -1 */
    std::vector<std::vector<int32_t>> cycles; /* the blocks of each cycle */
    std::vector<std::vector<int32_t>> runs;   /* copy_runs */
    std::vector<int32_t> run_of;
    std::vector<uint8_t> queued, saved;
    RegSet dsp_tied = 0;
    bool copies_seen = false; /* copies_dsp holds the tied registers the copy pass last met */
    RegSet copies_dsp = 0;
} kept;

/* The strong components of the successor graph that hold a cycle. */
void find_cycles(const LoptBlockTable& t)
{
    const size_t n = t.blocks.size();
    kept.cycle.assign(n, -1);
    kept.cycles.clear();
    std::vector<int32_t> order(n, -1), low(n, 0), stack;
    std::vector<uint8_t> on_stack(n, 0);
    std::vector<std::pair<int32_t, int32_t>> walk; /* a block and its next successor edge */
    int32_t counter = 0;
    auto enter = [&](int32_t v) {
        order[(size_t)v] = low[(size_t)v] = counter++;
        stack.push_back(v);
        on_stack[(size_t)v] = 1;
        walk.emplace_back(v, t.succ_start[(size_t)v]);
    };
    for (size_t r = 0; r < n; ++r) {
        if (order[r] >= 0)
            continue;
        enter((int32_t)r);
        while (!walk.empty()) {
            const int32_t v = walk.back().first;
            const int32_t x = walk.back().second;
            if (x < t.succ_start[(size_t)v + 1]) {
                ++walk.back().second;
                const int32_t w = t.succ[(size_t)x];
                if (w < 0)
                    continue;
                if (order[(size_t)w] < 0)
                    enter(w);
                else if (on_stack[(size_t)w])
                    low[(size_t)v] = std::min(low[(size_t)v], order[(size_t)w]);
                continue;
            }
            walk.pop_back();
            if (!walk.empty())
                low[(size_t)walk.back().first] = std::min(low[(size_t)walk.back().first], low[(size_t)v]);
            if (low[(size_t)v] != order[(size_t)v])
                continue;
            std::vector<int32_t> members;
            int32_t w = -1;
            do {
                w = stack.back();
                stack.pop_back();
                on_stack[(size_t)w] = 0;
                members.push_back(w);
            } while (w != v);
            bool cyclic = members.size() > 1;
            for (int32_t y = t.succ_start[(size_t)v]; y < t.succ_start[(size_t)v + 1] && !cyclic; ++y)
                cyclic = t.succ[(size_t)y] == v;
            if (!cyclic)
                continue;
            std::sort(members.begin(), members.end());
            for (int32_t m : members)
                kept.cycle[(size_t)m] = (int32_t)kept.cycles.size();
            kept.cycles.push_back(std::move(members));
        }
    }
}

void make_kept_liveness(const LoptBlockTable& t)
{
    const size_t n = t.blocks.size();
    kept.use.assign(n, 0);
    kept.kill.assign(n, 0);
    kept.dsp.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        regs_of(t.blocks[i], kept.use[i], kept.kill[i], kept.dsp[i]);
    kept.pred_start.assign(n + 1, 0);
    for (int32_t k : t.succ)
        if (k >= 0)
            ++kept.pred_start[(size_t)k + 1];
    for (size_t i = 0; i < n; ++i)
        kept.pred_start[i + 1] += kept.pred_start[i];
    kept.pred.assign(kept.pred_start[n], 0);
    std::vector<int32_t> fill(kept.pred_start.begin(), kept.pred_start.end() - 1);
    for (size_t j = 0; j < n; ++j)
        for (int32_t x = t.succ_start[j]; x < t.succ_start[j + 1]; ++x)
            if (const int32_t k = t.succ[(size_t)x]; k >= 0)
                kept.pred[(size_t)fill[(size_t)k]++] = (int32_t)j;
    find_cycles(t);
    solve_liveness(t.succ, t.succ_start, kept.use, kept.kill, kept.in, kept.out);
    kept.runs = copy_runs(t, t.blocks);
    kept.run_of.assign(n, -1);
    for (size_t r = 0; r < kept.runs.size(); ++r)
        for (int32_t i : kept.runs[r])
            kept.run_of[(size_t)i] = (int32_t)r;
    kept.queued.assign(n, 0);
    kept.saved.assign(n, 0);
    kept.copies_seen = false;
    kept.made = t.made;
    kept.refs = g_refs;
    (void)LoptTakeChangedBlocks();
    /* a change of the register-leaf form leaves the table as it was */
    for (int32_t v = 0; v < LOPT_VISITORS; ++v)
        LoptUnsettleAll((LoptVisitor)v);
}

/* Solves again the blocks from the seeds on; every block whose live-out set
 * changed is unsettled. */
void update_kept_liveness(const LoptBlockTable& t, const std::vector<int32_t>& seeds)
{
    std::priority_queue<int32_t> work;
    std::vector<std::pair<int32_t, RegSet>> old_out;
    auto push = [&](int32_t i) {
        if (!kept.queued[(size_t)i]) {
            kept.queued[(size_t)i] = 1;
            work.push(i);
        }
    };
    auto save = [&](int32_t i) {
        if (!kept.saved[(size_t)i]) {
            kept.saved[(size_t)i] = 1;
            old_out.emplace_back(i, kept.out[(size_t)i]);
        }
    };
    auto push_preds = [&](int32_t i, int32_t but_cycle) {
        for (int32_t x = kept.pred_start[(size_t)i]; x < kept.pred_start[(size_t)i + 1]; ++x) {
            const int32_t p = kept.pred[(size_t)x];
            if (but_cycle < 0 || kept.cycle[(size_t)p] != but_cycle)
                push(p);
        }
    };
    for (int32_t i : seeds)
        push(i);
    while (!work.empty()) {
        const int32_t j = work.top();
        work.pop();
        kept.queued[(size_t)j] = 0;
        const int32_t c = kept.cycle[(size_t)j];
        if (c < 0) {
            const RegSet o = live_out_of((size_t)j, t.succ, t.succ_start, kept.in);
            const RegSet i = kept.use[(size_t)j] | (o & ~kept.kill[(size_t)j]);
            if (o != kept.out[(size_t)j]) {
                save(j);
                kept.out[(size_t)j] = o;
            }
            if (i != kept.in[(size_t)j]) {
                kept.in[(size_t)j] = i;
                push_preds(j, -1);
            }
            continue;
        }
        const std::vector<int32_t>& members = kept.cycles[(size_t)c];
        std::vector<RegSet> old_in;
        for (int32_t m : members) {
            save(m);
            old_in.push_back(kept.in[(size_t)m]);
            kept.in[(size_t)m] = kept.out[(size_t)m] = 0;
        }
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t x = members.size(); x-- > 0;) {
                const size_t m = (size_t)members[x];
                const RegSet o = live_out_of(m, t.succ, t.succ_start, kept.in);
                const RegSet i = kept.use[m] | (o & ~kept.kill[m]);
                if (o != kept.out[m] || i != kept.in[m]) {
                    kept.out[m] = o;
                    kept.in[m] = i;
                    changed = true;
                }
            }
        }
        for (size_t x = 0; x < members.size(); ++x)
            if (kept.in[(size_t)members[x]] != old_in[x])
                push_preds(members[x], c);
    }
    for (const auto& [i, out] : old_out) {
        kept.saved[(size_t)i] = 0;
        if (kept.out[(size_t)i] != out)
            LoptUnsettleBlock(i);
    }
}

/* What is live at every block end of the table, up to date. */
void kept_liveness(const LoptBlockTable& t)
{
    if (kept.made != t.made || kept.refs != g_refs) {
        make_kept_liveness(t);
    } else {
        std::vector<int32_t> seeds;
        for (int32_t i : LoptTakeChangedBlocks()) {
            RegSet use = 0, kill = 0;
            regs_of(t.blocks[(size_t)i], use, kill, kept.dsp[(size_t)i]);
            if (use != kept.use[(size_t)i] || kill != kept.kill[(size_t)i]) {
                kept.use[(size_t)i] = use;
                kept.kill[(size_t)i] = kill;
                seeds.push_back(i);
            }
        }
        update_kept_liveness(t, seeds);
    }
    kept.dsp_tied = 0;
    for (RegSet d : kept.dsp)
        kept.dsp_tied |= d;
    if (opt_dflow_test) {
        std::vector<RegSet> use(t.blocks.size()), kill(t.blocks.size()), in, out;
        for (size_t i = 0; i < t.blocks.size(); ++i) {
            RegSet dsp = 0;
            block_regs(t.blocks[i], use[i], kill[i], dsp);
        }
        solve_liveness(t.succ, t.succ_start, use, kill, in, out);
        if (use != kept.use || kill != kept.kill || in != kept.in || out != kept.out)
            LOGICAL_ERROR(1, "the kept liveness of the general registers differs from the one made again");
    }
}

/* Under dflow,test: every block a pass passed over is one its record says
 * is settled (visit is sorted). */
template <class Settled> void check_passed_over(const LoptBlockTable& t, const std::vector<int32_t>& visit, Settled settled)
{
    if (!opt_dflow_test)
        return;
    for (size_t i = 0, x = 0; i < t.blocks.size(); ++i) {
        if (x < visit.size() && visit[x] == (int32_t)i) {
            ++x;
            continue;
        }
        if (!settled(i))
            LOGICAL_ERROR(1, "a block the pass passed over is not settled");
    }
}

/* --- The rewrite ----------------------------------------------------------- */

/* Every leaf of register `from` in n takes the register word of leaf `to`. */
void rename_in(ILNode* n, int32_t from, const ILNode* to)
{
    if (!n)
        return;
    if (g_refs) {
        LoptRenameRegister(n, from, reg_of(to), true);
        return;
    }
    if (IL_Kind(n) == IL_REG) {
        if (lilGetNodeRegister(n) == from)
            lilCopyNodeRegister(n, to);
        return;
    }
    LoptForEachOperand(n, [&](ILNode* c) { rename_in(c, from, to); });
}

bool is_word_attr(int32_t a) { return a == ATTR_SIGNED_INT_4 || a == ATTR_UNSIGNED_INT_4 || a == ATTR_POINTER; }

/* dst and src of a plain register copy of a word, or false */
bool copy_registers(const ILNode* stmt, int32_t* dst, int32_t* src)
{
    if (IL_Kind(stmt) != IL_LIL_ASSIGN)
        return false;
    const ILNode* d = IL_Op(stmt, 1);
    const ILNode* v = IL_Op(stmt, 2);
    if (!d || !v || !is_reg(d) || IL_Kind(v) != IL_INT_COPY)
        return false;
    const ILNode* s = IL_Op(v, 1);
    /* a register leaf carries no type: the copy's own says it moves a word */
    if (!s || !is_reg(s) || !is_word_attr(lilGetExprAttrCode(v)))
        return false;
    *dst = reg_of(d);
    *src = reg_of(s);
    return is_gpr(*dst) && is_gpr(*src);
}

/* A register the rewrite may rename: not the stack pointer, and not R0,
 * which the indexed, displacement and immediate forms tie to their place. */
/* The general registers that a DSP transfer or operation names: its forms
 * take their addresses and operands only in a few registers each, so the
 * register the allocator chose must stay. */
RegSet dsp_tied = 0;

bool is_dsp_typed(const ILNode* n)
{
    if (!IL_KindTable[IL_Kind(n)].typed)
        return false;
    const int32_t k = Lil_TypeKind(n);
    return k == ATTR_KIND_FIXED || k == ATTR_KIND_ACCUM;
}

void collect_registers(const ILNode* n, RegSet& into)
{
    if (!n)
        return;
    if (is_reg(n)) {
        if (is_gpr(reg_of(n)))
            into |= bit(reg_of(n));
        return;
    }
    LoptForEachOperand(n, [&](const ILNode* c) { collect_registers(c, into); });
}

void collect_dsp_tied(const ILNode* n, RegSet& into)
{
    if (!n || is_reg(n))
        return;
    if (IL_Kind(n) == IL_LIL_DSP || ((IL_Kind(n) == IL_LOAD || IL_Kind(n) == IL_STORE) && is_dsp_typed(n))) {
        collect_registers(n, into);
        return;
    }
    LoptForEachOperand(n, [&](const ILNode* c) { collect_dsp_tied(c, into); });
}

bool renameable(int32_t r) { return r > KXREG_R0 && r < KXREG_R15 && !(dsp_tied & bit(r)); }

/* Whether the copy at hs[s] (dst := src) can take the place of the earlier
 * definition of src; rewrites and answers true when it can. */
bool propagate_copy(std::vector<ILNode*>& hs, size_t s, int32_t dst, int32_t src, RegSet live_out)
{
    const RegSet d_bit = bit(dst), s_bit = bit(src);
    /* backward: the definition that starts the value, through the statements
     * that change it in place when that is allowed */
    size_t first = 0;
    bool found = false;
    for (size_t i = s; i-- > 0;) {
        const Refs r = summarize(stmt_of(hs[i]));
        int32_t copy_dst = 0, copy_src = 0;
        /* a first definition that copies dst into src becomes a copy of dst
         * into itself, which goes at the end */
        const bool from_dst = copy_registers(stmt_of(hs[i]), &copy_dst, &copy_src) && copy_dst == src &&
                              copy_src == dst;
        if ((r.def & d_bit) || ((r.use & d_bit) && !from_dst))
            return false;
        if (r.fixed & s_bit)
            return false;
        if (r.def & s_bit) {
            if (r.call || r.opaque || !(r.kill & s_bit))
                return false;
            const ILNode* src_op = IL_Op(stmt_of(hs[i]), 2);
            const int32_t k = src_op ? IL_Kind(src_op) : 0;
            if (k == IL_MACHINE_CALL || k == IL_ADD_IM_LEFT || k == IL_DEPOSIT || k == IL_BITFIELD_PUT)
                return false;
            if (r.use & s_bit) {
                if (!opt_lopt_aggressive_local_copy_propagation_over_self_ref_stmt)
                    return false;
                continue;
            }
            first = i;
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    /* forward: the later readers of the value, up to its next definition */
    size_t last = s;
    bool dst_written = false, ends_in_block = false;
    for (size_t j = s + 1; j < hs.size(); ++j) {
        const Refs r = summarize(stmt_of(hs[j]));
        if (r.use & s_bit) {
            /* a reader that also writes src would have its destination renamed */
            if ((r.fixed & s_bit) || dst_written || (r.def & s_bit))
                return false;
            last = j;
        }
        if (r.kill & s_bit) {
            ends_in_block = true;
            break;
        }
        /* a call may clobber dst, and src only perhaps: the value of src may
         * live on, so the walk goes on, but no later reader may be renamed */
        if (r.def & d_bit)
            dst_written = true;
    }
    if (!ends_in_block && (live_out & s_bit))
        return false;
    if (dst == KXREG_R0)
        for (size_t i = first; i <= last; ++i)
            if (i != s && !LoptHoldsR0(stmt_of(hs[i])))
                return false;
    const ILNode* dst_leaf = IL_Op(stmt_of(hs[s]), 1);
    for (size_t i = first; i <= last; ++i)
        if (i != s)
            rename_in(stmt_of(hs[i]), src, dst_leaf);
    delete_stmt(hs[s]);
    hs.erase(hs.begin() + (std::ptrdiff_t)s);
    return true;
}

/* Whether the value that hs[s] writes into dst is read again. */
bool copy_is_dead(const std::vector<ILNode*>& hs, size_t s, int32_t dst, RegSet live_out)
{
    for (size_t j = s + 1; j < hs.size(); ++j) {
        const Refs r = summarize(stmt_of(hs[j]));
        if (r.use & bit(dst))
            return false;
        if (r.kill & bit(dst))
            return true;
        if (r.def & bit(dst))
            return false;
    }
    return !(live_out & bit(dst));
}

/* Every use of register `from` in stmt (not its destination) takes the
 * register word of leaf `to`. */
void rename_uses(ILNode* stmt, int32_t from, const ILNode* to)
{
    ILNode* d = IL_Op(stmt, 1);
    if (d && IL_Kind(d) == IL_STORE) {
        rename_in(IL_Op(d, 1), from, to);
        rename_in(IL_Op(d, 2), from, to);
    }
    rename_in(IL_Op(stmt, 2), from, to);
}

/* Whether a statement changes its destination in place from `reg`: its
 * source's first operand is that register. */
bool in_place_from(const ILNode* stmt, int32_t reg)
{
    const ILNode* d = IL_Op(stmt, 1);
    const ILNode* v = IL_Op(stmt, 2);
    if (!d || !v || IL_Shape(v) == IL_SHAPE_LEAF || IL_IsList(v))
        return false;
    const ILNode* first = IL_Op(v, 1);
    if (!first || !is_reg(first) || reg_of(first) != reg)
        return false;
    auto names = [reg](const ILNode* n) { return is_reg(n) && reg_of(n) == reg; };
    /* either element of a pair (the value and the T bit) */
    return IL_Kind(d) == IL_PAIR ? names(IL_Op(d, 1)) || names(IL_Op(d, 2)) : names(d);
}

/* The readers of dst after the copy at hs[s] read src instead while neither
 * changes; answers true when the copy went because no reader is left. */
bool forward_copy(std::vector<ILNode*>& hs, size_t s, int32_t dst, int32_t src, RegSet live_out)
{
    const RegSet d_bit = bit(dst), s_bit = bit(src);
    const ILNode* src_leaf = IL_Op(IL_Op(stmt_of(hs[s]), 2), 1);
    bool src_changed = false, left = false, ended = false;
    for (size_t j = s + 1; j < hs.size() && !ended; ++j) {
        ILNode* stmt = stmt_of(hs[j]);
        const Refs r = summarize(stmt);
        if (r.use & d_bit) {
            /* an in-place change of dst keeps its operand: the two-address
             * forms tie it to the destination */
            if ((r.fixed & d_bit) || src_changed || r.opaque || in_place_from(stmt, dst) || IL_Kind(stmt) != IL_LIL_ASSIGN)
                left = true;
            else
                rename_uses(stmt, dst, src_leaf);
        }
        if (r.kill & d_bit)
            ended = true;
        else if (r.def & d_bit)
            return false; /* a call may keep dst or not */
        if (r.def & s_bit)
            src_changed = true;
    }
    if (left || (!ended && (live_out & d_bit)))
        return false;
    delete_stmt(hs[s]);
    hs.erase(hs.begin() + (std::ptrdiff_t)s);
    return true;
}

/* The statements of a run of blocks in which each leads only to the next
 * and the next is reached only from it: one straight line. */
/* When src is not read after the copy at hs[s], the later statements that
 * hold the copied value (dst changed in place and read, up to its next
 * definition) work on src instead, and the copy goes. */
bool rename_after_copy(std::vector<ILNode*>& hs, size_t s, int32_t dst, int32_t src, RegSet live_out)
{
    const RegSet d_bit = bit(dst), s_bit = bit(src);
    size_t last = s;
    bool in_value = true, src_done = false;
    for (size_t j = s + 1; j < hs.size() && !src_done; ++j) {
        const Refs r = summarize(stmt_of(hs[j]));
        if (in_value) {
            if ((r.use | r.def) & s_bit)
                return false;
            if (!((r.use | r.def) & d_bit))
                continue;
            if (r.opaque || r.call || (r.fixed & d_bit))
                return false;
            if ((r.kill & d_bit) && !(r.use & d_bit)) {
                in_value = false; /* dst takes a new value here */
                continue;
            }
            last = j;
            continue;
        }
        if (r.use & s_bit)
            return false;
        if (r.kill & s_bit)
            src_done = true;
        else if (r.def & s_bit)
            return false;
    }
    if (!src_done && (live_out & s_bit))
        return false;
    if (in_value && (live_out & d_bit))
        return false;
    if (last == s)
        return false;
    const ILNode* src_leaf = IL_Op(IL_Op(stmt_of(hs[s]), 2), 1);
    for (size_t i = s + 1; i <= last; ++i)
        rename_in(stmt_of(hs[i]), dst, src_leaf);
    delete_stmt(hs[s]);
    hs.erase(hs.begin() + (std::ptrdiff_t)s);
    return true;
}

bool run_blocks(const std::vector<BBlock*>& run, RegSet live_out)
{
    bool changed = false;
    std::vector<ILNode*> hs;
    for (BBlock* b : run) {
        std::vector<ILNode*> part = heads_of(b);
        hs.insert(hs.end(), part.begin(), part.end());
    }
    for (size_t s = 0; s < hs.size();) {
        int32_t dst = 0, src = 0;
        if (!copy_registers(stmt_of(hs[s]), &dst, &src) || dst == src) {
            ++s;
            continue;
        }
        if (opt_lopt_delete_stmt_with_no_dependence && dst != KXREG_R15 && copy_is_dead(hs, s, dst, live_out)) {
            delete_stmt(hs[s]);
            hs.erase(hs.begin() + (std::ptrdiff_t)s);
            changed = true;
            continue;
        }
        /* a value may be computed into R0 where it is copied there, but no
         * reader of R0 reads another register instead */
        if (renameable(src) && (renameable(dst) || dst == KXREG_R0) &&
            (propagate_copy(hs, s, dst, src, live_out) ||
             (dst != KXREG_R0 && (forward_copy(hs, s, dst, src, live_out) ||
                                  rename_after_copy(hs, s, dst, src, live_out))))) {
            changed = true;
            continue;
        }
        ++s;
    }
    return changed;
}

/* Whether the block was settled: it had no copy of a register into itself. */
bool delete_same_register_copies_in(BBlock* b)
{
    LoptBlockMemo* m = LoptMemoOf(b, g_refs);
    if (m && m->self_copies_settled)
        return true;
    bool changed = false;
    for (ILNode* h : heads_of(b)) {
        int32_t dst = 0, src = 0;
        if (copy_registers(stmt_of(h), &dst, &src) && dst == src) {
            delete_stmt(h);
            changed = true;
        }
    }
    if (m && changed)
        LoptMemoChanged(b);
    else if (m)
        m->self_copies_settled = true;
    return m && !changed;
}

void delete_same_register_copies(const LoptBlockTable* t)
{
    if (!t) {
        for (BBlock* b : IL_SequenceBlocks(current_function))
            delete_same_register_copies_in(b);
        return;
    }
    const std::vector<int32_t> visit = LoptBlocksToVisit(LOPT_VISIT_SELF_COPIES);
    check_passed_over(*t, visit, [&](size_t i) {
        const LoptBlockMemo* m = LoptMemoOf(t->blocks[i], g_refs);
        return m && m->self_copies_settled;
    });
    for (int32_t i : visit)
        if (delete_same_register_copies_in(t->blocks[(size_t)i]))
            LoptSettleBlock(i, LOPT_VISIT_SELF_COPIES);
}

/* Whether a run wholly in other scopes changed nothing last time with the
 * same blocks, the same registers live at its end and the same tied
 * registers; memo holds the runs' records. */
bool run_is_settled(const std::vector<BBlock*>& run, const std::vector<LoptBlockMemo*>& memo, RegSet live_out)
{
    for (LoptBlockMemo* m : memo)
        if (!m)
            return false;
    const LoptBlockMemo* first = memo[0];
    if (!first->copies_settled || first->copies_out != live_out || first->copies_dsp != dsp_tied ||
        first->copies_run.size() != run.size())
        return false;
    for (size_t i = 0; i < run.size(); ++i)
        if (first->copies_run[i].first != run[i] || first->copies_run[i].second != memo[i]->gen)
            return false;
    return true;
}

/* The run's rounds of copy propagation, each while the one before changed
 * something; a run wholly in other scopes is passed over where it changed
 * nothing last time with the same blocks, the same registers live at its
 * end and the same tied registers.  Whether the run, wholly in other scopes,
 * is settled. */
bool propagate_run(const std::vector<BBlock*>& run, RegSet live_out)
{
    std::vector<LoptBlockMemo*> memo;
    bool foreign = true;
    for (BBlock* b : run) {
        memo.push_back(LoptMemoOf(b, g_refs));
        foreign = foreign && memo.back();
    }
    LoptBlockMemo* first = foreign ? memo[0] : nullptr;
    if (run_is_settled(run, memo, live_out))
        return true;
    bool changed = false;
    for (int round = 0; round < 8 && run_blocks(run, live_out); ++round)
        changed = true;
    if (changed) {
        for (size_t i = 0; i < run.size(); ++i)
            if (memo[i])
                LoptMemoChanged(run[i]);
        return false;
    }
    if (first) {
        first->copies_settled = true;
        first->copies_out = live_out;
        first->copies_dsp = dsp_tied;
        first->copies_run.clear();
        for (size_t i = 0; i < run.size(); ++i)
            first->copies_run.emplace_back(run[i], memo[i]->gen);
    }
    return first != nullptr;
}

/* A register definition without side effects, which may go when its value
 * is never read. */
bool removable_definition(const ILNode* stmt, int32_t* dst)
{
    if (IL_Kind(stmt) != IL_LIL_ASSIGN)
        return false;
    const ILNode* d = IL_Op(stmt, 1);
    const ILNode* v = IL_Op(stmt, 2);
    if (!d || !v || !is_reg(d))
        return false;
    *dst = reg_of(d);
    if (!is_gpr(*dst) || *dst == KXREG_R15)
        return false;
    switch (IL_Kind(v)) {
    case IL_LOAD:
        return !lilHasVolatileReference(v);
    case IL_LOAD_CONSTANT:
    case IL_INT_COPY:
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_AND:
    case IL_OR:
    case IL_EXCLUSIVE_OR:
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
    case IL_NOT:
        return !lilHasVolatileReference(v);
    default:
        return false;
    }
}

/* The definitions of the block whose values are never read, with what is
 * live at its end; whether the block was settled: a block of another scope
 * that had nothing to remove with the same registers live at its end has
 * nothing now. */
bool remove_dead_code_in(BBlock* b, RegSet live_out)
{
    LoptBlockMemo* m = LoptMemoOf(b, g_refs);
    if (m && m->dead_code_settled && m->dead_code_out == live_out)
        return true;
    std::vector<ILNode*> hs = heads_of(b);
    RegSet live = live_out;
    bool changed = false;
    for (size_t j = hs.size(); j-- > 0;) {
        const ILNode* stmt = stmt_of(hs[j]);
        const Refs r = summarize(stmt);
        int32_t dst = 0;
        if (!r.opaque && !r.call && removable_definition(stmt, &dst) && !(live & bit(dst))) {
            delete_stmt(hs[j]);
            changed = true;
            continue;
        }
        live = (live & ~r.kill) | r.use;
    }
    if (m && changed) {
        LoptMemoChanged(b);
    } else if (m) {
        m->dead_code_settled = true;
        m->dead_code_out = live_out;
    }
    return m && !changed;
}

} // namespace

/* The definitions whose values are never read.  Before allocation the
 * references are the optimizer's temporaries and registers, whose reference
 * points say whether a definition reaches a use; after it, the register
 * definitions are also walked from each block's end with what leaves the
 * block live.  Inside global allocation nothing changes. */
void DeadCodeRemoval(void)
{
    if (Lopt_InGlobalRegisterAlloc)
        return;
    if (!Lopt_AfterGRA) {
        DeadCodeRemovalOnRefs();
        return;
    }
    /* optimizable register leaves carry the data flow: the definitions it
     * finds unread go first, then those the registers' liveness finds */
    g_refs = opt_lopt_opt_reg != 0;
    if (g_refs)
        DeadCodeRemovalOnRefs();
    if (const LoptBlockTable* t = LoptBlocks()) {
        kept_liveness(*t);
        const std::vector<int32_t> visit = LoptBlocksToVisit(LOPT_VISIT_DEAD_CODE);
        check_passed_over(*t, visit, [&](size_t i) {
            const LoptBlockMemo* m = LoptMemoOf(t->blocks[i], g_refs);
            return m && m->dead_code_settled && m->dead_code_out == kept.out[i];
        });
        for (int32_t i : visit)
            if (remove_dead_code_in(t->blocks[(size_t)i], kept.out[(size_t)i]))
                LoptSettleBlock(i, LOPT_VISIT_DEAD_CODE);
        return;
    }
    Liveness lv;
    compute_liveness(lv);
    for (size_t i = 0; i < lv.blocks.size(); ++i)
        remove_dead_code_in(lv.blocks[i], lv.out[i]);
}

void LoptAggressiveCopyPropagation(void)
{
    /* optimizable register leaves carry the data flow: the form on
     * reference points first, then the form on the registers they name */
    g_refs = opt_lopt_opt_reg != 0;
    if (g_refs) {
        if (!Lopt_AfterGRA || Lopt_InGlobalRegisterAlloc)
            return;
        LoptAggressiveCopyPropagationOnRefs();
    }
    /* a rewrite only shrinks what is live at the block ends, so the liveness
     * of the start stays on the safe side; a rewrite can open the way for a
     * copy met before it in the block, so a block is walked again while it
     * changes */
    if (const LoptBlockTable* t = LoptBlocks()) {
        kept_liveness(*t);
        dsp_tied = kept.dsp_tied;
        if (!kept.copies_seen || kept.copies_dsp != dsp_tied) {
            LoptUnsettleAll(LOPT_VISIT_COPIES);
            kept.copies_seen = true;
            kept.copies_dsp = dsp_tied;
        }
        std::vector<int32_t> runs;
        for (int32_t i : LoptBlocksToVisit(LOPT_VISIT_COPIES))
            runs.push_back(kept.run_of[(size_t)i]);
        std::sort(runs.begin(), runs.end());
        runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
        /* under dflow,test every run passed over says it is settled */
        for (size_t r = 0, x = 0; opt_dflow_test && r < kept.runs.size(); ++r) {
            if (x < runs.size() && runs[x] == (int32_t)r) {
                ++x;
                continue;
            }
            std::vector<BBlock*> blocks;
            std::vector<LoptBlockMemo*> memo;
            for (int32_t k : kept.runs[r]) {
                blocks.push_back(t->blocks[(size_t)k]);
                memo.push_back(LoptMemoOf(blocks.back(), g_refs));
            }
            if (!run_is_settled(blocks, memo, kept.out[(size_t)kept.runs[r].back()]))
                LOGICAL_ERROR(1, "a run of blocks the copy propagation passed over is not settled");
        }
        for (int32_t r : runs) {
            const std::vector<int32_t>& run = kept.runs[(size_t)r];
            std::vector<BBlock*> blocks;
            for (int32_t i : run)
                blocks.push_back(t->blocks[(size_t)i]);
            if (propagate_run(blocks, kept.out[(size_t)run.back()]))
                for (int32_t i : run)
                    LoptSettleBlock(i, LOPT_VISIT_COPIES);
        }
        delete_same_register_copies(t);
        return;
    }
    Liveness lv;
    compute_liveness(lv);
    dsp_tied = lv.dsp_tied;
    for (const std::vector<int32_t>& run : copy_runs(lv, lv.blocks)) {
        std::vector<BBlock*> blocks;
        for (int32_t i : run)
            blocks.push_back(lv.blocks[(size_t)i]);
        propagate_run(blocks, lv.out[(size_t)run.back()]);
    }
    delete_same_register_copies(nullptr);
}
