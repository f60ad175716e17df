/*
 * Compares of T-bit values after register allocation.  A condition that
 * MOVT turned into 0/1 is often tested again (TST x,x) before a branch: the
 * branch can read the T bit that MOVT copied, with its sense inverted, or
 * on the KXM models NOTT makes the tested value directly.  The MOVT
 * arithmetic rule of the R0 pass (SUBC) runs here too.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_r0_immediate.h"
#include "KXLOPT/PEEPHOLE/lopt_r0_internal.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/loptzero_compare.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

using namespace r0match;

namespace {

// Rewrites tests and compares of values made from the T bit so that the physical T bit is used
// directly or a shared addend disappears. PatternMatchForComp walks the scope's blocks forward and
// offers each statement to up to three rules; the first that fires also names the statement to
// resume at. The rules trace values through sole definitions, sole uses and copy chains, and
// change nothing until their checks have passed. A rewrite puts the Objects it touches on the
// re-analysis chain before moving leaves, then registers the references of the new trees.
constexpr int32_t COMPARE_TST = 8;

/* The definition is read only by one TST compare of it with itself: its
 * first and second operands. */
int32_t getTstOperandUses(ILNode* d, ILNode** a, ILNode** b)
{
    *a = nullptr;
    *b = nullptr;
    const RefPoint* r = RP(d);
    // With readers outside the block, or with omitted dependences, the list below does not show
    // the whole use of d, so the answer is 0.
    if (RP_Is(r, RF_HasDependenceFromOutside) || RP_Is(r, RF_PartOfDependenceIsOmitted))
        return 0;
    if (Dflow_IsSideEffectRef(d))
        LogicalError(__FILE__, __LINE__, 1, "ダミー変数には依存はない", nullptr);
    const ILNode* compare = nullptr;
    // The walk ends once both operands are found, and readers other than the first TST compare met
    // are skipped, not refused. An answer of 1 therefore does not prove that d has no other
    // reader; movtTestBranchToBranch asks getUniqTstUseRefPoint about that separately.
    for (const Dependence* dep = r->DependenceList; dep && !(*a && *b); dep = dep->Next) {
        if (Dep_Kind(dep) != FLOW_DEPENDENCE)
            continue;
        ILNode* u = dep->OppositeSide;
        // A flow dependence that is not certain means the reader may see another value than d's,
        // so one met here refuses the pattern.
        if (!(dep->DependFlagWord & DF_IsCertain))
            return 0;
        if (!u || RP_Type(RP(u)) != TRUE_REF)
            continue;
        const ILNode* p = Dflow_ParentAboveLinks(u);
        if (!p || IL_Kind(p) != IL_INT_COMP || Lil_GetField(p, LF_IntCompType) != COMPARE_TST ||
            (compare && p != compare))
            continue;
        compare = p;
        if (IL_Op(p, 1) == u)
            *a = u;
        else if (IL_Op(p, 2) == u)
            *b = u;
    }
    return *a && *b ? 1 : 0;
}

} // namespace

