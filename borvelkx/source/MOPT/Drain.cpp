/*
 * Store sinking (Drain): stores move down out of the blocks of a conditional
 * into the block where its paths join.
 *
 * Tail merging: two blocks that flow into one join and end with stores (or
 * calls) to the same place give that store to the join, which makes it once.
 * Stored values that differ only in some subexpressions are merged too when
 * it pays: each block computes its own subexpression into a new temporary
 * and the moved statement reads the temporary.  Partial dead-store removal:
 * a store of a branch block that an arm stores over again at its end goes
 * down past the arm into the join (through a temporary holding each path's
 * value).  The statements go to the top of the join; a join that other
 * blocks enter too, or the function's epilogue, is left alone (a block put
 * in front of it costs a jump on one of the paths).
 *
 * A statement that stays in its block while a store above it moves past it
 * freezes the references it conflicts with: a frozen target keeps its store,
 * a frozen operand is computed in place into a temporary.  Calls, returns and
 * string comparisons are never passed, and a dummy reference (the memory a
 * call or a pointer may touch) gives the pair up.  One block pair is given up
 * after 1000 visited nodes; at most 100 statement pairs and 100 differences
 * are recorded.  The sweep runs twice, the second time with the blocks of
 * every pair exchanged; the scope's control and data flow are renewed after
 * each.  A block changed by a merge is not examined again in its sweep (its
 * reference chains are renewed only at the sweep's end).
 */
#include <unordered_set>
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

constexpr size_t MAX_PAIRS = 100;
constexpr int32_t MAX_VISITS = 1000;

using Pair = std::pair<ILNode*, ILNode*>;

struct DrainState {
    std::unordered_set<const ILNode*> frozen;
    std::unordered_set<const BBlock*> drained;
    std::unordered_set<const BBlock*> deleted;
    std::unordered_set<const BBlock*> touched;
    std::vector<Pair> candidates;
    std::vector<Pair> differences;
    int32_t work = 0;
    bool changed = false;
};

DrainState* st = nullptr;

[[noreturn]] void drain_error(const char* text) { LOGICAL_ERROR(1, text); }

/* Whether a list holds exactly n edges.  It reads at most n + 1 of them: a
 * switch block has an edge per case, and the sweep asks it at each case. */
bool edges_are(const BBlockEdge* e, int32_t n)
{
    for (; e && n >= 0; e = e->Next)
        --n;
    return n == 0 && !e;
}

bool special_block(const BBlock* b) { return b->Kind >= BB_START && b->Kind <= BB_ENTRY_EPI; }

bool in_scope(const BBlock* b) { return b && b->Ext && b->Ext->BelongingScope == current_scope; }

bool usable(const BBlock* b) { return in_scope(b) && !st->deleted.count(b) && !st->touched.count(b); }

std::vector<ILNode*> statements(const BBlock* b)
{
    std::vector<ILNode*> v;
    if (b->Stmt)
        for (ILNode* h : IL_Stmts(b))
            if (ILNode* s = IL_Op(h, 1))
                v.push_back(s);
    return v;
}

ILNode* last_statement(const BBlock* b) { return b->Stmt ? BBlock_GetEndStmt(b, 0) : nullptr; }

/* Statement classes: 1 a store to a scalar, 2 a store to memory, 3 a call,
 * 0 anything else. */
int32_t statement_class(const ILNode* s)
{
    const int32_t k = IL_Kind(s);
    if (k == IL_CALL || k == IL_LIB_CALL)
        return 3;
    if (k != IL_ASSIGN && k != IL_BIT_ASSIGN && k != IL_STR_ASSIGN)
        return 0;
    const ILNode* t = IL_Op(s, 1);
    if (!t || !IL_Op(s, 2))
        return 0;
    switch (IL_Kind(t)) {
    case IL_OPT_ID:
    case IL_OPT_TEMP: return 1;
    case IL_BIT_INDEX:
    case IL_BYTE_INDEX:
    case IL_INDIRECT:
    case IL_SCALE_INDEX:
    case IL_SUBSCRIPT_INDEX: return 2;
    default: return 0;
    }
}

