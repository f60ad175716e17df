/*
 * Small rewrites of the CIL-to-MIL lowering, each under its mil_gen option:
 * a conditional expression that yields 1 or 0 becomes its condition
 * (optimize_cond_exp), a floating-point power becomes _tk_exp of the
 * exponent times _tk_log of the base (power_convert_exp), and calls through
 * the declaration of an external function are bound to the unit's own
 * definition of a function of the same name (ppc: the external-function
 * table).
 */
#include "MilGen/cil_rewrites.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BackMain/logical_error.h"
#include "MilGen/mil_gen.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

// Accepts only operators whose result is itself 1 or 0, judged by the top node alone. Anything
// else, such as a plain variable used as a condition, could hold 5 and must not replace a 1-or-0
// value.
bool truth_valued(const CILNode* n)
{
    switch (CIL_Code(n)) {
    case CIL_COMP:
    case CIL_SCOMP:
    case CIL_BCOMP:
    case CIL_SCAND:
    case CIL_SCOR:
    case CIL_NOT: return true;
    default: return false;
    }
}

// A missing node or one that is not an integer constant compares unequal to every value, so
// callers need no null check of their own.
bool is_int_value(const CILNode* n, int32_t value)
{
    int32_t v = 0;
    return n && MilGen_IntConstValue(n, &v) && v == value;
}

bool is_float(const CILNode* n) { return n && CKind(n) == ATTR_KIND_FLOAT; }

/* A routine that the unit declares: a function record of number 0 with the
 * external-linkage flag, chained among the current function's declared
 * functions. */
DictSymbol* new_routine(const char* name, TypePair type)
{
    // Each call makes a new symbol and function record; no search for an earlier routine of the
    // same name takes place. MilGen_W.curFunc must be set, as the record is chained to it below.
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    Sym_SetKind(s, KIND_FUNCTION);
    /* declared, not defined here: the object imports it */
    Sym_SetClass(s, CLASS_EXTERN_DECL);
    Dict_SetSymbolType(&s->Attribute, type);
    s->Ident = Dict_NewIdent(name);
    auto* f = static_cast<FunctionRecord*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(FunctionRecord)));
    f->FuncNo = 0;
    f->ItemFlags |= FR_ITEM_EXTERNAL;
    f->dict_no = ++Dict_FunctionCounter;
    f->Flags2 = (uint32_t)f->dict_no;
    f->Symbol = s;
    // The record joins two chains: it goes to the end of the dictionary's function list here, and
    // to the front of the current function's declaration list below.
    if (Dict_LastFunction)
        Dict_LastFunction->next_dict = f;
    else
        Dict_FirstFunction = f;
    Dict_LastFunction = f;
    FunctionRecord* owner = MilGen_W.curFunc;
    f->NextDecl = owner->FuncDeclList;
    owner->FuncDeclList = f;
    s->Func = f;
    return s;
}

// Builds the callee operand. The ID gets a 4-byte signed integer type whatever the routine
// returns; the result type belongs to the FUNC node made in call.
CILNode* function_id(DictSymbol* s)
{
    TypePair t{0, ATTR_KIND_INTEGER};
    Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4);
    CILNode* id = MilGen_NewTyped(CIL_ID, t);
    CwSet(id, 0, Cw(id, 0) | (1u << 17));
    CIL_SetWord(id, 4, reinterpret_cast<uintptr_t>(s));
    return id;
}

// Wraps the value as ARG, ARGL and FUNC. The value becomes a child of the new argument, so it must
// already be detached from its old tree.
CILNode* call(DictSymbol* routine, TypePair type, CILNode* value)
{
    CILNode* arg = MilGen_NewTyped(CIL_ARG, CType(value));
    CwSet(arg, 1, Cw(arg, 1) | (2u << 20));
    MilGen_SetOperand(arg, 1, value);
    CILNode* args = CIL_NewNode(CIL_ARGL);
    CIL_ListAppend(args, arg);
    CILNode* c = MilGen_NewTyped(CIL_FUNC, type);
    MilGen_SetOperand(c, 1, args);
    MilGen_SetOperand(c, 2, function_id(routine));
    return c;
}

/* The external-function table of the current unit. */
std::vector<DictSymbol*> extern_table;

bool name_less(const DictSymbol* a, const DictSymbol* b) { return MilGen_CompareFunctionNames(a, b) < 0; }