// TST x,x gives 1 exactly when x is 0, so after MOVT its result is the inverse of the T bit
// copied: T = 1 gives x = 1 and a result of 0. The rule either computes that inverse in MOVT's
// place or lets the branch read the old T with its sense flipped.
int32_t movtTestBranchToBranch(ILNode* s0, ILNode** next)
{
    *next = IL_NextStmt(s0);
    ILNode *x = nullptr, *t = nullptr;
    if (!isMovt(s0, &x, &t))
        return 0;
    BBlock* block = IL_GetBBlockOfNode(s0);
    ILNode* xe = forwardCopyChainEnd(x);
    ILNode *a = nullptr, *b = nullptr;
    if (!fullRef(xe) || RP_Kind(RP(xe)) != REF_DEFINE || !getTstOperandUses(xe, &a, &b))
        return 0;
    if (!fullRef(a) || !fullRef(b) || hasTbitObstacleBetween(xe, a) || soleDef(a) != xe || soleDef(b) != xe)
        return 0;
    ILNode* cs = stmtOfNode(a);
    // The test must directly follow the last definition in the copy chain, which is MOVT itself
    // when there are no copies.
    if (!cs || cs != stmtOfNode(b) || cs != IL_NextStmt(stmtOfNode(xe)) || IL_GetBBlockOfNode(cs) != block ||
        !CflowIsStmtBefore(s0, cs))
        return 0;
    ILNode* r = IL_Kind(cs) == IL_LIL_ASSIGN ? IL_Op(cs, 1) : nullptr;
    // The compare has to be the whole source of the assignment and its result the T bit, since the
    // rewrites below drop the statement entirely.
    if (!r || !IL_IsLilRefLeaf(r) || !isTbitRegLeaf(r) || !isRefPoint(r) || IL_Op(cs, 2) != Dflow_ParentAboveLinks(a))
        return 0;
    ILNode* only = nullptr;
    const bool all_uses_in_compare = getUniqTstUseRefPoint(xe, &only) != 0;
    if (MD_CpuIsKxm() && all_uses_in_compare && !checkDefineUseExist(t, s0, cs, 0)) {
        /* NOTT: T := NOT(T) in MOVT's place, the test goes */
        *next = IL_NextStmt(cs);
        registerTreeToReanalyze(s0);
        registerTreeToReanalyze(cs);
        ILNode* copy = IL_Op(s0, 2);
        ILNode* inv = IL_NewNode(IL_NOT);
        lilSetNodeAttr(inv, lilGetNodeAttr(t));
        IL_MoveOperandsAndReplace(copy, inv);
        // The T definition r moves from the test to the new NOT, so later readers of the test's
        // result now read the NOT's; cs can go only after that.
        replaceLeaf(x, r);
        Register_RefPoints_Of_Tree(s0);
        deleteStmt(cs);
        return 1;
    }
    // In the branch form the old T has to survive from MOVT past the place of the test, because
    // the branch will read it there.
    if (checkDefineUseExist(t, s0, cs, 1))
        return 0;
    ILNode* v = soleUse(r);
    // The branch must be the one reader of the test's result: any other reader would still need
    // the value that goes away with cs.
    ILNode* br = v ? Dflow_ParentAboveLinks(v) : nullptr;
    if (!v || soleDef(v) != r || !br || IL_Kind(br) != IL_CONDITIONAL || IL_Op(br, 1) != v ||
        IL_GetBBlockOfNode(br) != block)
        return 0;
    *next = IL_NextStmt(br);
    registerTreeToReanalyze(br);
    registerTreeToReanalyze(cs);
    Lil_SetField(br, LF_IsBranchFalse, Lil_GetField(br, LF_IsBranchFalse) ? 0 : 1);
    // The branch gets a copy of the leaf because t itself belongs to the MOVT, which stays when x
    // has readers besides the test.
    ILNode* tc = IL_CopyTreeAlt(t);
    replaceLeaf(v, tc);
    Register_RefPoints_Of_Tree(br);
    registerTreeToReanalyze(s0);
    if (all_uses_in_compare)
        deleteStmt(s0);
    deleteStmt(cs);
    return 1;
}

/* --- compares of two sums with one addend ------------------------------- */

ILNode* skipZeroExtension(ILNode* u, BBlock* block, ILNode** out)
{
    *out = nullptr;
    // Steps back over one extension whose result only u reads and whose source is the same Object
    // as u. On success the extension's source leaf is returned and *out holds the extension;
    // otherwise u comes back and *out is null.
    ILNode* d = soleDef(u);
    ILNode* s = stmtOfNode(d);
    ILNode* f = sourceOf(s, IL_BITFIELD_GET);
    if (!f || IL_Op(s, 1) != d || !exclusive(d, u) || IL_GetBBlockOfNode(s) != block)
        return u;
    ILNode* w = IL_Op(f, 1);
    if (!w || !IL_IsLilRefLeaf(w) || !sameObject(w, u))
        return u;
    *out = f;
    return w;
}

// Type, bit position and length must agree; a null on either side gives 0.
int32_t isSameZeroExtension(const ILNode* a, const ILNode* b)
{
    return a && b && IL_Kind(a) == IL_BITFIELD_GET && IL_Kind(b) == IL_BITFIELD_GET &&
                   lilGetNodeAttr(a) == lilGetNodeAttr(b) &&
                   Lil_GetField(a, LF_BitfieldGetBitPosition) == Lil_GetField(b, LF_BitfieldGetBitPosition) &&
                   Lil_GetField(a, LF_BitfieldGetBitLength) == Lil_GetField(b, LF_BitfieldGetBitLength)
               ? 1
               : 0;
}