bool same_place(const ILNode* a, const ILNode* b, int32_t cls)
{
    if (IL_Kind(a) != IL_Kind(b))
        return false;
    if (cls == 3)
        return Hopt_IsSameExp(IL_Op(a, 2), IL_Op(b, 2));
    return Hopt_IsSameExp(IL_Op(a, 1), IL_Op(b, 1));
}

bool is_ref_leaf(const ILNode* n) { return (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) && RP(n); }

bool tree_has_frozen_leaf(const ILNode* t)
{
    if (!t)
        return false;
    if (is_ref_leaf(t))
        return st->frozen.count(t) != 0;
    return IL_AnyChild(t, tree_has_frozen_leaf);
}

/* Whether the reference r conflicts with a leaf of kind `kind`: definitions
 * for a use, uses for a definition, every reference for both. */
bool conflicts(int32_t kind, const RefPoint* r)
{
    switch (kind) {
    case REF_USE: return RP_IsDef(r);
    case REF_DEFINE: return RP_IsUse(r);
    case REF_DEFINE_AND_USE: return RP_IsDef(r) || RP_IsUse(r);
    default: return false;
    }
}

/* Takes a conflicting reference: a dummy one fails, others are frozen when
 * asked. */
bool take(ILNode* ref, bool freeze)
{
    ILNode* t = RP(ref)->TrueRefPoint ? RP(ref)->TrueRefPoint : ref;
    if (RP(t) && RP_Type(RP(t)) == DUMMY_REF)
        return false;
    if (freeze)
        st->frozen.insert(t);
    return true;
}

/* Walks a tree for the checks below: calls, returns and string comparisons
 * fail; each reference leaf is given to `leaf`. */
template <class LeafCheck> bool walk(ILNode* t, LeafCheck& leaf)
{
    if (!t)
        return true;
    ++st->work;
    switch (IL_Kind(t)) {
    case IL_CALL:
    case IL_LIB_CALL:
    case IL_RETURN:
    case IL_STR_COMP: return false;
    default: break;
    }
    if (IL_Kind(t) == IL_OPT_ID || IL_Kind(t) == IL_OPT_TEMP)
        return !RP(t) || leaf(t);
    if (!IL_HasWalkableShape(t)) drain_error("IL node with a wrong number of children in store sinking");
    return !IL_AnyChild(t, [&](ILNode* c) { return !walk(c, leaf); });
}

/* The check of a statement that stays while a store above it in its block
 * moves down past it: the earlier references of its block that conflict
 * with its own are frozen (when asked); a dummy one fails. */
bool pass_over(ILNode* tree, bool freeze)
{
    auto leaf = [freeze](ILNode* n) {
        const int32_t kind = RP_Kind(RP(n));
        for (ILNode* p = RP(n)->PrevRef; p; p = RP(p)->PrevRef)
            if (conflicts(kind, RP(p)) && !take(p, freeze))
                return false;
        for (ILNode* a = RP(n)->AliasChain; a && a != n; a = RP(a)->AliasChain)
            for (ILNode* p = RP(a)->PrevRef; p; p = RP(p)->PrevRef)
                if (conflicts(kind, RP(p)) && !take(p, freeze))
                    return false;
        return true;
    };
    return walk(tree, leaf);
}

/* The check of an arm that a store of the branch block x moves past: the
 * references of x that conflict with the arm's are frozen; a dummy one
 * fails. */
