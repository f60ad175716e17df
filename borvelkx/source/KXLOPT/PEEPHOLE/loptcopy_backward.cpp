/*
 * Backward global copy propagation after allocation: a register copy
 * dst := src goes by moving its work up to the definitions that feed it.
 *
 * The backward form takes a copy whose destination has one use E: every
 * definition of dst that reaches E is made to define src, and E reads src;
 * the copy is left as src := src.  Each such definition must lead to E along
 * blocks of one successor, E's block must post-dominate it, src must be dead
 * after it and not be defined on the way to E.
 *
 * Pattern 2 takes a copy at a join: every definition of src that reaches it
 * lies in a different predecessor block, one per predecessor, and feeds only
 * the copy.  Each is made to define dst (a two-address operation tied to its
 * own destination stays and is followed by a new copy into dst), and the
 * copy becomes dst := dst.
 *
 * Both work on the general registers R1 to R14 whole (replaceOperandInStmt),
 * never on R3, whose value the returns carry, nor on a callee-saved register
 * the function saves.
 */
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLOPT/PEEPHOLE/loptcopy_global.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "MOPT/code_motion.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t REG_R0 = 1, REG_R1 = 2, REG_R3 = 4;

const ILNode* placed(const ILNode* ref) { return RP(ref)->TrueRefPoint ? RP(ref)->TrueRefPoint : ref; }
BBlock* block_of(const ILNode* ref) { return IL_GetBBlockOfNode(placed(ref)); }
BBlock* first_succ(const BBlock* b) { return b->HeadSuccList ? b->HeadSuccList->BBlock_ : nullptr; }

void check_not_dummy(const ILNode* r)
{
    if (RP(r)->Object && RP(r)->Object->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
}

int32_t reg_of(const ILNode* leaf) { return Lil_OptRegNo(leaf); }

bool is_r0(const ILNode* leaf) { return reg_of(leaf) == REG_R0; }
bool is_r0_or_r1(const ILNode* leaf) { return reg_of(leaf) == REG_R0 || reg_of(leaf) == REG_R1; }

bool is_branch_table(const ILNode* h) { return IL_Op(h, 1) && IL_Kind(IL_Op(h, 1)) == IL_BRANCH_TABLE; }

/* A statement from a's on, up to and including c's, holds a revise-marked
 * immediate (mode 0) or is a branch table (mode 1), following the first
 * successor at each block end. */
int32_t hasObstacleStmtDownward(const ILNode* a, const ILNode* c, int32_t mode)
{
    const ILNode* h = IL_GetStmtHead(placed(a));
    const ILNode* last = IL_GetStmtHead(placed(c));
    BBlock* cb = block_of(c);
    BBlock* b = block_of(a);
    for (int32_t steps = 0; b && steps < 100000; ++steps) {
        for (; h; h = IL_NextElement(h)) {
            if (mode == 0 ? treeHasReviseImmediate(IL_Op(h, 1)) != 0 : is_branch_table(h))
                return 1;
            if (h == last)
                return 0;
        }
        if (b == cb)
            return 0;
        b = first_succ(b);
        h = b && b->Stmt ? IL_ListFirst(b->Stmt) : nullptr;
    }
    return 1;
}

/* a equals b, or b is reached from a through blocks of one successor each,
 * in at most 256 steps. */
bool isSingleSuccChain(const BBlock* a, const BBlock* b)
{
    for (int32_t steps = 0; a; ++steps) {
        if (a == b)
            return true;
        if (BBlock_NumSucc(a) != 1 || steps >= 256)
            return false;
        a = first_succ(a);
    }
    return false;
}

/* Every definition of the Object reaching be's entry lies in a block with a
 * single-successor chain to bs. */
bool reachingDefsFlowInto(Object* o, BBlock* be, const BBlock* bs)
{
    if (!o)
        fail(__LINE__, "Object が NULL");
    if (!be)
        fail(__LINE__, "BBlock が NULL");
    RefPointList* l = ReachingDefs_At_BBlock_Entry(be, o);
    bool ok = true;
    for (RefPointListCell* c = l ? l->First : nullptr; c && ok; c = c->NextCell) {
        const RefPoint* r = RP(c->RefNode);
        const BBlock* db = r->RefBlock ? r->RefBlock->BBlock : block_of(c->RefNode);
        ok = isSingleSuccChain(db, bs);
    }
    if (l)
        Free_RefPoint_List(&l);
    return ok;
}

bool reachingDefsMatch(const ILNode* e, Object* o, const std::unordered_set<const BBlock*>& h)
{
    BBlock* b = block_of(e);
    RefPointList* l = ReachingDefs_At_BBlock_Entry(b, o);
    int32_t n = 0;
    bool all_in = true;
    for (RefPointListCell* c = l ? l->First : nullptr; c; c = c->NextCell) {
        ++n;
        if (!h.count(block_of(c->RefNode)))
            all_in = false;
    }
    if (l)
        Free_RefPoint_List(&l);
    const bool outside = Outside_Def_Reaches_BBlock_Entry(b, o) != 0;
    if (n == 0)
        return outside;
    if (n == 1)
        return !outside;
    return all_in && !outside;
}

/* The leaf may take the other register's place, and its statement is not a
 * two-address operation tied to its destination. */
bool renamable(ILNode* leaf, ILNode* other)
{
    ILNode* s = StmtTreeOfNode(leaf);
    return replaceOperandInStmt(leaf, other) && s && !isTwoAddressAssign(s) && !isCombineStmt(leaf);
}

/* dst := copy(src) with both passing the common checks; with
 * `into_r0` the destination may also be R0 (a result copied into the
 * return register at a join). */
bool copy_of(ILNode* s, ILNode** dst, ILNode** src, bool into_r0 = false)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        return false;
    ILNode* d = IL_Op(s, 1);
    ILNode* c = IL_Op(s, 2);
    if (!d || !c || IL_Kind(c) != IL_INT_COPY || !isRefPoint(d) || !IL_Op(c, 1) || !isRefPoint(IL_Op(c, 1)))
        return false;
    *dst = d;
    *src = IL_Op(c, 1);
    const bool d_ok = into_r0 ? LoptIsPlainGeneralRegisterOrR0(d) : LoptIsPlainGeneralRegister(d);
    return d_ok && LoptIsPlainGeneralRegister(*src) && reg_of(d) != reg_of(*src);
}

