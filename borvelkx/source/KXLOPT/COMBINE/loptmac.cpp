/*
 * Multiply-accumulate forming in innermost loops, and the unrolling of the
 * loops it formed.
 *
 * The dot-product step x = @p; p += size; y = @q; q += size; MACL = x * y;
 * t = MACL; s = s + t becomes one LIL_MAC statement, (MACL, p, q) =
 * LIL_MAC((MACL, p, q), 0, M): MAC.W or MAC.L with both operands
 * post-incremented, accumulating in MACH:MACL.  The accumulator moves into
 * MACL once in the preheader and back once at the loop's exit.  The memory
 * use M is a use of the dummy variable whose alias members are the two
 * loads' memory references and the aliases each carried, so that the data
 * flow still sees both reads at the LIL_MAC.
 *
 * A single-block loop so rewritten is then unrolled by 2 or 4, with a
 * remainder loop and two guard blocks when the trip count is not a known
 * multiple of the factor.  A loop with a remainder changes the control flow:
 * the walk ends there, and the driver's flow update after the pass brings
 * the scope up to date.
 */
#include <cstdint>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMBINE/loptctr.h"
#include "KXLOPT/COMBINE/loptmac.h"
#include "KXLOPT/COMBINE/loptupdate.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t LIL_MACH = 19;
constexpr int32_t LIL_MACL = 20;
constexpr int32_t COMP_NE = 6, COMP_GE = 3, COMP_TST = 8;

/* A remainder loop was built: the loop records are stale until the flow
 * update after the pass. */
bool control_flow_changed = false;

ILNode* first_stmt(const BBlock* b)
{
    if (!b || !b->Stmt || !IL_ListFirst(b->Stmt))
        return nullptr;
    return IL_Op(IL_ListFirst(b->Stmt), 1);
}

ILNode* last_stmt(const BBlock* b)
{
    if (!b || !b->Stmt || !IL_ListLast(b->Stmt))
        return nullptr;
    return IL_Op(IL_ListLast(b->Stmt), 1);
}

int32_t stmt_count(const BBlock* b)
{
    return b && b->Stmt ? IL_ListLength(b->Stmt) : 0;
}

bool unsigned_attr(int32_t a)
{
    return a == ATTR_UNSIGNED_INT_1 || a == ATTR_UNSIGNED_INT_2 || a == ATTR_UNSIGNED_INT_4 || a == ATTR_UNSIGNED_INT_8;
}

bool bound_to(ILNode* leaf, int32_t reg) { return isRefPointLeaf(leaf) && setRequiredRegNo(leaf, 0, 0) == reg; }

bool tree_refers_to(const ILNode* n, int32_t reg)
{
    if (!n)
        return false;
    if (IL_IsLilRefLeaf(n))
        return RP(n) && Lil_OptRegNo(n) == reg;
    return IL_AnyChild(n, [&](const ILNode* c) { return tree_refers_to(c, reg); });
}

bool block_refers_to_mach(const BBlock* b)
{
    for (ILNode* s = first_stmt(b); s; s = IL_NextStmt(s))
        if (treeRefersToMACH(s))
            return true;
    return false;
}

/* A use that reaches from its single certain definition alone, both in one
 * block: the definition, or null. */
ILNode* exclusive_definition(ILNode* use)
{
    if (!isRefPointLeaf(use) || !isRefPointOfKind3(use))
        return nullptr;
    ILNode* d = nullptr;
    if (!Get_Flow_Dep_Chain(use, &d) || !d || RP_Type(RP(d)) != TRUE_REF || !isRefPointOfKind3(d))
        return nullptr;
    ILNode* back = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(d, &back) || back != use)
        return nullptr;
    if (IL_GetBBlockOfNode(d) != IL_GetBBlockOfNode(use))
        return nullptr;
    return d;
}

ILNode* exclusive_use(ILNode* def)
{
    if (!isRefPointLeaf(def) || !isRefPointOfKind3(def))
        return nullptr;
    ILNode* u = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(def, &u) || !u || RP_Type(RP(u)) != TRUE_REF || !isRefPointOfKind3(u))
        return nullptr;
    ILNode* back = nullptr;
    if (!Get_Flow_Dep_Chain(u, &back) || back != def)
        return nullptr;
    if (IL_GetBBlockOfNode(u) != IL_GetBBlockOfNode(def))
        return nullptr;
    return u;
}

ILNode* assign(ILNode* dest, ILNode* src)
{
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(a, 1, dest);
    IL_SetParent(dest, a);
    IL_SetOp(a, 2, src);
    IL_SetParent(src, a);
    return a;
}

ILNode* unary(int32_t kind, ILNode* x, int32_t attr)
{
    ILNode* n = IL_NewNode(kind);
    lilSetNodeAttr(n, attr);
    IL_SetOp(n, 1, x);
    IL_SetParent(x, n);
    return n;
}

ILNode* binary(int32_t kind, ILNode* x, ILNode* y, int32_t attr)
{
    ILNode* n = unary(kind, x, attr);
    IL_SetOp(n, 2, y);
    IL_SetParent(y, n);
    return n;
}

