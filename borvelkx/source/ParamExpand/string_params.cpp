/*
 * Gives character arguments, dummies and results their hidden length parameters, on the calling
 * and on the called side. ExpandCharacterArgLengths adds a length ARG for a character argument,
 * and SetupCharacterDummyLengths adds the matching parameter. PE_ExpandStringFuncCall and
 * PE_AssignStringFuncResult turn a character result into an area and a length passed by the
 * caller; PE_StringResultToParams makes the same two parameters in the callee. Both sides follow
 * the same options for the order. The steps for argument lengths have to run before those for
 * results, or the result area would be given a second length.
 */
#include "ParamExpand/string_params.h"

#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/max_arg_area.h"
#include "ParamExpand/temp_vars.h"

#define LengthError(text) LogicalError("ParamExpand/StringParamLength", __LINE__, 1, (text), nullptr)
#define LibCallError(text) LogicalError("ParamExpand/StringLibCall", __LINE__, 1, (text), nullptr)
#define ResultError(text) LogicalError("ParamExpand/StringFuncLength", __LINE__, 1, (text), nullptr)

namespace {

constexpr int kMaxCharacterArgs = 256;

// Width of a length: 8 bytes in 64-bit mode, 4 otherwise. The zero put in for an omitted argument
// and the new length parameters both use it, so the two sides of a call agree.
int32_t LengthCode() { return opt_param_mode64bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

bool HasReturnType(const ILNode* list) { return (IL_Header(list) & ARG_LIST_HAS_RETURN_TYPE) != 0; }

std::string RoutineName(const ILNode* call)
{
    const ILNode* id = IL_Op(call, 2);
    if (!id || IL_Kind(id) != IL_ID)
        return std::string();
    const DictSymbol* s = IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL);
    if (!s || !s->Ident)
        LibCallError("LIB_CALL2子のシンボルがIdent辞書をもっていない。");
    return std::string(s->Ident->text, (size_t)s->Ident->length);
}

bool IsCharacterArg(const ILNode* arg)
{
    if (IL_Kind(arg) != IL_ARG)
        LengthError("チェック対象がARGでない。");
    return (Arg_Flags(arg) & ARG_NEXT_ARG_IS_STRING_LENGTH) || PE_NodeAttrCode(arg) == ATTR_STRING;
}

ILNode* ValueArg(ILNode* value)
{
    ILNode* arg = IL_NewNode(IL_ARG);
    const TypePair t = IL_GetNodeType(value);
    IL_SetNodeType(arg, t.Attribute, t.TypeCode);
    IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)ARG_IS_USED);
    IL_SetOperand(arg, 1, value);
    return arg;
}

/* An omitted character argument: the value 0 passed by value. */
void FillOmitted(ILNode* arg)
{
    ILNode* zero = PE_MakeIntConst(LengthCode(), 0);
    const TypePair t = IL_GetNodeType(zero);
    IL_SetNodeType(arg, t.Attribute, t.TypeCode);
    uint32_t flags = Arg_Flags(arg);
    flags = (flags | ARG_IS_USED) & ~(uint32_t)(ARG_IS_PASSED_BY_REF | ARG_IS_DEFD);
    IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)flags);
    IL_SetOperand(arg, 1, zero);
}

bool IsCharacterValue(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    return PE_NodeAttrCode(n) == ATTR_STRING &&
           !(t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE | TYPECODE_IS_ARRAY));
}

bool IsCharacterSymbol(const DictSymbol* s)
{
    return s && PE_SymbolAttrCode(s) == ATTR_STRING && Sym_DeclaredType(s) != DT_POINTER &&
           !Sym_Is(s, TI_IS_STRUCT) && !Sym_Is(s, TI_IS_UNION) && !Sym_Is(s, TI_IS_ARRAY);
}

bool IsCharacterDummy(const DictSymbol* s)
{
    if (s->SymbolFlags & SF_HAS_STRING_POINTER_LENGTH)
        return true;
    return Sym_DeclaredType(s) != DT_POINTER && !Sym_Is(s, TI_IS_STRUCT) && !Sym_Is(s, TI_IS_UNION) &&
           PE_SymbolAttrCode(s) == ATTR_STRING;
}

