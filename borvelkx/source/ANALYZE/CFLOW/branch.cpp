/*
 * Branch probabilities and block execution counts of the current scope.
 *
 * Probabilities come from the profile where it has them; otherwise a two-way
 * branch is predicted by static heuristics, tried in a fixed order (loop exit,
 * pointer compare, call, compare with zero, return, loop header), and every
 * other block splits its flow evenly.  Counts of a function that is one scope
 * are propagated along the edges with an edge-frequency table, jumping along
 * control-equivalent blocks; what that leaves open is settled by a bounded
 * iterative propagation.  In a function of several scopes the counts are pushed
 * forward block by block, loops multiplying the flow by their iteration count.
 */
#include <set>
#include <unordered_map>
#include <vector>

#include <initializer_list>

#include "ANALYZE/CFLOW/loop.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "Profile/profile.h"


namespace {

float g_high, g_low;

bool profile_in_use() { return Profile_SetsProbability() && tripCountTable; }

float clamp_count(float c) { return c < 0.0001f ? 0.0001f : (c > 1e10f ? 1e10f : c); }

/* --- heuristics ------------------------------------------------------------ */

bool is_lil(const ILNode* s) { return IL_IsLilKind(IL_Kind(s)); }

bool is_pointer(const ILNode* n) { return n && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER); }

const ILNode* condition_of(const ILNode* s)
{
    if (is_lil(s))
        return s;
    const int32_t shape = IL_Shape(s);
    return shape >= 2 && shape <= 4 ? IL_Op(s, 1) : nullptr;
}

/* Operand i of a node that has it (shapes 2 to 4), or none. */
const ILNode* operand(const ILNode* n, int i)
{
    const int32_t shape = IL_Shape(n);
    return shape >= 2 && shape <= 4 && i <= shape - 1 ? IL_Op(n, i) : nullptr;
}

bool is_mil_zero(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    return c && Csym_Type(c) == 1 && c->ByteSize == 4 && Csym_Low(c) == 0;
}

/* A LIL IMMEDIATE 0 with no attribute bits: none in the header above the
 * kind, none in its flag word. */
bool is_lil_zero(const ILNode* n)
{
    return n && IL_Kind(n) == IL_IMMEDIATE && Lil_ImmediateValue(n) == 0 && (IL_Header(n) >> 10) == 0 &&
           IL_Word(n, LIL_WORD_IMMEDIATE_FLAGS) == 0;
}

int32_t g_calls;
void count_call(ILNode* n)
{
    const int32_t k = IL_Kind(n);
    if (k == IL_CALL || k == IL_LIB_CALL || k == IL_MACHINE_CALL)
        ++g_calls;
}

int32_t calls_in(const BBlock* b)
{
    g_calls = 0;
    if (b->Stmt)
        for (ILNode* h : IL_Stmts(b))
            if (IL_Op(h, 1))
                IL_WalkTreePreOrder(IL_Op(h, 1), count_call);
    return g_calls;
}

/* Walks the straight-line chain from target (at most 30 blocks) and answers
 * whether a block on it that does not post-dominate b satisfies found. */
template <class Found> bool chain_finds(const BBlock* b, const BBlock* target, bool need_single_pred, Found found)
{
    const BBlock* x = target;
    for (int i = 0; i < 30 && x; ++i) {
        if (!CflowIsPostDominator(x, b) && found(x))
            return true;
        if (BBlock_NumSucc(x) != 1)
            return false;
        const BBlock* next = x->HeadSuccList->BBlock_;
        if (need_single_pred && (BBlock_NumPred(next) != 1 || !Cflow_InScope(next, current_scope)))
            return false;
        x = next;
    }
    return false;
}

bool ends_in_return(const BBlock* x)
{
    const ILNode* s = Cflow_EndStmt(x, 0);
    return s && (IL_Kind(s) == IL_RETURN || IL_Kind(s) == IL_LIL_RETURN);
}

bool is_loop_head_block(const BBlock* x)
{
    return x->Ext && (x->Ext->BlockFlags & (EXT_BB_LOOP_ENTRY | EXT_BB_LOOP_PREHEADER));
}