ILNode* pair3(ILNode* a, ILNode* b, ILNode* c)
{
    ILNode* p = IL_NewNode(IL_PAIR);
    IL_ListAppend(p, a);
    IL_ListAppend(p, b);
    IL_ListAppend(p, c);
    return p;
}

/* A new reference of the leaf's Object, bound to the leaf's register. */
ILNode* ref_like(ILNode* leaf, int32_t kind)
{
    ILNode* n = Make_Ref_Node_Of_Object(RP(leaf)->Object, kind);
    lilSetNodeAttr(n, lilGetNodeAttr(leaf));
    if (IL_Kind(n) != IL_OPT_REG && setRequiredRegNo(leaf, 0, 0))
        setRequiredRegNo(n, setRequiredRegNo(leaf, 0, 0), 1);
    return n;
}

ILNode* copy_leaf(ILNode* leaf, int32_t kind)
{
    ILNode* n = IL_CopyTree(leaf);
    if (RP(n))
        Set_RefPoint_Kind_Only(n, kind);
    return n;
}

void insert_before(ILNode* pos, ILNode* s)
{
    BBlock_InsertStmt(pos, s, IL_GetBBlockOfNode(pos), 1);
    Register_RefPoints_Of_Tree(s);
    registerTreeToReanalyze(s);
}

/* At the end of a block, before a branch that ends it. */
void append_to_block(BBlock* b, ILNode* s)
{
    ILNode* last = last_stmt(b);
    if (last && (IL_Kind(last) == IL_CONDITIONAL || IL_Kind(last) == IL_LIL_RETURN))
        BBlock_InsertStmt(last, s, b, 1);
    else
        BBlock_InsertStmt(nullptr, s, b, 0);
    Register_RefPoints_Of_Tree(s);
    registerTreeToReanalyze(s);
}

void delete_stmt(ILNode* s)
{
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(IL_GetStmtHead(s), 1);
}

} // namespace

/* --- multiply-accumulate forming ---------------------------------------------- */

int32_t treeRefersToMACH(const ILNode* node) { return tree_refers_to(node, LIL_MACH) ? 1 : 0; }

ILNode* makeIntOperand(int32_t value, int32_t attr)
{
    if (lilIsImm8(value, false))
        return makeIntImmediate(value);
    return lilMakeLilConst((uint32_t)value, value < 0 ? 0xFFFFFFFFu : 0u, attr);
}

void adjustPointerStep(ILNode* step_add, int32_t size)
{
    int32_t k = 0;
    ILNode* c = IL_Op(step_add, 2);
    isIntConstOrImmediate(c, &k);
    ILNode* stmt = IL_ParentThroughLinks(step_add);
    if (k == size) {
        delete_stmt(stmt);
        return;
    }
    ILNode* n = makeIntOperand(k - size, lilGetNodeAttr(step_add));
    IL_SwapNodes(c, n);
    IL_FreeTree(IL_DetachNode(c));
    Register_RefPoints_Of_Tree(stmt);
    registerTreeToReanalyze(stmt);
}

int32_t getLoadAndStepOfOperand(ILNode* x, ILNode** load, ILNode** step_add)
{
    ILNode* d = exclusive_definition(x);
    if (!d || !CflowIsStmtBefore(d, x))
        return 0;
    ILNode* L = IL_ParentThroughLinks(d);
    if (!L || IL_Kind(L) != IL_LIL_ASSIGN || IL_Op(L, 1) != d || isCombineStmt(L))
        return 0;
    ILNode* ld = IL_Op(L, 2);
    if (!ld || IL_Kind(ld) != IL_LOAD)
        return 0;
    ILNode* p = IL_Op(ld, 1);
    ILNode* off = IL_Op(ld, 2);
    ILNode* mem = IL_Op(ld, 3);
    int32_t v = 1;
    if (!isRefPointLeaf(p) || !off || IL_Kind(off) != IL_IMMEDIATE || !isIntConstOrImmediate(off, &v) || v != 0 ||
        !mem || !isRefPointLeaf(mem))
        return 0;
    ILNode* next = RP(p)->NextRef;
    if (!next || RP_Kind(RP(next)) != REF_USE || RP_Type(RP(next)) != TRUE_REF)
        return 0;
    ILNode* add = IL_Parent(next);
    if (!add || IL_Kind(add) != IL_INT_ADD || IL_Op(add, 1) != next || IL_Op(add, 3))
        return 0;
    ILNode* K = IL_ParentThroughLinks(add);
    if (!K || IL_Kind(K) != IL_LIL_ASSIGN || IL_Op(K, 2) != add || isCombineStmt(K))
        return 0;
    ILNode* p2 = IL_Op(K, 1);
    if (!isRefPointLeaf(p2) || !isSameVariable(p2, p) || !isIntConstOrImmediate(IL_Op(add, 2), nullptr))
        return 0;
    *load = ld;
    *step_add = add;
    return 1;
}

