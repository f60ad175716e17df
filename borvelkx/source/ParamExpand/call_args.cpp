/*
 * Call results and argument operands.  Before LIL generation every operand that
 * the calling convention or a runtime routine takes from memory must denote an
 * object with an address, and every value that a call returns through memory
 * must land in a variable.  Each rewrite here leaves the node alone, stores the
 * expression into a compiler variable, gives a constant a literal location, or
 * changes the flags of an ARG.
 */
#include "ParamExpand/call_args.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/temp_vars.h"
#include "Storage/storage_literals.h"

#define ArgError(source, text) LogicalError("ParamExpand/" source, __LINE__, 1, (text), nullptr)

namespace {

bool IsArg(const ILNode* n) { return n && IL_Kind(n) == IL_ARG; }
bool IsCallKind(const ILNode* n) { return n && (IL_Kind(n) == IL_CALL || IL_Kind(n) == IL_LIB_CALL); }
bool IsConst(const ILNode* n) { return n && IL_Kind(n) == IL_CONST; }

/* Option param,is_address_return_to_param, which holds only with a dynamic stack. */
bool IsAddressReturnToParam(void) { return opt_lilgen_kxc_dynamic_stack && opt_param_is_address_return_to_param; }

void Store(ILNode* expr) { PE_AssignToTemp(expr, CLASS_AUTO, PE_CHAIN_AUTO); }

void Literal(ILNode* constant)
{
    if (Csym* c = IL_WordPtr<Csym>(constant, IL_WORD_SYMBOL))
        PE_EnsureConstLocation(c);
}

void SetArgFlags(ILNode* arg, uint32_t set, uint32_t clear)
{
    IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)((Arg_Flags(arg) | set) & ~clear));
}

} // namespace

void PE_EnsureConstLocation(Csym* constant)
{
    if (Storage_ConstNeedsLiteral(constant))
        return; /* storage allocation gives it a literal anyway */
    for (const Csym* c = Dict_CurrentUnit->int_csym_chain; c; c = c->Next)
        if (c == constant)
            return;
    constant->Next = Dict_CurrentUnit->int_csym_chain;
    Dict_CurrentUnit->int_csym_chain = constant;
}

bool hasLongReturnValue(const ILNode* call)
{
    if (!IsCallKind(call))
        ArgError("CallWithLongReturnValue", "hasLongReturnValueの引数が関数コールノードでない。");
    const int32_t code = PE_NodeAttrCode(call);
    switch (code) {
    case ATTR_VOID:
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1:
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2:
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER:
    case ATTR_FLOAT_4:
    case ATTR_COMPLEX_8:
    case ATTR_STRING:
        return false;
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
    case ATTR_SIGNED_FIXED_2:
    case ATTR_SIGNED_FIXED_4:
    case ATTR_SIGNED_ACCUM_4:
    case ATTR_SIGNED_ACCUM_8:
        return opt_param_is_64bit_return != 0;
    case ATTR_FLOAT_8:
        return !MD_CpuHasDoubleFpu() && opt_param_is_64bit_return;
    case ATTR_FLOAT_16:
    case ATTR_COMPLEX_16:
    case ATTR_COMPLEX_32:
    case ATTR_OTHER:
        return true;
    case ATTR_STRUCTURE:
        return IL_GetNodeType(call).Attribute > 8;
    default:
        ArgError("CallWithLongReturnValue", "当該CALL,LIB_CALLノードのAttributeの値が異常。");
    }
}

void ExpandCallWithLongReturnValue(ILNode* call)
{
    if (!IsCallKind(call))
        ArgError("CallWithLongReturnValue", "処理対象ノードがCALLでもLIB_CALLでもない。");
    const ILNode* parent = IL_ParentThroughLinks(call);
    if (parent) {
        const int32_t kind = IL_Kind(parent);
        if (kind == IL_ASSIGN || kind == IL_BIT_ASSIGN || kind == IL_STR_ASSIGN)
            return;
        if (kind == IL_ARG && IsAddressReturnToParam())
            return;
    }
    if (hasLongReturnValue(call))
        Store(call);
}