/* pT of the heuristics, or a negative value when none decides. */
float heuristic_taken(const ILNode* s, BBlock* b, BBlock* T, BBlock* N)
{
    const float L = (float)(opt_cflow_loop_length > 0 ? opt_cflow_loop_length : 1);
    /* loop exit */
    const Loop* lb = b->Ext->BelongingLoop;
    auto exits = [&](const BBlock* t) {
        return lb && t->Ext && t->Ext->BelongingLoop && t->Ext->BelongingLoop->NestLevelInScope < lb->NestLevelInScope;
    };
    const bool te = exits(T), ne = exits(N);
    if (te != ne)
        return te ? 1.0f / L : 1.0f - 1.0f / L;
    /* pointer compare */
    const ILNode* c = condition_of(s);
    if (c && IL_Kind(c) == IL_COMP && (is_pointer(operand(c, 1)) || is_pointer(operand(c, 2)))) {
        const int32_t cond = IL_Word32(c, 3);
        if (cond == 2) return g_high;
        if (cond == 3) return g_low;
    }
    if (c && IL_Kind(c) == IL_INT_COMP && (is_pointer(operand(c, 1)) || is_pointer(operand(c, 2)))) {
        const int32_t cond = IL_Word32(c, 3);
        if (cond == 9) return g_high;
        if (cond == 1) return g_low;
    }
    /* call */
    const int32_t tc = CflowIsPostDominator(T, b) ? 0 : calls_in(T);
    const int32_t nc = CflowIsPostDominator(N, b) ? 0 : calls_in(N);
    if (tc && !nc) return g_low;
    if (nc && !tc) return g_high;
    /* compare with zero */
    if (c && IL_Kind(c) == IL_COMP) {
        const int32_t cond = IL_Word32(c, 3);
        if (is_mil_zero(operand(c, 1))) {
            if (cond == 0 || cond == 4) return g_low;
            if (cond == 1 || cond == 5) return g_high;
        } else if (is_mil_zero(operand(c, 2))) {
            if (cond == 0 || cond == 4) return g_high;
            if (cond == 1 || cond == 5) return g_low;
        }
    }
    if (c && IL_Kind(c) == IL_INT_COMP) {
        const int32_t cond = IL_Word32(c, 3); /* 2 INT_LT, 3 INT_LE, 10 INT_GE, 11 INT_GT */
        const bool less = cond == 2 || cond == 3, greater = cond == 10 || cond == 11;
        if (is_lil_zero(operand(c, 1))) {
            if (less) return g_high;
            if (greater) return g_low;
        } else if (is_lil_zero(operand(c, 2))) {
            if (less) return g_low;
            if (greater) return g_high;
        }
    }
    /* return */
    const bool tr = chain_finds(b, T, true, ends_in_return), nr = chain_finds(b, N, true, ends_in_return);
    if (tr != nr)
        return tr ? g_low : g_high;
    /* loop header */
    const bool th = chain_finds(b, T, false, is_loop_head_block), nh = chain_finds(b, N, false, is_loop_head_block);
    if (th != nh)
        return th ? g_high : g_low;
    return -1.0f;
}

void out_edge_probabilities(BBlock* b)
{
    const int32_t n = BBlock_NumSucc(b);
    if (n == 0)
        return;
    ILNode* last = Cflow_EndStmt(b, 0);
    if (n == 2 && b->Kind != BB_START && last) {
        CflowPredictTwoWayBranch(last, b);
        return;
    }
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        float p = -1.0f;
        if (profile_in_use())
            p = (float)Profile_GetBranchProb(b->Number, e->BBlock_->Number, tripCountTable);
        e->BranchProb = p != -1.0f ? p : 1.0f / (float)n;
    }
}

} // namespace

void CflowPredictTwoWayBranch(ILNode* s, BBlock* b)
{
    BBlockEdge* e1 = b->HeadSuccList;
    BBlockEdge* e2 = e1->Next;
    if (opt_profile_no_prediction) {
        e1->BranchProb = e2->BranchProb = 0.5f;
        return;
    }
    if (profile_in_use())
        for (BBlockEdge* e : {e1, e2}) {
            const float p = (float)Profile_GetBranchProb(b->Number, e->BBlock_->Number, tripCountTable);
            if (p != -1.0f)
                e->BranchProb = p;
        }
    const bool k1 = e1->BranchProb != -1.0f, k2 = e2->BranchProb != -1.0f;
    if (k1 && k2)
        return;
    if (k1 || k2) {
        (k1 ? e2 : e1)->BranchProb = 1.0f - (k1 ? e1 : e2)->BranchProb;
        return;
    }
    BBlockEdge* taken = e1->Kind == EDGE_TAKEN ? e1 : e2;
    BBlockEdge* other = taken == e1 ? e2 : e1;
    float pT = heuristic_taken(s, b, taken->BBlock_, other->BBlock_);
    if (pT < 0.0f)
        pT = opt_cflow_taken_branch_takes_first_priority ? g_high : 0.5f;
    taken->BranchProb = pT;
    other->BranchProb = 1.0f - pT;
}