namespace {

/* The load of an operand whose base is a copy t = p of a pointer (what LIL
 * generation makes of *p++: t = p; p = p + k; x = @t): the copy stands
 * before the load and t is read by the load alone.  The LIL_MAC then steps
 * t, which nothing reads after, and p keeps its own step. */
bool load_through_copy(ILNode* x, ILNode** load)
{
    ILNode* d = exclusive_definition(x);
    if (!d || !CflowIsStmtBefore(d, x))
        return false;
    ILNode* L = IL_ParentThroughLinks(d);
    if (!L || IL_Kind(L) != IL_LIL_ASSIGN || IL_Op(L, 1) != d || isCombineStmt(L))
        return false;
    ILNode* ld = IL_Op(L, 2);
    if (!ld || IL_Kind(ld) != IL_LOAD)
        return false;
    ILNode* t = IL_Op(ld, 1);
    ILNode* off = IL_Op(ld, 2);
    ILNode* mem = IL_Op(ld, 3);
    int32_t v = 1;
    if (!isRefPointLeaf(t) || !off || IL_Kind(off) != IL_IMMEDIATE || !isIntConstOrImmediate(off, &v) || v != 0 ||
        !mem || !isRefPointLeaf(mem))
        return false;
    ILNode* td = exclusive_definition(t);
    ILNode* C = td ? IL_ParentThroughLinks(td) : nullptr;
    if (!C || IL_Kind(C) != IL_LIL_ASSIGN || IL_Op(C, 1) != td || isCombineStmt(C) || !IL_Op(C, 2) ||
        IL_Kind(IL_Op(C, 2)) != IL_INT_COPY || !isRefPointLeaf(IL_Op(IL_Op(C, 2), 1)) || !CflowIsStmtBefore(C, L))
        return false;
    *load = ld;
    return true;
}

/* The statement that defines the base t of a load through a copy. */
ILNode* base_copy_of(ILNode* ld)
{
    ILNode* td = exclusive_definition(IL_Op(ld, 1));
    return td ? IL_ParentThroughLinks(td) : nullptr;
}

} // namespace

void linkAliasRef(ILNode* M, ILNode* ref)
{
    /* the reference and the aliases it carries all become members of M:
     * the memory it read, and what that memory may be */
    Detach_Ref_Node_And_Aliases(ref);
    std::vector<ILNode*> members{ref};
    for (ILNode* a = RP(ref)->AliasChain; a; a = RP(a)->AliasChain)
        members.push_back(a);
    /* Set_Alias_RefPoint puts each member first in the chain: last first */
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        RefPoint* r = RP(*it);
        const int32_t kind = *it != ref && RP_Is(r, RF_IsMayAlias) ? 1 : 0;
        r->TrueRefPoint = nullptr;
        r->AliasChain = nullptr;
        r->PrevAlias = nullptr;
        Set_Alias_RefPoint(M, *it, kind);
        RP_SetType(r, ALIAS_REF);
    }
}

ILNode* makeMacMemoryUse(ILNode* m1, ILNode* m2) { return makeTwoPlaceMemoryRef(m1, m2, REF_USE); }

ILNode* makeTwoPlaceMemoryRef(ILNode* m1, ILNode* m2, int32_t kind)
{
    ILNode* M = Make_Ref_Node_Of_Object(Dflow_SideEffectObject(), kind);
    RP_SetType(RP(M), DUMMY_REF);
    RP(M)->RefFlagWord |= RF_IsAttachedRef;
    linkAliasRef(M, m2);
    linkAliasRef(M, m1);
    return M;
}