bool IsAdjustableLength(const DictSymbol* s) { return Dict_GetSymbolType(&s->Attribute).Attribute == 0xFFFFFFFFu; }

bool Placed(DictSymbol* const* placed, int32_t count, const DictSymbol* s)
{
    for (int32_t i = 0; i < count; ++i)
        if (placed[i] == s)
            return true;
    return false;
}

/* Takes s off a symbol chain of the function, keeping the others in order. */
bool TakeOffChain(DictSymbol** head, DictSymbol* s)
{
    for (DictSymbol** p = head; *p; p = &(*p)->Next)
        if (*p == s) {
            *p = s->Next;
            s->Next = nullptr;
            return true;
        }
    return false;
}

// Prefers the length symbol the dummy already has, since the function's code may refer to it, and
// turns it into a parameter. It comes off the static chain because its value now arrives with the
// call. When it already stands in the new array, as when two dummies share one length symbol, a
// new symbol is made: one symbol cannot be two parameters.
DictSymbol* LengthParamOf(FunctionRecord* f, DictSymbol* dummy, DictSymbol* const* placed, int32_t count)
{
    DictSymbol* existing = nullptr;
    if (dummy->SymbolFlags & SF_HAS_STRING_POINTER_LENGTH) {
        existing = dummy->StringPointerLengthSymbol;
    } else if (IsAdjustableLength(dummy)) {
        if (!dummy->StringLengthSymbol)
            LengthError("文字型(スカラ変数/配列)仮引数の長さシンボルがない。");
        existing = dummy->StringLengthSymbol;
    }
    DictSymbol* chosen = nullptr;
    if (existing && !Placed(placed, count, existing)) {
        chosen = existing;
        Sym_SetClass(chosen, CLASS_AUTO);
        TakeOffChain(&f->StaticSymbolList, chosen);
    } else {
        chosen = NewLengthParamSymbol();
    }
    chosen->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
    Sym_SetKind(chosen, KIND_PARAMETER);
    chosen->TypeInfo |= TI_IS_COMPILER_GENERATED;
    return chosen;
}

/* The parameter array with the length parameters of its character dummies. */
void InsertLengthParams(FunctionRecord* f, DictSymbol*** params, int32_t* count)
{
    // With dummies a, i, b, of which a and b are characters, n is 3 and k is 2. The new order is
    // a, la, i, b, lb, or a, i, b, la, lb when lengths go at the end. The old array is replaced,
    // not changed, and one without character dummies stays in use. A null entry keeps its place
    // and gets no length.
    const int32_t n = *count;
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i)
        if ((*params)[i] && IsCharacterDummy((*params)[i]))
            ++k;
    if (k == 0)
        return;
    auto** out = static_cast<DictSymbol**>(
        AllocSectionMemZero(DictMemSection, (int32_t)sizeof(DictSymbol*) * (n + k)));
    int32_t at = 0;
    auto place = [&](DictSymbol* s) {
        if (at >= n + k)
            LengthError("仮引数シンボルポインタ配列外参照が発生。");
        out[at++] = s;
    };
    if (!opt_param_length_end) {
        for (int32_t i = 0; i < n; ++i) {
            DictSymbol* p = (*params)[i];
            place(p);
            if (p && IsCharacterDummy(p))
                place(LengthParamOf(f, p, out, at));
        }
    } else {
        for (int32_t i = 0; i < n; ++i)
            place((*params)[i]);
        for (int32_t i = 0; i < n; ++i) {
            DictSymbol* p = (*params)[i];
            if (p && IsCharacterDummy(p))
                place(LengthParamOf(f, p, out, at));
        }
    }
    *params = out;
    *count = n + k;
}