void CflowEstimateBranchProbabilities(void)
{
    Scope* S = current_scope;
    g_high = opt_cflow_high_prob;
    g_low = 1.0f - g_high;
    for (BBlock* b : IL_DfnBlocks(S)) out_edge_probabilities(b);
    for (BBlockListNode* e = S->EntryList; e; e = e->next)
        e->block->TripCount = 1.0f;
    const bool no_table = Profile_SetsProbability() && !tripCountTable;
    if (CflowHasSingleScope()) {
        if (no_table)
            for (BBlock* b : IL_DfnBlocks(S)) b->TripCount = 0.0001f;
        else
            CflowEstimateBlockFrequencies();
    } else if (no_table) {
        for (BBlock* b : IL_DfnBlocks(S)) b->TripCount = 0.0001f;
    } else {
        for (BBlock* b : IL_DfnBlocks(S)) b->TripCount = -1.0f;
        for (BBlockListNode* e = S->EntryList; e; e = e->next)
            e->block->TripCount = 1.0f;
        for (BBlock* b : IL_DfnBlocks(S)) CflowPushFrequencies(b);
    }
    Cflow_BranchProbValid = 1;
}

/* --- counts of a single-scope function --------------------------------------- */

BBlock* Control_Equivalent_PostDominator(BBlock* b)
{
    for (BBlock* x = b;;) {
        BBlock* y = x->Ext->ImmdBackwardDominator;
        if (!y || y->Ext->ImmdForwardDominator != x)
            return nullptr;
        if (y->Ext->BelongingLoop == b->Ext->BelongingLoop)
            return y;
        x = y;
    }
}

namespace {

/* The frequencies of the edges, by predecessor and successor record.  Each
 * block counts its predecessor records that have none yet: a join of every
 * case of a switch is asked after each case whether one edge alone is left
 * without a frequency, and walked its whole list at each question. */
struct EdgeTable {
    HashTable* table;
    std::unordered_map<const BBlockEdge*, int32_t*> owner; /* a predecessor record's count */
    std::unordered_map<const BBlock*, int32_t> missing;
    /* the block whose list holds each record, and the blocks whose records
     * took a frequency since the last look */
    std::unordered_map<const BBlockEdge*, const BBlock*> holder;
    std::vector<const BBlock*> touched;
    /* the records of the edges from one block to another, in the order of
     * the list that holds them: the join of a switch's cases was walked for
     * its record from each case */
    struct PairHash {
        size_t operator()(const std::pair<const BBlock*, const BBlock*>& k) const
        {
            return std::hash<const void*>()(k.first) * 31u + std::hash<const void*>()(k.second);
        }
    };
    std::unordered_map<std::pair<const BBlock*, const BBlock*>, std::vector<BBlockEdge*>, PairHash> preds_from, succs_to;
    float* get(const BBlockEdge* e) { return reinterpret_cast<float*>(HashLookup(table, (HashWord)e)); }
    void put(MemSection* s, const BBlockEdge* e, float f)
    {
        if (const auto it = holder.find(e); it != holder.end())
            touched.push_back(it->second);
        float* cell = get(e);
        if (!cell) {
            cell = static_cast<float*>(AllocSectionMem(s, (int32_t)sizeof(float)));
            HashInsert(table, (HashWord)e, (HashWord)cell);
            if (const auto it = owner.find(e); it != owner.end())
                --*it->second;
        }
        *cell = f;
    }
    void count_preds(const BBlock* b)
    {
        int32_t& n = missing[b];
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
            owner[e] = &n;
            holder[e] = b;
            preds_from[{b, e->BBlock_}].push_back(e);
            ++n;
        }
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            holder[e] = b;
            succs_to[{b, e->BBlock_}].push_back(e);
        }
    }
};

MemSection* g_edge_section;
EdgeTable g_edges;

/* The control-equivalent blocks below and above each block.  Block x leads to
 * y when y is the immediate post-dominator of x and x the immediate dominator
 * of y; that pairs every block with at most one block on each side, so the
 * blocks fall into disjoint chains.  The block below b is the first block
 * after b on its chain that lies in b's loop, the block above the last one
 * before it: one sweep of each chain in each direction finds them for every
 * block, where a walk per block would cross every other loop of a long chain
 * again and again. */