int32_t makeMacStatement(ILNode* S, ILNode** next, ILNode** first_init, ILNode** last_final)
{
    *next = IL_NextStmt(S);
    if (IL_Kind(S) != IL_LIL_ASSIGN || isCombineStmt(S))
        return 0;
    ILNode* mpy = IL_Op(S, 2);
    ILNode* m = IL_Op(S, 1);
    if (!mpy || IL_Kind(mpy) != IL_INT_MPY || !bound_to(m, LIL_MACL))
        return 0;
    const int32_t mattr = lilGetNodeAttr(mpy);
    if (mattr != ATTR_SIGNED_INT_2 && mattr != ATTR_SIGNED_INT_4)
        return 0;
    ILNode* x = IL_Op(mpy, 1);
    ILNode* y = IL_Op(mpy, 2);
    if (!isRefPointLeaf(x) || !isRefPointLeaf(y) || lilGetNodeAttr(x) != lilGetNodeAttr(y))
        return 0;
    ILNode *l1 = nullptr, *k1 = nullptr, *l2 = nullptr, *k2 = nullptr;
    if (!getLoadAndStepOfOperand(x, &l1, &k1) && !load_through_copy(x, &l1))
        return 0;
    if (!getLoadAndStepOfOperand(y, &l2, &k2) && !load_through_copy(y, &l2))
        return 0;
    const int32_t size = LoptAccessSize(l1);
    if (size != LoptAccessSize(l2) || (size != 2 && size != 4))
        return 0;
    ILNode* L1 = IL_ParentThroughLinks(l1);
    ILNode* L2 = IL_ParentThroughLinks(l2);
    ILNode* E = CflowIsStmtBefore(L1, L2) ? L1 : L2;
    ILNode* F = E == L1 ? L2 : L1;
    ILNode* f = F == L1 ? l1 : l2;
    if (checkDefineUseExist(IL_Op(f, 1), E, F, 0) || checkDefineUseExist(IL_Op(f, 3), E, F, 1))
        return 0;
    /* a later load through a copy: the copy must stand before the LIL_MAC's
     * place too */
    ILNode* later_step = F == L1 ? k1 : k2;
    if (!later_step && !CflowIsStmtBefore(base_copy_of(f), E))
        return 0;
    ILNode* U = exclusive_use(m);
    if (!U || !CflowIsStmtBefore(S, U))
        return 0;
    ILNode* scopy = IL_Parent(U);
    ILNode* C = scopy ? IL_ParentThroughLinks(scopy) : nullptr;
    if (!scopy || IL_Kind(scopy) != IL_SPECIAL_COPY || !C || IL_Kind(C) != IL_LIL_ASSIGN || IL_Op(C, 2) != scopy)
        return 0;
    ILNode* t = IL_Op(C, 1);
    ILNode* V = exclusive_use(t);
    if (!V || !CflowIsStmtBefore(C, V))
        return 0;
    ILNode* acc = IL_Parent(V);
    ILNode* A = acc ? IL_ParentThroughLinks(acc) : nullptr;
    if (!acc || IL_Kind(acc) != IL_INT_ADD || IL_Op(acc, 2) != V || IL_Op(acc, 3) || !A ||
        IL_Kind(A) != IL_LIL_ASSIGN || IL_Op(A, 2) != acc)
        return 0;
    ILNode* s_use = IL_Op(acc, 1);
    ILNode* s = IL_Op(A, 1);
    if (!isRefPointLeaf(s_use) || !isRefPointLeaf(s) || !isSameVariable(s, s_use))
        return 0;
    if (checkDefineUseExist(m, E, S, 0) || checkDefineUseExist(m, C, A, 1))
        return 0;
    /* the statements between E and S that the rewrite leaves between the
     * LIL_MAC and the accumulator store must not read s */
    if (checkDefineUseExist(s, E, A, 0))
        return 0;

    ILNode* chained = nullptr;
    if (*last_final && IL_GetBBlockOfNode(*last_final) == IL_GetBBlockOfNode(S) &&
        isSameVariable(IL_Op(*last_final, 1), s) && CflowIsStmtBefore(*last_final, S) &&
        !checkDefineUseExist(m, *last_final, S, 1))
        chained = *last_final;

    ILNode* acc_use = *first_init ? copy_leaf(IL_Op(*first_init, 1), REF_USE) : ref_like(m, REF_USE);
    ILNode* init = nullptr;
    if (!chained)
        init = assign(ref_like(m, REF_DEFINE), unary(IL_SPECIAL_COPY, copy_leaf(s_use, REF_USE), lilGetNodeAttr(s)));
    ILNode* p = IL_Op(l1, 1);
    ILNode* q = IL_Op(l2, 1);
    ILNode* dst = pair3(ref_like(m, REF_DEFINE), copy_leaf(p, REF_DEFINE), copy_leaf(q, REF_DEFINE));
    ILNode* src = pair3(ref_like(m, REF_USE), copy_leaf(p, REF_USE), copy_leaf(q, REF_USE));
    ILNode* mac = IL_NewNode(IL_LIL_MAC);
    lilSetNodeAttr(mac, size == 2 ? ATTR_SIGNED_INT_2 : ATTR_SIGNED_INT_4);
    IL_SetOp(mac, 1, src);
    IL_SetParent(src, mac);
    ILNode* zero = makeIntImmediate(0);
    IL_SetOp(mac, 2, zero);
    IL_SetParent(zero, mac);
    ILNode* mem = makeMacMemoryUse(IL_DetachNode(IL_Op(l1, 3)), IL_DetachNode(IL_Op(l2, 3)));
    IL_SetOp(mac, 3, mem);
    IL_SetParent(mem, mac);
    ILNode* mac_stmt = assign(dst, mac);
    ILNode* final_copy = assign(copy_leaf(s, REF_DEFINE), unary(IL_SPECIAL_COPY, acc_use, lilGetNodeAttr(s)));

    for (ILNode* r : {L1, L2, S, C, A, k1 ? IL_ParentThroughLinks(k1) : nullptr, k2 ? IL_ParentThroughLinks(k2) : nullptr})
        if (r)
            Hopt_RegisterTreeToReanalyze(r);
    if (chained)
        delete_stmt(chained);
    if (init)
        insert_before(E, init);
    insert_before(E, mac_stmt);
    delete_stmt(L1);
    delete_stmt(L2);
    if (k1)
        adjustPointerStep(k1, size);
    if (k2)
        adjustPointerStep(k2, size);
    delete_stmt(S);
    delete_stmt(C);
    insert_before(A, final_copy);
    delete_stmt(A);
    Reanalyze_Registered_Objects();
    if (!*first_init)
        *first_init = init;
    *last_final = final_copy;
    *next = IL_NextStmt(final_copy);
    return 1;
}

