/*
 * Calls of intrinsic and runtime routines (SFUNC), recognised by the name of
 * the callee.  max, min and ishft become chains of pairs that the conversion
 * folds into MIL operator nodes, sqrt keeps only its value, len of a string of
 * known length becomes a constant, the lexical comparisons become string
 * comparisons and va_start passes its last argument by address; trim gets a
 * temporary of the trimmed length, present and allocated become address
 * tests, the objects of allocation calls get their access pointers, and a
 * string routine whose result length is only known at run time gets that
 * length as an extra argument.  Every other routine stays a call (a LIB_CALL
 * in MIL).
 */
#include <cstring>
#include <map>
#include <string>

#include "BackMain/logical_error.h"
#include "MilGen/mil_walk.h"
#include "Dict/dict_builders.h"
#include "Option/kx_option.h"

namespace {

// The caller passes its own __LINE__, so the report points at the check that failed. As this does
// not return, the code after a check uses the checked pointer without another test.
[[noreturn]] void sfunc_error(int line, const char* text) { LogicalError("MilGen/cil_sfunc", line, 1, text, nullptr); }

// Operand 1 of an SFUNC is the argument list and operand 2 the callee. A callee that is not a
// plain ID gives null, and MilGen_LowerSfunc then handles the call as one without a name.
DictSymbol* callee_of(const CILNode* n)
{
    const CILNode* callee = CIL_Op(n, 2);
    return callee && CIL_Code(callee) == CIL_ID ? CSym(callee) : nullptr;
}

void mark_callee(const CILNode* n)
{
    if (DictSymbol* s = callee_of(n))
        Sym_SetClass(s, CLASS_STATIC);
}

// Lowers the arguments and then the callee. take_out can only raise MilGen_W.takeOut for the
// argument walk: false keeps the caller's setting, and noTakeOut overrules true. The rewrites that
// use an argument value fetch it after this call, because the walk may put another node in its
// place.
void lower_args(CILNode* n, bool take_out)
{
    const bool saved = MilGen_W.takeOut;
    if (take_out && !MilGen_W.noTakeOut)
        MilGen_W.takeOut = true;
    if (CILNode* args = CIL_Op(n, 1))
        MilGen_WalkArgList(args);
    // Restored before the callee is walked, so that the raised setting covers the arguments alone.
    MilGen_W.takeOut = saved;
    if (CILNode* callee = CIL_Op(n, 2))
        if (CIL_Code(callee) == CIL_ID)
            MilGen_WalkId(callee);
}

CILNode* arg_value(CILNode* arg) { return arg ? CIL_Op(arg, 1) : nullptr; }

/* max(a, b, c) -> SFUNC(pair(a, pair(b, c))) with untyped pairs. */
void chain_min_max(CILNode* n)
{
    // Traced for max(a, b, c): a opens pair P1, which becomes top; b has a successor, so a new
    // pair P2 goes into operand 2 of P1 and takes b as operand 1; c is last and fills operand 2 of
    // P2. Two arguments need one pair.
    mark_callee(n);
    CILNode* args = CIL_Op(n, 1);
    if (!args || !CIL_ListFirst(args))
        sfunc_error(__LINE__, "max/min/ishftの引数がない");
    CIL_DetachNode(args);
    CIL_SetOp(n, 1, nullptr);
    CILNode* top = nullptr;
    CILNode* pair = nullptr;
    for (CILNode* a = CIL_ListFirst(args); a; a = CIL_Next(a)) {
        CILNode* v = arg_value(a);
        if (!v)
            continue;
        // The value is unhooked from its ARG first, so that freeing args below releases the list
        // and its ARG nodes but not the values now held by the pairs.
        CIL_DetachNode(v);
        CIL_SetOp(a, 1, nullptr);
        if (!pair) {
            // The pairs must keep a zero type. The conversion tells a pair from a real call by
            // TypeCode and Attribute both being 0, and then gives the pair the type of the call n.
            pair = CIL_NewNode(CIL_SFUNC);
            top = pair;
            MilGen_SetOperand(pair, 1, v);
        } else if (CIL_Next(a)) {
            CILNode* next = CIL_NewNode(CIL_SFUNC);
            MilGen_SetOperand(pair, 2, next);
            MilGen_SetOperand(next, 1, v);
            pair = next;
        } else {
            MilGen_SetOperand(pair, 2, v);
        }
    }
    MilGen_FreeTree(args);
    // The chain takes the place of the argument list, while the callee stays in operand 2: the
    // conversion reads its name to choose between IL_MAX, IL_MIN and IL_ISHIFT.
    if (top)
        MilGen_SetOperand(n, 1, top);
}

// Operand 1 becomes the bare value instead of an argument list. The callee is kept because
// convert_tree recognises the square root by that name and then builds IL_SQUARE_ROOT over operand
// 1.
CILNode* lower_sqrt(CILNode* n)
{
    lower_args(n, false);
    CILNode* args = CIL_Op(n, 1);
    CILNode* v = args ? arg_value(CIL_ListFirst(args)) : nullptr;
    if (!v)
        sfunc_error(__LINE__, "sqrtの引数がない");
    CIL_DetachNode(v);
    CIL_DetachNode(args);
    CIL_SetOp(n, 1, nullptr);
    MilGen_FreeTree(args);
    MilGen_SetOperand(n, 1, v);
    return n;
}

CILNode* lower_len(CILNode* n)
{
    CILNode* args = CIL_Op(n, 1);
    CILNode* s = args ? arg_value(CIL_ListFirst(args)) : nullptr;
    if (!s)
        sfunc_error(__LINE__, "lenの引数がない");
    // A string type keeps its length in Attribute, with -1 (all bits set) for a length known only
    // at run time. So a string of length 12 gives the constant 12, a run-time length gives a
    // reference to its length symbol, and without such a symbol the call itself stays.
    const int32_t length = (int32_t)CType(s).Attribute;
    if (length != -1) {
        CILNode* c = MilGen_SizeConstNode((uint32_t)length);
        // n is replaced in its tree before it is freed. The argument has not been walked and goes
        // away with it.
        MilGen_Replace(n, c);
        MilGen_FreeTree(n);
        return c;
    }
    const bool saved = MilGen_W.noTakeOut;
    // While this is set, lower_args cannot raise takeOut for calls nested in the string, which is
    // needed here just for its length.
    MilGen_W.noTakeOut = true;
    s = MilGen_WalkExpr(s, true);
    MilGen_W.noTakeOut = saved;
    if (DictSymbol* l = s ? MilGen_LengthSymbol(s) : nullptr) {
        mark_callee(n);
        CILNode* ref = MilGen_SymbolRef(l);
        MilGen_Replace(n, ref);
        MilGen_FreeTree(n);
        return ref;
    }
    return MilGen_TakeOut(n);
}

/* trim(s): T = s in a temporary of run-time length L = _tk_len_trim(s). */
CILNode* lower_trim(CILNode* n)
{
    lower_args(n, true);
    CILNode* args = CIL_Op(n, 1);
    CILNode* s = args ? arg_value(CIL_ListFirst(args)) : nullptr;
    if (!s)
        sfunc_error(__LINE__, "trimの引数がない");
    TypePair tt = CType(n);
    // All bits set is the -1 that marks a run-time length; otherwise the temporary has the type of
    // the call.
    tt.Attribute = 0xFFFFFFFFu;
    DictSymbol* temp = MilGen_NewLocalSymbol(tt, 8);
    CILNode* tref = MilGen_SymbolRef(temp);
    CIL_SetNodeType(tref, tt);
    mark_callee(n);
    // From here n is out of the original tree and can be reused as the right side of the length
    // assignment. tref stands in its old place and also tells MilGen_AppendStmt which list item
    // the new statements must precede.
    MilGen_Replace(n, tref);
    DictSymbol* length = MilGen_NewLengthSymbol();
    temp->StringLengthSymbol = length;
    temp->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    DictSymbol* len_trim = MilGen_RuntimeSymbol("_tk_len_trim");
    Dict_SetSymbolType(&len_trim->Attribute, MilGen_SizeType());
    Sym_SetKind(len_trim, KIND_FUNCTION);
    CILNode* callee = CIL_Op(n, 2);
    CIL_DetachNode(callee);
    CIL_SetOp(n, 2, nullptr);
    MilGen_FreeTree(callee);
    MilGen_SetOperand(n, 2, MilGen_SymbolRef(len_trim));
    // The node no longer yields the trimmed string but its length, so it takes the size type along
    // with the new callee.
    CIL_SetNodeType(n, MilGen_SizeType());
    // s still belongs to n, which moves into the length assignment and may be freed with it. The
    // copy gives the second assignment a tree of its own and must be made before set_length is
    // released.
    CILNode* copy_value = CIL_CopyTree(s);
    CILNode* set_length = MilGen_MakeAssign(MilGen_SymbolRef(length), n);
    MilGen_AppendStmt(set_length, tref, MilGen_W.curBlock);
    // Outside an item list the append has made a MIL statement and the CIL tree is left over. With
    // an item list the CIL statement itself was linked into the list, so it must stay alive.
    if (!MilGen_W.implicitDoItems)
        MilGen_FreeTree(set_length);
    // The order matters: the length is assigned first, the temporary is allocated with that
    // length, and the string is copied into it last.
    MilGen_AutoAlloc(tref, MilGen_SymbolRef(length), tref);
    CILNode* target = CIL_CopyTree(tref);
    CILNode* copy = MilGen_MakeAssign(target, copy_value);
    MilGen_AppendStmt(copy, tref, MilGen_W.curBlock);
    if (!MilGen_W.implicitDoItems)
        MilGen_FreeTree(copy);
    return tref;
}

// The comparison code goes into bits 20 to 23 of word 1, where the conversion picks it up. The
// operands become children of the new node, so they must not hang in another tree.
CILNode* new_comp(uint32_t code, CILNode* a, CILNode* b)
{
    TypePair t;
    t.Attribute = 0;
    t.TypeCode = ATTR_KIND_INTEGER;
    Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4);
    CILNode* c = MilGen_NewTyped(CIL_COMP, t);
    CwSet(c, 1, code << 20);
    MilGen_SetOperand(c, 1, a);
    MilGen_SetOperand(c, 2, b);
    return c;
}

