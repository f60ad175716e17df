/*
 * Tree and leaf questions of the copy, load/store and extension passes.  A
 * pass that keeps a value in R0 over some statements refuses to keep it
 * across one that holds an immediate still to be revised (its expanded form
 * may borrow R0), and in R0 or R1 across a branch table.
 */
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"

#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/loptcom_stmt.h"
#include "KXLOPT/PEEPHOLE/loptzero.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"

namespace {

bool revise_immediate(const ILNode* n) { return IL_Kind(n) == IL_IMMEDIATE && Lil_GetField(n, LF_NeedRevise) != 0; }

/* The walk of both questions: the node itself, then its operands in order,
 * up to the first node of which `test` holds. */
template <typename Test> bool tree_has(const ILNode* t, Test test)
{
    if (!t)
        return false;
    if (test(t))
        return true;
    if (!IL_HasWalkableShape(t))
        LogicalError(__FILE__, __LINE__, 1, "子供の数がおかしい", nullptr);
    return IL_AnyChild(t, [&](const ILNode* c) { return tree_has(c, test); });
}

} // namespace

int32_t treeHasReviseImmediate(const ILNode* t) { return tree_has(t, revise_immediate) ? 1 : 0; }

int32_t treeHasBranchTable(const ILNode* t)
{
    return tree_has(t, [](const ILNode* n) { return IL_Kind(n) == IL_BRANCH_TABLE; }) ? 1 : 0;
}

int32_t getRegNoOfLilLeaf(const ILNode* leaf)
{
    if (!leaf)
        return 0;
    switch (IL_Kind(leaf)) {
    case IL_LIL_ID:
    case IL_LIL_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_REG:
    case IL_OPT_REG:
        return MD_GetRegisterNumberOfLeaf(leaf);
    default:
        return 0;
    }
}

int32_t isDifferentRegNo(const ILNode* a, const ILNode* b)
{
    const int32_t ra = getRegNoOfLilLeaf(a), rb = getRegNoOfLilLeaf(b);
    return ra != 0 && rb != 0 && ra != rb ? 1 : 0;
}

int32_t isSameRequiredReg(const ILNode* a, const ILNode* b)
{
    const int32_t ra = setRequiredRegNo(const_cast<ILNode*>(a), 0, 0);
    if (ra == 0)
        return 1;
    const int32_t rb = setRequiredRegNo(const_cast<ILNode*>(b), 0, 0);
    if (rb == 0)
        return 1;
    return ra == rb && setRequiredRegPart(const_cast<ILNode*>(a), 4, 0) == setRequiredRegPart(const_cast<ILNode*>(b), 4, 0)
               ? 1
               : 0;
}

int32_t demandedPrecisionOf(const ILNode* op, int32_t* compare) { return demandedPrecision(op, nullptr, 0, compare); }