/* A function the unit declares and does not define. */
bool declared_only(const DictSymbol* s)
{
    if (!s || Sym_Kind(s) != KIND_FUNCTION || Sym_Class(s) != CLASS_EXTERN_DECL)
        return false;
    // A missing function record also counts as declared only; a record with a body in FuncTree
    // does not.
    const auto* f = static_cast<const FunctionRecord*>(s->Func);
    return !f || !f->FuncTree;
}

} // namespace

// Writes *out only when it returns true. Just integer constants with attribute codes from signed
// 1-byte to unsigned 4-byte are accepted.
bool MilGen_IntConstValue(const CILNode* node, int32_t* out)
{
    if (!node || CIL_Code(node) != CIL_CNST || !CConst(node))
        return false;
    const Csym* c = CConst(node);
    if (Csym_Type(c) != ATTR_KIND_INTEGER)
        return false;
    const int32_t code = Csym_AttrCode(c);
    if (code < ATTR_SIGNED_INT_1 || code > ATTR_UNSIGNED_INT_4)
        return false;
    uint32_t v = Csym_Low(c);
    // Bits above the constant's size are cleared, so narrow constants come out zero-extended: a
    // low word of 0xFFFFFF01 with size 1 yields 1.
    if (c->ByteSize == 1)
        v &= 0xFFu;
    else if (c->ByteSize == 2)
        v &= 0xFFFFu;
    *out = (int32_t)v;
    return true;
}

// Returns the node unchanged unless the arms are exactly 1 and 0 in that order. When it folds, the
// old node is freed, so the caller must go on with the returned one.
CILNode* MilGen_FoldCondToOne(CILNode* node)
{
    /* the condition stands for the value only when it is itself 1 or 0 */
    if (CIL_Code(node) != CIL_COND || CKind(node) != ATTR_KIND_INTEGER || !CIL_Op(node, 1) ||
        !truth_valued(CIL_Op(node, 1)) || !is_int_value(CIL_Op(node, 2), 1) || !is_int_value(CIL_Op(node, 3), 0))
        return node;
    CILNode* c = CIL_Op(node, 1);
    CIL_DetachNode(c);
    // The condition now lives on in the place of the node; clearing the operand keeps it out of
    // the tree freed below.
    CIL_SetOp(node, 1, nullptr);
    MilGen_Replace(node, c);
    MilGen_FreeTree(node);
    return c;
}

bool MilGen_IsFloatPow(const CILNode* node)
{
    return CIL_Code(node) == CIL_POW && is_float(CIL_Op(node, 1)) && is_float(CIL_Op(node, 2));
}

// Rewrites a to the power b as exp(b * log(a)); for 2 and 3 that is exp(3 * log 2), about 8. The
// operands are not checked here, so MilGen_IsFloatPow must hold first. The node is freed, and the
// returned call takes its place.
CILNode* MilGen_ExpandPow(CILNode* node)
{
    CILNode* a = CIL_Op(node, 1);
    CILNode* b = CIL_Op(node, 2);
    // Types are read while the operands still hang on the node. The logarithm has the type of the
    // base, the product and the exponential that of the power.
    const TypePair type = CType(node);
    DictSymbol* exp_routine = new_routine("_tk_exp", type);
    DictSymbol* log_routine = new_routine("_tk_log", CType(a));
    CIL_DetachNode(a);
    CIL_DetachNode(b);
    CIL_SetOp(node, 1, nullptr);
    CIL_SetOp(node, 2, nullptr);
    CILNode* log_call = call(log_routine, CType(a), a);
    CILNode* product = MilGen_NewTyped(CIL_MUL, type);
    MilGen_SetOperand(product, 1, b);
    MilGen_SetOperand(product, 2, log_call);
    CILNode* exp_call = call(exp_routine, type, product);
    MilGen_Replace(node, exp_call);
    MilGen_FreeTree(node);
    return exp_call;
}

