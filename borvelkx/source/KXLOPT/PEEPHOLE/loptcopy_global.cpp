/*
 * Aggressive global copy propagation after allocation, on the reference points
 * of the allocated registers: for a copy dst := src whose operand has one
 * definition D, D is made to compute into dst, every use of D's value reads
 * dst, and the copy goes.  D and its uses may lie in other blocks than the
 * copy, along chains of blocks with one predecessor each that D's block
 * dominates.  A use that cannot take dst (the overwritten operand of a
 * two-address form) is fed by a new copy of dst into src just before it, as
 * long as such uses are at most half of them.
 *
 * This form works on the general registers R0 to R14 as a whole.  R0 is not
 * given a value that would live across a statement with a revise immediate,
 * nor R0 or R1 one across a branch table (both take those registers).  R0 is
 * also named by plain register leaves, which the data flow does not see: a
 * copy into R0 is taken only where every such value is read in its own block
 * and no block from D's to a use's names R0 that way.  A copy out of R0 stays
 * (its definition's other uses may need R0 itself).  The flow
 * records of the Objects a rewrite touched are brought up to date before the
 * next copy is looked at.
 */
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLOPT/PEEPHOLE/loptcopy_global.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "MOPT/code_motion.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t REG_R0 = 1, REG_R3 = 4;

/* The blocks from D's to U's (a chain of single predecessors) name R0
 * through no plain leaf. */
bool no_plain_r0_on_chain(const BBlock* db, const BBlock* ub)
{
    for (const BBlock* b = ub; b; b = b->HeadPredList ? b->HeadPredList->BBlock_ : nullptr) {
        if (LoptBlockNamesPlainRegister(b, REG_R0))
            return false;
        if (b == db)
            return true;
    }
    return false;
}

/* The node whose statement gives the reference's place. */
const ILNode* placed(const ILNode* ref)
{
    return RP(ref)->TrueRefPoint ? RP(ref)->TrueRefPoint : ref;
}

BBlock* first_pred(const BBlock* b) { return b->HeadPredList ? b->HeadPredList->BBlock_ : nullptr; }

/* b is a, or a is reached from b by stepping back through blocks with one
 * predecessor each. */
bool single_pred_chain(const BBlock* a, const BBlock* b)
{
    for (int guard = 0; b; ++guard) {
        if (b == a)
            return true;
        if (BBlock_NumPred(b) != 1 || guard > 100000)
            return false;
        b = first_pred(b);
    }
    return false;
}

/* Set while the pass runs; the order is walked out otherwise. */
StmtOrderIndex* head_order = nullptr;

/* The walk from u's statement up to d's, through first predecessors:
 * visit(block, statement to start from, d's statement when the block holds
 * it) answers 1 (an obstacle), 0 (d's statement reached), -1 (no answer) or
 * 2 (go on to the block above). */
template <class Visit> int32_t walk_upward(const ILNode* d, const ILNode* u, Visit visit)
{
    const ILNode* ha = IL_GetStmtHead(placed(d));
    const ILNode* h = IL_GetStmtHead(placed(u));
    BBlock* db = IL_GetBBlockOfNode(ha);
    BBlock* b = IL_GetBBlockOfNode(h);
    for (int32_t guard = 0; b && guard < 100000; ++guard) {
        if (h)
            if (const int32_t r = visit(b, h, b == db ? ha : nullptr); r != 2)
                return r;
        if (b == db)
            return 0;
        b = first_pred(b);
        h = b && b->Stmt ? IL_ListLast(b->Stmt) : nullptr;
    }
    return 0;
}

/* A statement that keeps a value in R0 (mode 0: an immediate still to be
 * revised, whose expansion may borrow R0) or R1 (mode 1: a branch table)
 * from being carried up across it. */
bool obstacle(const ILNode* h, int32_t mode)
{
    const ILNode* s = IL_Op(h, 1);
    return s && (mode == 0 ? treeHasReviseImmediate(s) != 0 : IL_Kind(s) == IL_BRANCH_TABLE);
}

/* The obstacles of each block counted along its list, so that the search
 * upward from every use answers from two counts a block instead of
 * walking the statements between for each.  Forgotten with the order of
 * the heads before each rewrite. */
class ObstacleCounts {
public:
    void forget() { blocks_.clear(); }
    /* As hasObstacleStmtUpward; -1 when a statement is not in its block's
     * list as counted. */
    int32_t upward(const ILNode* d, const ILNode* u, int32_t mode);

private:
    struct Counts {
        std::unordered_map<const ILNode*, int32_t> place;
        std::vector<int32_t> before[2]; /* per mode, the obstacles ahead of each place */
        int32_t in(int32_t mode, int32_t from, int32_t to) const { return before[mode][to + 1] - before[mode][from]; }
    };
    const Counts& of(const BBlock* b);
    std::unordered_map<const BBlock*, Counts> blocks_;
};