int32_t isMacLoop(Loop* loop, int32_t* single_block)
{
    *single_block = 0;
    EdgeListNode* exit = loop ? Hopt_GetFirstExitEdge(loop) : nullptr;
    EdgeListNode* back = loop ? Hopt_GetLoopBackEdge(loop) : nullptr;
    if (!loop || !loop->LoopHeader || loop->NumOfBackEdge != 1 || !exit || exit->next || !back)
        return 0;
    BBlock* h = loop->LoopHeader;
    const int32_t n = Hopt_CountBBlocksInLoopNest(loop);
    if (n == 1) {
        if (block_refers_to_mach(h))
            return 0;
        *single_block = 1;
        return 1;
    }
    if (n == 2) {
        BBlock* latch = back->second;
        if (exit->second != h || back->first != h || Hopt_GetBBlockExitKind(h) != HOPT_EXIT_BRANCH)
            return 0;
        return !block_refers_to_mach(h) && !block_refers_to_mach(latch);
    }
    return 0;
}

int32_t hoistMacAccumulator(ILNode* init, ILNode* final_copy, Loop* loop, int32_t single_block)
{
    BBlock* pre = loop->LoopPreheader;
    EdgeListNode* exit_edge = Hopt_GetFirstExitEdge(loop);
    BBlock* exit = exit_edge ? exit_edge->first : nullptr;
    if (!pre || BBlock_NumSucc(pre) != 1 || !exit || BBlock_NumPred(exit) != 1)
        return 0;
    ILNode* macl = IL_Op(init, 1);
    ILNode* s = IL_Op(IL_Op(init, 2), 1);
    if (!isSameVariable(IL_Op(final_copy, 1), s) || !isSameVariable(IL_Op(IL_Op(final_copy, 2), 1), macl))
        return 0;
    if (IL_GetBBlockOfNode(init) != IL_GetBBlockOfNode(final_copy))
        return 0;
    /* MACL and s are referenced nowhere else in the body: no reference
     * before the load, none after the store, and s's next reference after
     * the load is the store */
    for (ILNode* x : {macl, s}) {
        if (RP(x)->PrevRef && RP(RP(x)->PrevRef)->RefBlock == RP(x)->RefBlock)
            return 0;
    }
    ILNode* fd = IL_Op(final_copy, 1);
    ILNode* fu = IL_Op(IL_Op(final_copy, 2), 1);
    for (ILNode* x : {fd, fu}) {
        if (RP(x)->NextRef && RP(RP(x)->NextRef)->RefBlock == RP(x)->RefBlock)
            return 0;
    }
    if (RP(s)->NextRef != fd)
        return 0;
    if (!single_block) {
        Object* om = RP(macl)->Object;
        Object* os = RP(s)->Object;
        if (Get_RefBlock_In_BBlock(loop->LoopHeader, om) || Get_RefBlock_In_BBlock(loop->LoopHeader, os))
            return 0;
    }
    registerTreeToReanalyze(init);
    registerTreeToReanalyze(final_copy);
    BBLOCK_NODE_EXTRACT(init);
    BBLOCK_NODE_EXTRACT(final_copy);
    append_to_block(pre, init);
    BBlock_InsertStmt(nullptr, final_copy, exit, 1);
    Register_RefPoints_Of_Tree(final_copy);
    registerTreeToReanalyze(final_copy);
    Reanalyze_Registered_Objects();
    return 1;
}

void optimizeLoopForMAC(Loop* loop)
{
    int32_t single = 0;
    if (!isMacLoop(loop, &single))
        return;
    BBlock* body = single ? loop->LoopHeader : Hopt_GetLoopBackEdge(loop)->second;
    ILNode* first_init = nullptr;
    ILNode* last_final = nullptr;
    for (ILNode* s = first_stmt(body); s;) {
        ILNode* next = nullptr;
        makeMacStatement(s, &next, &first_init, &last_final);
        s = next;
    }
    if (first_init && hoistMacAccumulator(first_init, last_final, loop, single) && single && opt_lopt_unroll_for_mac)
        unrollMacLoop(loop);
}

void walkLoopsForMAC(Loop* loop)
{
    if (!loop->FirstChildLoop) {
        optimizeLoopForMAC(loop);
        return;
    }
    std::vector<Loop*> children;
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        children.push_back(c);
    for (Loop* c : children)
        if (!control_flow_changed)
            walkLoopsForMAC(c);
}

void OptimizeForMAC(void)
{
    control_flow_changed = false;
    if (Loop* root = CflowRootLoop())
        for (Loop* c = root->FirstChildLoop; c && !control_flow_changed; c = c->NextLoop)
            walkLoopsForMAC(c);
    control_flow_changed = false;
}

