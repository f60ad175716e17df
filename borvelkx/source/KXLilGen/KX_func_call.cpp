/*
 * Lowering of one MIL CALL to a LIL MACHINE_CALL: the arguments that travel
 * in registers become ARG_REGs bound to the registers that the parameter
 * expansion chose, the callee is the function's symbol (or a computed
 * address, or the TBR table), and the value lands in a temporary bound to the
 * result register of the convention.  Arguments that travel on the stack and
 * results returned in memory need the outgoing-area builders, which this
 * generator does not have yet: such a call ends as an internal error that
 * says so.
 */
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/mil_fields.h"
#include "KXLilGen/lil_gen.h"

ILNode* lilCopyArgToTemp(ILNode* value, int32_t attr)
{
    ILNode* ignored = nullptr;
    switch (IL_Kind(value)) {
    case IL_LIL_ID: case IL_LIL_TEMP: case IL_LIL_OPT_ID: case IL_LIL_OPT_TEMP: case IL_BASE_ADDRESS: {
        const bool integer = Attr_KindOfTypeCode(IL_GetNodeType(value).TypeCode) == ATTR_KIND_INTEGER;
        return lilMakeNode(integer ? IL_INT_COPY : IL_FLOAT_COPY, value, nullptr, attr, &ignored, CONTEXT_DEFAULT);
    }
    case IL_LIL_CONST:
    case IL_IMMEDIATE: return lilMakeNode(IL_LOAD_CONSTANT, value, nullptr, attr, &ignored, CONTEXT_DEFAULT);
    default: LOGICAL_ERROR(1, "ARGノード不正");
    }
}

void lilBindCallResultReg(ILNode* call, int32_t attr)
{
    ILNode* parent = IL_ParentThroughLinks(call);
    if (!parent || IL_Kind(parent) != IL_LIL_ASSIGN)
        return;
    ILNode* target = IL_Op(parent, 1);
    int32_t reg = 0;
    switch (lilGetTypeCategory(attr)) {
    case CAT_INT: reg = KXREG_R0; break;
    case CAT_FLOAT:
        if (attr == ATTR_FLOAT_8) {
            if (!lilCpuHasDoubleFpu())
                LOGICAL_ERROR(1, "関数戻り値の型がおかしい");
            reg = KXREG_DR0;
        } else {
            reg = lilCpuHasFpu() ? KXREG_FR0 : KXREG_R0;
        }
        break;
    default: return;
    }
    if (IL_Kind(target) == IL_PAIR) {
        ILNode* first = IL_ListFirst(target);
        if (!first)
            LOGICAL_ERROR(1, "そんなに子供はない");
        target = first;
    }
    lilSetNodeRegister(target, reg);
}

static ILNode* lower_callee(ILNode* expr, DictSymbol** symbol)
{
    *symbol = nullptr;
    const int32_t k = IL_Kind(expr);
    if ((k == IL_ID || k == IL_OPT_ID)) {
        DictSymbol* s = lilGetSymbolOfIdNode(expr);
        if (s && Sym_Kind(s) == KIND_FUNCTION) {
            *symbol = s;
            if (KX_Cominf && KX_Option_Is_Tbr() == 1)
                return lilGetConventionTemp(CONV_TBR);
            ILNode* n = IL_NewNode(IL_LIL_ID);
            lilSetNodeAttr(n, ATTR_VOID);
            IL_SetWordPtr(n, LIL_WORD_ID_SYMBOL, s);
            return n;
        }
    }
    if (k == IL_ADDRESS && IL_Op(expr, 1) && IL_Kind(IL_Op(expr, 1)) == IL_ID)
        return lower_callee(IL_Op(expr, 1), symbol);
    /* a pointer to a function: call through its value */
    return lilGenExpr(expr, CONTEXT_DEFAULT).part[0];
}