/* The call's length argument for the result area: the destination's length. */
ILNode* ResultLengthArg(const ILNode* destination)
{
    ILNode* length = PE_NameStringLength(destination);
    ILNode* arg = IL_NewNode(IL_ARG);
    const TypePair t = IL_GetNodeType(length);
    IL_SetNodeType(arg, t.Attribute, t.TypeCode);
    uint32_t flags = ARG_IS_USED;
    if (opt_param_length_by_address)
        flags |= ARG_IS_PASSED_BY_REF;
    IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)flags);
    IL_SetOperand(arg, 1, length);
    return arg;
}

// A character-valued CALL of any name qualifies, but of the library calls just these three do;
// others, _tk_conc for one, get no result area here.
bool IsQualifyingCall(const ILNode* call)
{
    if (!call || !IsCharacterValue(call))
        return false;
    if (IL_Kind(call) == IL_CALL)
        return true;
    if (IL_Kind(call) != IL_LIB_CALL)
        return false;
    const std::string name = RoutineName(call);
    return name == "_tk_adjustl" || name == "_tk_adjustr" || name == "_tk_repeat";
}

/* The result symbol of the function or of the entry whose epilog holds the node. */
DictSymbol* ResultSymbolOf(const ILNode* node)
{
    const BBlock* b = IL_GetBBlockOfNode(node);
    if (!b)
        ResultError("nodeがベアになっている。");
    // For an entry's epilog block the Func field holds a DictEntry, not a FunctionRecord, so the
    // kind has to be tested before the pointer is used.
    if (b->Kind == BB_ENTRY_EPI) {
        const auto* e = reinterpret_cast<const DictEntry*>(b->Func);
        if (!e)
            ResultError("ENTRY_EPILOG_BBのentry辞書へのポインタがヌル。");
        return e->ReturnSymbol;
    }
    const FunctionRecord* f = b->Func ? b->Func : GetCurrentFunction();
    if (!f)
        ResultError("ENTRY_EPILOGでないBBのfunc辞書へのポインタがヌル。");
    return f->ReturnSymbol;
}

/* The callee side for one result symbol and parameter array. */
void ResultToParams(FunctionRecord* f, DictSymbol** result, DictSymbol*** params, int32_t* count)
{
    DictSymbol* s = *result;
    if (!IsCharacterSymbol(s))
        return;
    const int32_t n = *count;
    DictSymbol* length = nullptr;
    // An adjustable result already has a length symbol, which becomes the parameter. If that
    // symbol is one of the parameters already, a new one takes the hidden place, so that no symbol
    // appears twice. A fixed length still gets a parameter, since the caller passes one in either
    // case.
    if (IsAdjustableLength(s)) {
        length = s->StringLengthSymbol;
        if (!length)
            ResultError("調整可能な文字型を返す関数の返却値シンボルに、文字型の長さシンボルがリンクされていない。");
        if (Placed(*params, n, length)) {
            length = NewLengthParamSymbol();
        } else {
            Sym_SetClass(length, CLASS_AUTO);
            Sym_SetKind(length, KIND_PARAMETER);
            if (!opt_param_length_by_address)
                length->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
            // The symbol may be on either static chain, or on neither if an earlier entry has
            // already taken it off; that is no error.
            if (!TakeOffChain(&f->StaticSymbolList, length))
                TakeOffChain(&f->StaticInitSymbolList, length);
        }
    } else {
        length = NewLengthParamSymbol();
    }
    // The result now stands for storage of the caller, so it is passed by address and no longer
    // belongs among the automatic variables.
    TakeOffChain(&f->AutoSymbolList, s);
    s->SymbolFlags &= ~(uint32_t)SF_IS_PASSED_BY_VALUE;
    Sym_SetKind(s, KIND_PARAMETER);
    if (opt_back_is_optimize)
        DFLOW_NoteNewSymbol(s);
    auto** out = static_cast<DictSymbol**>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(DictSymbol*) * (n + 2)));
    // With two parameters p, q the new array is s, length, p, q, or p, q, s, length with the area
    // at the end. PE_AssignStringFuncResult builds the ARGs in the same order, and the two have to
    // be changed together.
    const int32_t first_old = opt_param_return_area_end ? 0 : 2;
    for (int32_t i = 0; i < n; ++i)
        out[first_old + i] = (*params)[i];
    const int32_t hidden = opt_param_return_area_end ? n : 0;
    out[hidden] = s;
    out[hidden + 1] = length;
    *params = out;
    *count = n + 2;
    *result = PE_VoidSymbol();
}

} // namespace

