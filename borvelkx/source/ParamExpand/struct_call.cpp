/*
 * Results returned through memory (target PPC).  A function value that does not
 * come back in registers (a structure or union, a long long, a double on a model
 * without double registers, a fixed-point value) travels through memory: the
 * caller passes the address of the place that receives it as a hidden first
 * argument, passed by reference, and the callee stores its result there.  The
 * caller side rewrites every call and every assignment of a call; the callee side
 * makes the function's result symbol its first parameter and turns each return of
 * a value into an assignment to it.
 */
#include "ParamExpand/struct_call.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/max_arg_area.h"
#include "ParamExpand/temp_vars.h"

#define StructCallError(text) LogicalError("ParamExpand/StructCallForPower", __LINE__, 1, (text), nullptr)

namespace {

enum ResultClass { RC_NONE, RC_DOUBLE, RC_FIXED, RC_LONG, RC_AGGREGATE };

bool IsCallKind(const ILNode* n) { return n && (IL_Kind(n) == IL_CALL || IL_Kind(n) == IL_LIB_CALL); }
bool IsIdKind(const ILNode* n) { return n && (IL_Kind(n) == IL_ID || IL_Kind(n) == IL_OPT_ID); }

/* Class of a (Type, ATTR code) pair that is neither a pointer nor an array. */
ResultClass ClassOfCode(int32_t type, int32_t code)
{
    if (type == ATTR_KIND_FLOAT && code == ATTR_FLOAT_8 && !MD_CpuHasDoubleFpu()) return RC_DOUBLE;
    if (type == ATTR_KIND_FIXED && (code == ATTR_SIGNED_FIXED_2 || code == ATTR_SIGNED_FIXED_4))
        return RC_FIXED;
    if (type == ATTR_KIND_ACCUM && (code == ATTR_SIGNED_ACCUM_4 || code == ATTR_SIGNED_ACCUM_8))
        return RC_FIXED;
    if (type == ATTR_KIND_INTEGER && (code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8))
        return RC_LONG;
    return RC_NONE;
}

ResultClass ClassOfNode(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if (t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_ARRAY))
        return RC_NONE;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE)
        return RC_AGGREGATE;
    return ClassOfCode(Attr_KindOfType(t), PE_NodeAttrCode(n));
}

bool IsWide(ResultClass c) { return c == RC_DOUBLE || c == RC_FIXED || c == RC_LONG; }

/* Calls that keep their value whatever its class: a CALL with flag bit 0, a
 * LIB_CALL with flag bit 2. */
bool CallIsExempt(const ILNode* call)
{
    const uint32_t flags = Call_Flags(call);
    return IL_Kind(call) == IL_CALL ? (flags & 1u) != 0 : (flags & 4u) != 0;
}

/* Whether the destination of an assignment refers to a volatile object: a
 * volatile access anywhere in it, or a volatile-qualified symbol. */
bool RefersToVolatile(const ILNode* n)
{
    if (!n)
        return false;
    if (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE)
        return true;
    if (IsIdKind(n)) {
        /* an optimized temporary has no symbol, and its type says all */
        const DictSymbol* s = PE_FindSymbolOfName(n);
        return s && Sym_Is(s, TI_IS_VOLATILE_QUALIFIED);
    }
    return IL_AnyChild(n, RefersToVolatile);
}

/* Moves a call into a compiler variable; answers the assignment that holds it. */
ILNode* MoveCallToTemp(ILNode* call)
{
    PE_AssignToTemp(call, CLASS_AUTO, PE_CHAIN_AUTO);
    return IL_ParentThroughLinks(call);
}

/* Class of a result symbol, or RC_NONE when it does not go through memory. */
ResultClass ClassOfResultSymbol(const DictSymbol* s)
{
    if (!s || Sym_Is(s, TI_IS_ARRAY))
        return RC_NONE;
    if (Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION))
        return Sym_DeclaredType(s) == DT_COMPLEX ? RC_NONE : RC_AGGREGATE;
    if (Sym_DeclaredType(s) == DT_POINTER)
        return RC_NONE;
    return ClassOfCode(Sym_Type(s), PE_SymbolAttrCode(s));
}

/* Whether a destination holds a call's value as the callee stores it: the
 * same ATTR code, or the other signedness of a long long. */