// Takes v over as its operand, so v must already be detached. The result type is an unsigned
// 4-byte integer with the pointer flag.
CILNode* address_of(CILNode* v)
{
    TypePair t;
    t.Attribute = 0;
    t.TypeCode = (uint32_t)ATTR_KIND_INTEGER | (uint32_t)TYPECODE_IS_POINTER;
    Attr_FromAttrCode(&t.Attribute, ATTR_UNSIGNED_INT_4);
    CILNode* a = MilGen_NewTyped(CIL_AMPER, t);
    MilGen_SetOperand(a, 1, v);
    return a;
}

/* The data pointer of an array's descriptor, when it has one. */
DictSymbol* data_pointer_of(const DictSymbol* s)
{
    // Relies on the data pointer being the first member of the descriptor. A null symbol, a
    // non-array and an array without a descriptor give null.
    return s && s->Array && s->Array->ArrayDescriptorSymbol ? s->Array->ArrayDescriptorSymbol->MemberList : nullptr;
}

/* present(x) / allocated(x): a test of the argument's address. */
CILNode* lower_present(CILNode* n, bool is_present)
{
    mark_callee(n);
    lower_args(n, true);
    CILNode* args = CIL_Op(n, 1);
    CILNode* v = args ? arg_value(CIL_ListFirst(args)) : nullptr;
    if (!v)
        sfunc_error(__LINE__, "present/allocatedの引数がない");
    const DictSymbol* s = CIL_Code(v) == CIL_ID ? CSym(v) : nullptr;
    // v is taken out of its argument so that it outlives n, which is freed at the end. From here
    // it must either end up in the result or be released.
    CIL_DetachNode(v);
    CIL_SetOp(CIL_ListFirst(args), 1, nullptr);
    CILNode* result;
    if (s && (s->SymbolFlags & SF_IS_PASSED_BY_VALUE)) {
        // A symbol passed by value is compared with 0 itself; the address of its own storage would
        // say nothing about the argument.
        result = new_comp(2, v, MilGen_IntConstNode(0));
    } else {
        // The descriptor is used for present of an array. allocated, and an array without a
        // descriptor, fall back to the address of the argument.
        DictSymbol* d = is_present && CIsArray(v) ? data_pointer_of(s) : nullptr;
        if (!d) {
            result = new_comp(2, address_of(v), MilGen_IntConstNode(0));
        } else {
            result = new_comp(2, address_of(MilGen_SymbolRef(d)), MilGen_IntConstNode(0));
            if (opt_mil_gen_present_compati) {
                /* code made before 02-01 marks an absent argument in the
                 * descriptor's word at 8 */
                TypePair t = CType(result);
                CILNode* word = nullptr;
                // The word is found by its offset and not by its place in the list. A descriptor
                // without a member at 8 leaves word null, and the test then uses addresses alone.
                for (DictSymbol* m = s->Array->ArrayDescriptorSymbol->MemberList; m; m = m->Next)
                    if (m->Location == 8) {
                        word = MilGen_SymbolRef(m);
                        break;
                    }
                CILNode* inner;
                if (word) {
                    TypePair ut;
                    ut.Attribute = 0;
                    ut.TypeCode = ATTR_KIND_INTEGER;
                    Attr_FromAttrCode(&ut.Attribute, ATTR_UNSIGNED_INT_4);
                    CILNode* marker = CIL_NewNode(CIL_CNST);
                    CIL_SetNodeType(marker, ut);
                    CIL_SetWord(marker, 4,
                                reinterpret_cast<uintptr_t>(Dict_LookupIntConst(ATTR_UNSIGNED_INT_4, 0x80000000u, 0)));
                    // With the word found, the whole test is result && (address of v against 0 ||
                    // word against 0x80000000). v is used once in either branch, so this path does
                    // not release it, whereas the path without the option does.
                    inner = MilGen_NewTyped(CIL_SCOR, t);
                    MilGen_SetOperand(inner, 1, new_comp(2, address_of(v), MilGen_IntConstNode(0)));
                    MilGen_SetOperand(inner, 2, new_comp(3, word, marker));
                } else {
                    inner = new_comp(2, address_of(v), MilGen_IntConstNode(0));
                }
                CILNode* both = MilGen_NewTyped(CIL_SCAND, t);
                MilGen_SetOperand(both, 1, result);
                MilGen_SetOperand(both, 2, inner);
                MilGen_Replace(n, both);
                MilGen_FreeTree(n);
                // These nodes were built after lower_args had run, so the combined tree is walked
                // once more; the single comparisons below are returned without a walk.
                return MilGen_WalkExpr(both, true);
            }
            MilGen_FreeTree(v);
        }
    }
    MilGen_Replace(n, result);
    MilGen_FreeTree(n);
    return result;
}