struct Equivalents {
    BBlock* below = nullptr;
    BBlock* above = nullptr;
};
std::unordered_map<const BBlock*, Equivalents> g_equivalents;

BBlock* chain_next(const BBlock* x)
{
    BBlock* y = x->Ext->ImmdBackwardDominator;
    return y && y->Ext && y->Ext->ImmdForwardDominator == x ? y : nullptr;
}

BBlock* chain_previous(const BBlock* x)
{
    BBlock* y = x->Ext->ImmdForwardDominator;
    return y && y->Ext && y->Ext->ImmdBackwardDominator == x ? y : nullptr;
}

void find_equivalents(FunctionRecord* f)
{
    g_equivalents.clear();
    struct Seen {
        size_t chain;
        BBlock* block;
    };
    std::unordered_map<const Loop*, Seen> latest;
    std::vector<BBlock*> chain;
    size_t chains = 0;
    for (BBlock* b : IL_SequenceBlocks(f)) {
        if (!b->Ext || g_equivalents.count(b))
            continue;
        BBlock* head = b;
        while (BBlock* p = chain_previous(head))
            head = p;
        chain.clear();
        for (BBlock* x = head; x; x = chain_next(x))
            chain.push_back(x);
        ++chains;
        const auto sweep = [&](auto first, auto last, BBlock* Equivalents::*side) {
            for (auto it = first; it != last; ++it) {
                BBlock* x = *it;
                Seen& s = latest[x->Ext->BelongingLoop];
                g_equivalents[x].*side = s.chain == chains ? s.block : nullptr;
                s = {chains, x};
            }
        };
        sweep(chain.rbegin(), chain.rend(), &Equivalents::below);
        ++chains;
        sweep(chain.begin(), chain.end(), &Equivalents::above);
    }
}

/* The predecessor record of edge (from -> to) that has no frequency yet. */
BBlockEdge* pred_record(BBlock* from, BBlock* to)
{
    const auto it = g_edges.preds_from.find({to, from});
    if (it == g_edges.preds_from.end()) {
        /* a block outside the sequence: its list was not read */
        BBlockEdge* any = nullptr;
        for (BBlockEdge* e = to->HeadPredList; e; e = e->Next)
            if (e->BBlock_ == from) {
                if (!g_edges.get(e))
                    return e;
                any = e;
            }
        return any;
    }
    for (BBlockEdge* e : it->second)
        if (!g_edges.get(e))
            return e;
    return it->second.back();
}

BBlockEdge* succ_record(BBlock* from, BBlock* to)
{
    const auto it = g_edges.succs_to.find({from, to});
    if (it == g_edges.succs_to.end()) {
        for (BBlockEdge* e = from->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ == to && !g_edges.get(e))
                return e;
        return nullptr;
    }
    for (BBlockEdge* e : it->second)
        if (!g_edges.get(e))
            return e;
    return nullptr;
}

void infer_incoming(BBlock* x)
{
    /* none or two or more without a frequency: nothing to infer */
    if (const auto it = g_edges.missing.find(x); it != g_edges.missing.end() && it->second != 1)
        return;
    BBlockEdge* missing = nullptr;
    float known = 0.0f;
    for (BBlockEdge* e = x->HeadPredList; e; e = e->Next) {
        if (const float* f = g_edges.get(e)) {
            known += *f;
        } else {
            if (missing)
                return;
            missing = e;
        }
    }
    if (!missing)
        return;
    float f = x->TripCount - known;
    if (f < 0.0f)
        f = 0.0f;
    g_edges.put(g_edge_section, missing, f);
    if (BBlockEdge* s = succ_record(missing->BBlock_, x))
        g_edges.put(g_edge_section, s, f);
}

bool loop_allows(const BBlock* b) { return b->Ext->BelongingLoop == nullptr || b->Ext->BelongingLoop->NumOfBackEdge < 2; }

