/*
 * Removal of a DSP shift by zero that only feeds a 16-bit fixed-point store
 * (after allocation): d := PSHL(b, #0), with DSR written beside it and read
 * by nobody, and the store of d alone: the store takes b and the shift goes.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_dsp_zero_shift.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t DSP_PSHL = 15, COMBINE_UPDATE = 7;

bool is_kind(const ILNode* n, int32_t k) { return n && IL_Kind(n) == k; }

} // namespace

/* The shifted operand b of d := PSHL(b, #0) (the 16-bit form, DSR beside d
 * and unread), or null. */
ILNode* getDspZeroShiftOperand(ILNode* d)
{
    // The walk goes up from d: its parent must be the destination pair and the pair's parent the
    // assignment, so a d assigned directly, without a pair, ends here with null.
    ILNode* pair = IL_ParentThroughLinks(d);
    ILNode* s = pair ? IL_ParentThroughLinks(pair) : nullptr;
    if (!is_kind(s, IL_LIL_ASSIGN))
        return nullptr;
    ILNode* op = IL_Op(s, 2);
    if (!is_kind(op, IL_LIL_DSP) || Lil_GetField(op, LF_LilDspCode) != DSP_PSHL || (IL_Word(op, 4) & 0xF) != 2)
        return nullptr;
    ILNode* b = IL_Op(op, 1);
    // The count starts at -1 and must come back as 0: PSHL(b, #0) passes, PSHL(b, #1) does not.
    int32_t count = -1;
    if (!b || !IL_Op(op, 2) || !isIntConstOrImmediate(IL_Op(op, 2), &count) || count != 0)
        return nullptr;
    ILNode* dst = IL_Op(s, 1);
    // Once the shift has matched, a destination other than a pair of two is an internal error, not
    // a mere mismatch.
    if (!is_kind(dst, IL_PAIR) || IL_ListLength(dst) != 2)
        fail(__LINE__, "PAIRがおかしい");
    ILNode* first = IL_ListFirst(dst);
    ILNode* dsr = IL_NextElement(first);
    // d and b must share one register. The store reads b later than the shift did, and d reaching
    // the store means that register still holds the value there.
    if (first != d || getRegNoOfLilLeaf(first) != getRegNoOfLilLeaf(b) || getRegNoOfLilLeaf(first) == 0)
        return nullptr;
    // The write of DSR goes with the shift, so a dependence on it, inside or outside, keeps the
    // statement.
    if (getRegNoOfLilLeaf(dsr) != KXREG_DSR || !isFullRefPointLeaf(dsr) || RP_Is(RP(dsr), RF_HasDependenceToOutside) ||
        RP(dsr)->DependenceList)
        return nullptr;
    return b;
}

// Works backwards from the store: the stored value leads to its definition d, and d to the shift.
// Returns 1 if the store was rewritten, 0 with nothing changed.
int32_t deleteDspZeroShift(ILNode* s0)
{
    ILNode* s = s0;
    // In a combined statement of this type the store is looked for in the second element.
    if (is_kind(s, IL_COMBINE) && Lil_GetField(s, LF_CombineType) == COMBINE_UPDATE) {
        ILNode* e = IL_ListFirst(s);
        s = e ? IL_NextElement(e) : nullptr;
    }
    if (!is_kind(s, IL_LIL_ASSIGN) || !is_kind(IL_Op(s, 1), IL_STORE))
        return 0;
    ILNode* st = IL_Op(s, 1);
    if (Lil_TypeKind(st) != ATTR_KIND_FIXED || Lil_GetField(st, LF_StoreByteSize) != 2)
        return 0;
    ILNode* v = IL_Op(s, 2);
    if (!isFullRefPointLeaf(v))
        return 0;
    ILNode* d = nullptr;
    if (!Get_Flow_Dep_Chain(v, &d) || !d || RP_Type(RP(d)) != TRUE_REF || !isFullRefPointLeaf(d))
        return 0;
    // A second reader of d would lose its definition when the shift is deleted.
    ILNode* only = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(d, &only) || only != v)
        return 0;
    ILNode* ds = stmtOfNode(d);
    if (!ds || IL_GetBBlockOfNode(ds) != IL_GetBBlockOfNode(stmtOfNode(v)) || !CflowIsStmtBefore(ds, v))
        return 0;
    ILNode* b = getDspZeroShiftOperand(d);
    if (!b)
        return 0;
    // Both statements are registered while their old references are still in place.
    registerTreeToReanalyze(ds);
    registerTreeToReanalyze(stmtOfNode(v));
    // b leaves the shift's tree first, or deleting that statement would take it along.
    IL_DetachNode(b);
    IL_SwapNodes(v, b);
    IL_FreeTree(IL_DetachNode(v));
    BBlock_DeleteStmt(ds, 1);
    // In its new place b is a new reference of the store's statement, so it is registered before
    // the reanalysis.
    Register_RefPoints_Of_Tree(b);
    registerTreeToReanalyze(stmtOfNode(b));
    Reanalyze_Registered_Objects();
    return 1;
}

void LoptPatternMatchForDSPZeroRound(void)
{
    LoptForEachStmt(deleteDspZeroShift, true);
}