bool arm_passes(BBlock* arm, BBlock* x)
{
    auto in_x = [x](const Object* o, int32_t kind) {
        RefBlock* rb = o ? Get_RefBlock_In_BBlock(x, o) : nullptr;
        if (!rb)
            return true;
        /* an omitted RefBlock stands for a DEFINE_AND_USE dummy, which
         * conflicts with every kind, on each call reference of its
         * RefBlockOfDummy: those references are what the dummies would
         * name as their true references */
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted) {
            const RefBlock* d = RB_StandInRefs(rb);
            if (!d)
                drain_error("reference table omitted in store sinking");
            for (ILNode* u = d->FirstRefPoint; u; u = RP(u)->NextRef)
                if (!take(u, true))
                    return false;
            return true;
        }
        for (ILNode* p = rb->FirstRefPoint; p; p = RP(p)->NextRef)
            if (conflicts(kind, RP(p)) && !take(p, true))
                return false;
        return true;
    };
    auto leaf = [&in_x](ILNode* n) {
        const int32_t kind = RP_Kind(RP(n));
        if (!in_x(RP(n)->Object, kind))
            return false;
        for (ILNode* a = RP(n)->AliasChain; a && a != n; a = RP(a)->AliasChain)
            if (!in_x(RP(a)->Object, kind))
                return false;
        return true;
    };
    for (ILNode* s : statements(arm))
        if (!walk(s, leaf))
            return false;
    return true;
}

bool liftable(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if (Attr_KindOfTypeCode(t.TypeCode) == ATTR_KIND_STRING)
        return false;
    switch (IL_Kind(n)) {
    case IL_ABS: case IL_ADD: case IL_ADDRESS: case IL_BITFIELD: case IL_BIT_AND: case IL_BIT_CONV:
    case IL_BIT_INDEX: case IL_BIT_NOT: case IL_BIT_OR: case IL_BIT_XOR: case IL_BYTE_INDEX: case IL_CALL:
    case IL_CONV: case IL_DIV: case IL_ELEMENT: case IL_INDIRECT: case IL_ISHIFT: case IL_LIB_CALL:
    case IL_LSHIFT: case IL_MAX: case IL_MEMBER: case IL_MIN: case IL_MINUS: case IL_MOD: case IL_MUL:
    case IL_POW: case IL_ROUND: case IL_RSHIFT: case IL_SCALE_INDEX: case IL_SUB: case IL_SUBSCRIPT_INDEX:
    case IL_TYPE_CAST: return true;
    case IL_CONST: case IL_ID: case IL_OPT_ID: case IL_OPT_TEMP: case IL_TEMP:
        return (t.TypeCode & (TYPECODE_IS_ARRAY | TYPECODE_IS_STRUCTURE)) == 0;
    default: return false;
    }
}

/* Which operands of a node may differ (bit i for operand i); a list's
 * elements all may when bit 0 is set. */
uint32_t differing_operands(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_ADD: case IL_SUB: case IL_MUL: case IL_DIV: case IL_MOD: case IL_POW: case IL_MAX: case IL_MIN:
    case IL_LSHIFT: case IL_RSHIFT: case IL_ISHIFT: case IL_BIT_AND: case IL_BIT_OR: case IL_BIT_XOR:
    case IL_BIT_COMP: case IL_COMP: case IL_STR_COMP: case IL_IMPLIED_DO: return 0x6;
    case IL_ABS: case IL_MINUS: case IL_BIT_NOT: case IL_ROUND: case IL_ARRAY_CONSTRUCT: return 0x2;
    case IL_ARG: case IL_PARAM: return (IL_Word(n, 3) & 1) ? 0 : 0x2;
    case IL_ARG_LIST: case IL_ITEM_LIST: case IL_MIL_PAIR: case IL_PARAM_LIST: case IL_SUBSCRIPT_LIST: return 0x1;
    case IL_ASSIGN: case IL_DO_HEAD: return 0x4;
    case IL_INDIRECT: case IL_LIB_CALL: case IL_SUBSTR: case IL_ARRAY_CAST: case IL_STRUCT_CONSTRUCT: return 0x2;
    case IL_BIT_INDEX: case IL_BYTE_INDEX: case IL_SCALE_INDEX: case IL_SUBSCRIPT_INDEX: case IL_CALL: return 0x6;
    case IL_DO_PARAM: case IL_TRIPLET: return 0xE;
    default: return 0;
    }
}

bool compare(ILNode* a, ILNode* b, bool allow);

/* Whether two differing subtrees give values of one type: their temporary
 * takes the first one's type, and an operand whose narrowing to its parent
 * was dropped (a long long stored into an int) beside one already of the
 * parent's type would leave the other path assigning an int to a long long
 * temporary without its high word. */