// Orders by bytes over the shared length, then the shorter name first: "ab" against "abc" is equal
// over 2 bytes and gives -1. Both the sort and the binary search of the table depend on this
// order.
int MilGen_CompareFunctionNames(const DictSymbol* a, const DictSymbol* b)
{
    if (!a->Ident || !b->Ident)
        LogicalError("MilGen/extern_func_table", __LINE__, 1, "関数シンボルに名称がない", nullptr);
    const int32_t la = a->Ident->length, lb = b->Ident->length;
    const int32_t n = la < lb ? la : lb;
    const int c = std::memcmp(a->Ident->text, b->Ident->text, (size_t)(n > 0 ? n : 0));
    if (c != 0)
        return c;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

void MilGen_BuildExternFuncTable(void)
{
    // Cleared before the option is tested, so that symbols of an earlier unit cannot be found when
    // no table is built.
    extern_table.clear();
    if (!opt_mil_gen_ppc || !unit_root || !unit_root->NextDecl)
        return;
    /* the functions the unit defines with external linkage */
    for (FunctionRecord* f = unit_root->NextDecl; f; f = f->NextDecl) {
        if (!f->FuncTree || !f->Symbol || Sym_Class(f->Symbol) != CLASS_EXTERN_DEF)
            continue;
        if (f->Symbol)
            extern_table.push_back(f->Symbol);
        // Further entry points can be called by name as well, so they enter the table beside their
        // function's symbol.
        for (DictEntry* e = f->FirstEntry; e; e = e->Next)
            if (e->EntrySymbol)
                extern_table.push_back(e->EntrySymbol);
    }
    // Checked separately because the sort compares nothing when the table has a single element,
    // and a nameless symbol would then go unnoticed.
    for (DictSymbol* s : extern_table)
        if (!s->Ident)
            LogicalError("MilGen/extern_func_table", __LINE__, 1, "関数シンボルに名称がない", nullptr);
    std::sort(extern_table.begin(), extern_table.end(), name_less);
}

// Gives the unit's own definition for a symbol that is only declared, otherwise the symbol itself.
// The name is tested first, since the comparison treats a nameless symbol as a logical error.
DictSymbol* MilGen_LookupExternFunc(DictSymbol* symbol)
{
    if (extern_table.empty() || !declared_only(symbol) || !symbol->Ident)
        return symbol;
    const auto at = std::lower_bound(extern_table.begin(), extern_table.end(), symbol, name_less);
    if (at != extern_table.end() && MilGen_CompareFunctionNames(*at, symbol) == 0)
        return *at;
    return symbol;
}

void MilGen_ClearExternFuncTable(void) { extern_table.clear(); }

// Replaces an address expression by a compiler-made 4-byte static of the current function whose
// initial value refers to the given function. The old expression is freed, so the caller must use
// the returned ID.
CILNode* MilGen_MakeAddressStatic(CILNode* amper, DictSymbol* function)
{
    const DictSymbol blank{};
    DictSymbol* v = Dict_NewSymbol(&blank);
    Sym_SetKind(v, KIND_OBJECT);
    Sym_SetClass(v, CLASS_STATIC);
    v->TypeInfo |= TI_IS_COMPILER_GENERATED | TI_HAS_INIT_VALUE;
    TypePair t{0, ATTR_KIND_INTEGER};
    Attr_FromAttrCode(&t.Attribute, ATTR_UNSIGNED_INT_4);
    Dict_SetSymbolType(&v->Attribute, t);
    v->Boundary = 4;
    v->ByteOrBitSize = 4;
    FunctionRecord* f = MilGen_W.curFunc;
    v->FuncNo = f->FuncNo;
    /* of the function's own scope: labelled by its dictionary number */
    v->BlockNestLevel = 1;
    // Having an initial value, the variable goes on the list of initialised statics, not on
    // StaticSymbolList.
    v->Next = f->StaticInitSymbolList;
    f->StaticInitSymbolList = v;
    ILNode* init = IL_NewStaticNode(IL_INIT);
    IL_SetWord32(init, 2, 0);
    IL_SetWord32(init, 3, 4);
    ILNode* target = IL_NewStaticNode(IL_ID);
    const TypePair ft = Dict_GetSymbolType(&function->Attribute);
    IL_SetNodeType(target, ft.Attribute, ft.TypeCode);
    IL_SetWordPtr(target, IL_WORD_SYMBOL, function);
    IL_SetOp(init, 1, target);
    IL_SetParent(target, init);
    v->Init_IL_Tree = init;
    // The reference now sits in an initialiser instead of the function's code, so the symbol
    // itself records that its address is used.
    function->TypeInfo |= TI_ADDRESS_IS_TAKEN;

    CILNode* id = MilGen_NewTyped(CIL_ID, t);
    CIL_SetWord(id, 4, reinterpret_cast<uintptr_t>(v));
    MilGen_Replace(amper, id);
    MilGen_FreeTree(amper);
    return id;
}
