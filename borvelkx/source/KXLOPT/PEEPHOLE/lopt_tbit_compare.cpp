/*
 * Compares of T-bit values after register allocation.  A condition that
 * MOVT turned into 0/1 is often tested again (TST x,x) before a branch: the
 * branch can read the T bit that MOVT copied, with its sense inverted, or
 * on the KXM models NOTT makes the tested value directly.  The MOVT
 * arithmetic rule of the R0 pass (SUBC) runs here too.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/loptcom.h"
#include "KXLOPT/MAIN/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_r0_immediate.h"
#include "KXLOPT/PEEPHOLE/lopt_r0_internal.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

using namespace r0match;

namespace {

constexpr int32_t COMPARE_TST = 8;

bool is_kxm() { return opt_back_kx_cpu == 14 || opt_back_kx_cpu == 15; }

/* The definition is read only by one TST compare of it with itself: its
 * first and second operands. */
int32_t getTstOperandUses(ILNode* d, ILNode** a, ILNode** b)
{
    *a = nullptr;
    *b = nullptr;
    const RefPoint* r = RP(d);
    if (RP_Is(r, RF_HasDependenceFromOutside) || RP_Is(r, RF_PartOfDependenceIsOmitted))
        return 0;
    if (Dflow_IsSideEffectRef(d))
        LogicalError(__FILE__, __LINE__, 1, "ダミー変数には依存はない", nullptr);
    const ILNode* compare = nullptr;
    for (const Dependence* dep = r->DependenceList; dep && !(*a && *b); dep = dep->Next) {
        if (Dep_Kind(dep) != FLOW_DEPENDENCE)
            continue;
        ILNode* u = dep->OppositeSide;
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

int32_t movtTestBranchToBranch(ILNode* s0, ILNode** next)
{
    *next = stmtAfter(s0);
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
    ILNode* cs = stmtOf(a);
    if (!cs || cs != stmtOf(b) || cs != stmtAfter(stmtOf(xe)) || IL_GetBBlockOfNode(cs) != block ||
        !CflowIsStmtBefore(s0, cs))
        return 0;
    ILNode* r = IL_Kind(cs) == IL_LIL_ASSIGN ? IL_Op(cs, 1) : nullptr;
    if (!r || !IL_IsLilRefLeaf(r) || !isTbitRegLeaf(r) || !isRefPoint(r) || IL_Op(cs, 2) != Dflow_ParentAboveLinks(a))
        return 0;
    ILNode* only = nullptr;
    const bool all_uses_in_compare = getUniqTstUseRefPoint(xe, &only) != 0;
    if (is_kxm() && all_uses_in_compare && !checkDefineUseExist(t, s0, cs, 0)) {
        /* NOTT: T := NOT(T) in MOVT's place, the test goes */
        *next = stmtAfter(cs);
        registerTreeToReanalyze(s0);
        registerTreeToReanalyze(cs);
        ILNode* copy = IL_Op(s0, 2);
        ILNode* inv = IL_NewNode(IL_NOT);
        lilSetNodeAttr(inv, lilGetNodeAttr(t));
        IL_MoveOperandsAndReplace(copy, inv);
        replaceLeaf(x, r);
        Register_RefPoints_Of_Tree(s0);
        deleteStmt(cs);
        return 1;
    }
    if (checkDefineUseExist(t, s0, cs, 1))
        return 0;
    ILNode* v = soleUse(r);
    ILNode* br = v ? Dflow_ParentAboveLinks(v) : nullptr;
    if (!v || soleDef(v) != r || !br || IL_Kind(br) != IL_CONDITIONAL || IL_Op(br, 1) != v ||
        IL_GetBBlockOfNode(br) != block)
        return 0;
    *next = stmtAfter(br);
    registerTreeToReanalyze(br);
    registerTreeToReanalyze(cs);
    Lil_SetField(br, LF_IsBranchFalse, Lil_GetField(br, LF_IsBranchFalse) ? 0 : 1);
    ILNode* tc = IL_CopyTreeAlt(t);
    replaceLeaf(v, tc);
    Register_RefPoints_Of_Tree(br);
    registerTreeToReanalyze(s0);
    if (all_uses_in_compare)
        deleteStmt(s0);
    deleteStmt(cs);
    return 1;
}

void PatternMatchForComp(void)
{
    LoptScanRegLeaves();
    makeGeneralRegisterTable();
    for (BBlock* blk = current_scope->DFN_FirstBB; blk; blk = Cflow_Ext(blk)->DFN_Next) {
        for (ILNode* s = BBlock_GetEndStmt(blk, 1); s;) {
            ILNode* next = nullptr;
            if (opt_lopt_pattern_match_for_test_and_comp && movtArithmeticToSubc(s, &next)) {
                s = next;
                continue;
            }
            if (opt_lopt_pattern_match_for_test_and_branch && movtTestBranchToBranch(s, &next)) {
                s = next;
                continue;
            }
            s = stmtAfter(s);
        }
    }
}
