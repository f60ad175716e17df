/*
 * Moves array-valued function results into a hidden first argument, on both sides of a call. In
 * the caller, an assignment from such a call becomes the call alone, with the destination
 * prepended to its arguments. In the callee, the result symbol becomes the first parameter and
 * RETURN loses its array value. PE_DropArrayReturnValue looks at the function's or entry's
 * ReturnSymbol, so it has to run before PE_ArrayResultToFirstParam replaces that symbol with the
 * void one.
 */
#include "ParamExpand/array_results.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "MilGen/cif_unit.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/max_arg_area.h"

#define ArrayFuncError(text) LogicalError("ParamExpand/AssignOfArrayFunc", __LINE__, 1, (text), nullptr)

namespace {

bool IsArrayNode(const ILNode* n) { return n && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_ARRAY) != 0; }

bool TakeOffChain(DictSymbol** head, DictSymbol* s)
{
    // Walking over the links rather than the symbols lets the head be removed like any other
    // element.
    for (DictSymbol** p = head; *p; p = &(*p)->Next)
        if (*p == s) {
            *p = s->Next;
            s->Next = nullptr;
            return true;
        }
    return false;
}

void ResultToFirstParam(FunctionRecord* f, DictSymbol** result, DictSymbol*** params, int32_t* count)
{
    DictSymbol* s = *result;
    if (!s || !Sym_Is(s, TI_IS_ARRAY))
        return;
    const int32_t n = *count;
    // With parameters (a, b) and result r the new vector is (r, a, b) and the count 3. It is
    // allocated in the dictionary's section, where the old vector is left as it was.
    auto** out = static_cast<DictSymbol**>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(DictSymbol*) * (n + 1)));
    out[0] = s;
    for (int32_t i = 0; i < n; ++i)
        out[i + 1] = (*params)[i];
    *params = out;
    *count = n + 1;
    // A parameter must not remain among the automatic variables. Whether the symbol was on that
    // chain makes no difference here.
    TakeOffChain(&f->AutoSymbolList, s);
    // The caller passes the destination's address, so the parameter cannot stay marked as by
    // value.
    s->SymbolFlags &= ~(uint32_t)SF_IS_PASSED_BY_VALUE;
    Sym_SetKind(s, KIND_PARAMETER);
    if (opt_back_is_optimize)
        DFLOW_NoteNewSymbol(s);
    *result = PE_VoidSymbol();
}

} // namespace

bool PE_AssignArrayFuncResult(ILNode* assignment)
{
    if (!assignment || (IL_Kind(assignment) != IL_ASSIGN && IL_Kind(assignment) != IL_STR_ASSIGN))
        ArrayFuncError("処理対象がASSIGN,STR_ASSIGNのどちらでもない。");
    ILNode* call = IL_Op(assignment, 2);
    if (!call || IL_Kind(call) != IL_CALL || !IsArrayNode(call))
        return false;
    ILNode* destination = IL_Op(assignment, 1);
    // Both operands are detached first, because freeing the assignment's tree would otherwise free
    // them too. After a true result the assignment no longer exists; false leaves it unchanged.
    IL_DetachNode(call);
    IL_DetachNode(destination);
    PE_TakePlaceOf(assignment, call);
    IL_FreeTree(assignment);
    ILNode* arg = IL_NewNode(IL_ARG);
    const TypePair t = IL_GetNodeType(destination);
    IL_SetNodeType(arg, t.Attribute, t.TypeCode);
    // Marked as defined but not as used: the callee fills the destination.
    IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)(ARG_IS_PASSED_BY_REF | ARG_IS_DEFD));
    IL_SetOperand(arg, 1, destination);
    ILNode* list = PE_CallArgList(call);
    IL_ListPrepend(list, arg);
    const TypePair v = PE_TypeOfCode(ATTR_VOID);
    IL_SetNodeType(call, v.Attribute, v.TypeCode);
    // Recorded after the prepend, so that the hidden argument counts in the argument area.
    PE_RecordArgAreaNeed(list);
    return true;
}

void PE_DropArrayReturnValue(ILNode* ret)
{
    if (!ret || IL_Kind(ret) != IL_RETURN)
        ArrayFuncError("処理対象がRETURNでない。");
    ILNode* value = IL_Op(ret, 1);
    if (!IsArrayNode(value))
        return;
    /* only an array-valued function returns its value through the hidden
     * argument: a C function returning an array name returns its address */
    const FunctionRecord* f = GetCurrentFunction();
    // In the epilogue of an additional entry the block's Func points to a DictEntry, and that
    // entry's own result decides.
    const BBlock* b = IL_GetBBlockOfNode(ret);
    const DictSymbol* result = b && b->Kind == BB_ENTRY_EPI && b->Func
                                   ? reinterpret_cast<const DictEntry*>(b->Func)->ReturnSymbol
                                   : f ? f->ReturnSymbol : nullptr;
    if (!result || !Sym_Is(result, TI_IS_ARRAY))
        return;
    IL_DetachNode(value);
    IL_FreeTree(value);
}

void PE_ArrayResultToFirstParam(FunctionRecord* function)
{
    ResultToFirstParam(function, &function->ReturnSymbol, &function->DefParams, &function->NumOfParams);
    for (DictEntry* e = function->FirstEntry; e; e = e->Next)
        ResultToFirstParam(function, &e->ReturnSymbol, &e->Params, &e->NumOfParams);
}