bool same_value_type(const ILNode* a, const ILNode* b)
{
    const uint32_t ignored = TYPECODE_IS_VOLATILE | TYPECODE_IS_CONSTANT | TYPECODE_PARENTHESIZED;
    const TypePair ta = IL_GetNodeType(a), tb = IL_GetNodeType(b);
    return ta.Attribute == tb.Attribute && (ta.TypeCode & ~ignored) == (tb.TypeCode & ~ignored);
}

/* Nodes equal apart from their operands. */
bool same_node(const ILNode* a, const ILNode* b)
{
    switch (IL_Kind(a)) {
    case IL_ARG_LIST:
    case IL_ITEM_LIST:
    case IL_MIL_PAIR:
    case IL_PARAM_LIST:
    case IL_SUBSCRIPT_LIST: return IL_Kind(a) == IL_Kind(b);
    case IL_ARG:
    case IL_PARAM: {
        const TypePair ta = IL_GetNodeType(a), tb = IL_GetNodeType(b);
        return IL_Kind(a) == IL_Kind(b) && ta.Attribute == tb.Attribute && ta.TypeCode == tb.TypeCode &&
               IL_Word(a, 3) == IL_Word(b, 3);
    }
    default: return Hopt_IsSameNode(a, b);
    }
}

bool compare_operands(ILNode* a, ILNode* b)
{
    const uint32_t may = differing_operands(a);
    if (!IL_HasWalkableShape(a))
        return false;
    /* two trees side by side, right to left, each operand with its own
     * allowance (bit i for operand i, bit 0 for every element of a list) */
    return IL_AllChildPairsRightToLeft(a, b, [may](ILNode* x, ILNode* y, int operand) {
        return compare(x, y, may & (1u << operand));
    });
}

/* Compares two trees; where `allow` permits, a differing pair of liftable
 * subtrees is recorded as one difference instead. */
bool compare(ILNode* a, ILNode* b, bool allow)
{
    if (!a || !b)
        return a == b;
    const size_t d0 = st->differences.size();
    bool same = same_node(a, b) && IL_Shape(a) == IL_Shape(b);
    if (same && (is_ref_leaf(a) || is_ref_leaf(b)))
        same = !st->frozen.count(a) && !st->frozen.count(b);
    if (same)
        same = compare_operands(a, b);
    if (same)
        return true;
    if (!allow || !liftable(a) || !liftable(b) || !same_value_type(a, b))
        return false;
    st->differences.resize(d0);
    if (st->differences.size() >= MAX_PAIRS)
        return false;
    st->differences.emplace_back(a, b);
    return true;
}

bool keep(ILNode* a, ILNode* b)
{
    const bool pa = pass_over(a, true);
    const bool pb = pass_over(b, true);
    return pa && pb;
}

bool differences_pass(size_t d0, bool freeze)
{
    for (size_t i = d0; i < st->differences.size(); ++i)
        if (!pass_over(st->differences[i].first, freeze) || !pass_over(st->differences[i].second, freeze))
            return false;
    return true;
}

/* 0 gives the pair up, 1 keeps both statements in place, 2 merges them. */
int32_t judge(ILNode* a, ILNode* b, int32_t cls)
{
    const size_t d0 = st->differences.size();
    auto stay = [&]() {
        st->differences.resize(d0);
        return keep(a, b) ? 1 : 0;
    };
    switch (cls) {
    case 1: {
        if (tree_has_frozen_leaf(IL_Op(a, 1)) || tree_has_frozen_leaf(IL_Op(b, 1)))
            return stay();
        if (!compare(IL_Op(a, 2), IL_Op(b, 2), true))
            return stay();
        const int32_t w0 = st->work;
        if (!differences_pass(d0, false))
            return 0;
        const int32_t w1 = st->work;
        st->work = w0;
        const bool passed = pass_over(a, false) && pass_over(b, false);
        const int32_t w2 = st->work;
        const int32_t gain = (w2 - w0) / 3;
        if (passed && gain < 4 * (int32_t)(st->differences.size() - d0) + (w1 - w0)) {
            st->differences.resize(d0);
            st->work = w0;
            pass_over(a, true);
            pass_over(b, true);
            return 1;
        }
        st->work = w0;
        differences_pass(d0, true);
        return 2;
    }
    case 2:
    case 3: {
        const int32_t place = cls == 2 ? 1 : 2;
        const int32_t value = cls == 2 ? 2 : 1;
        if (tree_has_frozen_leaf(IL_Op(a, place)) || tree_has_frozen_leaf(IL_Op(b, place)))
            return stay();
        if (!compare(IL_Op(a, value), IL_Op(b, value), true))
            return stay();
        return differences_pass(d0, true) ? 2 : 0;
    }
    default: drain_error("wrong kind of store sinking candidate");
    }
}