void ExpandOmittedArgument(ILNode* arg)
{
    if (!IsArg(arg))
        ArgError("OmittedArgment", "処理対象がARGでない。");
    if (IL_Op(arg, 1))
        return;
    if ((Arg_Flags(arg) & ARG_NEXT_ARG_IS_STRING_LENGTH) || PE_NodeAttrCode(arg) == ATTR_STRING)
        return;
    ILNode* zero = PE_MakeIntConst(opt_param_mode64bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4, 0);
    IL_SetOp(arg, 1, zero);
    IL_SetParent(zero, arg);
    const TypePair t = IL_GetNodeType(zero);
    IL_SetNodeType(arg, t.Attribute, t.TypeCode);
    SetArgFlags(arg, ARG_IS_USED, ARG_IS_PASSED_BY_REF | ARG_IS_DEFD);
}

void ExpandLongActualValueParam(ILNode* arg)
{
    if (!IsArg(arg))
        ArgError("LongActualValueParam", "処理対象ノードがARGでない。");
    if (!Arg_IsPassedByRef(arg) && IL_NodeByteSize(arg) > 8)
        SetArgFlags(arg, ARG_IS_PASSED_BY_REF, 0);
}

void ExpandActualAddressParamOfExp(ILNode* arg)
{
    if (!IsArg(arg))
        ArgError("ActualAddressParamOfExp", "処理対象がARGノードでない。");
    ILNode* operand = IL_Op(arg, 1);
    if (!Arg_IsPassedByRef(arg) || !operand)
        return;
    const int32_t kind = IL_Kind(operand);
    const bool array_name = kind == IL_ARRAY_BASE || kind == IL_ARRAY_BASE_MEMBER || kind == IL_ARRAY_CAST;
    if (!array_name && (kind == IL_TYPE_CAST || !PE_IsNameKind(kind)))
        Store(operand);
}

void ExpandIntConstArg(ILNode* arg)
{
    if (!IsArg(arg))
        ArgError("IntConst", "処理対象がARGでない。");
    if (Arg_IsPassedByRef(arg) && IsConst(IL_Op(arg, 1)))
        Literal(IL_Op(arg, 1));
}

void EnsureConstLocationOfNode(ILNode* node)
{
    if (IsConst(node))
        Literal(node);
}

void ExpandChildHasNotAddress(ILNode* node)
{
    bool must = false;
    int32_t operands = 2;
    switch (IL_Kind(node)) {
    case IL_DIV:
    case IL_MOD:
    case IL_MUL:
    case IL_DSP:
        must = false;
        break;
    case IL_POW: {
        const int32_t code = PE_NodeAttrCode(node);
        const ILNode* exponent = IL_Op(node, 2);
        const bool small_integer_exponent =
            IsConst(exponent) && PE_NodeAttrCode(exponent) >= ATTR_SIGNED_INT_1 &&
            PE_NodeAttrCode(exponent) <= ATTR_UNSIGNED_INT_4;
        must = !((code == ATTR_FLOAT_4 || code == ATTR_FLOAT_8) && small_integer_exponent);
        break;
    }
    case IL_SQUARE_ROOT:
        must = PE_NodeAttrCode(node) == ATTR_FLOAT_16;
        operands = 1;
        break;
    case IL_TYPE_CAST: {
        ILNode* operand = IL_Op(node, 1);
        if (operand && !PE_HasAddress(operand))
            Store(operand);
        return;
    }
    default:
        ArgError("ChildHasNotAddress",
                 "子どもを展開する必要のないノードが処理対象として指定された。ExpandChildHasNotAddressを無駄にコールしている。");
    }
    if (!must)
        return;
    for (int32_t i = 1; i <= operands; ++i) {
        ILNode* operand = IL_Op(node, i);
        if (!operand || PE_HasAddress(operand))
            continue;
        if (IsConst(operand))
            Literal(operand);
        else
            Store(operand);
    }
}