int32_t isPairWithTbitCopy(ILNode* s, ILNode* d, ILNode** out)
{
    *out = nullptr;
    ILNode* pair = s && IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 1) : nullptr;
    ILNode* src = pair ? IL_Op(s, 2) : nullptr;
    if (!pair || IL_Kind(pair) != IL_PAIR || !src || IL_Shape(src) < IL_SHAPE_UNARY || !IL_Op(src, 1) ||
        !IL_IsLilRefLeaf(IL_Op(src, 1)) || !isTbitRegLeaf(IL_Op(src, 1)))
        return 0;
    std::vector<ILNode*> e;
    for (ILNode* l = IL_ListFirst(pair); l; l = IL_LinkNext(l))
        e.push_back(IL_LinkElement(l));
    if (e.size() > 2)
        LogicalError(__FILE__, __LINE__, 1, "PAIRノードが3つ以上の子供を持っている", nullptr);
    // Accepts exactly the pair of d followed by a T leaf, in that order. The kind of the source
    // operation is left to the caller, which asks for a SPECIAL_COPY.
    if (e.size() != 2 || e[0] != d || !IL_IsLilRefLeaf(e[1]) || !isTbitRegLeaf(e[1]))
        return 0;
    *out = d;
    return 1;
}

namespace {

/* One side of the compare: the origin a3 of the sum's value, the sum's
 * statement, its addends, and the zero extension stepped over. */
struct SumSide {
    ILNode* origin = nullptr; /* the use the compare's copy chain starts at */
    ILNode* ext = nullptr;
    ILNode* a3 = nullptr;
    ILNode* add = nullptr;
    ILNode* p = nullptr;
    ILNode* q = nullptr;
};

// Follows a back through copies, at most one extension and more copies to a sum p + q. The side is
// filled in completely only when the answer is true.
bool sum_side(ILNode* a, BBlock* block, SumSide* side)
{
    side->origin = zx_skipCopyChain(a);
    ILNode* a2 = skipZeroExtension(side->origin, block, &side->ext);
    ILNode* a3 = zx_skipCopyChain(a2);
    ILNode* da = soleDef(a3);
    ILNode* s = stmtOfNode(da);
    ILNode* sum = sourceOf(s, IL_INT_ADD);
    if (!sum || IL_Op(s, 1) != da || soleUse(da) != a3 || IL_GetBBlockOfNode(s) != block ||
        !CflowIsStmtBefore(da, a3))
        return false;
    ILNode* p = IL_Op(sum, 1);
    // The sum must be in two-address form on one Object, because p later takes a3's place and so
    // has to name what a3 named.
    if (!p || !IL_IsLilRefLeaf(p) || !sameObject(p, da) || !sameObject(p, a3))
        return false;
    *side = {side->origin, side->ext, a3, s, p, IL_Op(sum, 2)};
    return true;
}

bool same_addend(ILNode* q1, ILNode* q2)
{
    int32_t v1 = 0, v2 = 0;
    const bool c1 = q1 && !IL_IsLilRefLeaf(q1) && isIntConstOrImmediate(q1, &v1);
    const bool c2 = q2 && !IL_IsLilRefLeaf(q2) && isIntConstOrImmediate(q2, &v2);
    // A constant matches only an equal constant, never a register. Two registers match when their
    // copy chains lead to the same sole definition, which must exist: two unknown definitions
    // would otherwise compare equal.
    if (c1 || c2)
        return c1 && c2 && v1 == v2;
    if (!q1 || !q2 || !IL_IsLilRefLeaf(q1) || !IL_IsLilRefLeaf(q2))
        return false;
    ILNode* d1 = soleDef(zx_skipCopyChain(q1));
    return d1 && d1 == soleDef(zx_skipCopyChain(q2));
}

/* p is 0 or 1 made from the T bit (MOVT of a TST) or minus T (SUBC) in the
 * block. */
bool is_tbit_value(ILNode* p, BBlock* block)
{
    ILNode* po = zx_skipCopyChain(p);
    ILNode* dp = soleDef(po);
    ILNode* s = stmtOfNode(dp);
    if (!s || soleUse(dp) != po || IL_GetBBlockOfNode(s) != block || !CflowIsStmtBefore(dp, po))
        return false;
    ILNode* pair = nullptr;
    // The pair form writes the value and T together; the other form must be a plain MOVT whose T
    // comes from a TST in this block, with nothing disturbing T in between.
    if (IL_Kind(IL_Op(s, 1)) == IL_PAIR)
        return sourceOf(s, IL_SPECIAL_COPY) && isPairWithTbitCopy(s, dp, &pair);
    ILNode *x = nullptr, *t = nullptr;
    if (!isMovt(s, &x, &t) || x != dp || !fullRef(t))
        return false;
    ILNode* dt = soleDef(t);
    ILNode* ts = stmtOfNode(dt);
    ILNode* cmp = sourceOf(ts, IL_INT_COMP);
    return cmp && IL_Op(ts, 1) == dt && IL_GetBBlockOfNode(ts) == block && soleUse(dt) == t &&
           !hasTbitObstacleBetween(dt, t) && Lil_GetField(cmp, LF_IntCompType) == COMPARE_TST;
}

} // namespace