/* Fills the candidate and difference tables for the block pair; true when a
 * candidate was found. */
bool collect_candidates(BBlock* A, BBlock* B)
{
    st->candidates.clear();
    st->differences.clear();
    st->work = 0;
    const std::vector<ILNode*> sa = statements(A);
    const std::vector<ILNode*> sb = statements(B);
    int32_t i = (int32_t)sa.size() - 1;
    int32_t j = (int32_t)sb.size() - 1;
    for (; i >= 0; --i) {
        ILNode* a = sa[(size_t)i];
        const int32_t cls = statement_class(a);
        int32_t found = -1;
        if (cls != 0)
            for (int32_t k = j; k >= 0; --k)
                if (statement_class(sb[(size_t)k]) == cls && same_place(a, sb[(size_t)k], cls)) {
                    found = k;
                    break;
                }
        if (found < 0) {
            if (!pass_over(a, true))
                return false;
        } else {
            for (int32_t k = j; k > found; --k)
                if (!pass_over(sb[(size_t)k], true))
                    return false;
            ILNode* b = sb[(size_t)found];
            const int32_t verdict = judge(a, b, cls);
            if (verdict == 0)
                return false;
            if (verdict == 2) {
                if (st->candidates.size() < MAX_PAIRS)
                    st->candidates.emplace_back(a, b);
            }
            j = found - 1;
        }
        if (st->work > MAX_VISITS)
            return false;
    }
    for (; j >= 0; --j)
        if (!pass_over(sb[(size_t)j], true) || st->work > MAX_VISITS)
            return false;
    return !st->candidates.empty();
}

/* The block that receives the moved statements: the join, when the pair
 * (or the branch block and its other arm) are the only ways into it. */
BBlock* target_block(BBlock* A, BBlock* B, BBlock* branch)
{
    BBlock* J;
    BBlock* R;
    BBlock* O;
    if (!branch) {
        J = A->HeadSuccList ? A->HeadSuccList->BBlock_ : nullptr;
        R = A;
        O = B;
    } else {
        R = branch == A ? B : A;
        J = R->HeadSuccList ? R->HeadSuccList->BBlock_ : nullptr;
        BBlockEdge* e = branch->HeadSuccList;
        if (e && e->BBlock_ == R)
            e = branch->TailSuccList;
        O = e ? e->BBlock_ : nullptr;
        if (O == J)
            O = branch;
    }
    if (!J || !O || !in_scope(J) || J == A || J == B || J == branch)
        return nullptr;
    if (edges_are(J->HeadPredList, 2) && !special_block(J) && BBlock_HasEdge(O, J) && BBlock_HasEdge(R, J))
        return J;
    /* A join that other blocks enter too, or the epilogue, is left: the
     * block that would be put in front of it costs a jump on one path (it
     * made printf's formatting routine slower). */
    return nullptr;
}

/* Puts the difference d of the statement s of block b into the temporary:
 * b computes t = d just before s. */