bool TakesResultAsIs(const ILNode* destination, const ILNode* call)
{
    if (IL_GetNodeType(destination).TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_ARRAY | TYPECODE_IS_STRUCTURE))
        return false;
    const int32_t d = PE_NodeAttrCode(destination);
    const int32_t c = PE_NodeAttrCode(call);
    if (d == c)
        return true;
    const auto is_long = [](int32_t code) { return code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8; };
    return is_long(d) && is_long(c);
}

} // namespace

void PE_AssignCallResultInPlace(ILNode* assignment)
{
    while (assignment) {
        const int32_t kind = IL_Kind(assignment);
        ILNode* call = IL_Op(assignment, 2);
        if (kind == IL_ASSIGN) {
            if (!opt_param_is_64bit_return || !call || !IsWide(ClassOfNode(call)))
                return;
        } else if (kind != IL_STR_ASSIGN) {
            return;
        }
        if (!IsCallKind(call) || PE_NodeAttrCode(call) == ATTR_SIGNED_FIXED_2)
            return;
        if (RefersToVolatile(IL_Op(assignment, 1))) {
            /* the volatile destination takes the value in one store, after the call */
            assignment = MoveCallToTemp(call);
            continue;
        }
        const ResultClass rc = ClassOfNode(call);
        if (rc == RC_NONE || CallIsExempt(call))
            return;
        if (kind == IL_ASSIGN && !TakesResultAsIs(IL_Op(assignment, 1), call)) {
            /* a narrower or other place takes the value converted, after the call:
             * the callee would store all the result's bytes into it */
            assignment = MoveCallToTemp(call);
            continue;
        }
        if ((rc == RC_FIXED || rc == RC_LONG) && ((Call_Flags(call) & CALL_IS_INLINE) || opt_lilgen_kx_inline_all))
            return;

        ILNode* destination = IL_DetachNode(IL_Op(assignment, 1));
        IL_DetachNode(call);
        ILNode* arg = IL_NewNode(IL_ARG);
        IL_SetOperand(arg, 1, destination);
        IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)(ARG_IS_PASSED_BY_REF | ARG_IS_DEFD));
        const TypePair call_type = IL_GetNodeType(call);
        switch (rc) {
        case RC_DOUBLE:
            IL_SetNodeType(arg, call_type.Attribute, ATTR_KIND_FLOAT);
            IL_SetNodeType(call, call_type.Attribute, ATTR_KIND_FLOAT);
            break;
        case RC_LONG:
        case RC_FIXED:
            IL_SetNodeType(arg, call_type.Attribute, call_type.TypeCode & TYPECODE_KIND_MASK);
            break;
        default: {
            const TypePair d = IL_GetNodeType(destination);
            IL_SetNodeType(arg, d.Attribute, (uint32_t)ATTR_KIND_STRING | TYPECODE_IS_STRUCTURE);
            break;
        }
        }
        ILNode* list = PE_CallArgList(call);
        if (IL_Header(list) & ARG_LIST_HAS_RETURN_TYPE) {
            if (ILNode* last = IL_ListLast(list)) {
                IL_DetachNode(last);
                IL_FreeTree(last);
            }
            IL_SetHeader(list, IL_Header(list) & ~(uint32_t)ARG_LIST_HAS_RETURN_TYPE);
        }
        IL_ListPrepend(list, arg);
        /* the call stands where the assignment stood, and has no value any more */
        IL_SwapNodes(assignment, call);
        IL_FreeNode(assignment);
        /* a void value: neither a structure nor anything the later steps store */
        const TypePair now = IL_GetNodeType(call);
        const uint32_t shape = TYPECODE_KIND_MASK | TYPECODE_IS_STRUCTURE | TYPECODE_IS_POINTER | TYPECODE_IS_ARRAY;
        IL_SetNodeType(call, 0, (now.TypeCode & ~shape) | ATTR_KIND_VOID);
        PE_RecordArgAreaNeed(list);
        return;
    }
}

