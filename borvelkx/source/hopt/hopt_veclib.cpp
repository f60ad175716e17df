/*
 * Vector-library operations (see hopt_veclib.h).
 */
#include "hopt/hopt_veclib.h"

#include "ConstFold/calculate.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_reuse.h"

bool Hopt_ClassifyVecLibOperation(const ILNode* node, const Loop* loop, HoptVecLibOperation* out)
{
    HoptVecLibOperation parts {};
    if (out)
        *out = parts;
    if (!node || !loop || !Hopt_HasFloatType(node))
        return false;
    ILNode* a = IL_OperandCount(node) == 2 ? IL_Op(node, 1) : nullptr;
    ILNode* b = a ? IL_Op(node, 2) : nullptr;
    if (!a || !b || !Hopt_HasFloatType(a) || !Hopt_HasFloatType(b))
        return false;
    if (IL_Kind(node) == IL_DIV && IL_Kind(a) == IL_CONST && IsFloatConstEqual(a, 1.0)) {
        if (!opt_hopt_vec_lib_recp)
            return false;
        parts.first = b;
    } else if ((IL_Kind(node) == IL_DIV && opt_hopt_vec_lib_div) || (IL_Kind(node) == IL_POW && opt_hopt_vec_lib_pow)) {
        parts.first = a;
        parts.second = b;
    } else {
        return false;
    }
    parts.first_is_vector = !Hopt_IsLoopInvariantExp(parts.first, loop);
    parts.second_is_vector = parts.second && !Hopt_IsLoopInvariantExp(parts.second, loop);
    const ILNode* parent = IL_Parent(node);
    parts.statement_form = parent && IL_Kind(parent) == IL_ASSIGN && IL_Op(parent, 2) == node;
    if (out)
        *out = parts;
    return true;
}

bool Hopt_IsVecLibLoop(const Loop* loop)
{
    int64_t step = 0;
    return loop && Hopt_IsDoFormLoop(loop) && Hopt_IsSimpleInductionLoop(loop) && Hopt_IsInitialValueInvariant(loop) &&
           Hopt_GetLoopConstStep(loop, &step) && step != 0;
}

bool Hopt_IsVecLibReplaceableStmt(const ILNode* statement, const Loop* loop)
{
    ILNode* lhs = nullptr;
    ILNode* rhs = nullptr;
    if (!Hopt_GetAssignOperands(statement, &lhs, &rhs) || !lhs || !rhs || !Hopt_IsLoopIndexedArrayElement(lhs, loop))
        return false;
    HoptVecLibOperation op{};
    if (!Hopt_ClassifyVecLibOperation(rhs, loop, &op) || !op.statement_form)
        return false;
    const auto array_operand = [loop](const ILNode* operand) {
        return !operand || Hopt_IsLoopIndexedArrayElement(operand, loop);
    };
    return op.first_is_vector && (!op.second || op.second_is_vector) && array_operand(op.first) &&
           array_operand(op.second);
}