/* Every allocatable object's access pointer, for the unit. */
std::map<DictSymbol*, DictSymbol*> access_pointers;

void mark_deff_args(CILNode* args)
{
    // A null pointer or a node that is not a list gives no iterations. The ID looked for sits two
    // levels below a PARML, as operand 1 of its first operand, and a leaf there is skipped because
    // it has no operands to read.
    for (CILNode* e = args && CIL_Arity(args) == CIL_LIST ? CIL_ListFirst(args) : nullptr; e; e = CIL_Next(e)) {
        if (CIL_Code(e) != CIL_PARML)
            continue;
        CILNode* first = CIL_Op(e, 1);
        CILNode* id = first && CIL_Arity(first) != CIL_LEAF ? CIL_Op(first, 1) : nullptr;
        if (id && CIL_Code(id) == CIL_ID && CSym(id))
            CSym(id)->Attribute |= 1u << 19;
    }
}

/* The length of a string argument: its type's when known, else its symbol's. */
CILNode* string_length_of(CILNode* v, const char* error)
{
    // Both ways return a new node for the caller's own tree: the constant 8 for a fixed length of
    // 8, a reference to the length symbol for -1. A string with neither ends in the given error.
    const int32_t length = (int32_t)CType(v).Attribute;
    if (length != -1)
        return MilGen_SizeConstNode((uint32_t)length);
    DictSymbol* l = MilGen_LengthSymbol(v);
    if (!l)
        sfunc_error(__LINE__, error);
    return MilGen_SymbolRef(l);
}