/* --- unrolling ---------------------------------------------------------------- */

namespace {

/* Depth-first order, dominators, loops and branch probabilities. */
constexpr int32_t CFLOW_RENEW_ALL = 0x39;

/* The count of the loop, known at this level whether its length is constant
 * or not: the
 * loop control (getMacLoopControl) counts an unsigned counter down by one
 * and tests it against zero, and nothing else in the loop refers to it, so
 * the loop runs as many times as the counter says on entry (a zero entry
 * wraps and runs 2^32 times, and so does the remainder loop that gets it).
 * The guard and the remainder need the preheader to fall into the header
 * alone, without a branch of its own at its end. */
/* N = N - 1; t = N; T = TST t, t; branch: the test reads N itself and the
 * copy goes, when t is read by the test alone and by nothing after the loop
 * (LIL generation tests the value of --n through such a copy). */
void test_counter_itself(Loop* loop)
{
    ILNode* B = last_stmt(loop->LoopHeader);
    ILNode* K = B ? IL_PrevStmt(B) : nullptr;
    ILNode* C = K ? IL_PrevStmt(K) : nullptr;
    ILNode* D = C ? IL_PrevStmt(C) : nullptr;
    if (!D || IL_Kind(B) != IL_CONDITIONAL || IL_Kind(K) != IL_LIL_ASSIGN || IL_Kind(C) != IL_LIL_ASSIGN ||
        IL_Kind(D) != IL_LIL_ASSIGN || isCombineStmt(K) || isCombineStmt(C) || isCombineStmt(D))
        return;
    ILNode* comp = IL_Op(K, 2);
    ILNode* copy = IL_Op(C, 2);
    ILNode* t = IL_Op(C, 1);
    ILNode* n = IL_Op(D, 1);
    if (!comp || IL_Kind(comp) != IL_INT_COMP || Lil_GetField(comp, LF_IntCompType) != COMP_TST || !copy ||
        IL_Kind(copy) != IL_INT_COPY || !isRefPointLeaf(t) || !isRefPointLeaf(n) || !isRefPointLeaf(IL_Op(copy, 1)) ||
        !isSameVariable(IL_Op(copy, 1), n) || lilGetNodeAttr(t) != lilGetNodeAttr(n))
        return;
    ILNode* a = IL_Op(comp, 1);
    ILNode* b = IL_Op(comp, 2);
    if (!isRefPointLeaf(a) || !isRefPointLeaf(b) || !isSameVariable(a, t) || !isSameVariable(b, t) ||
        RP_Is(RP(t), RF_HasDependenceToOutside) || !hasNoRefFromHeadToThis(loop, t, a) || !isDeadAtEndOfLoop(loop, a))
        return;
    registerTreeToReanalyze(K);
    for (ILNode* old_leaf : {a, b}) {
        ILNode* fresh = copy_leaf(n, REF_USE);
        IL_SwapNodes(old_leaf, fresh);
        IL_FreeTree(IL_DetachNode(old_leaf));
    }
    Register_RefPoints_Of_Tree(K);
    registerTreeToReanalyze(K);
    delete_stmt(C);
    Reanalyze_Registered_Objects();
}

bool count_known_at_entry(const Loop* loop, BBlock* P)
{
    if (!P || BBlock_NumSucc(P) != 1 || !BBlock_HasEdge(P, loop->LoopHeader) || Hopt_CountBBlocksInLoopNest(loop) != 1)
        return false;
    ILNode* last = last_stmt(P);
    return !last || (IL_Kind(last) != IL_CONDITIONAL && IL_Kind(last) != IL_LIL_RETURN && !isCombineStmt(last));
}

} // namespace

int32_t getMacUnrollAmount(Loop* loop)
{
    BBlock* h = loop->LoopHeader;
    const int32_t n_stmt = stmt_count(h);
    int32_t n_mac = 0;
    for (ILNode* s = first_stmt(h); s; s = IL_NextStmt(s))
        if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_LIL_MAC)
            ++n_mac;
    if (n_mac == 0)
        fail(__LINE__, "MAC命令がない");
    const int32_t by_mac = 4 / n_mac;
    const int32_t by_size = n_stmt > 0 ? 16 / n_stmt : 0;
    const int32_t r = by_mac < by_size ? by_mac : by_size;
    return r > 1 ? opt_lopt_unroll_amount_for_mac : r;
}