void PE_ExpandStructCall(ILNode* call)
{
    if (!IsCallKind(call))
        StructCallError("処理対象がcallでもlibcallでもない");
    const ResultClass rc = ClassOfNode(call);
    ILNode* parent = IL_ParentThroughLinks(call);
    const int32_t parent_kind = parent ? IL_Kind(parent) : -1;

    if (IsWide(rc) && parent_kind == IL_ASSIGN) {
        const ILNode* destination = IL_Op(parent, 1);
        bool through_variable = destination && IL_Kind(destination) == IL_BITFIELD;
        if (IsIdKind(destination))
            if (const DictSymbol* s = PE_SymbolOfName(destination))
                through_variable = (s->TypeInfo & (7u << 16)) != 0;
        if (through_variable) {
            PE_AssignCallResultInPlace(MoveCallToTemp(call));
            return;
        }
    }
    if (rc == RC_NONE || CallIsExempt(call))
        return;
    if (parent_kind == IL_ARG && opt_lilgen_kxc_dynamic_stack && opt_param_is_address_return_to_param)
        return;
    if (parent_kind == IL_STR_ASSIGN || (parent_kind == IL_ASSIGN && IsWide(rc)))
        return;
    if (parent_kind == IL_STMT_HEAD) {
        /* a call whose value is not used still needs a place to put it */
        ILNode* v = PE_MakeCompilerVariable(CLASS_AUTO, PE_CHAIN_AUTO, PE_SECTION_FUNCTION);
        PE_SetIdType(call, v);
        ILNode* assignment = IL_NewNode(IsWide(rc) ? IL_ASSIGN : IL_STR_ASSIGN);
        IL_SwapNodes(call, assignment);
        IL_SetOperand(assignment, 1, v);
        IL_SetOperand(assignment, 2, call);
        PE_AssignCallResultInPlace(assignment);
        return;
    }
    if (IsWide(rc) && !opt_param_is_64bit_return)
        return;
    PE_AssignCallResultInPlace(MoveCallToTemp(call));
}

void PE_ExpandStructReturn(ILNode* ret)
{
    if (!ret || IL_Kind(ret) != IL_RETURN)
        StructCallError("処理対象がRETURNノードではない");
    ILNode* value = IL_Op(ret, 1);
    if (!value)
        return;
    const ResultClass rc = ClassOfNode(value);
    if (!IsWide(rc) && rc != RC_AGGREGATE)
        return;
    if (IsWide(rc) && !opt_param_is_64bit_return)
        return; /* returned in registers, as its callers expect */
    if (IsIdKind(value)) {
        const DictSymbol* s = PE_SymbolOfName(value);
        if (s && Sym_DeclaredType(s) == DT_COMPLEX)
            return;
    }
    FunctionRecord* function = GetCurrentFunction();
    DictSymbol* result = function ? function->ReturnSymbol : nullptr;
    if (!result)
        return;
    /* a long long returned by a function of a narrower type (the conversion
     * deleted) is returned in registers, as that type is */
    const ResultClass declared = ClassOfResultSymbol(result);
    if (!IsWide(declared) && declared != RC_AGGREGATE)
        return;
    IL_DetachNode(value);
    if (IsIdKind(value) && PE_SymbolOfName(value) == result) {
        IL_FreeTree(value);
        return;
    }
    PE_InsertAssign(PE_MakeIdOfSymbol(result), value);
}

void PE_ResultToFirstParam(FunctionRecord* function)
{
    if (!function)
        return;
    DictSymbol* s = function->ReturnSymbol;
    const ResultClass rc = ClassOfResultSymbol(s);
    /* callers pass a wide value's place only under param,is_64bit_return, so the
     * callee takes it only then as well */
    if (rc == RC_NONE || (IsWide(rc) && !opt_param_is_64bit_return))
        return;
    auto** params = static_cast<DictSymbol**>(
        AllocSectionMem(DictMemSection, (int32_t)(sizeof(DictSymbol*) * (size_t)(function->NumOfParams + 2))));
    params[0] = s;
    for (int32_t i = 0; i < function->NumOfParams; ++i)
        params[i + 1] = function->DefParams ? function->DefParams[i] : nullptr;
    params[function->NumOfParams + 1] = nullptr;
    function->DefParams = params;
    function->NumOfParams += 1;
    PE_RemoveSymbolFromChain(s, PE_CHAIN_AUTO);
    Sym_SetClass(s, CLASS_AUTO);
    Sym_SetKind(s, KIND_PARAMETER);
    PE_SetStorageClassDeep(s);
    s->SymbolFlags &= ~(uint32_t)SF_IS_PASSED_BY_VALUE;
    /* a parameter the data flow has not met among the function's symbols */
    if (opt_back_is_optimize)
        DFLOW_NoteNewSymbol(s);
    function->ReturnSymbol = PE_VoidSymbol();
}
