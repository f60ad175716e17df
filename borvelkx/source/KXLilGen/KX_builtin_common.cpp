/*
 * The helpers every family of builtin expansions shares: argument checks, the
 * reference operand of the call, the dedicated temporaries of the system
 * registers, SYS_CODE and MACHINE_CODE statements.
 */
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/mil_fields.h"
#include "KXLilGen/KX_builtin_family.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace kxbuiltin {

[[noreturn]] void not_available(const char* name)
{
    LogicalErrorf(__FILE__, __LINE__, 1, "LIL generation of the builtin %s is not available yet", name);
}

ILNode* reg(int32_t cls) { return lilGetConventionTemp(cls); }

ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext flags, ILNode** where)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, where ? where : &ignored, flags);
}

void emit_assign(ILNode* target, ILNode* value)
{
    ILNode* ignored = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, target, value, ATTR_VOID, &ignored, CONTEXT_NO_RESULT);
}

/* The argument expressions of a builtin that takes at most `max` of them,
 * each of the integer category (floating when asked) and none passed by
 * address; the count found.  A builtin that takes arguments needs the list. */
int32_t collect_args(ILNode* call, int32_t max, bool floating, ILNode** out)
{
    ILNode* list = IL_Op(call, 1);
    if (!list)
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    int32_t n = 0;
    for (ILNode* arg = IL_ListFirst(list); arg; arg = IL_NextElement(arg)) {
        if (n == max)
            LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
        ILNode* expr = IL_Op(arg, 1);
        const int32_t category = lilGetTypeCategory(lilGetExprAttrCode(expr));
        const bool ok = floating ? lilIsFloatCategory(category) : category == CAT_INT;
        if (!ok)
            LOGICAL_ERROR(1, "引数の型が異なる。");
        if (Arg_IsPassedByRef(arg))
            LOGICAL_ERROR(1, "引数がアドレス渡し。");
        out[n++] = expr;
    }
    return n;
}

/* The same for a builtin of exactly `count` arguments. */
void check_args(ILNode* call, int32_t count, bool floating, ILNode** out)
{
    ILNode* list = IL_Op(call, 1);
    if (count == 0) {
        if (list && IL_ListFirst(list))
            LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
        return;
    }
    if (collect_args(call, count, floating, out) != count)
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
}

/* The CALL's reference operand, detached; null without one. */
ILNode* detach_reference(ILNode* call)
{
    ILNode* ref = IL_Op(call, 3);
    if (!ref)
        return nullptr;
    if (IL_Kind(ref) != IL_OPT_ID)
        LOGICAL_ERROR(1, "callの第３子がopt_idでない");
    return IL_DetachNode(ref);
}

/* A leaf of its own for one more access of an expansion that touches memory
 * several times: a copy of the detached reference with its data-flow
 * information. */
ILNode* reference_copy(ILNode* detached)
{
    return detached ? Convert_Ref_Node_To_LIL(Copy_Tree_With_Dflow_Info(detached)) : nullptr;
}

/* A register list of the nodes given, in their order. */
ILNode* pair_of(std::initializer_list<ILNode*> nodes)
{
    ILNode* pair = IL_NewNode(IL_PAIR);
    for (ILNode* n : nodes)
        IL_ListAppend(pair, n);
    return pair;
}

/* The memory at base + displacement, accessed `size` bytes wide. */
MemOperand memory_at(ILNode* base, int32_t displacement, ILNode* leaf, int32_t size)
{
    return MemOperand{base, lilMakeImmediate((uint32_t)displacement, 0), leaf, (uintptr_t)size, MEMOP_IN_MEMORY};
}

/* The CALL's reference operand, detached and turned into its LIL leaf. */
ILNode* take_reference(ILNode* call)
{
    ILNode* ref = detach_reference(call);
    return ref ? Convert_Ref_Node_To_LIL(ref) : nullptr;
}

/* The leaf of a GBR-relative access, with the reference of the GBR area that
 * the access uses or defines chained to it. */
ILNode* gbr_reference(ILNode* call, bool uses, bool defines)
{
    ILNode* leaf = take_reference(call);
    if (leaf && opt_back_is_optimize) {
        ILNode* area = lilNewGbrMemRefPoint(uses, defines, lilGetNodeAttr(reg(REG_GBR)));
        if (area)
            Set_Alias_RefPoint(leaf, area, 1);
    }
    return leaf;
}

ILNode* sys_code(ILNode* operand, int32_t attr, ILNode* call, EvalContext flags, ILNode** where)
{
    ILNode* node = make(IL_SYS_CODE, operand, nullptr, attr, flags, where);
    ILNode* code = *where;
    lilSetThirdOperand(code, take_reference(call));
    IL_SetWordPtr(code, LIL_WORD_SYS_CODE_SYMBOL, lilGetSymbolOfIdNode(IL_Op(call, 2)));
    return node;
}

void emit_machine_code(int32_t code, ILNode* operand)
{
    ILNode* node = IL_NewNode(IL_MACHINE_CODE);
    lilSetNodeAttr(node, lilWordAttr());
    Lil_SetField(node, LF_MachineCodeOpCode, code);
    if (operand)
        IL_ListAppend(node, operand);
    lilAppendStmt(node);
}

} // namespace kxbuiltin