void set_count(BBlock* start, float count)
{
    std::vector<std::pair<BBlock*, float>> work{{start, count}};
    while (!work.empty()) {
        BBlock* b = work.back().first;
        const float c = work.back().second;
        work.pop_back();
        if (b->TripCount != -1.0f && b != start)
            continue;
        for (;;) {
            b->TripCount = c;
            const int32_t n = BBlock_NumSucc(b);
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
                if (g_edges.get(e))
                    continue;
                const float p = e->BranchProb == -1.0f ? 1.0f / (float)n : e->BranchProb;
                float f = c < 1e-15f ? 1e-15f : p * c;
                if (f < 0.0f)
                    f = 0.0f;
                g_edges.put(g_edge_section, e, f);
                BBlock* t = e->BBlock_;
                if (BBlockEdge* pr = pred_record(b, t))
                    if (!g_edges.get(pr))
                        g_edges.put(g_edge_section, pr, f);
                if (t->TripCount != -1.0f)
                    infer_incoming(t);
            }
            infer_incoming(b);
            const Equivalents& equivalent = g_equivalents[b];
            BBlock* below = equivalent.below;
            if (below && loop_allows(below) && below->TripCount == -1.0f)
                work.push_back({below, c});
            BBlock* above = equivalent.above;
            if (above && loop_allows(above) && above->TripCount == -1.0f) {
                b = above;
                continue;
            }
            break;
        }
        start = nullptr;
    }
}

} // namespace

void CflowEstimateBlockFrequencies(void)
{
    FunctionRecord* f = current_function;
    CreateMemSection(&g_edge_section, "&edgeInfoMemSection");
    /* every edge gets a frequency on its successor and its predecessor record:
     * a table sized for a small function makes a large one quadratic */
    int32_t records = 0;
    for (BBlock* b : IL_SequenceBlocks(f)) records += 2 * BBlock_NumSucc(b);
    g_edges.table = HashCreate(records > 512 ? records : 512, g_edge_section);
    g_edges.missing.reserve((size_t)records);
    g_edges.owner.reserve((size_t)records);
    for (BBlock* b : IL_SequenceBlocks(f)) g_edges.count_preds(b);
    CflowComputeDominators();
    find_equivalents(f);
    /* Passes over the blocks in order until none gets a count.  A block's
     * try reads its own records only, so a block none of whose records took
     * a frequency since its last try fails again: each pass tries only the
     * blocks whose records changed, in the order of the sequence (one
     * touched ahead of the pass's place in this pass, one behind it in the
     * next), as the passes over every block did.  A switch's join waited
     * one pass per case. */
    std::vector<BBlock*> sequence;
    std::unordered_map<const BBlock*, size_t> place;
    for (BBlock* b : IL_SequenceBlocks(f)) {
        place.emplace(b, sequence.size());
        sequence.push_back(b);
        b->TripCount = -1.0f;
    }
    std::set<size_t> this_pass, next_pass;
    for (size_t i = 0; i < sequence.size(); ++i)
        this_pass.insert(i);
    g_edges.touched.clear();
    while (!this_pass.empty()) {
        while (!this_pass.empty()) {
            const size_t at = *this_pass.begin();
            this_pass.erase(this_pass.begin());
            BBlock* const b = sequence[at];
            if (b->TripCount != -1.0f)
                continue;
            float c = -1.0f;
            if (b->Kind == BB_START || b->Kind == BB_END || b->Kind == BB_FUNC_PRO || b->Kind == BB_ENTRY_PRO) {
                c = 1.0f;
            } else if (!b->HeadPredList) {
                c = 0.0001f;
            } else {
                float sum = 0.0f;
                bool all = true;
                for (BBlockEdge* e = b->HeadPredList; e && all; e = e->Next) {
                    const float* fr = g_edges.get(e);
                    if (fr) sum += *fr; else all = false;
                }
                if (all) {
                    c = sum;
                } else {
                    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
                        const float* fr = g_edges.get(e);
                        if (fr && e->BranchProb != 0.0f && e->BranchProb != -1.0f) {
                            c = *fr / e->BranchProb;
                            break;
                        }
                    }
                }
            }
            if (c == -1.0f)
                continue;
            set_count(b, clamp_count(c));
            for (const BBlock* t : g_edges.touched)
                if (const auto it = place.find(t); it != place.end())
                    (it->second > at ? this_pass : next_pass).insert(it->second);
            g_edges.touched.clear();
        }
        std::swap(this_pass, next_pass);
    }
    DeleteMemSection(g_edge_section);
    g_edge_section = nullptr;
    g_edges.table = nullptr;
    g_edges.owner.clear();
    g_edges.holder.clear();
    g_edges.touched.clear();
    g_edges.preds_from.clear();
    g_edges.succs_to.clear();
    g_edges.missing.clear();
    g_equivalents.clear();

    bool open = false;
    for (BBlock* b : IL_SequenceBlocks(f))
        if (b->TripCount == -1.0f)
            open = true;
    if (open) {
        /* Iterative propagation over the probabilities, bounded to 256 passes. */
        for (BBlock* b : IL_SequenceBlocks(f)) b->TripCount = 1.0f;
        /* Each predecessor record takes the probability of its own successor
         * record: the k-th record of an edge from x in a block's predecessor
         * list is the k-th edge to the block in x's successor list, so two
         * edges between the same blocks keep their own probabilities. */
        struct Incoming {
            BBlock* from;
            float prob;
        };
        std::unordered_map<const BBlock*, std::vector<Incoming>> incoming;
        for (BBlock* x : IL_SequenceBlocks(f)) {
            const int32_t n = BBlock_NumSucc(x);
            for (BBlockEdge* e = x->HeadSuccList; e; e = e->Next) {
                std::vector<Incoming>& in = incoming[e->BBlock_];
                if (in.empty())
                    for (BBlockEdge* r = e->BBlock_->HeadPredList; r; r = r->Next)
                        in.push_back({r->BBlock_, -1.0f});
                for (Incoming& r : in)
                    if (r.from == x && r.prob == -1.0f) {
                        r.prob = e->BranchProb == -1.0f ? 1.0f / (float)n : e->BranchProb;
                        break;
                    }
            }
        }
        for (auto& [to, in] : incoming)
            for (Incoming& r : in)
                if (r.prob == -1.0f)
                    r.prob = 0.0f; /* a predecessor record without its successor record */
        for (int pass = 0; pass < 256; ++pass) {
            bool changed = false;
            for (BBlock* b : IL_SequenceBlocks(f)) {
                if (!b->HeadPredList)
                    continue;
                float sum = 0.0f;
                const auto in = incoming.find(b);
                if (in != incoming.end())
                    for (const Incoming& r : in->second)
                        sum = clamp_count(sum + r.from->TripCount * r.prob);
                else
                    for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
                        sum = clamp_count(sum + e->BBlock_->TripCount * 0.0f);
                if (sum != b->TripCount) {
                    b->TripCount = sum;
                    changed = true;
                }
            }
            if (!changed)
                break;
        }
        float divisor = 1.0f;
        for (BBlock* b : IL_SequenceBlocks(f))
            if (b->Kind == BB_END) {
                divisor = b->TripCount;
                break;
            }
        for (BBlock* b : IL_SequenceBlocks(f)) b->TripCount = clamp_count(b->TripCount / divisor);
    }
    if (profile_in_use())
        for (BBlock* b : IL_SequenceBlocks(f)) {
            const float c = (float)Profile_GetTripCount(b->Number, tripCountTable);
            if (c != -1.0f)
                b->TripCount = clamp_count(c);
        }
}