const ObstacleCounts::Counts& ObstacleCounts::of(const BBlock* b)
{
    if (auto it = blocks_.find(b); it != blocks_.end())
        return it->second;
    Counts& c = blocks_[b];
    int32_t i = 0;
    c.before[0].push_back(0);
    c.before[1].push_back(0);
    for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h), ++i) {
        c.place[h] = i;
        for (int32_t mode = 0; mode < 2; ++mode)
            c.before[mode].push_back(c.before[mode].back() + (obstacle(h, mode) ? 1 : 0));
    }
    return c;
}

int32_t ObstacleCounts::upward(const ILNode* d, const ILNode* u, int32_t mode)
{
    return walk_upward(d, u, [&](const BBlock* b, const ILNode* h, const ILNode* ha) {
        const Counts& c = of(b);
        auto at = c.place.find(h);
        if (at == c.place.end())
            return -1;
        /* from h up to d's statement when it lies above, else to the block's first */
        auto top = ha ? c.place.find(ha) : c.place.end();
        const bool reached = top != c.place.end() && top->second <= at->second;
        if (c.in(mode, reached ? top->second : 0, at->second))
            return 1;
        return reached ? 0 : 2;
    });
}

/* Set while the pass runs; the statements are walked otherwise. */
ObstacleCounts* obstacles = nullptr;

bool obstacle_upward(const ILNode* d, const ILNode* u, int32_t mode)
{
    const int32_t found = obstacles ? obstacles->upward(d, u, mode) : -1;
    return found == -1 ? hasObstacleStmtUpward(d, u, mode) != 0 : found != 0;
}

bool stmt_before(const ILNode* a, const ILNode* b)
{
    return head_order ? head_order->before(a, b) : isStmtBeforeInBlock(a, b);
}

RefBlock* refs_in(BBlock* b, const Object* o)
{
    RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
    if (rb && RB_Is(rb, RBF_RefPointIsOmitted))
        fail(__LINE__, "参照テーブルが省略されている");
    return rb;
}

/* The Object's value is dead just after the reference's statement. */
bool dead_after(Object* o, const ILNode* n)
{
    const ILNode* at = placed(n);
    BBlock* b = IL_GetBBlockOfNode(at);
    if (RefBlock* rb = refs_in(b, o)) {
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (!stmt_before(at, placed(r)))
                continue;
            const RefPoint* p = RP(r);
            switch (RP_Kind(p)) {
            case REF_UNKNOWN:
            case REF_USE:
            case REF_DEFINE_AND_USE:
                return false;
            case REF_DEFINE:
                if (RP_Type(p) == TRUE_REF)
                    return true;
                break;
            default:
                break;
            }
        }
    }
    return !Is_Object_Live_At_BBlock_Exit(b, o);
}

bool interfering(const ILNode* r, const std::unordered_set<const ILNode*>& k)
{
    const RefPoint* p = RP(r);
    if (!RP_IsDef(p))
        return false;
    if (RP_Type(p) != TRUE_REF)
        return true;
    return !k.count(StmtTreeOfNode(placed(r)));
}

/* The Object is not defined on the way from D to U, apart from the
 * statements in K.  A block whose references were folded into a dummy counts
 * as defining it. */
bool undefined_on_path(const ILNode* d, const ILNode* u, Object* o, const std::unordered_set<const ILNode*>& k)
{
    const ILNode* dat = placed(d);
    const ILNode* uat = placed(u);
    BBlock* db = IL_GetBBlockOfNode(dat);
    BBlock* ub = IL_GetBBlockOfNode(uat);
    for (BBlock* b = ub; b; b = first_pred(b)) {
        RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
        if (rb && RB_Is(rb, RBF_RefPointIsOmitted))
            return false;
        if (rb && RB_Kind(rb) != USE_ONLY && RB_Kind(rb) != NO_REAL_REF) {
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                if (!interfering(r, k))
                    continue;
                const ILNode* at = placed(r);
                if (b == db && (at == dat || !stmt_before(dat, at)))
                    continue;
                if (b != ub)
                    return false;
                /* in U's block: only a definition after U is harmless */
                if (!stmt_before(uat, at))
                    return false;
            }
        }
        if (b == db)
            return true;
        if (b == ub && b != db && BBlock_NumPred(b) != 1)
            return false;
    }
    return false;
}