/* --- Character argument lengths ------------------------------------------------ */

bool IsLibCallOf(const ILNode* call, const char* name)
{
    if (!call || IL_Kind(call) != IL_LIB_CALL)
        LibCallError("処理対象がLIB_CALLでない。");
    return RoutineName(call) == name;
}

DictSymbol* NewLengthParamSymbol(void)
{
    DictSymbol* s = PE_NewCompilerSymbol(CLASS_AUTO, PE_CHAIN_NONE);
    Sym_SetDeclaredType(s, DT_OTHER);
    Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(LengthCode()));
    s->ByteOrBitSize = AttrCodeByteSize(LengthCode());
    s->Boundary = (uint8_t)s->ByteOrBitSize;
    s->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
    Sym_SetKind(s, KIND_PARAMETER);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    return s;
}

// Takes the length out of the list where the next ARG already carries it, and otherwise works it
// out from the value. Either way the caller owns the answer and puts it where the options want it.
// An omitted argument gives length 0 and is itself filled with 0.
ILNode* CharacterArgLength(ILNode* arg)
{
    if (Arg_Flags(arg) & ARG_NEXT_ARG_IS_STRING_LENGTH) {
        ILNode* next = IL_NextElement(arg);
        if (!next)
            LengthError("NextArgIsStringLengthが立っているARGの次にARGがない。");
        IL_DetachNode(next);
        if (IL_Op(arg, 1)) {
            ILNode* length = IL_Op(next, 1);
            if (!length)
                LengthError("NextArgIsStringLengthが立っているARGの1子がNULLでないのに、次のARGの1子がNULLになっている。");
            IL_DetachNode(length);
            IL_FreeTree(next);
            return length;
        }
        FillOmitted(arg);
        IL_FreeTree(next);
        return PE_MakeIntConst(LengthCode(), 0);
    }
    ILNode* value = IL_Op(arg, 1);
    if (!value) {
        FillOmitted(arg);
        return PE_MakeIntConst(LengthCode(), 0);
    }
    // An array passes the length of one element, not its total size.
    if (IL_GetNodeType(value).TypeCode & TYPECODE_IS_ARRAY)
        return PE_StringArrayElementLength(value);
    return PE_StringLength(value);
}

void ExpandCharacterArgLengths(ILNode* list)
{
    const ILNode* call = IL_ParentThroughLinks(list);
    if (!call)
        return;
    if (IL_Kind(call) == IL_LIB_CALL) {
        static const char* const routines[] = {"_tk_index",    "_tk_adjustl", "_tk_adjustr", "_tk_len_trim",
                                               "_tk_scan",     "_tk_verify",  "_tk_repeat",  nullptr};
        const std::string name = RoutineName(call);
        if (name.empty() || !PE_NameInList(name.c_str(), routines))
            return;
    } else if (IL_Kind(call) != IL_CALL) {
        return;
    }
    // Collected first because the loop below adds ARGs to the list and takes some out, which would
    // disturb a walk in progress.
    std::vector<ILNode*> characters;
    for (ILNode* arg : IL_Elements(list)) {
        if (!IsCharacterArg(arg))
            continue;
        if ((int32_t)characters.size() == kMaxCharacterArgs)
            LengthError("1個のARG_LIST下の文字型ARGの数が限界値を超えた。");
        characters.push_back(arg);
    }
    // For character ARGs a and b before a return-type ARG r, lengths at the end give a, b, la, lb,
    // r: r must stay last, since the length queries find it by its position. Without the option
    // the order is a, la, b, lb, r.
    for (ILNode* arg : characters) {
        ILNode* length_arg = ValueArg(CharacterArgLength(arg));
        if (!opt_param_length_end)
            IL_ListInsertAfter(arg, length_arg);
        else if (HasReturnType(list) && IL_ListLast(list))
            IL_ListInsertBefore(IL_ListLast(list), length_arg);
        else
            IL_ListAppend(list, length_arg);
    }
}

