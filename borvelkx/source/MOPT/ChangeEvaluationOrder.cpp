/*
 * Evaluation order: in every commutative two-operand operation (ADD, MUL,
 * MAX, MIN) the operand that needs more registers goes first, so that it is
 * evaluated first.  The estimate of a tree is the number of its nodes whose
 * kind occupies a register; the tree is ordered bottom-up.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_cpu.h"
#include "MOPT/moptcom.h"

namespace {

bool statement_changed;

/* The variable the statement assigns, and whether the tree registerReduction
 * last returned from reads it. */
const Object* destination;
bool reads_destination;

bool is_destination_read(const ILNode* n)
{
    return destination && Dflow_IsRefNode(n) && RP(n) && RP(n)->Object == destination;
}

bool occupies_register(int32_t k)
{
    switch (k) {
    case IL_ABS: case IL_ADD: case IL_ADDRESS: case IL_ARG: case IL_ARRAY_BASE: case IL_ARRAY_CAST:
    case IL_BIT_AND: case IL_BIT_ASSIGN: case IL_BIT_COMP: case IL_BIT_CONV: case IL_BIT_INDEX: case IL_BIT_NOT:
    case IL_BIT_OR: case IL_BIT_XOR: case IL_BYTE_INDEX: case IL_CALL: case IL_CASE_LABEL: case IL_CASE_LIST:
    case IL_COMP: case IL_CONST: case IL_CONV: case IL_DIV: case IL_ID: case IL_INDIRECT: case IL_ISHIFT:
    case IL_LIB_CALL: case IL_LSHIFT: case IL_MAX: case IL_MEMBER: case IL_MIN: case IL_MINUS: case IL_MOD:
    case IL_MUL: case IL_OPT_ID: case IL_OPT_TEMP: case IL_POW: case IL_RANGE: case IL_RETURN: case IL_ROUND:
    case IL_RSHIFT: case IL_SCALE_INDEX: case IL_SQUARE_ROOT: case IL_STR_ASSIGN: case IL_STR_COMP:
    case IL_STR_INIT: case IL_SUB: case IL_SUBSCRIPT_INDEX: case IL_SUBSCRIPT_LIST: case IL_SUBSTR: case IL_TEMP:
    case IL_TYPE_CAST:
        return true;
    default:
        return false;
    }
}

/* Operands of one type, neither of them an address. */
bool same_operand_types(const ILNode* n)
{
    const ILNode* a = IL_Op(n, 1);
    const ILNode* b = IL_Op(n, 2);
    const int32_t code = NodeAttrCode(a);
    return code != ATTR_POINTER && code == NodeAttrCode(b) && NodeAttrCode(n) != ATTR_POINTER;
}

/* An operation the target does through a runtime routine: its operands are
 * the routine's arguments, which go out second first (the second is pushed
 * or placed before the first is evaluated), so the heavier operand first
 * keeps the other one waiting in a register or on the stack through all of
 * its evaluation. */
bool through_runtime(const ILNode* n)
{
    switch (NodeAttrCode(n)) {
    case ATTR_FLOAT_4: return !MD_CpuHasFpu();
    case ATTR_FLOAT_8: return !MD_CpuHasDoubleFpu();
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8: return IL_Kind(n) == IL_MUL;
    default: return false;
    }
}

/* A constant, through its conversions and a negation (-1 is the negation of
 * 1 until folding): the second operand of an operation is where its
 * immediate form takes it. */
bool is_constant(const ILNode* n)
{
    while (n && (IL_Kind(n) == IL_CONV || IL_Kind(n) == IL_TYPE_CAST || IL_Kind(n) == IL_MINUS))
        n = IL_Op(n, 1);
    return n && IL_Kind(n) == IL_CONST;
}

} // namespace

int32_t registerReduction(ILNode* n)
{
    if (!n)
        return 0;
    int32_t c1 = 0, c2 = 0, sum = 0;
    bool reads = false, first_reads = false;
    if (!IL_HasWalkableShape(n))
        LogicalError("MOPT/ChangeEvaluationOrder", __LINE__, 1,
                     "subexpression elimination error. excuse me.(;_;)\n         mopt register reduction: children are invalid.",
                     nullptr);
    /* a binary node's two counts decide the swap below */
    const bool binary = IL_OperandCount(n) == 2;
    IL_ForEachChildAt(n, [&](ILNode* c, int operand) {
        const int32_t count = registerReduction(c);
        if (binary)
            (operand == 1 ? c1 : c2) = count;
        sum += count;
        if (binary && operand == 1)
            first_reads = reads_destination;
        reads = reads || reads_destination;
    });
    if (occupies_register(IL_Kind(n)))
        ++sum;
    const int32_t k = IL_Kind(n);
    if ((k == IL_ADD || k == IL_MUL || k == IL_MAX || k == IL_MIN) && c1 < c2) {
        if (!IL_Op(n, 1) || !IL_Op(n, 2))
            LogicalError("MOPT/ChangeEvaluationOrder", __LINE__, 1,
                         "subexpression elimination error. excuse me.(;_;)\n         mopt registerReduction : son is null.",
                         nullptr);
        /* the base of an address sum stays first: code generation takes the
         * first operand of a pointer ADD for the base */
        /* a first operand that reads the assigned variable is the update
         * x = x op ...: evaluated first, it computes in x's own register */
        if (same_operand_types(n) && !through_runtime(n) && !first_reads && !is_constant(IL_Op(n, 2))) {
            IL_SwapNodes(IL_Op(n, 1), IL_Op(n, 2));
            statement_changed = true;
        }
    }
    reads_destination = reads || is_destination_read(n);
    return sum;
}

void ChangeEvaluationOrder(void)
{
    Dflow_Begin_Deferred_Update();
    if (current_scope)
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
            if (!b->Stmt)
                continue;
            for (ILNode* h : IL_Stmts(b)) {
                ILNode* s = IL_Op(h, 1);
                if (!s)
                    continue;
                statement_changed = false;
                const ILNode* target = IL_Kind(s) == IL_ASSIGN ? IL_Op(s, 1) : nullptr;
                destination = target && Dflow_IsRefNode(target) && RP(target) ? RP(target)->Object : nullptr;
                registerReduction(s);
                if (statement_changed)
                    Register_RefPoints_Of_Tree(s);
            }
        }
    Dflow_End_Deferred_Update();
}