void compute_into(Object* temp, ILNode* d, bool replace)
{
    ILNode* s = IL_GetStmtHead(d) ? IL_Op(IL_GetStmtHead(d), 1) : nullptr;
    BBlock* b = IL_GetBBlockOfNode(d);
    if (!s || !b)
        drain_error("difference outside a statement in store sinking");
    Hopt_RegisterTreeToReanalyze(d);
    if (replace) {
        ILNode* use = Make_Ref_Node_Of_Object(temp, REF_USE);
        IL_SwapNodes(d, use);
        Register_RefPoints_Of_Tree(use);
    } else {
        IL_DetachNode(d);
    }
    ILNode* a = MakeAssignToObject(temp, d);
    BBlock_InsertStmt(s, a, b, 1);
    Register_RefPoints_Of_Tree(a);
    Hopt_RegisterTreeToReanalyze(a);
}

void delete_into(BBlock* e, BBlock* t)
{
    BBlock_MoveLabels(e, t, 0);
    BBlock_Delete(e);
    st->deleted.insert(e);
}

/* Moves e's entries to t and deletes e; false (nothing done) when a
 * predecessor already leads to t. */
bool redirect(BBlock* e, BBlock* t)
{
    for (BBlockEdge* p = e->HeadPredList; p; p = p->Next)
        if (p->BBlock_ == t || BBlock_HasEdge(p->BBlock_, t))
            return false;
    BBlock_MovePredEdges(e, t);
    delete_into(e, t);
    return true;
}

/* The branch of p goes: p falls through to t, which is merged into it. */
void remove_branch(BBlock* p, BBlock* t)
{
    ILNode* s = last_statement(p);
    ILNode* cond = IL_Op(s, 1);
    if (cond)
        Hopt_RegisterTreeToReanalyze(cond);
    if (cond && (Hopt_TreeHasDefOrUnoptVar(cond) || TreeHasUnoptimizableRef(cond))) {
        IL_DetachNode(cond);
        BBlock_InsertStmt(s, cond, p, 1);
        Register_RefPoints_Of_Tree(cond);
    }
    BBlock_DeleteStmt(s, 1);
    BBlock_DeleteSuccEdges(p);
    BBlock_Connect(p, t, EDGE_UNCOND);
    if (BBlock_MergeWithSucc(p, t))
        st->deleted.insert(t);
}

bool removable(const BBlock* b)
{
    return !b->Stmt && !special_block(b) && b->Ext && !(b->Ext->BlockFlags & (EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT));
}

void remove_empty_blocks(BBlock* A, BBlock* B, BBlock* branch, BBlock* T)
{
    const bool ra = removable(A) && A != T;
    const bool rb = removable(B) && B != T;
    if (!ra && !rb)
        return;
    if (ra && rb) {
        BBlock* p = A->HeadPredList ? A->HeadPredList->BBlock_ : nullptr;
        ILNode* last = p ? last_statement(p) : nullptr;
        if (edges_are(A->HeadPredList, 1) && edges_are(B->HeadPredList, 1) && p &&
            B->HeadPredList->BBlock_ == p && last && IL_Kind(last) == IL_IF && edges_are(p->HeadSuccList, 2)) {
            delete_into(A, T);
            delete_into(B, T);
            remove_branch(p, T);
        } else {
            redirect(A, T);
            redirect(B, T);
        }
        return;
    }
    BBlock* E = ra ? A : B;
    BBlock* O = ra ? B : A;
    ILNode* last = last_statement(O);
    if (O == branch && BBlock_HasEdge(O, T) && last && IL_Kind(last) == IL_IF && edges_are(O->HeadSuccList, 2)) {
        delete_into(E, T);
        remove_branch(O, T);
        return;
    }
    redirect(E, T);
}

/* Merges the stores of one block pair; branch is the branch block of a
 * partial dead-store pair, or none. */
void merge_pair(BBlock* A, BBlock* B, BBlock* branch)
{
    if (!usable(A) || !usable(B) || A == B || (branch && !usable(branch)))
        return;
    if (!collect_candidates(A, B))
        return;
    BBlock* T = target_block(A, B, branch);
    if (!T)
        return;
    for (const Pair& d : st->differences) {
        Object* temp = Create_Temp_Object(IL_GetNodeType(d.first));
        compute_into(temp, d.first, true);
        compute_into(temp, d.second, false);
    }
    for (const Pair& c : st->candidates) {
        ILNode* a = c.first;
        Hopt_RegisterTreeToReanalyze(a);
        Hopt_RegisterTreeToReanalyze(c.second);
        BBLOCK_NODE_EXTRACT(a);
        BBlock_InsertStmt(nullptr, a, T, 1);
        BBlock_DeleteStmt(c.second, 1);
        Register_RefPoints_Of_Tree(a);
    }
    st->changed = true;
    st->touched.insert(A);
    st->touched.insert(B);
    st->touched.insert(T);
    if (branch)
        st->touched.insert(branch);
    remove_empty_blocks(A, B, branch, T);
    st->drained.insert(T);
}