ILNode* globalCopyBackwardForStmt(ILNode* h)
{
    ILNode* const next = IL_NextElement(h);
    ILNode* s = IL_Op(h, 1);
    ILNode *dst = nullptr, *src = nullptr;
    if (!copy_of(s, &dst, &src))
        return next;
    if (reg_of(src) == REG_R3 || isCalleeSavedRegUsed(reg_of(dst)) || isCalleeSavedRegUsed(reg_of(src)))
        return next;
    if (!isRefPointOfKind3(src) || RP_Is(RP(src), RF_HasDependenceFromOutside) || !isRefPointOfKind3(dst))
        return next;
    check_not_dummy(dst);
    ILNode* e = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(dst, &e) || !e || !isRefPoint(e) || RP_Type(RP(e)) != TRUE_REF || !renamable(e, src))
        return next;
    /* every value E may read is rewritten: none may come from outside */
    if (RP_Is(RP(e), RF_HasDependenceFromOutside))
        return next;
    Object* so = RP(src)->Object;
    BBlock* eb = block_of(e);
    BBlock* sb = IL_GetBBlockOfNode(h);
    std::unordered_set<const BBlock*> blocks;
    std::vector<ILNode*> defs;
    check_not_dummy(e);
    for (Dependence* dep = RP(e)->DependenceList; dep; dep = dep->Next) {
        if (Dep_Kind(dep) != REVERSE_FLOW_DEPENDENCE)
            continue;
        ILNode* dk = dep->OppositeSide;
        if (!isCertainDependence(dep) || !dk || !isRefPoint(dk) || !isRefPointOfKind3(dk) ||
            RP_Type(RP(dk)) != TRUE_REF || !renamable(dk, src) || StmtTreeOfNode(dk) == nullptr ||
            IL_Op(StmtTreeOfNode(dk), 1) != dk)
            return next;
        ILNode* only = nullptr;
        if (!Get_Flow_Dep_Chain_Rev(dk, &only) || only != e)
            return next;
        BBlock* db = block_of(dk);
        if (!db || !CflowIsPostDominator(eb, db) || !isSingleSuccChain(db, eb))
            return next;
        if (db == eb && !isStmtBeforeInBlock(placed(dk), placed(e)))
            return next;
        if (Def_Exists_Between_Nodes(so, const_cast<ILNode*>(placed(dk)), const_cast<ILNode*>(placed(e))))
            return next;
        if (!reachingDefsFlowInto(so, eb, sb))
            return next;
        if (is_r0(src) && hasObstacleStmtDownward(dk, e, 0))
            return next;
        if (is_r0_or_r1(src) && hasObstacleStmtDownward(dk, e, 1))
            return next;
        /* the copy itself reads src: what it leaves behind is src := src */
        if (dk != dst && !isObjectDeadAfterNode(so, dk))
            return next;
        blocks.insert(db);
        defs.push_back(dk);
    }
    if (defs.empty() || !reachingDefsMatch(e, so, blocks))
        return next;

    /* the rewrite */
    for (ILNode* dk : defs) {
        RegisterObjectToReanalyze(RP(dk)->Object);
        replaceLeafForReanalysis(dk, newRegisterLeafLike(true, src, dk));
    }
    RegisterObjectToReanalyze(so);
    replaceLeafForReanalysis(e, newRegisterLeafLike(false, src, e));
    Reanalyze_Registered_Objects();
    return IL_NextElement(h);
}