void append_length(DictSymbol* l, CILNode* value)
{
    CILNode* stmt = MilGen_MakeAssign(MilGen_SymbolRef(l), value);
    MilGen_AppendStmt(stmt, nullptr, MilGen_W.curBlock);
    if (!MilGen_W.implicitDoItems)
        MilGen_FreeTree(stmt);
}

/* A string routine whose result length is only known at run time gets that
 * length as an extra last argument. */
void lower_string_func(CILNode* n, const std::string& name)
{
    CILNode* args = CIL_Op(n, 1);
    if (!args) {
        args = CIL_NewNode(CIL_ARGL);
        MilGen_SetOperand(n, 1, args);
    }
    CILNode* first = CIL_ListFirst(args);
    CILNode* a1 = arg_value(first);
    CILNode* a2 = first ? arg_value(CIL_Next(first)) : nullptr;
    DictSymbol* l = nullptr;
    if (name == "_tk_adjustl" || name == "_tk_adjustr" || name == "_tk_merge") {
        if (name == "_tk_merge")
            mark_callee(n);
        MilGen_FuncFlags() |= FUNC_NEEDS_ARRAY_RUNTIME;
        // These results are as long as the first argument, so its length symbol is passed on. A
        // first argument of fixed length is an error here.
        l = a1 && (int32_t)CType(a1).Attribute == -1 ? MilGen_LengthSymbol(a1) : nullptr;
        if (!l)
            sfunc_error(__LINE__, "スカラのadjustl,adjustr関数の長さが求められない");
    } else if (name == "_tk_conc") {
        mark_callee(n);
        if (!a1 || !a2)
            sfunc_error(__LINE__, "スカラのconc関数の長さが求められない");
        // For a first string of length 12 and a second one with length symbol L this builds 12 +
        // L. One part of run-time length is enough to need the sum.
        CILNode* sum = MilGen_NewTyped(CIL_ADD, MilGen_SizeType());
        MilGen_SetOperand(sum, 1, string_length_of(a1, "スカラのconc関数の長さが求められない"));
        MilGen_SetOperand(sum, 2, string_length_of(a2, "スカラのconc関数の長さが求められない"));
        l = MilGen_NewLengthSymbol();
        append_length(l, sum);
    } else if (name == "_tk_repeat") {
        if (!a1 || !a2)
            sfunc_error(__LINE__, "スカラのrepeat関数の長さが求められない");
        CILNode* product = MilGen_NewTyped(CIL_MUL, MilGen_SizeType());
        MilGen_SetOperand(product, 1, string_length_of(a1, "スカラのrepeat関数の長さが求められない"));
        // The count is copied because the original stays an argument of the call.
        MilGen_SetOperand(product, 2, CIL_CopyTree(a2));
        l = MilGen_NewLengthSymbol();
        append_length(l, product);
    } else if (name == "_tk_transfer") {
        mark_callee(n);
        // The result of transfer takes its type from the second argument, and so its length too.
        l = a2 && (int32_t)CType(a2).Attribute == -1 ? MilGen_LengthSymbol(a2) : nullptr;
        if (!l)
            sfunc_error(__LINE__, "スカラのtransfer関数の長さが求められない");
    } else {
        // A further routine that returns a string of run-time length needs a branch of its own
        // above, or it ends here.
        sfunc_error(__LINE__, "スカラ文字列を返すSFUNCに未知の関数がある");
    }
    CILNode* placeholder = MilGen_SymbolRef(l);
    CILNode* extra = MilGen_NewTyped(CIL_ARG, CType(placeholder));
    MilGen_SetOperand(extra, 1, placeholder);
    CIL_ListAppend(args, extra);
    // Header bit 8 of the list is carried over by the conversion to header bit 10 of the MIL
    // argument list.
    CwSet(args, 0, CHeader(args) | (1u << 8));
}