bool same_copy(const ILNode* t, const ILNode* s)
{
    if (t == s || !t || IL_Kind(t) != IL_LIL_ASSIGN || IL_Kind(s) != IL_LIL_ASSIGN)
        return false;
    const ILNode* td = IL_Op(t, 1);
    const ILNode* sd = IL_Op(s, 1);
    const ILNode* tc = IL_Op(t, 2);
    const ILNode* sc = IL_Op(s, 2);
    if (!td || !sd || !tc || !sc || !isRefPoint(td) || !isRefPoint(sd) || RP(td)->Object != RP(sd)->Object)
        return false;
    if (IL_Kind(tc) != IL_INT_COPY || IL_Kind(sc) != IL_INT_COPY)
        return false;
    const ILNode* ta = IL_Op(tc, 1);
    const ILNode* sa = IL_Op(sc, 1);
    return ta && sa && isRefPoint(ta) && isRefPoint(sa) && RP(ta)->Object == RP(sa)->Object;
}

std::vector<ILNode*> flow_uses(ILNode* d)
{
    if (RP(d)->Object && RP(d)->Object->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    std::vector<ILNode*> v;
    for (Dependence* dep = RP(d)->DependenceList; dep; dep = dep->Next)
        if (Dep_Kind(dep) == FLOW_DEPENDENCE)
            v.push_back(dep->OppositeSide);
    return v;
}

bool certain_flow(ILNode* d, ILNode* u)
{
    for (Dependence* dep = RP(d)->DependenceList; dep; dep = dep->Next)
        if (Dep_Kind(dep) == FLOW_DEPENDENCE && dep->OppositeSide == u)
            return (dep->DependFlagWord & DF_IsCertain) != 0;
    return false;
}

void put_in_place(ILNode* old, ILNode* leaf)
{
    IL_SwapNodes(old, leaf);
    IL_FreeTree(IL_DetachNode(old));
    Register_RefPoints_Of_Tree(leaf);
}

/* The copy S whose head is h; answers the head of the statement to visit
 * next (the one following S once the rewrite is done). */
ILNode* propagate(ILNode* h, std::unordered_set<const ILNode*>& made, bool r0_plain_crosses)
{
    ILNode* const next = IL_NextElement(h);
    ILNode* s = IL_Op(h, 1);
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || made.count(s))
        return next;
    ILNode* dst = IL_Op(s, 1);
    ILNode* cp = IL_Op(s, 2);
    if (!dst || !cp || !isRefPoint(dst) || setRequiredRegNo(dst, 0, 0) == REG_R3 || IL_Kind(cp) != IL_INT_COPY)
        return next;
    ILNode* src = IL_Op(cp, 1);
    if (!src || !isRefPoint(src) || !LoptIsPlainGeneralRegisterOrR0(dst) || !LoptIsPlainGeneralRegister(src))
        return next;
    const bool r0 = isR0Leaf(dst);
    if (r0 && r0_plain_crosses)
        return next;
    if (isCalleeSavedRegUsed(Lil_OptRegNo(dst)) || isCalleeSavedRegUsed(Lil_OptRegNo(src)))
        return next;
    if (Lil_OptRegNo(dst) == Lil_OptRegNo(src))
        return next;
    if (!isRefPointOfKind3(dst) || RP_Is(RP(dst), RF_HasDependenceToOutside))
        return next;
    if (!isRefPointOfKind3(src) || RP_Is(RP(src), RF_HasDependenceFromOutside))
        return next;
    ILNode* d = nullptr;
    if (!Get_Flow_Dep_Chain(src, &d) || !d || !isRefPoint(d) || !replaceOperandInStmt(d, dst))
        return next;
    ILNode* dstmt = StmtTreeOfNode(d);
    if (!dstmt || isCombineStmt(d) || isTwoAddressAssign(dstmt) || IL_Op(dstmt, 1) != d)
        return next;
    BBlock* db = IL_GetBBlockOfNode(placed(d));
    const std::vector<ILNode*> uses = flow_uses(d);
    int32_t count = 0;
    for (ILNode* u : uses) {
        if (!u || !certain_flow(d, u) || !isRefPoint(u) || !isRefPointOfKind3(u) || RP_Type(RP(u)) != TRUE_REF ||
            RP_Is(RP(u), RF_HasDependenceFromOutside) || isCombineStmt(u))
            return next;
        ILNode* reaching = nullptr;
        if (!Get_Flow_Dep_Chain(u, &reaching) || reaching != d)
            return next;
        BBlock* ub = IL_GetBBlockOfNode(placed(u));
        if (!ub || !CflowIsDominator(db, ub) || !single_pred_chain(db, ub))
            return next;
        if (ub == db && !stmt_before(placed(d), placed(u)))
            return next;
        if ((isR0Leaf(dst) && obstacle_upward(d, u, 0)) || (isR0orR1Leaf(dst) && obstacle_upward(d, u, 1)))
            return next;
        if (r0 && !no_plain_r0_on_chain(db, ub))
            return next;
        ++count;
    }
    Object* dobj = RP(dst)->Object;
    Object* sobj = RP(src)->Object;
    if (!dead_after(dobj, d)) {
        const ILNode* ds = StmtTreeOfNode(d);
        const ILNode* dc = ds ? IL_Op(ds, 2) : nullptr;
        if (!dc || IL_Kind(dc) != IL_INT_COPY || !IL_Op(dc, 1) || !isRefPoint(IL_Op(dc, 1)) ||
            RP(IL_Op(dc, 1))->Object != dobj)
            return next;
    }
    std::unordered_set<const ILNode*> k;
    int32_t refused = 0;
    for (ILNode* u : uses) {
        ILNode* t = StmtTreeOfNode(u);
        if (u == src || same_copy(t, s))
            k.insert(t);
        else if (!replaceOperandInStmt(u, dst) || isFirstOperandSameAsDest(u))
            ++refused;
    }
    if (2 * refused > count)
        return next;
    for (ILNode* u : uses)
        if (!undefined_on_path(d, u, dobj, k))
            return next;

    /* the rewrite */
    if (head_order)
        head_order->forget();
    if (obstacles)
        obstacles->forget();
    std::vector<ILNode*> doomed;
    for (ILNode* u : uses) {
        ILNode* t = StmtTreeOfNode(u);
        if (t == s)
            continue;
        if (k.count(t)) {
            doomed.push_back(t);
            continue;
        }
        if (replaceOperandInStmt(u, dst) && !isFirstOperandSameAsDest(u)) {
            put_in_place(u, newRegisterLeafLike(false, dst));
            continue;
        }
        /* src := dst just before the use */
        ILNode* c = IL_NewNode(IL_INT_COPY);
        ILNode* from = newRegisterLeafLike(false, dst);
        IL_SetOp(c, 1, from);
        IL_SetParent(from, c);
        const TypePair dt = IL_GetNodeType(d);
        IL_SetNodeType(c, dt.Attribute, dt.TypeCode);
        ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
        ILNode* to = newRegisterLeafLike(true, d);
        IL_SetOp(a, 1, to);
        IL_SetParent(to, a);
        IL_SetOp(a, 2, c);
        IL_SetParent(c, a);
        BBlock_InsertStmt(t, a, IL_GetBBlockOfNode(t), 1);
        Register_RefPoints_Of_Tree(a);
        made.insert(a);
    }
    put_in_place(d, newRegisterLeafLike(true, dst));
    for (ILNode* t : doomed)
        if (IL_GetStmtHead(t)) {
            registerTreeToReanalyze(t);
            BBlock_DeleteStmt(t, 1);
        }
    ILNode* const after = IL_NextElement(IL_GetStmtHead(s));
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(s, 1);
    RegisterObjectToReanalyze(dobj);
    RegisterObjectToReanalyze(sobj);
    Reanalyze_Registered_Objects();
    return after;
}

} // namespace

int32_t hasObstacleStmtUpward(const ILNode* d, const ILNode* u, int32_t mode)
{
    return walk_upward(d, u, [mode](const BBlock*, const ILNode* h, const ILNode* ha) {
        for (; h; h = IL_PrevElement(h)) {
            if (obstacle(h, mode))
                return 1;
            if (h == ha)
                return 0;
        }
        return 2;
    });
}

int32_t isObjectDeadAfterNode(Object* o, const ILNode* n) { return dead_after(o, n) ? 1 : 0; }

void LoptAggressiveGlobalCopyPropagation(void)
{
    std::unordered_set<const ILNode*> made;
    LoptScanRegLeaves();
    const bool r0_plain_crosses = LoptPlainRegisterReadAcrossBlocks(REG_R0);
    StmtOrderIndex order;
    head_order = &order;
    ObstacleCounts counts;
    obstacles = &counts;
    for (BBlock* b = current_scope->DFN_FirstBB; b;) {
        BBlock* next_block = Cflow_Ext(b)->DFN_Next;
        if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST) {
            for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
                h = propagate(h, made, r0_plain_crosses);
                if (!b->Stmt)
                    break;
            }
        }
        b = next_block;
    }
    head_order = nullptr;
    obstacles = nullptr;
}