// Turns a compare of p1 + q with p2 + q into a compare of p1 with p2; with q = 5, the operands 1 +
// 5 and 0 + 5 become 1 and 0. Both p values must pass is_tbit_value, and extensions must be on
// both sides alike or on neither.
int32_t cancelCommonAddendInCompare(ILNode* s0, ILNode** next)
{
    *next = IL_NextStmt(s0);
    ILNode* cmp = sourceOf(s0, IL_INT_COMP);
    if (!cmp || Lil_GetField(cmp, LF_IntCompType) != 2 || !IL_IsLilRefLeaf(IL_Op(s0, 1)) ||
        !isTbitRegLeaf(IL_Op(s0, 1)))
        return 0;
    ILNode* a = IL_Op(cmp, 1);
    ILNode* b = IL_Op(cmp, 2);
    if (!a || !b || !IL_IsLilRefLeaf(a) || !IL_IsLilRefLeaf(b) || !isRefPoint(a) || !isRefPoint(b) ||
        sameObject(a, b))
        return 0;
    BBlock* block = IL_GetBBlockOfNode(s0);
    SumSide A, B;
    if (!sum_side(a, block, &A) || !sum_side(b, block, &B) || A.add == B.add)
        return 0;
    if ((A.ext == nullptr) != (B.ext == nullptr) || (A.ext && !isSameZeroExtension(A.ext, B.ext)))
        return 0;
    if (!same_addend(A.q, B.q) || !is_tbit_value(A.p, block) || !is_tbit_value(B.p, block))
        return 0;
    // The Objects are recorded while the old trees are intact, since the loops below replace
    // leaves and delete statements.
    for (SumSide* side : {&A, &B}) {
        registerTreeToReanalyze(side->add);
        if (side->ext)
            registerTreeToReanalyze(stmtOfNode(side->ext));
        registerTreeToReanalyze(stmtOfNode(side->origin));
    }
    registerTreeToReanalyze(s0);
    if (A.ext) {
        for (SumSide* side : {&A, &B}) {
            ILNode* es = stmtOfNode(side->ext);
            ILNode* w = IL_Op(side->ext, 1);
            if (!w || !es)
                LogicalError(__FILE__, __LINE__, 1, "EXTUは両方にあるはず", nullptr);
            // The statement is looked up before the replacement, as the origin leaf is no longer
            // in the tree afterwards.
            ILNode* at = stmtOfNode(side->origin);
            replaceLeaf(side->origin, w);
            Register_RefPoints_Of_Tree(at);
            side->origin = w;
            deleteStmt(es);
        }
    }
    for (SumSide* side : {&A, &B}) {
        // Looked up only now: with no copies between extension and sum, a3 is the very leaf w that
        // the loop above moved into the origin's statement.
        ILNode* at = stmtOfNode(side->a3);
        replaceLeaf(side->a3, side->p);
        Register_RefPoints_Of_Tree(at);
        // The sum goes after p has been taken out of it, and its addend q goes with it.
        deleteStmt(side->add);
    }
    Register_RefPoints_Of_Tree(s0);
    return 1;
}

void PatternMatchForComp(void)
{
    LoptScanRegLeaves();
    makeGeneralRegisterTable();
    for (BBlock* blk = current_scope->DFN_FirstBB; blk; blk = Cflow_Ext(blk)->DFN_Next) {
        for (ILNode* s = BBlock_GetEndStmt(blk, 1); s;) {
            // A rule that declines may still have set next, but the value is used only after a
            // rule fires; otherwise the walk simply steps to the following statement.
            ILNode* next = nullptr;
            if (opt_lopt_pattern_match_for_test_and_comp && movtArithmeticToSubc(s, &next)) {
                s = next;
                continue;
            }
            if (opt_lopt_pattern_match_for_subc_and_comp && cancelCommonAddendInCompare(s, &next)) {
                s = next;
                continue;
            }
            if (opt_lopt_pattern_match_for_test_and_branch && movtTestBranchToBranch(s, &next)) {
                s = next;
                continue;
            }
            s = IL_NextStmt(s);
        }
    }
}