CILNode* lower_lex_compare(CILNode* n, uint32_t code)
{
    mark_callee(n);
    lower_args(n, true);
    CILNode* args = CIL_Op(n, 1);
    CILNode* first = args ? CIL_ListFirst(args) : nullptr;
    CILNode* a = arg_value(first);
    CILNode* b = first ? arg_value(CIL_Next(first)) : nullptr;
    if (!a || !b)
        sfunc_error(__LINE__, "文字比較の引数が足りない");
    CILNode* result;
    if (CType(a).Attribute == 0 && CType(b).Attribute == 0) {
        result = MilGen_IntConstNode(1);
    } else {
        result = MilGen_NewTyped(CIL_SCOMP, CType(n));
        // The conversion moves this code to bits 1 to 4 of the MIL word, so the 4 of _tk_lge
        // arrives there as 8.
        CwSet(result, 1, code << 20);
        CIL_DetachNode(a);
        CIL_DetachNode(b);
        MilGen_SetOperand(result, 1, a);
        MilGen_SetOperand(result, 2, b);
    }
    MilGen_Replace(n, result);
    MilGen_FreeTree(n);
    return result;
}

void lower_va_start(CILNode* n)
{
    CILNode* args = CIL_Op(n, 1);
    CILNode* last = args ? CIL_ListLast(args) : nullptr;
    CILNode* v = arg_value(last);
    if (!v || CIL_Code(v) != CIL_AMPER || !CIL_Op(v, 1))
        return;
    CILNode* op = CIL_Op(v, 1);
    // op must leave v before v is replaced and freed. Afterwards the ARG holds x instead of &x,
    // with the type of x, and its bit 20 reaches bit 0 of the MIL argument flags.
    CIL_DetachNode(op);
    CIL_SetOp(v, 1, nullptr);
    MilGen_Replace(v, op);
    MilGen_FreeTree(v);
    CIL_SetNodeType(last, CType(op));
    CwSet(last, 1, Cw(last, 1) | (1u << 20));
}

} // namespace