/* --- counts pushed forward (several scopes) --------------------------------------- */

namespace {

float loop_length(const Loop* l)
{
    if (l && CflowIsLoopLengthConstant(l))
        return (float)(l->PredictedLoopLength < 1 ? 1 : l->PredictedLoopLength);
    return (float)opt_cflow_loop_length;
}

float profile_count(const BBlock* s)
{
    return profile_in_use() ? (float)Profile_GetTripCount(s->Number, tripCountTable) : -1.0f;
}

} // namespace

void CflowPushFrequencies(BBlock* b)
{
    if (b->Ext->BlockFlags & EXT_BB_SCOPE_EXIT)
        return;
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        if (e->BranchProb == -1.0f)
            CFLOW_ERROR("分岐確率が解析されていない");
        BBlock* s = e->BBlock_;
        const float old = s->TripCount == -1.0f ? 0.0f : s->TripCount;
        const float prof = profile_count(s);
        float count;
        if (s->Ext->BlockFlags & EXT_BB_LOOP_ENTRY) {
            if (b->Ext->DFN_No >= s->Ext->DFN_No)
                continue; /* a back edge adds nothing */
            count = prof != -1.0f ? prof : old + b->TripCount * e->BranchProb * loop_length(s->Ext->BelongingLoop);
        } else if (s->Ext->BlockFlags & EXT_BB_LOOP_EXIT) {
            count = prof != -1.0f ? prof : old + b->TripCount / loop_length(b->Ext->BelongingLoop);
        } else {
            count = prof != -1.0f ? prof : old + b->TripCount * e->BranchProb;
        }
        s->TripCount = clamp_count(count);
    }
}