static ILNode* lower_arguments(ILNode* arg_list, EvalContext extra)
{
    ILNode* list = IL_NewNode(IL_ARG_REG_LIST);
    if (!arg_list)
        return list;
    const bool skip_last = (IL_Header(arg_list) & ARG_LIST_HAS_RETURN_TYPE) != 0;
    ILNode* last = IL_ListLast(arg_list);
    for (ILNode* l = IL_ListFirst(arg_list); l; l = IL_NextElement(l)) {
        if (skip_last && l == last)
            break;
        ILNode* arg = l;
        const int32_t reg = Arg_RegNo(arg);
        if (reg == 0 || (Arg_Flags(arg) & ARG_IS_PASSED_BY_REF))
            LOGICAL_ERROR(1, "LIL generation of stack arguments is not available yet");
        ILNode* expr = IL_Op(arg, 1);
        const int32_t attr = lilGetExprAttrCode(expr);
        const int32_t category = lilGetTypeCategory(attr);
        if (category != CAT_INT && category != CAT_FLOAT)
            LOGICAL_ERROR(1, "引数の型がおかしい");
        Result r = lilGenExpr(expr, CONTEXT_DEFAULT | extra);
        ILNode* value = r.part[0];
        if (!value)
            LOGICAL_ERROR(1, "パラメタ型不正");
        if (opt_lilgen_kxc_arg_to_temp || !lilIsRegisterLeaf(value))
            value = lilCopyArgToTemp(value, attr);
        lilSetNodeRegister(value, reg);
        ILNode* arg_reg = IL_NewNode(IL_ARG_REG);
        lilSetArgRegTypeKind(arg_reg, 3);
        IL_SetWord32(arg_reg, LIL_WORD_ARG_REG_ATTR, attr);
        IL_SetOp(arg_reg, 1, value);
        IL_SetParent(value, arg_reg);
        IL_ListAppend(list, arg_reg);
    }
    return list;
}

Result lilGenCall(ILNode* call, EvalContext context)
{
    if (IL_Kind(call) == IL_LIB_CALL)
        LOGICAL_ERROR(1, "LIB_CALLノード不正");
    ILNode* ref = IL_Op(call, 3);
    if (ref && IL_Kind(ref) != IL_OPT_ID)
        LOGICAL_ERROR(1, "callの第３子がopt_idでない");
    if (ref && IL_Op(call, 1))
        Make_Dummy_Refs_Of_Args(call, IL_Op(call, 1));
    DictSymbol* symbol = nullptr;
    ILNode* callee = lower_callee(IL_Op(call, 2), &symbol);
    const bool is_void = (context & CONTEXT_VALUE_NOT_NEEDED) != 0;
    int32_t attr = is_void ? ATTR_VOID : lilGetExprAttrCode(call);
    ILNode* list = lower_arguments(IL_Op(call, 1), CONTEXT_DEFAULT);

    ILNode* machine_call = nullptr;
    const int32_t category = lilGetTypeCategory(attr);
    if (category != CAT_INT && category != CAT_FLOAT && category != CAT_VOID)
        LOGICAL_ERROR(1, "LIL generation of results returned in memory is not available yet");
    Result r = {};
    EvalContext c = category == CAT_VOID ? CONTEXT_NO_RESULT : (context & ~CONTEXT_VALUE_NOT_NEEDED);
    r.part[0] = lilMakeNode(IL_MACHINE_CALL, list, callee, attr, &machine_call, c);
    uint32_t flags = (uint32_t)IL_Word(machine_call, LIL_WORD_CALL_FLAGS);
    flags = (flags | 1u | (1u << 12)) & ~(2u | 4u);
    flags |= ((uint32_t)IL_Word32(call, PE_WORD_CALL_FLAGS) >> 1 & 0xFu) << 13;
    IL_SetWord(machine_call, LIL_WORD_CALL_FLAGS, flags);
    IL_SetWordPtr(machine_call, LIL_WORD_CALL_SYMBOL, symbol);
    if (ref)
        lilSetThirdOperand(machine_call, Convert_Ref_Node_To_LIL(IL_DetachNode(ref)));
    if (category != CAT_VOID)
        lilBindCallResultReg(machine_call, attr);
    return r;
}