void MilGen_ResetSfuncState(void)
{
    // The map is keyed by symbol addresses, so an entry left from one unit could match an
    // unrelated symbol of the next.
    access_pointers.clear();
    MilGen_ResetRuntimeSymbols();
}

void MilGen_MarkAllocObject(CILNode* arg)
{
    CILNode* v = arg_value(arg);
    DictSymbol* s = v && CIL_Code(v) == CIL_ID ? CSym(v) : nullptr;
    if (!s)
        return;
    // One object keeps one access pointer for the unit: a dealloc finds in the map what the alloc
    // of the same symbol stored there.
    DictSymbol* p = nullptr;
    auto it = access_pointers.find(s);
    if (it != access_pointers.end()) {
        p = it->second;
    } else if (DictSymbol* d = CIsArray(v) ? data_pointer_of(s) : nullptr; d && d->StringLengthSymbol) {
        p = d->StringLengthSymbol;
        access_pointers[s] = p;
    } else if (!(CIsPointer(v) && !CIsArray(v) && !(s->SymbolFlags & SF_IS_ALLOCATABLE_FIXED_SIZE_AREA))) {
        // Reached by objects other than scalar pointers, and by scalar pointers with
        // SF_IS_ALLOCATABLE_FIXED_SIZE_AREA. Any other scalar pointer leaves p null, and its
        // argument is not changed.
        p = MilGen_NewLocalSymbol(PE_TypeOfCode(ATTR_POINTER), (uint8_t)PointerSize);
        p->ByteOrBitSize = PointerSize;
        p->FuncNo = s->FuncNo; /* the pointer lives where its object does */
        access_pointers[s] = p;
    }
    if (!p)
        return;
    // The ARG and its ID are turned into a use of the pointer in place, and the object remembers
    // the pointer as its base symbol.
    const TypePair t = Dict_GetSymbolType(&p->Attribute);
    CIL_SetNodeType(arg, t);
    CIL_SetNodeType(v, t);
    CIL_SetWord(v, 4, reinterpret_cast<uintptr_t>(p));
    s->BaseSymbol = p;
    s->StorageFlags |= SYM_HAS_BASE_SYMBOL;
}

