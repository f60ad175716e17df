/*
 * Spreading the prefetches of an unrolled copy over its block, so that they
 * do not all compete with the loads at the head of the copy: either by a
 * balanced tree over the block's statements (each prefetch goes in front of
 * the statement below the lighter half), or by a list schedule of the block
 * in which each prefetch moves to the free cycle of lowest penalty that its
 * dependences allow.  A prefetch carried across an increment of its base
 * gets its displacement corrected.
 */
#include "KXLOPT/PREFETCH/prefetch.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "Option/kx_option.h"

#include <algorithm>
#include <vector>

namespace {

FILE* out() { return Prefetch_Out(); }

// Yields null for a null node, for anything but a variable leaf, and for a leaf with no reference
// point. Two null results compare equal, so callers must test for null before they take a match as
// the same variable.
Object* objectOf(const ILNode* n) { return n && SwplLil_IsVariableLeaf(n) && Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr; }

// Puts a new constant node in place of old within its tree, then frees old. The caller's pointer
// to old is dead afterwards, so its value has to be read before the call, as all callers here do.
void replaceConst(ILNode* old, int64_t value)
{
    ILNode* c = Prefetch_MakeConst(value);
    IL_SwapNodes(old, c);
    IL_WalkTreePostOrder(old, IL_FreeNode);
}

/* --- the statement tree ------------------------------------------------------- */

struct BaseIncInfo {
    Object* object;
    uintptr_t unused;
    // Signed: a subtraction is stored as a negative amount.
    int64_t increment;
};

// Node of a binary tree in which a node has either two children or none. Leaves stand for the
// block's statements; inner nodes have no statement and only carry the sum of their halves.
struct StmtTree {
    // Position of the statement in the block, counted without the extracted prefetches. Inner
    // nodes all have 0.
    int32_t index;
    // Load of the subtree: its statements of unit class 'M' plus the prefetches assigned to it so
    // far.
    int32_t count;
    ILNode* stmt;
    StmtTree* left;
    StmtTree* right;
    // Set only on leaves that increment a prefetch base, null elsewhere. The node owns it and
    // treeDelete frees it.
    BaseIncInfo* inc;
};

const char* const kTreeLabel = "StmtTreeImplementation";
const char* const kIncLabel = "BaseIncInfoImplementation";

StmtTree* treeCreate(ILNode* stmt, int32_t index, StmtTree* l, StmtTree* r)
{
    auto* t = static_cast<StmtTree*>(SwplMem_Alloc(sizeof(StmtTree), kTreeLabel));
    *t = StmtTree{index, 0, stmt, l, r, nullptr};
    return t;
}

void treeDelete(StmtTree* t)
{
    if (!t) return;
    treeDelete(t->left);
    treeDelete(t->right);
    if (t->inc) SwplMem_Free(t->inc, kIncLabel);
    SwplMem_Free(t, kTreeLabel);
}

// Builds the tree over nodes[lo, hi) by halving the range, and returns null for an empty one. The
// left half takes the smaller share of an odd count: five leaves split into two and three. Leaves
// are used as they are, so deleting the root deletes them too.
StmtTree* treeBalance(const std::vector<StmtTree*>& nodes, size_t lo, size_t hi)
{
    const size_t n = hi - lo;
    if (n == 0) return nullptr;
    if (n == 1) return nodes[lo];
    const size_t half = n / 2;
    return treeCreate(nullptr, 0, treeBalance(nodes, lo, lo + half), treeBalance(nodes, lo + half, hi));
}

// Fills in the counts bottom up. This must run before the first treeDescend, which chooses its way
// by them.
int32_t treeCount(StmtTree* t)
{
    if (!t->left) {
        if (!t->right) t->count = Prefetch_StmtUnitClass(t->stmt) == 'M' ? 1 : 0;
        return t->count;
    }
    if (!t->right) Prefetch_Fail("illegal tree structure");
    t->count = treeCount(t->left) + treeCount(t->right);
    return t->count;
}

// Picks the leaf for one more prefetch and charges it to every node on the way down, so that the
// next call sees the new load. With leaf counts 1,0,1,0 the first call ties at the root, goes left
// and ends at leaf 1; the left half now weighs 2 against 1, so the second call goes right and ends
// at leaf 3.
StmtTree* treeDescend(StmtTree* t)
{
    for (;;) {
        ++t->count;
        if (!t->left && !t->right) return t;
        if (!t->left || !t->right) Prefetch_Fail("unexpected tree");
        // A tie goes left, towards the earlier statements.
        t = t->right->count < t->left->count ? t->right : t->left;
    }
}

void treeDumpNode(FILE* f, StmtTree* t, int32_t depth)
{
    for (int32_t i = 0; i < depth; ++i) std::fprintf(f, "| ");
    if (!t) {
        std::fprintf(f, "NIL\n");
        return;
    }
    std::fprintf(f, "N%02d: [LD=%d]", t->index, t->count);
    if (t->stmt) std::fprintf(f, " Stmt=0x%08x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t->stmt)));
    std::fprintf(f, "\n");
    if (t->left || t->right) {
        treeDumpNode(f, t->left, depth + 1);
        treeDumpNode(f, t->right, depth + 1);
    }
}

void treeDump(FILE* f, StmtTree* t)
{
    std::fprintf(f, "Stmt Tree: <<\n");
    treeDumpNode(f, t, 0);
    std::fprintf(f, ">>\n");
}

/* base = base + k or base - k (either operand order for the addition) of one of the bases. */
bool isBaseIncrement(ILNode* stmt, const std::vector<ILNode*>& bases, Object** object, int64_t* inc)
{
    ILNode* e = Prefetch_ExprOf(stmt);
    if (!e || IL_Kind(e) != IL_LIL_ASSIGN) return false;
    Object* o = objectOf(IL_Op(e, 1));
    bool known = false;
    // A base without an object would match a null o here, which is why o is tested after the loop.
    for (ILNode* b : bases) known = known || objectOf(b) == o;
    if (!o || !known) return false;
    ILNode* s = IL_Op(e, 2);
    if (!s || (IL_Kind(s) != IL_INT_ADD && IL_Kind(s) != IL_INT_SUB)) return false;
    ILNode* x = IL_Op(s, 1);
    ILNode* y = IL_Op(s, 2);
    ILNode* k = nullptr;
    if (objectOf(x) == o && Prefetch_IsConstNode(y)) k = y;
    else if (objectOf(y) == o && Prefetch_IsConstNode(x)) k = x;
    if (!k) return false;
    *object = o;
    *inc = IL_Kind(s) == IL_INT_SUB ? -SwplLil_GetConstValue(k) : SwplLil_GetConstValue(k);
    return true;
}

} // namespace

// Works in three passes: take the prefetches out of the block, choose a target statement for each
// by descending the tree, then put them back in front of their targets. Prefetches whose second
// operand is not a constant are not taken out and count as ordinary statements.
void Prefetch_SpreadInBlock(BBlock* block)
{
    if (opt_lopt_trace_prefetch > 50) std::fprintf(out(), "; Spread PF: BB%d\n", block->Number);
    std::vector<ILNode*> prefetches, bases;
    for (ILNode* s = IL_GetStmtHead(BBlock_GetEndStmt(block, 1)); s;) {
        // Fetched before the body runs, because extracting s unlinks it from the list.
        ILNode* next = IL_NextElement(s);
        ILNode* e = Prefetch_ExprOf(s);
        if (e && IL_Kind(e) == IL_PREFETCH && Prefetch_IsConstNode(IL_Op(e, 2))) {
            prefetches.push_back(BBLOCK_NODE_EXTRACT(Prefetch_ExprOf(s)));
            ILNode* b = IL_Op(e, 1);
            if (SwplLil_IsVariableLeaf(b) && std::find(bases.begin(), bases.end(), b) == bases.end()) bases.push_back(b);
        }
        s = next;
    }
    if (prefetches.empty()) return;
    std::vector<StmtTree*> leaves;
    int32_t index = 0;
    // The prefetches are already out, so the leaves and their indexes cover only the statements
    // that stay in place.
    for (ILNode* s : IL_Stmts(block)) {
        StmtTree* leaf = treeCreate(s, index++, nullptr, nullptr);
        Object* o = nullptr;
        int64_t inc = 0;
        if (isBaseIncrement(s, bases, &o, &inc)) {
            leaf->inc = static_cast<BaseIncInfo*>(SwplMem_Alloc(sizeof(BaseIncInfo), kIncLabel));
            *leaf->inc = BaseIncInfo{o, 0, inc};
        }
        leaves.push_back(leaf);
    }
    StmtTree* tree = treeBalance(leaves, 0, leaves.size());
    if (!tree) {
        /* a block of prefetches alone keeps them, in their order */
        for (ILNode* p : prefetches) BBlock_InsertStmt(nullptr, p, block, 0);
        return;
    }
    treeCount(tree);
    if (opt_lopt_trace_prefetch > 19) {
        std::fprintf(out(), "; Before Spread BB%d ", block->Number);
        treeDump(out(), tree);
    }
    std::vector<StmtTree*> targets;
    // One descent per prefetch. A leaf may be chosen more than once when there are more prefetches
    // than light places.
    for (size_t k = 0; k < prefetches.size(); ++k) {
        StmtTree* leaf = treeDescend(tree);
        if (opt_lopt_trace_prefetch > 19) {
            std::fprintf(out(), "; Move PF Before N%02d: Stmt=0x%08x\n", leaf->index,
                         static_cast<uint32_t>(reinterpret_cast<uintptr_t>(leaf->stmt)));
            treeDump(out(), tree);
            if (opt_lopt_trace_prefetch > 79) treeDump(out(), tree);
        }
        targets.push_back(leaf);
    }
    if (opt_lopt_trace_prefetch > 19) {
        std::fprintf(out(), "; After Spread BB%d ", block->Number);
        treeDump(out(), tree);
    }
    // The descents return leaves in order of load, not of position. Sorting them gives the first
    // prefetch the earliest target, so the prefetches keep their order among themselves.
    std::stable_sort(targets.begin(), targets.end(), [](StmtTree* a, StmtTree* b) { return a->index < b->index; });
    for (size_t k = 0; k < prefetches.size(); ++k) {
        ILNode* pf = Prefetch_ExprOf(prefetches[k]);
        StmtTree* t = targets[k];
        ILNode* base = IL_Op(pf, 1);
        ILNode* disp = IL_Op(pf, 2);
        if (SwplLil_IsVariableLeaf(base) && Prefetch_IsConstNode(disp)) {
            int64_t sum = 0;
            for (StmtTree* x : targets) {
                if (x == t) break;
                if (x->inc && x->inc->object == objectOf(base)) sum += x->inc->increment;
            }
            if (sum) {
                const int64_t old = SwplLil_GetConstValue(disp);
                replaceConst(disp, old - sum);
                if (opt_lopt_trace_prefetch > 5) {
                    std::fprintf(out(), "; PF adjust offset/%d->%d: ", static_cast<int32_t>(old), static_cast<int32_t>(old - sum));
                    Prefetch_DumpStmt(out(), prefetches[k]);
                    std::fprintf(out(), "\n");
                }
            }
        }
        // Prefetches that share a target are inserted one after the other in front of it, which
        // keeps their order as well.
        BBlock_InsertStmt(t->stmt, prefetches[k], block, 1);
        Register_RefPoints_Of_Tree(prefetches[k]);
    }
    treeDelete(tree);
}

/* --- the penalty schedule ------------------------------------------------------- */

void PFSchedule_AddPenalty(int32_t* P, int32_t c, int32_t C, int32_t w)
{
    if (c < 0 || c >= C) Prefetch_Fail("cycle out of range");
    P[c] += w;
    for (int32_t d = 1; d < w; ++d) {
        int32_t lo = c - d, hi = c + d;
        while (lo < 0) lo += C;
        lo %= C;
        while (hi < 0) hi += C;
        hi %= C;
        if (lo < 0 || lo >= C) Prefetch_Fail("index0 out of range");
        if (hi < 0 || hi >= C) Prefetch_Fail("index1 out of range");
        P[lo] += w - d;
        P[hi] += w - d;
    }
}

// Returns the cheapest cycle in [f, C), the earliest one on a tie, or -1 when the range is empty.
// For penalties 8,4,6,5 a search from 0 gives 1, one from 2 gives 3, and one from 4 gives -1.
int32_t PFSchedule_NextCycle(const int32_t* P, int32_t f, int32_t C)
{
    if (f >= C) return -1;
    int32_t best = f;
    for (int32_t c = f + 1; c < C; ++c)
        if (P[c] < P[best]) best = c;
    return best;
}

namespace {

// Two rows indexed by cycle, so one cycle can hold an instruction and a prefetch side by side. The
// rows grow on demand and null marks a free slot; penalty has a fixed length once the initial
// schedule is done.
struct PFSchedule {
    std::vector<DAGNode*> inst;
    std::vector<DAGNode*> pref;
    std::vector<int32_t> penalty;
};

// force puts a node that is no prefetch into the prefetch row; tryMoveWithAdd needs this for its
// add.
std::vector<DAGNode*>& slotsOf(PFSchedule& S, DAGNode* n, bool force)
{
    return force || Prefetch_IsPrefetchStmt(n->stmt) ? S.pref : S.inst;
}

// Fails without changing anything when the slot is taken. Otherwise it extends the row if needed
// and records the cycle in the node too; row and node must agree, as unplace checks.
bool place(PFSchedule& S, int32_t c, DAGNode* n, bool force)
{
    auto& v = slotsOf(S, n, force);
    if (c < static_cast<int32_t>(v.size()) && v[c]) return false;
    if (c >= static_cast<int32_t>(v.size())) v.resize(c + 1, nullptr);
    v[c] = n;
    DAGNode_Place(n, c);
    return true;
}

void unplace(PFSchedule& S, DAGNode* n)
{
    auto& v = slotsOf(S, n, false);
    if (n->cycle < 0 || n->cycle >= static_cast<int32_t>(v.size()) || v[n->cycle] != n)
        Prefetch_Fail("not schedule at specified cycle");
    v[n->cycle] = nullptr;
}

// First cycle the placed predecessors allow. A latency of 0 still counts as 1, so a node never
// shares a cycle with its predecessor: one at cycle 4 with latency 0 gives 5. All predecessors
// must have been placed before.
int32_t earliest(DAGNode* n)
{
    int32_t c = 0;
    for (DAGEdge* e = n->predEdges; e; e = e->next) {
        DAGNode* p = e->node;
        if (!(p->flags & DN_PLACED)) Prefetch_Fail("Some parent of DAG node not scheduled.");
        const int32_t l = DAGEdge_Latency(e);
        c = std::max(c, p->cycle + (l == 0 ? 1 : l));
    }
    return c;
}

void dumpSchedule(FILE* f, PFSchedule& S)
{
    for (size_t i = 0; i < S.inst.size(); ++i) {
        std::fprintf(f, "%3d: ", static_cast<int32_t>(i));
        bool printed = false;
        if (S.inst[i]) {
            std::fprintf(f, "[%2d] ", S.inst[i]->number);
            Prefetch_DumpStmt(f, S.inst[i]->stmt);
            std::fprintf(f, "\n");
            printed = true;
        }
        if (i < S.pref.size() && S.pref[i]) {
            if (printed) std::fprintf(f, "     ");
            std::fprintf(f, "[%2d] ", S.pref[i]->number);
            Prefetch_DumpStmt(f, S.pref[i]->stmt);
            std::fprintf(f, "\n");
            printed = true;
        }
        if (!printed) std::fprintf(f, "\n");
    }
}

void dumpPenalty(FILE* f, PFSchedule& S, bool modulo)
{
    std::fprintf(f, "; Penalty:");
    for (size_t i = 0; i < S.penalty.size(); ++i) std::fprintf(f, " %3d", modulo ? static_cast<int32_t>(i % 10) : static_cast<int32_t>(i));
    std::fprintf(f, "\n;        :");
    for (int32_t p : S.penalty) std::fprintf(f, " %3d", p);
    std::fprintf(f, "\n");
}

// Moves a prefetch to cycle c, or leaves it where it was and returns false if another node holds
// that slot of the prefetch row. It checks no dependences; that is up to the callers.
bool move(DAGNode* p, PFSchedule& S, int32_t c, const char* reason)
{
    const int32_t old = p->cycle;
    // The slot is looked up through p->cycle, so this has to come before the node itself is
    // unplaced.
    unplace(S, p);
    DAGNode_Unplace(p);
    if (place(S, c, p, false)) {
        // A moved prefetch is charged like a load, with 8, which steers the following prefetches
        // away from its surroundings.
        PFSchedule_AddPenalty(S.penalty.data(), c, static_cast<int32_t>(S.penalty.size()), 8);
        if (opt_lopt_trace_prefetch > 4) {
            std::fprintf(out(), "; move PF/%d: %d -> %d [%s]\n", p->number, old, c, reason);
            dumpPenalty(out(), S, true);
        }
        return true;
    }
    if (!place(S, old, p, false)) Prefetch_Fail("restore prefetch on original cycle failed.");
    return false;
}

// Level 1: a move that needs no change to the code. The cycle must lie strictly between lo and hi:
// with a predecessor at 2 and a successor at 8 these are 3 and 7, which leaves cycles 4 to 6.
bool tryMoveFree(DAGNode* p, int32_t c, PFSchedule& S)
{
    int64_t lo = INT32_MIN, hi = INT32_MAX;
    for (DAGEdge* e = p->predEdges; e; e = e->next) lo = std::max<int64_t>(lo, e->node->cycle + 1);
    for (DAGEdge* e = p->succEdges; e; e = e->next) hi = std::min<int64_t>(hi, e->node->cycle - 1);
    return lo < c && c < hi && move(p, S, c, "no penalty");
}

/* v = v + k with k constant (also within a COMBINE). */
bool isIncrementOf(ILNode* stmt, const ILNode* v, int64_t* k)
{
    Object* o = objectOf(v);
    if (!o) return false;
    ILNode* e = Prefetch_ExprOf(stmt);
    if (e && IL_Kind(e) == IL_COMBINE) {
        // The first element that increments v decides the amount.
        for (ILNode* x : IL_Elements(e))
            if (isIncrementOf(x, v, k)) return true;
        return false;
    }
    if (!e || IL_Kind(e) != IL_LIL_ASSIGN || objectOf(IL_Op(e, 1)) != o) return false;
    ILNode* s = IL_Op(e, 2);
    if (!s || IL_Kind(s) != IL_INT_ADD || objectOf(IL_Op(s, 1)) != o || !Prefetch_IsConstNode(IL_Op(s, 2))) return false;
    *k = SwplLil_GetConstValue(IL_Op(s, 2));
    return true;
}

// Follows the successors of an increment up to cycle c. Edges of only flow, control or serial kind
// are ignored; any other edge must lead to a further increment of v by the same amount, or the
// move is refused. Each increment enters passed once, so that its size gives the number of steps
// crossed.
bool checkChain(DAGNode* n, int32_t c, const ILNode* v, int64_t inc, std::vector<DAGNode*>& passed)
{
    for (DAGEdge* e = n->succEdges; e; e = e->next) {
        DAGNode* s = e->node;
        if (std::find(passed.begin(), passed.end(), s) != passed.end() || s->cycle > c) continue;
        if (!(DAGEdge_Kinds(e) & ~(DEP_FLOW | DEP_CONTROL | DEP_SERIAL))) continue;
        int64_t k = 0;
        if (!isIncrementOf(s->stmt, v, &k) || k != inc) return false;
        passed.push_back(s);
        if (!checkChain(s, c, v, inc, passed)) return false;
    }
    return true;
}

// Level 2: moves the prefetch across increments of its variable and changes the constant operand
// so that the address stays the same. A prefetch of two variables has no constant to correct and
// is refused.
bool tryMoveAdjust(DAGNode* p, int32_t c, PFSchedule& S)
{
    ILNode* pf = Prefetch_ExprOf(p->stmt);
    ILNode* a = IL_Op(pf, 1);
    ILNode* b = IL_Op(pf, 2);
    if (SwplLil_IsVariableLeaf(a) && SwplLil_IsVariableLeaf(b)) return false;
    // The prefetch already sits on the cheapest cycle; reporting success takes it off the pending
    // list.
    if (c == p->cycle) return true;
    if (p->cycle < c) {
        ILNode* v = SwplLil_IsVariableLeaf(a) ? a : b;
        ILNode* d = v == a ? b : a;
        if (!Prefetch_IsConstNode(d)) return false;
        std::vector<DAGNode*> passed;
        bool haveInc = false;
        int64_t inc = 0;
        for (DAGEdge* e = p->succEdges; e; e = e->next) {
            DAGNode* s = e->node;
            // An increment at cycle c itself counts as crossed, because the final order puts the
            // instruction of a cycle ahead of its prefetch.
            if (std::find(passed.begin(), passed.end(), s) != passed.end() || s->cycle > c) continue;
            // Only a pure anti dependence, the prefetch reading v before v changes, can be made
            // good through the constant.
            if (DAGEdge_Kinds(e) & ~DEP_ANTI) return false;
            int64_t k = 0;
            if (!isIncrementOf(s->stmt, v, &k)) return false;
            if (!haveInc) {
                inc = k;
                haveInc = true;
            } else if (k != inc) return false;
            passed.push_back(s);
            if (!checkChain(s, c, v, inc, passed)) return false;
        }
        // The move comes first since it can still fail; the constant may change only once the
        // prefetch has really moved.
        if (!move(p, S, c, "w/o inst")) return false;
        // Each crossed step has already raised v, so the constant drops by the total: 128 behind
        // two steps of 16 becomes 96.
        replaceConst(d, SwplLil_GetConstValue(d) - inc * static_cast<int64_t>(passed.size()));
        return true;
    }
    DAGEdge* xe = nullptr;
    int32_t X = INT32_MIN, Y = INT32_MIN;
    for (DAGEdge* e = p->predEdges; e; e = e->next)
        if (e->node->cycle > X) {
            Y = X;
            X = e->node->cycle;
            xe = e;
        }
    // Nothing before the prefetch restricts it, so it can move up with its operands unchanged.
    if (!xe) return move(p, S, c, "w/o inst");
    if (DAGEdge_Kinds(xe) & ~DEP_FLOW) return false;
    DAGNode* x = xe->node;
    for (DAGEdge* e = x->predEdges; e; e = e->next)
        if ((DAGEdge_Kinds(e) & DEP_OUTPUT) && e->node->cycle > Y) Y = e->node->cycle;
    if (!(Y < c && c < X)) return false;
    int64_t k = 0;
    if (isIncrementOf(x->stmt, a, &k) && Prefetch_IsConstNode(b)) {
        if (!move(p, S, c, "w/o inst")) return false;
        // The prefetch now runs before the increment and sees v without k, so the constant takes
        // it over: 128 ahead of v = v + 16 becomes 144.
        replaceConst(b, SwplLil_GetConstValue(b) + k);
        return true;
    }
    if (isIncrementOf(x->stmt, b, &k) && Prefetch_IsConstNode(a)) {
        if (!move(p, S, c, "w/o inst")) return false;
        replaceConst(a, SwplLil_GetConstValue(a) + k);
        return true;
    }
    return false;
}

// Level 3: computes the address into a temporary at the prefetch's old cycle and lets the prefetch
// use that temporary from the later cycle c. Changes to a or b in between then no longer matter.
// This works only for later cycles, since the add must come first.
bool tryMoveWithAdd(DAGNode* p, int32_t c, PFSchedule& S, DAG* dag)
{
    if (c == p->cycle) return true;
    if (c < p->cycle) return false;
    ILNode* pf = Prefetch_ExprOf(p->stmt);
    ILNode* a = IL_Op(pf, 1);
    ILNode* b = IL_Op(pf, 2);
    const int32_t old = p->cycle;
    if (!move(p, S, c, "with inst")) return false;
    BBlock* block = IL_GetBBlockOfNode(p->stmt);
    ILNode* t = SwplLil_NewTempLike(SwplLil_IsVariableLeaf(a) ? a : b);
    // The add has to be built while a and b are still alive; both are freed below, once the
    // prefetch has been rewritten to 0 and the temporary.
    ILNode* add = SwplLil_MakeAdd(t, a, b);
    BBlock_InsertStmt(nullptr, add, block, 1);
    DAGNode* n = DAG_AddStmtNode(dag, IL_GetStmtHead(add));
    ILNode* z = SwplLil_MakeSmallImmediate(0);
    IL_SwapNodes(a, z);
    IL_WalkTreePostOrder(a, IL_FreeNode);
    // The temporary itself belongs to the add, so the prefetch gets a copy, marked as a use
    // instead of a definition.
    ILNode* tc = IL_CopyTree(t);
    Set_RefPoint_Kind_Only(tc, REF_USE);
    IL_SwapNodes(b, tc);
    IL_WalkTreePostOrder(b, IL_FreeNode);
    Register_RefPoints_Of_Tree(p->stmt);
    // The add takes the slot of the prefetch row that the move has just vacated, so the
    // instruction row stays as it is.
    if (!place(S, old, n, true)) Prefetch_Fail("can't place add node.");
    return true;
}

} // namespace

// Builds a loose schedule with gaps, moves the prefetches one by one to cheap cycles, and then
// rebuilds the block in cycle order. The DAG is only an aid here and is deleted at the end.
void Prefetch_ScheduleByPenalty(BBlock* block)
{
    DAG* dag = nullptr;
    {
        // The setting is held only within these braces, while the DAG is built.
        const StretchSetting::Hold plain(DAG_WithoutArrayFlow);
        dag = DAG_Create(block, 0);
    }
    if (!dag) return;
    std::vector<DAGNode*> pending;
    DAGNode* prevOther = nullptr;
    for (DAGNode* n : Prefetch_DagNodes(dag)) {
        if (Prefetch_IsPrefetchStmt(n->stmt)) pending.push_back(n);
        else {
            // Chains all statements other than prefetches in their present order, so that only the
            // prefetches can change their place among them.
            if (prevOther) DAG_AddEdge(dag, prevOther, n, 1, 0, DEP_SERIAL);
            prevOther = n;
        }
    }
    for (DAGNode* n : Prefetch_DagNodes(dag)) {
        // Cuts every positive latency to 1, in both edge lists. Only the order matters for this
        // schedule, and long latencies would merely stretch it.
        for (DAGEdge* e = n->predEdges; e; e = e->next)
            if (DAGEdge_Latency(e) > 0) e->word = (e->word & ~0x7FFFu) | 1u;
        for (DAGEdge* e = n->succEdges; e; e = e->next)
            if (DAGEdge_Latency(e) > 0) e->word = (e->word & ~0x7FFFu) | 1u;
    }
    // Without a prefetch the block is left untouched.
    if (!pending.empty()) {
        PFSchedule S;
        DAG_ComputePriorities(dag, 1, 'D');
        DAG_ResetPlacement(dag);
        while (DAGNode* n = DAG_SelectReadyNode(dag, 'D')) {
            int32_t c = earliest(n);
            // The first placement uses even cycles only and leaves the odd ones as gaps for the
            // moves. An earliest cycle of 3 becomes 4, and 6 if that slot is taken.
            if (c % 2) ++c;
            while (!place(S, c, n, false)) c += 2;
        }
        int32_t last = 0;
        for (size_t i = 0; i < S.inst.size(); ++i)
            if (S.inst[i]) last = static_cast<int32_t>(i);
        for (size_t i = 0; i < S.pref.size(); ++i)
            if (S.pref[i]) last = std::max(last, static_cast<int32_t>(i));
        // Number of cycles up to the last occupied one. Moves go only to cycles below C, so the
        // schedule never grows longer.
        const int32_t C = last + 1;
        S.penalty.assign(C, 0);
        for (DAGNode* n : Prefetch_DagNodes(dag)) {
            ILNode* access = nullptr;
            if (Prefetch_FindMemoryAccess(n->stmt, &access, nullptr, nullptr)) {
                // Loads weigh 8. Other memory accesses add nothing, and they do not reach the
                // prefetch branch below either.
                if (IL_Kind(access) == IL_LOAD) PFSchedule_AddPenalty(S.penalty.data(), n->cycle, C, 8);
            } else if (Prefetch_IsPrefetchStmt(n->stmt)) {
                // A prefetch still at its first place weighs half as much as a load.
                PFSchedule_AddPenalty(S.penalty.data(), n->cycle, C, 4);
            }
        }
        if (opt_lopt_trace_prefetch > 4) {
            std::fprintf(out(), "; Before move prefetch:<<\n");
            LIL_DumpBBlock(out(), block);
            std::fprintf(out(), "; >><\n");
            if (opt_lopt_trace_prefetch > 6) {
                std::fprintf(out(), "; Before move prefetch ");
                DAG_Dump(out(), dag);
            }
            std::fprintf(out(), "; Before move prefetch:<<\n");
            dumpSchedule(out(), S);
            std::fprintf(out(), "; >><\n");
            dumpPenalty(out(), S, false);
        }
        int32_t cur = -1;
        while (!pending.empty()) {
            // After a failure the search goes on behind cur only, so cur rises until no cycle is
            // left. Together with the removal of each moved prefetch this guarantees that the loop
            // ends.
            cur = PFSchedule_NextCycle(S.penalty.data(), cur + 1, C);
            if (cur < 0) break;
            bool moved = false;
            // Each level is tried on all pending prefetches before the next, costlier one, so an
            // add is made only if no prefetch can reach this cycle without it. The option sets the
            // highest level; below 1 nothing moves.
            for (int32_t level = 1; level <= 3 && !moved; ++level) {
                if (opt_lopt_prefetch_spread_level < level) break;
                for (size_t i = 0; i < pending.size() && !moved; ++i) {
                    DAGNode* p = pending[i];
                    const bool ok = level == 1   ? tryMoveFree(p, cur, S)
                                    : level == 2 ? tryMoveAdjust(p, cur, S)
                                                 : tryMoveWithAdd(p, cur, S, dag);
                    if (ok) {
                        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                        moved = true;
                    }
                }
            }
            // The move has changed the penalties, so the search for the cheapest cycle starts
            // again from the beginning.
            if (moved) cur = -1;
        }
        if (opt_lopt_trace_prefetch > 4) {
            std::fprintf(out(), "; After move prefetch: <<\n");
            dumpSchedule(out(), S);
            std::fprintf(out(), "; >>");
        }
        // Takes the statements out of the block in schedule order, the instruction of a cycle
        // before its prefetch. The corrections in tryMoveAdjust rely on this order.
        std::vector<ILNode*> order;
        const size_t size = std::max(S.inst.size(), S.pref.size());
        for (size_t i = 0; i < size; ++i) {
            if (i < S.inst.size() && S.inst[i]) order.push_back(BBLOCK_NODE_EXTRACT(Prefetch_ExprOf(IL_GetStmtHead(S.inst[i]->stmt))));
            if (i < S.pref.size() && S.pref[i]) order.push_back(BBLOCK_NODE_EXTRACT(Prefetch_ExprOf(IL_GetStmtHead(S.pref[i]->stmt))));
        }
        // The block must be empty by now. A statement still in it was never scheduled, and
        // appending the others behind it would break the order.
        if (BBlock_GetEndStmt(block, 1)) {
            if (opt_lopt_trace_prefetch > 4) LIL_DumpBBlock(out(), block);
            Prefetch_Fail("not scheduled inst exists");
        }
        for (ILNode* s : order) BBlock_InsertStmt(nullptr, s, block, 0);
        if (opt_lopt_trace_prefetch > 4) {
            std::fprintf(out(), "; After move prefetch:<<\n");
            LIL_DumpBBlock(out(), block);
            std::fprintf(out(), "; >>\n");
        }
    }
    DAG_Delete(dag);
}