// The function and its entries each have a parameter array of their own. This has to run before
// PE_StringResultToParams: that one adds the result symbol as a character parameter, which would
// be given another length here.
void SetupCharacterDummyLengths(FunctionRecord* function)
{
    InsertLengthParams(function, &function->DefParams, &function->NumOfParams);
    for (DictEntry* e = function->FirstEntry; e; e = e->Next)
        InsertLengthParams(function, &e->Params, &e->NumOfParams);
}

// Returns 1 for a concatenation and 0 for other library calls. The concatenation may stay where it
// is as the source of a STR_ASSIGN; anywhere else its value goes to an automatic temporary first.
int32_t ExpandStringLibCall(ILNode* call)
{
    if (!IsLibCallOf(call, "_tk_conc"))
        return 0;
    const ILNode* parent = IL_ParentThroughLinks(call);
    if (!(parent && IL_Kind(parent) == IL_STR_ASSIGN && IL_Op(parent, 2) == call))
        PE_AssignToTemp(call, CLASS_AUTO, PE_CHAIN_AUTO);
    return 1;
}

/* --- Character-valued function results ------------------------------------------ */

bool PE_SameStringLength(const ILNode* str_assign)
{
    const ILNode* target = IL_Op(str_assign, 1);
    const ILNode* source = IL_Op(str_assign, 2);
    if (!target || !source || PE_NodeAttrCode(target) != ATTR_STRING || PE_NodeAttrCode(source) != ATTR_STRING)
        ResultError("STR_ASSIGNの1子または2子が文字型でない。");
    const uint32_t ls = IL_GetNodeType(source).Attribute, lt = IL_GetNodeType(target).Attribute;
    // A target of 10 and a source of 10 match; 10 and 8 do not. An adjustable target never matches
    // a fixed source, since its word is the marker 0xFFFFFFFF.
    if (ls != 0xFFFFFFFFu)
        return lt == ls;
    if (lt != 0xFFFFFFFFu)
        return false;
    // Both are adjustable: they match if the lengths are the same symbol or the same constant.
    // Other expressions count as different, which at worst costs a temporary. The queries return
    // new trees, so both are freed here.
    ILNode* a = PE_StringLength(source);
    ILNode* b = PE_StringLength(target);
    bool same = false;
    const bool names = (IL_Kind(a) == IL_ID || IL_Kind(a) == IL_OPT_ID) && (IL_Kind(b) == IL_ID || IL_Kind(b) == IL_OPT_ID);
    if (names) {
        same = PE_FindSymbolOfName(a) == PE_FindSymbolOfName(b);
    } else if (IL_Kind(a) == IL_CONST && IL_Kind(b) == IL_CONST) {
        const Csym* ca = IL_WordPtr<Csym>(a, IL_WORD_SYMBOL);
        const Csym* cb = IL_WordPtr<Csym>(b, IL_WORD_SYMBOL);
        same = Csym_Low(ca) == Csym_Low(cb) && Csym_High(ca) == Csym_High(cb);
    }
    IL_FreeTree(a);
    IL_FreeTree(b);
    return same;
}