/* Whether the predecessor p of x comes before x in depth-first order. */
bool comes_before(BBlock* p, BBlock* x)
{
    BBlock* b = p;
    for (int32_t guard = 0; b && b->Ext && !b->Ext->DFN_Next && !b->Ext->DFN_Prev && guard < 10000; ++guard)
        b = b->HeadPredList ? b->HeadPredList->BBlock_ : nullptr;
    return b && b->Ext && x->Ext && b->Ext->DFN_No < x->Ext->DFN_No;
}

void pair(BBlock* first, BBlock* second, BBlock* branch, bool exchanged)
{
    st->frozen.clear();
    if (exchanged)
        merge_pair(second, first, branch);
    else
        merge_pair(first, second, branch);
}

bool arm_ok(BBlock* arm, BBlock* x) { return usable(arm) && arm_passes(arm, x); }

void sweep(bool exchanged)
{
    DrainState state;
    st = &state;
    std::vector<BBlock*> order;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
        order.push_back(b);
    for (BBlock* x : order) {
        if (state.deleted.count(x) || !in_scope(x))
            continue;
        /* the join of two blocks */
        if (!state.drained.count(x) && !special_block(x)) {
            std::vector<BBlock*> preds;
            for (BBlockEdge* e = x->HeadPredList; e; e = e->Next) {
                BBlock* p = e->BBlock_;
                if (p != x && edges_are(p->HeadSuccList, 1) && comes_before(p, x))
                    preds.push_back(p);
            }
            if (preds.size() == 2)
                pair(preds[0], preds[1], nullptr, exchanged);
        }
        if (state.deleted.count(x))
            continue;
        if (edges_are(x->HeadSuccList, 2)) {
            BBlock* s1 = x->HeadSuccList->BBlock_;
            BBlock* s2 = x->TailSuccList->BBlock_;
            const bool diamond = s1 != s2 && edges_are(s1->HeadSuccList, 1) &&
                                 edges_are(s2->HeadSuccList, 1) &&
                                 s1->HeadSuccList->BBlock_ == s2->HeadSuccList->BBlock_;
            if (diamond) {
                pair(s1, s2, nullptr, exchanged);
                if (!state.deleted.count(s1)) {
                    st->frozen.clear();
                    if ((state.deleted.count(s2) || arm_ok(s2, x)) && arm_ok(s1, x))
                        exchanged ? merge_pair(s1, x, x) : merge_pair(x, s1, x);
                }
                if (!state.deleted.count(s2) && !state.deleted.count(x)) {
                    st->frozen.clear();
                    if ((state.deleted.count(s1) || arm_ok(s1, x)) && arm_ok(s2, x))
                        exchanged ? merge_pair(s2, x, x) : merge_pair(x, s2, x);
                }
            } else {
                for (BBlock* s : {s1, s2}) {
                    BBlock* other = s == s1 ? s2 : s1;
                    if (s != other && edges_are(s->HeadPredList, 1) && edges_are(s->HeadSuccList, 1) &&
                        s->HeadSuccList->BBlock_ == other) {
                        st->frozen.clear();
                        if (arm_ok(s, x))
                            exchanged ? merge_pair(s, x, x) : merge_pair(x, s, x);
                        break;
                    }
                }
            }
        }
    }
    const bool changed = state.changed;
    st = nullptr;
    if (changed) {
        CflowUpdateScope(25);
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
}

} // namespace

void Drain(void)
{
    if (!current_scope)
        return;
    sweep(false);
    sweep(true);
}