bool isSuccessorBBlock(const BBlock* b1, const BBlock* b2)
{
    if (!b1)
        fail(__LINE__, "bblock1 が NULL");
    if (!b2)
        fail(__LINE__, "bblock2 が NULL");
    for (const BBlockEdge* e = b2->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == b1)
            return true;
    return false;
}

bool useExistsOnPaths(Object* o, ILNode* from, ILNode* to, int32_t depth)
{
    if (depth < 1)
        return true;
    BBlock* fb = IL_GetBBlockOfNode(from);
    BBlock* tb = IL_GetBBlockOfNode(to);
    if (fb == tb)
        return Use_Exists_Between_Nodes(o, from, to) != 0;
    if (Use_Exists_Between_Node_And_BBlock(o, from, fb))
        return true;
    for (const BBlockEdge* e = fb->HeadSuccList; e; e = e->Next) {
        BBlock* n = e->BBlock_;
        if (!n->Stmt || !IL_ListFirst(n->Stmt))
            return true;
        if (n == tb) {
            if (Use_Exists_Between_Nodes(o, IL_ListFirst(n->Stmt), to))
                return true;
            continue;
        }
        if (useExistsOnPaths(o, IL_ListFirst(n->Stmt), to, depth - 1))
            return true;
    }
    return false;
}

bool useMayExistBetween(Object* o, ILNode* from, ILNode* to)
{
    if (!from)
        fail(__LINE__, "from_stmt が NULL");
    if (!to)
        fail(__LINE__, "to_stmt が NULL");
    return Def_Exists_Between_Nodes(o, from, to) || useExistsOnPaths(o, from, to, 10);
}

/* dst may be read or written after the statement of the definition dk, on
 * the way to the copy h.  The statement itself may read dst (`src := dst`,
 * `src := dst + 1`): it reads before it writes, so once it defines dst in
 * src's place the value it read is still the one it needed. */
bool dstTouchedAfterDefinition(Object* od, ILNode* dk, ILNode* h)
{
    ILNode* from = const_cast<ILNode*>(placed(dk));
    ILNode* head = IL_GetStmtHead(from);
    if (!head)
        return true;
    if (ILNode* next = IL_NextElement(head))
        return useMayExistBetween(od, next, h);
    if (Def_Exists_Between_Nodes(od, from, h))
        return true;
    BBlock* fb = IL_GetBBlockOfNode(from);
    BBlock* tb = IL_GetBBlockOfNode(h);
    for (const BBlockEdge* e = fb->HeadSuccList; e; e = e->Next) {
        BBlock* n = e->BBlock_;
        if (!n->Stmt || !IL_ListFirst(n->Stmt))
            return true;
        if (n == tb ? Use_Exists_Between_Nodes(od, IL_ListFirst(n->Stmt), h) != 0
                    : useExistsOnPaths(od, IL_ListFirst(n->Stmt), h, 9))
            return true;
    }
    return false;
}

bool isDefFollowedBySrcDef(Object* od, Object* os, BBlock* b)
{
    RefPointList* ld = ReachingDefs_At_BBlock_Entry(b, od);
    if (!ld || !ld->First) {
        if (ld)
            Free_RefPoint_List(&ld);
        return true;
    }
    RefPointList* ls = ReachingDefs_At_BBlock_Entry(b, os);
    bool ok = ls && ls->First;
    for (RefPointListCell* c = ld->First; c && ok; c = c->NextCell) {
        const ILNode* d = placed(c->RefNode);
        BBlock* dbk = IL_GetBBlockOfNode(d);
        bool followed = false;
        for (RefPointListCell* k = ls->First; k && !followed; k = k->NextCell) {
            const ILNode* x = placed(k->RefNode);
            BBlock* xb = IL_GetBBlockOfNode(x);
            followed = xb == dbk ? isStmtBeforeInBlock(d, x) : CflowIsPostDominator(xb, dbk) != 0;
        }
        ok = followed;
    }
    Free_RefPoint_List(&ld);
    if (ls)
        Free_RefPoint_List(&ls);
    return ok;
}

