/*
 * Vector-library operations (see hopt_veclib.h).
 */
#include "hopt/hopt_veclib.h"

#include <cstring>

#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_reuse.h"

namespace {

/* The routines of the C library a vector routine can stand for, by the
 * option that selects them and the number of their floating operands. */
enum VecLibFamily { VEC_SQRT, VEC_POW, VEC_MATH };

// One recognised routine: the exact identifier a call must name, the option family that lets it be
// taken, and the number of floating arguments the call must have.
struct VecLibRoutine {
    const char* name;
    VecLibFamily family;
    int32_t operands;
};

// Searched linearly by exact name, so the double and float forms need separate rows. library_call
// has room for two operands, so a row with more could never match.
const VecLibRoutine kRoutines[] = {
    {"sqrt", VEC_SQRT, 1},  {"sqrtf", VEC_SQRT, 1},  {"pow", VEC_POW, 2},    {"powf", VEC_POW, 2},
    {"sin", VEC_MATH, 1},   {"sinf", VEC_MATH, 1},   {"cos", VEC_MATH, 1},   {"cosf", VEC_MATH, 1},
    {"tan", VEC_MATH, 1},   {"tanf", VEC_MATH, 1},   {"asin", VEC_MATH, 1},  {"asinf", VEC_MATH, 1},
    {"acos", VEC_MATH, 1},  {"acosf", VEC_MATH, 1},  {"atan", VEC_MATH, 1},  {"atanf", VEC_MATH, 1},
    {"atan2", VEC_MATH, 2}, {"atan2f", VEC_MATH, 2}, {"sinh", VEC_MATH, 1},  {"sinhf", VEC_MATH, 1},
    {"cosh", VEC_MATH, 1},  {"coshf", VEC_MATH, 1},  {"tanh", VEC_MATH, 1},  {"tanhf", VEC_MATH, 1},
    {"exp", VEC_MATH, 1},   {"expf", VEC_MATH, 1},   {"log", VEC_MATH, 1},   {"logf", VEC_MATH, 1},
    {"log10", VEC_MATH, 1}, {"log10f", VEC_MATH, 1},
};

// The options are read at each query, so a change of option takes effect at the next call that is
// classified. The three families are independent: with only the sqrt option on, "sqrtf" is
// accepted while "pow" and "sin" are refused.
bool family_selected(VecLibFamily f)
{
    switch (f) {
    case VEC_SQRT: return opt_hopt_vec_lib_sqrt != 0;
    case VEC_POW: return opt_hopt_vec_lib_pow != 0;
    case VEC_MATH: return opt_hopt_pv_vec_math != 0;
    }
    return false;
}

/* A call of one of the library's routines the options select, of floating
 * operands: the routine named is declared here and defined elsewhere (a
 * function of the unit's own by that name is no library routine). */
bool library_call(const ILNode* node, ILNode** a, ILNode** b)
{
    if (IL_Kind(node) != IL_CALL)
        return false;
    // Operand 2 of a call is the callee and operand 1 the argument list. A callee that is not a
    // plain identifier, such as a computed function pointer, leaves f null and the call is
    // refused.
    const ILNode* callee = IL_Op(node, 2);
    const DictSymbol* f = callee && IL_Kind(callee) == IL_ID ? IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL) : nullptr;
    if (!f || !f->Ident || Sym_Class(f) != CLASS_EXTERN_DECL)
        return false;
    const VecLibRoutine* routine = nullptr;
    // The lengths are compared first, which keeps memcmp within both strings and stops a prefix
    // from matching: "sinf" has length 4 and so never matches the row "sin".
    for (const VecLibRoutine& r : kRoutines)
        if ((int32_t)std::strlen(r.name) == f->Ident->length && !std::memcmp(r.name, f->Ident->text, (size_t)f->Ident->length))
            routine = &r;
    if (!routine || !family_selected(routine->family))
        return false;
    const ILNode* args = IL_Op(node, 1);
    ILNode* values[2] = {};
    int32_t count = 0;
    for (const ILNode* arg = args ? IL_ListFirst(args) : nullptr; arg; arg = IL_NextElement(arg)) {
        // The count is tested before the store below, so a third argument refuses the call instead
        // of writing past values[1]. One argument that is not floating refuses the whole call.
        if (count == 2 || IL_Kind(arg) != IL_ARG || !IL_Op(arg, 1) || !Hopt_HasFloatType(IL_Op(arg, 1)))
            return false;
        values[count++] = IL_Op(arg, 1);
    }
    // A declaration can be called with the wrong number of arguments: "pow" with one argument
    // stops here. For a one-operand routine *b is set to null, which later marks the missing
    // second operand.
    if (count != routine->operands)
        return false;
    *a = values[0];
    *b = values[1];
    return true;
}

} // namespace