// Passes the target of the assignment to the call as its result area, so the call itself becomes
// the statement. False leaves the tree untouched. The caller must know that target and result have
// the same length, because the length passed is that of the target.
bool PE_AssignStringFuncResult(ILNode* str_assign)
{
    if (!str_assign || IL_Kind(str_assign) != IL_STR_ASSIGN)
        ResultError("処理対象がSTR_ASSIGNでない。");
    ILNode* call = IL_Op(str_assign, 2);
    if (!IsQualifyingCall(call))
        return false;
    ILNode* list = PE_CallArgList(call);
    if (IL_Kind(list) != IL_ARG_LIST)
        ResultError("処理対象がARG_LISTでない。");
    ILNode* destination = IL_Op(str_assign, 1);
    ILNode* length_arg = ResultLengthArg(destination);
    IL_DetachNode(destination);
    ILNode* area = IL_NewNode(IL_ARG);
    const TypePair dt = IL_GetNodeType(destination);
    IL_SetNodeType(area, dt.Attribute, dt.TypeCode);
    IL_SetWord32(area, PE_WORD_ARG_FLAGS, (int32_t)(ARG_IS_PASSED_BY_REF | ARG_IS_DEFD));
    IL_SetOperand(area, 1, destination);
    // The return-type ARG has no use once the call has no value. The flag goes with it; left on,
    // whichever ARG is last afterwards would be taken for a result type.
    if (HasReturnType(list)) {
        ILNode* last = IL_ListLast(list);
        IL_DetachNode(last);
        IL_FreeTree(last);
        IL_SetHeader(list, IL_Header(list) & ~(uint32_t)ARG_LIST_HAS_RETURN_TYPE);
    }
    if (opt_param_return_area_end) {
        IL_ListAppend(list, area);
        IL_ListAppend(list, length_arg);
    } else {
        IL_ListPrepend(list, length_arg);
        IL_ListPrepend(list, area);
    }
    /* the call stands as the statement in the assignment's place */
    IL_DetachNode(call);
    PE_TakePlaceOf(str_assign, call);
    IL_FreeTree(str_assign);
    const TypePair v = PE_TypeOfCode(ATTR_VOID);
    IL_SetNodeType(call, v.Attribute, v.TypeCode);
    PE_RecordArgAreaNeed(list);
    return true;
}

void PE_ExpandStringFuncCall(ILNode* call)
{
    if (!call || (IL_Kind(call) != IL_CALL && IL_Kind(call) != IL_LIB_CALL))
        ResultError("処理対象ノードがCALL,LIB_CALLでない。");
    if (!IsQualifyingCall(call))
        return;
    ILNode* parent = IL_ParentThroughLinks(call);
    // A call already assigned to a target of the same length stays, as PE_AssignStringFuncResult
    // can pass that target directly. Otherwise the result goes to a temporary, and the assignment
    // to it is converted at once.
    if (parent && IL_Kind(parent) == IL_STR_ASSIGN && IL_Op(parent, 2) == call && PE_SameStringLength(parent))
        return;
    PE_AssignToTemp(call, CLASS_AUTO, PE_CHAIN_AUTO);
    ILNode* assign = IL_ParentThroughLinks(call);
    if (!assign || IL_Kind(assign) != IL_STR_ASSIGN)
        ResultError("文字型を返す関数コールノードを無名IDへの代入文に展開した後にコールノードの親がSTR_ASSIGNになっていない。");
    PE_AssignStringFuncResult(assign);
}

// Has to run before PE_StringResultToParams, which puts the void symbol in place of the result
// symbol tested here; afterwards the value would stay in the RETURN.
void PE_DropStringReturnValue(ILNode* ret)
{
    if (!ret || IL_Kind(ret) != IL_RETURN)
        ResultError("処理対象がRETURNでない。");
    ILNode* value = IL_Op(ret, 1);
    if (!value || !IsCharacterValue(value))
        return;
    /* only a function whose result is a character value returns it through
     * the area: a C function returning a string literal returns its address */
    const DictSymbol* result = ResultSymbolOf(ret);
    if (!IsCharacterSymbol(result) || Sym_DeclaredType(result) == DT_COMPLEX)
        return;
    IL_DetachNode(value);
    IL_FreeTree(value);
}

void PE_StringResultToParams(FunctionRecord* function)
{
    ResultToParams(function, &function->ReturnSymbol, &function->DefParams, &function->NumOfParams);
    for (DictEntry* e = function->FirstEntry; e; e = e->Next)
        ResultToParams(function, &e->ReturnSymbol, &e->Params, &e->NumOfParams);
}