int32_t functionHasObstacleStmt(int32_t mode)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (b->Kind == BB_FUNC_PRO || b->Kind == BB_FUNC_EPI || !b->Stmt)
            continue;
        for (ILNode* h : IL_Stmts(b))
            if (mode == 0 ? treeHasReviseImmediate(IL_Op(h, 1)) != 0 : is_branch_table(h))
                return 1;
    }
    return 0;
}

struct Obstacles {
    int32_t revise = 0, branch_table = 0;
};

int32_t globalCopyBackwardPattern2ForStmt(ILNode* h, const Obstacles& ob)
{
    ILNode* s = IL_Op(h, 1);
    ILNode *dst = nullptr, *src = nullptr;
    if (!copy_of(s, &dst, &src, true) || RP(dst)->Object == RP(src)->Object)
        return 0;
    if (!isRefPointOfKind3(dst) || !isRefPointOfKind3(src) || reg_of(dst) == REG_R3 ||
        RP_Is(RP(src), RF_HasDependenceFromOutside) || isCalleeSavedRegUsed(reg_of(src)) ||
        isCalleeSavedRegUsed(reg_of(dst)))
        return 0;
    if ((is_r0(dst) && ob.revise) || (is_r0_or_r1(dst) && ob.branch_table))
        return 0;
    BBlock* b = IL_GetBBlockOfNode(h);
    Object* od = RP(dst)->Object;
    std::unordered_set<const BBlock*> blocks;
    std::vector<ILNode*> defs;
    int32_t tied = 0;
    check_not_dummy(src);
    for (Dependence* dep = RP(src)->DependenceList; dep; dep = dep->Next) {
        if (Dep_Kind(dep) != REVERSE_FLOW_DEPENDENCE)
            continue;
        ILNode* dk = dep->OppositeSide;
        if (!isCertainDependence(dep) || !dk || !isRefPoint(dk) || !isRefPointOfKind3(dk) ||
            RP_Type(RP(dk)) != TRUE_REF || !replaceOperandInStmt(dk, dst) || isCombineStmt(dk))
            return 0;
        ILNode* dstmt = StmtTreeOfNode(dk);
        if (!dstmt || IL_Kind(dstmt) != IL_LIL_ASSIGN || IL_Op(dstmt, 1) != dk)
            return 0;
        ILNode* only = nullptr;
        if (!Get_Flow_Dep_Chain_Rev(dk, &only) || only != src)
            return 0;
        BBlock* db = block_of(dk);
        if (!db || db == b || !CflowIsPostDominator(b, db))
            return 0;
        if (dstTouchedAfterDefinition(od, dk, h))
            return 0;
        if (!isSuccessorBBlock(b, db))
            return 0;
        if (blocks.count(db))
            return 0; /* one definition per predecessor */
        blocks.insert(db);
        defs.push_back(dk);
        if (isTwoAddressAssign(dstmt))
            ++tied;
    }
    const int32_t count = (int32_t)defs.size();
    if (count == 0 || 2 * tied > count)
        return 0;
    for (const BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        if (!blocks.count(e->BBlock_))
            return 0;
    if (!isDefFollowedBySrcDef(od, RP(src)->Object, b))
        return 0;

    /* the rewrite */
    for (ILNode* dk : defs) {
        ILNode* dstmt = StmtTreeOfNode(dk);
        RegisterObjectToReanalyze(RP(dk)->Object);
        if (!isTwoAddressAssign(dstmt)) {
            replaceLeafForReanalysis(dk, newRegisterLeafLike(true, dst, dk));
            continue;
        }
        /* dst := dk just after the tied operation */
        ILNode* c = IL_NewNode(IL_INT_COPY);
        ILNode* from = newRegisterLeafLike(false, dk, dk);
        IL_SetOp(c, 1, from);
        IL_SetParent(from, c);
        const TypePair t = IL_GetNodeType(dk);
        IL_SetNodeType(c, t.Attribute, t.TypeCode);
        ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
        ILNode* to = newRegisterLeafLike(true, dst, dk);
        IL_SetOp(a, 1, to);
        IL_SetParent(to, a);
        IL_SetOp(a, 2, c);
        IL_SetParent(c, a);
        BBlock_InsertStmt(dstmt, a, IL_GetBBlockOfNode(dstmt), 0);
        Register_RefPoints_Of_Tree(a);
    }
    RegisterObjectToReanalyze(od);
    RegisterObjectToReanalyze(RP(src)->Object);
    replaceLeafForReanalysis(src, newRegisterLeafLike(false, dst, src));
    Reanalyze_Registered_Objects();
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("Aggressive Global Copy Propagation(Pattern 2)", "KXC", "9.02", "06.71", "01", "lopt", 1);
    return 1;
}

/* How far back from a copy the earlier copy between its two registers is
 * looked for. */
constexpr int32_t SWAP_WINDOW = 48;

bool copies_between(ILNode* s, int32_t x, int32_t y)
{
    ILNode *d = nullptr, *c = nullptr;
    if (!copy_of(s, &d, &c))
        return false;
    return (reg_of(d) == x && reg_of(c) == y) || (reg_of(d) == y && reg_of(c) == x);
}

/* The register leaves of statement s (an assignment, or a combined one
 * whose parts name neither register) naming x or y, when every one of them
 * is a whole register that may take the other's place and the statement
 * holds nothing that reads or writes registers it does not name (a call, a
 * return, an argument, the entry, a table branch, machine code). */
bool swappable_leaves(ILNode* s, int32_t x, int32_t y, ILNode* x_model, ILNode* y_model,
                      std::vector<ILNode*>* leaves)
{
    if (!s || (IL_Kind(s) != IL_LIL_ASSIGN && IL_Kind(s) != IL_COMBINE))
        return false;
    std::vector<ILNode*> found;
    const bool refused = IL_AnyNode(s, [&](const ILNode* n) {
        switch (IL_Kind(n)) {
        case IL_CALL:
        case IL_LIB_CALL:
        case IL_MACHINE_CALL:
        case IL_MACHINE_CODE:
        case IL_SYS_CODE:
        case IL_BRANCH_TABLE:
        case IL_ARG_REG:
        case IL_LIL_RETURN:
        case IL_ENTRY_INFO:
            return true;
        case IL_OPT_REG: {
            const int32_t r = reg_of(n);
            if (r != x && r != y)
                return false;
            ILNode* leaf = const_cast<ILNode*>(n);
            if (!LoptIsPlainGeneralRegister(leaf) || !replaceOperandInStmt(leaf, r == x ? y_model : x_model))
                return true;
            found.push_back(leaf);
            return false;
        }
        default: return false;
        }
    });
    if (refused)
        return false;
    leaves->insert(leaves->end(), found.begin(), found.end());
    return true;
}

/* p is `Y := Z` and q, the statement after it, `Y := Y + X` (the sum in
 * either order), with Z a third plain register: the addition commutes, so
 * the two may read `Y := X; Y := Y + Z`, which opens the stretch of the
 * swap below with a copy between X and Y.  Gives q's operand X and p's
 * operand Z. */
bool commutedOpening(ILNode* p, ILNode* q, int32_t x, int32_t y, ILNode** x_leaf, ILNode** z_leaf)
{
    ILNode *pd = nullptr, *z = nullptr;
    if (!p || !q || !copy_of(IL_Op(p, 1), &pd, &z) || reg_of(pd) != y || reg_of(z) == x)
        return false;
    ILNode* qs = IL_Op(q, 1);
    if (!qs || IL_Kind(qs) != IL_LIL_ASSIGN || !IL_Op(qs, 2) || IL_Kind(IL_Op(qs, 2)) != IL_INT_ADD)
        return false;
    ILNode* qd = IL_Op(qs, 1);
    ILNode* sum = IL_Op(qs, 2);
    ILNode* a = IL_Op(sum, 1);
    ILNode* b = IL_Op(sum, 2);
    if (!qd || !a || !b || !LoptIsPlainGeneralRegister(qd) || reg_of(qd) != y || !LoptIsPlainGeneralRegister(a) ||
        !LoptIsPlainGeneralRegister(b))
        return false;
    ILNode* xo = reg_of(a) == y && reg_of(b) == x ? b : reg_of(b) == y && reg_of(a) == x ? a : nullptr;
    if (!xo || !isRefPoint(xo) || !isRefPoint(z) || !replaceOperandInStmt(xo, z) || !replaceOperandInStmt(z, xo))
        return false;
    *x_leaf = xo;
    *z_leaf = z;
    return true;
}

/* From a copy between two registers X and Y on, both hold one value, so the
 * statements after it may use the two names the other way round.  When a
 * later copy of the block between the same two registers closes that
 * stretch, the swap leaves its destination holding the value it copies;
 * its source, which now holds the other value, must be dead after it:
 *   Y := X; Y := Y << 2; Y := Y - X; X := Y
 *   ->  Y := X; X := X << 2; X := X - Y; X := X
 * This is the loop update computed in a temporary and copied back into the
 * loop's variable at the back edge.  The copy is left as dst := dst. */
ILNode* swapRolesBeforeCopy(ILNode* h)
{
    ILNode* const next = IL_NextElement(h);
    ILNode* s = IL_Op(h, 1);
    ILNode *dst = nullptr, *src = nullptr;
    if (!copy_of(s, &dst, &src) || !isRefPoint(dst) || !isRefPoint(src) || !RP(dst)->Object || !RP(src)->Object)
        return next;
    const int32_t x = reg_of(dst), y = reg_of(src);
    std::vector<ILNode*> leaves;
    ILNode* first = nullptr;
    ILNode *x_leaf = nullptr, *z_leaf = nullptr;
    int32_t steps = 0;
    for (ILNode* p = IL_PrevElement(h); p && steps < SWAP_WINDOW; p = IL_PrevElement(p), ++steps) {
        ILNode* ps = IL_Op(p, 1);
        if (copies_between(ps, x, y)) {
            first = p;
            break;
        }
        if (IL_NextElement(p) != h && commutedOpening(p, IL_NextElement(p), x, y, &x_leaf, &z_leaf)) {
            first = p;
            break;
        }
        if (!swappable_leaves(ps, x, y, dst, src, &leaves))
            return next;
    }
    if (!first || leaves.empty() || !isObjectDeadAfterNode(RP(src)->Object, src))
        return next;
    Object* xo = RP(dst)->Object;
    Object* yo = RP(src)->Object;
    if (x_leaf) {
        /* Y := Z; Y := Y + X  ->  Y := X; Y := Y + Z */
        leaves.erase(std::remove(leaves.begin(), leaves.end(), x_leaf), leaves.end());
        RegisterObjectToReanalyze(RP(z_leaf)->Object);
        replaceLeafForReanalysis(x_leaf, newRegisterLeafLike(false, z_leaf, x_leaf));
        replaceLeafForReanalysis(z_leaf, newRegisterLeafLike(false, dst, z_leaf));
    }
    for (ILNode* leaf : leaves) {
        ILNode* parent = IL_Parent(leaf);
        const bool define = parent && IL_Kind(parent) == IL_LIL_ASSIGN && IL_Op(parent, 1) == leaf;
        replaceLeafForReanalysis(leaf, newRegisterLeafLike(define, reg_of(leaf) == x ? src : dst, leaf));
    }
    replaceLeafForReanalysis(src, newRegisterLeafLike(false, dst, src));
    RegisterObjectToReanalyze(xo);
    RegisterObjectToReanalyze(yo);
    Reanalyze_Registered_Objects();
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("Aggressive Global Copy Propagation(Swap)", "KXC", "9.02", "06.71", "02", "lopt", 1);
    return next;
}

} // namespace

void LoptAggressiveGlobalCopyBackward(void)
{
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next)
        if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST)
            for (ILNode* h = IL_ListFirst(b->Stmt); h;)
                h = swapRolesBeforeCopy(h);
    for (BBlock* b = current_scope->DFN_FirstBB; b;) {
        BBlock* next_block = Cflow_Ext(b)->DFN_Next;
        if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST)
            for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
                h = globalCopyBackwardForStmt(h);
                if (!b->Stmt)
                    break;
            }
        b = next_block;
    }
}

void LoptAggressiveGlobalCopyBackwardPattern2(void)
{
    LoptScanRegLeaves();
    Obstacles ob;
    ob.revise = functionHasObstacleStmt(0);
    ob.branch_table = functionHasObstacleStmt(1);
    for (BBlock* b = current_scope->DFN_LastBB; b;) {
        BBlock* prev_block = Cflow_Ext(b)->DFN_Prev;
        if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST)
            for (ILNode* h = IL_ListLast(b->Stmt); h;) {
                ILNode* prev = IL_PrevElement(h);
                globalCopyBackwardPattern2ForStmt(h, ob);
                h = prev;
                if (!b->Stmt)
                    break;
            }
        b = prev_block;
    }
}