int32_t getMacLoopControl(Loop* loop, ILNode** dec, ILNode** cmp, ILNode** br)
{
    BBlock* h = loop->LoopHeader;
    ILNode* B = last_stmt(h);
    if (!B || IL_Kind(B) != IL_CONDITIONAL || Lil_GetField(B, LF_CompCondition) != COMP_NE ||
        !Lil_GetField(B, LF_IsBranchFalse) || !IL_Op(B, 1) || IL_Op(B, 2) || IL_Op(B, 3))
        return 0;
    ILNode* c = IL_Op(B, 1);
    ILNode* K = IL_PrevStmt(B);
    if (!K || IL_Kind(K) != IL_LIL_ASSIGN)
        return 0;
    ILNode* comp = IL_Op(K, 2);
    ILNode* t = IL_Op(K, 1);
    if (!comp || IL_Kind(comp) != IL_INT_COMP || Lil_GetField(comp, LF_IntCompType) != COMP_TST ||
        !Lil_GetField(comp, LF_IntCompIsLogical))
        return 0;
    if (!isRefPointLeaf(c) || exclusive_definition(c) != t)
        return 0;
    if (RP(t)->PrevRef && RP(RP(t)->PrevRef)->RefBlock == RP(t)->RefBlock)
        return 0;
    ILNode* D = IL_PrevStmt(K);
    if (!D || IL_Kind(D) != IL_LIL_ASSIGN)
        return 0;
    ILNode* add = IL_Op(D, 2);
    ILNode* d = IL_Op(D, 1);
    int32_t v = 0;
    if (!add || IL_Kind(add) != IL_INT_ADD || !isIntConstOrImmediate(IL_Op(add, 2), &v) || v != -1 ||
        !isRefPointLeaf(d))
        return 0;
    if (!unsigned_attr(lilGetNodeAttr(d)))
        return 0;
    ILNode* x1 = IL_Op(comp, 1);
    ILNode* x2 = IL_Op(comp, 2);
    if (!isRefPointLeaf(x1) || !isRefPointLeaf(x2) || !isSameVariable(x1, d) || !isSameVariable(x2, d))
        return 0;
    ILNode* d0 = IL_Op(add, 1);
    if (!isRefPointLeaf(d0) || !isSameVariable(d0, d))
        return 0;
    if (RP(d0)->PrevRef && RP(RP(d0)->PrevRef)->RefBlock == RP(d0)->RefBlock)
        return 0;
    if (RP_Is(RP(d), RF_HasDependenceToOutside))
        return 0;
    for (Dependence* e = RP(d)->DependenceList; e; e = e->Next) {
        if (Dep_Kind(e) != FLOW_DEPENDENCE)
            continue;
        ILNode* u = e->OppositeSide;
        if (RP_Type(RP(u)) != TRUE_REF || (u != d0 && u != x1 && u != x2))
            return 0;
    }
    ILNode* back = nullptr;
    if (!Get_Flow_Dep_Chain(x1, &back) || back != d || !Get_Flow_Dep_Chain(x2, &back) || back != d)
        return 0;
    *dec = D;
    *cmp = K;
    *br = B;
    return 1;
}

BBlock* makeRemainderLoop(Loop* loop)
{
    BBlock* h = loop->LoopHeader;
    BBlock* r = BBlock_New();
    for (ILNode* hd = h->Stmt ? IL_ListFirst(h->Stmt) : nullptr; hd; hd = IL_NextElement(hd)) {
        ILNode* copy = IL_CopyTree(IL_Op(hd, 1));
        BBlock_InsertStmt(nullptr, copy, r, 0);
        ILNode* nh = IL_GetStmtHead(copy);
        IL_SetWord(nh, LIL_WORD_STMT_FLAGS, IL_Word(hd, LIL_WORD_STMT_FLAGS));
        Register_RefPoints_Of_Tree(copy);
    }
    BBlock_Connect(r, r, EDGE_TAKEN);
    return r;
}

/* Places block b right after block after in the function's chain. */
static void place_after(BBlock* b, BBlock* after)
{
    if (b->BackSequence)
        b->BackSequence->Sequence = b->Sequence;
    if (b->Sequence)
        b->Sequence->BackSequence = b->BackSequence;
    b->Sequence = after->Sequence;
    b->BackSequence = after;
    if (after->Sequence)
        after->Sequence->BackSequence = b;
    after->Sequence = b;
}

static ILNode* counter_def(ILNode* dec) { return copy_leaf(IL_Op(dec, 1), REF_DEFINE); }
static ILNode* counter_use(ILNode* dec) { return copy_leaf(IL_Op(IL_Op(dec, 2), 1), REF_USE); }