void MilGen_MarkAllocArgs(CILNode* args, bool isAutomatic, bool isAlloc)
{
    (void)isAlloc;
    // Positions count from 1, and from the first object on each second argument is one: 2, 4, 6
    // for the automatic calls, 5, 7, 9 for interface version 2, and 4, 6, 8 otherwise.
    const int first = isAutomatic ? 2 : opt_mil_gen_fortran_runtime_interface_version == 2 ? 5 : 4;
    int k = 1;
    for (CILNode* a = args ? CIL_ListFirst(args) : nullptr; a; a = CIL_Next(a), ++k)
        if (k >= first && (k - first) % 2 == 0)
            MilGen_MarkAllocObject(a);
}

CILNode* MilGen_LowerSfunc(CILNode* n)
{
    const bool caller_take_out = MilGen_W.takeOut;
    const DictSymbol* s = callee_of(n);
    const std::string name = s ? MilGen_SymbolName(s) : "";
    // The function flags are set before the dispatch, because several of the rewrites below free
    // n.
    if (CKind(n) == ATTR_KIND_COMPLEX)
        MilGen_FuncFlags() |= FUNC_HAS_COMPLEX;
    if (CIsArray(n))
        MilGen_FuncFlags() |= FUNC_NEEDS_ARRAY_RUNTIME;
    if (name == "_tk_max" || name == "_tk_min" || name == "_tk_ishft") {
        // The arguments are lowered while they still form an ARGL; after chain_min_max there is no
        // list left to walk.
        lower_args(n, false);
        chain_min_max(n);
        return n;
    }
    if (name == "_tk_sqrt")
        return lower_sqrt(n);
    if (name == "_tk_len")
        return lower_len(n);
    if (name == "_tk_lge" || name == "_tk_lgt" || name == "_tk_lle" || name == "_tk_llt") {
        const uint32_t code = name == "_tk_lge" ? 4 : name == "_tk_lgt" ? 0 : name == "_tk_lle" ? 5 : 1;
        return lower_lex_compare(n, code);
    }
    if (name == "_tk_trim")
        return lower_trim(n);
    if (name == "_tk_present" || name == "_tk_allocated")
        return lower_present(n, name == "_tk_present");
    // Done before lower_args, so that the walk already meets the access pointers in place of the
    // objects.
    if (name == "_tk_autoalloc" || name == "_tk_alloc" || name == "_tk_autofree" || name == "_tk_dealloc")
        MilGen_MarkAllocArgs(CIL_Op(n, 1), name == "_tk_autoalloc" || name == "_tk_autofree",
                             name == "_tk_autoalloc" || name == "_tk_alloc");
    if (name == "_tk_deff")
        mark_deff_args(CIL_Op(n, 1));
    if (name == "_tk_associated" || name == "_tk_shape" || name == "_tk_transfer" || name == "_tk_merge")
        MilGen_FuncFlags() |= FUNC_NEEDS_ARRAY_RUNTIME;
    if (name == "__builtin_va_start")
        lower_va_start(n);
    lower_args(n, true);
    if (!CIsArray(n)) {
        // The length is added once the arguments are lowered, and before the take-out, so that the
        // call is complete when it is moved. An array result skips both steps.
        if (CKind(n) == ATTR_KIND_STRING && (int32_t)CType(n).Attribute == -1)
            lower_string_func(n, name);
        if (caller_take_out)
            return MilGen_TakeOut(n);
    }
    return n;
}