bool Hopt_IsVecLibRoutineCall(const ILNode* node)
{
    ILNode* a = nullptr;
    ILNode* b = nullptr;
    /* the kind first: a node of an untyped kind (a structure assignment)
     * has header bits that are no type to ask */
    return node && IL_Kind(node) == IL_CALL && Hopt_HasFloatType(node) && library_call(node, &a, &b);
}

// Library calls are tried first, then the reciprocal, then general division and power. *out is
// cleared before any test, so a caller that ignores a false result sees null operands; out itself
// may be null when only the answer matters.
bool Hopt_ClassifyVecLibOperation(const ILNode* node, const Loop* loop, HoptVecLibOperation* out)
{
    HoptVecLibOperation parts {};
    if (out)
        *out = parts;
    if (!node || !loop || !Hopt_HasFloatType(node))
        return false;
    // These are operands of a binary operator. For a call the same positions hold the argument
    // list and the callee, which is why library_call is asked before a and b are examined.
    ILNode* a = IL_OperandCount(node) == 2 ? IL_Op(node, 1) : nullptr;
    ILNode* b = a ? IL_Op(node, 2) : nullptr;
    ILNode* first = nullptr;
    ILNode* second = nullptr;
    if (library_call(node, &first, &second)) {
        parts.first = first;
        parts.second = second;
    } else if (!a || !b || !Hopt_HasFloatType(a) || !Hopt_HasFloatType(b)) {
        return false;
    } else if (IL_Kind(node) == IL_DIV && IL_Kind(a) == IL_CONST && IsFloatConstEqual(a, 1.0)) {
        // A constant 1.0 over b belongs to the reciprocal option alone: with vec_lib_recp off it
        // is refused even when vec_lib_div is on, because the division branch is not reached.
        if (!opt_hopt_vec_lib_recp)
            return false;
        parts.first = b;
    } else if ((IL_Kind(node) == IL_DIV && opt_hopt_vec_lib_div) || (IL_Kind(node) == IL_POW && opt_hopt_vec_lib_pow)) {
        parts.first = a;
        parts.second = b;
    } else {
        return false;
    }
    // A vector operand is one that is not invariant in the loop. In x[i] / c with c unchanged by
    // the loop, first_is_vector is 1 and second_is_vector is 0; an absent second operand also
    // gives 0.
    parts.first_is_vector = !Hopt_IsLoopInvariantExp(parts.first, loop);
    parts.second_is_vector = parts.second && !Hopt_IsLoopInvariantExp(parts.second, loop);
    const ILNode* parent = IL_Parent(node);
    // Being operand 2 of the assignment makes the node its entire right side. In a = b / c + d the
    // division's parent is the addition, so the flag stays 0.
    parts.statement_form = parent && IL_Kind(parent) == IL_ASSIGN && IL_Op(parent, 2) == node;
    if (out)
        *out = parts;
    return true;
}

bool Hopt_IsVecLibLoop(const Loop* loop)
{
    int64_t step = 0;
    // The step is read only after Hopt_GetLoopConstStep has succeeded, since && stops at the first
    // failure. Negative steps pass this test; only zero is refused.
    return loop && Hopt_IsDoFormLoop(loop) && Hopt_IsSimpleInductionLoop(loop) && Hopt_IsInitialValueInvariant(loop) &&
           Hopt_GetLoopConstStep(loop, &step) && step != 0;
}

bool Hopt_IsVecLibReplaceableStmt(const ILNode* statement, const Loop* loop)
{
    ILNode* lhs = nullptr;
    ILNode* rhs = nullptr;
    // The target is checked before the value is classified, so an assignment to a scalar, as in s
    // = x[i] / y[i], is refused here.
    if (!Hopt_GetAssignOperands(statement, &lhs, &rhs) || !lhs || !rhs || !Hopt_IsLoopIndexedArrayElement(lhs, loop))
        return false;
    HoptVecLibOperation op{};
    if (!Hopt_ClassifyVecLibOperation(rhs, loop, &op) || !op.statement_form)
        return false;
    const auto array_operand = [loop](const ILNode* operand) {
        return !operand || Hopt_IsLoopIndexedArrayElement(operand, loop);
    };
    // Each operand present must vary and be an indexed element: a[i] = b[i] / c[i] passes, as does
    // a[i] = 1.0 / b[i] with its null second operand, but a[i] = b[i] / c with an invariant c does
    // not.
    return op.first_is_vector && (!op.second || op.second_is_vector) && array_operand(op.first) &&
           array_operand(op.second);
}