void unrollMacLoop(Loop* loop)
{
    /* before the count of the body: the copy is no statement of the loop's */
    test_counter_itself(loop);
    const int32_t k = getMacUnrollAmount(loop);
    if (k != 2 && k != 4)
        return;
    int32_t length = -1;
    if (CflowIsLoopLengthConstant(loop)) {
        length = loop->PredictedLoopLength;
        if (length <= 5 * k)
            return;
    }
    ILNode *dec = nullptr, *cmp = nullptr, *br = nullptr;
    if (!getMacLoopControl(loop, &dec, &cmp, &br))
        return;
    BBlock* H = loop->LoopHeader;
    BBlock* P = loop->LoopPreheader;
    if (!count_known_at_entry(loop, P))
        return;
    EdgeListNode* exit_edge = Hopt_GetFirstExitEdge(loop);
    BBlock* X = exit_edge ? exit_edge->first : nullptr;
    if (!P || !X)
        return;
    const int32_t attr = lilGetNodeAttr(IL_Op(dec, 1));
    const int32_t shift = k == 2 ? 1 : 2;
    const bool remainder = opt_lopt_always_make_remainder_loop_for_unroll_for_mac_remainder || length < 0 ||
                           length % k != 0;
    BBlock* R = nullptr;
    if (remainder) {
        R = makeRemainderLoop(loop);
        BBlock* G = BBlock_New();
        BBlock* B = BBlock_New();
        BBlock_DeleteEdge(P, H);
        BBlock_DeleteEdge(H, X);
        BBlock_Connect(P, G, EDGE_TAKEN);
        BBlock_Connect(P, R, EDGE_NOT_TAKEN);
        BBlock_Connect(G, H, EDGE_TAKEN);
        BBlock_Connect(G, B, EDGE_NOT_TAKEN);
        BBlock_Connect(H, B, EDGE_NOT_TAKEN);
        BBlock_Connect(B, R, EDGE_TAKEN);
        BBlock_Connect(B, X, EDGE_NOT_TAKEN);
        BBlock_Connect(R, X, EDGE_NOT_TAKEN);
        place_after(G, P);
        place_after(H, G);
        place_after(B, H);
        place_after(R, B);
        TypePair type = IL_GetNodeType(IL_Op(dec, 1));
        Object* tobj = Create_Temp_Object(type);
        /* P: N >= k goes to the guard, else to the remainder loop */
        ILNode* pc = IL_CopyTree(cmp);
        ILNode* pcomp = IL_Op(pc, 2);
        Lil_SetField(pcomp, LF_IntCompType, COMP_GE);
        ILNode* second = IL_Op(pcomp, 2);
        ILNode* kc = lilMakeLilConst((uint32_t)k, 0, attr);
        IL_SwapNodes(second, kc);
        IL_FreeTree(IL_DetachNode(second));
        append_to_block(P, pc);
        ILNode* pb = IL_CopyTree(br);
        Lil_SetField(pb, LF_IsBranchFalse, 0);
        append_to_block(P, pb);
        /* G: T = N; N = N >> s */
        ILNode* t_def = Make_Ref_Node_Of_Object(tobj, REF_DEFINE);
        lilSetNodeAttr(t_def, attr);
        append_to_block(G, assign(t_def, unary(IL_INT_COPY, counter_use(dec), attr)));
        ILNode* sh = binary(IL_RIGHT_SHIFT, counter_use(dec), makeIntImmediate(shift), attr);
        Lil_SetField(sh, LF_RightShiftIsLogical, 1);
        append_to_block(G, assign(counter_def(dec), sh));
        append_to_block(G, IL_CopyTree(cmp));
        append_to_block(G, IL_CopyTree(br));
        /* B: N = T; N = N & (k - 1) */
        ILNode* t_use = Make_Ref_Node_Of_Object(tobj, REF_USE);
        lilSetNodeAttr(t_use, attr);
        append_to_block(B, assign(counter_def(dec), unary(IL_INT_COPY, t_use, attr)));
        append_to_block(B, assign(counter_def(dec), binary(IL_AND, counter_use(dec),
                                                           lilMakeLilConst((uint32_t)(k - 1), 0, attr), attr)));
        append_to_block(B, IL_CopyTree(cmp));
        append_to_block(B, IL_CopyTree(br));
    } else {
        ILNode* sh = binary(IL_RIGHT_SHIFT, counter_use(dec), makeIntImmediate(shift), attr);
        Lil_SetField(sh, LF_RightShiftIsLogical, 1);
        append_to_block(P, assign(counter_def(dec), sh));
    }
    /* H: k copies of the body before the loop control */
    std::vector<ILNode*> body;
    for (ILNode* s = first_stmt(H); s && s != dec; s = IL_NextStmt(s))
        body.push_back(s);
    ILNode* first = body.empty() ? dec : body.front();
    for (int32_t i = 1; i < k; ++i)
        for (ILNode* s : body) {
            ILNode* copy = IL_CopyTree(s);
            BBlock_InsertStmt(first, copy, H, 1);
            Register_RefPoints_Of_Tree(copy);
            registerTreeToReanalyze(copy);
        }
    if (remainder) {
        /* the new blocks and the loop tree: depth-first order and dominators
         * are numbered over the whole scope, so the scope's flow is renewed
         * (it covers the enclosing loop of the back edges) */
        for (ILNode* s = first_stmt(R); s; s = IL_NextStmt(s))
            registerTreeToReanalyze(s);
        Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(loop);
        if (outer && CflowIsDummyLoop(outer))
            CflowUpdateLoop(outer, CFLOW_RENEW_ALL);
        else
            CflowUpdateScope(CFLOW_RENEW_ALL);
        Reanalyze_Registered_Objects();
        /* the loop records the walk holds are stale now */
        control_flow_changed = true;
        return;
    }
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("MAC命令向け最適化でのループ展開で余りループを生成しない", "KXC", "9.02", "05.45", "01",
                              "lopt", 1);
    Reanalyze_Registered_Objects();
}
