/*
 * Profiling code put into every function before its CIL is lowered: the
 * call-graph counting of -G (mil_gen,prof), a call of _mcount with the
 * address of a counter of the function's own at each entry, and the
 * execution counting of mil_gen,count_map, which obtains the function's count
 * table from _tk_rcount once, counts every entry in it and sets up the two
 * variables that block counting reads.  Both are CIL statements of the
 * prologue list of the body and of each further entry point, lowered like the
 * user's code.
 */
#include "MilGen/cil_profile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BackMain/logical_error.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

extern char** environ;

namespace {

[[noreturn]] void profile_error(int line, const char* text)
{
    LogicalError("MilGen/cil_profile", line, 1, text, nullptr);
}

/* --- CIL builders ------------------------------------------------------------ */

TypePair type_of_code(int32_t code)
{
    TypePair t{0, 0};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code) & TYPECODE_KIND_MASK;
    if (code == ATTR_POINTER)
        t.TypeCode |= TYPECODE_IS_POINTER;
    return t;
}

CILNode* id_of(DictSymbol* s)
{
    CILNode* id = MilGen_NewTyped(CIL_ID, Dict_GetSymbolType(&s->Attribute));
    CIL_SetWord(id, 4, reinterpret_cast<uintptr_t>(s));
    return id;
}

/* The ID of a function as a callee: a 4-byte signed attribute word and the
 * function-name mark. */
CILNode* function_id(DictSymbol* s)
{
    CILNode* id = id_of(s);
    CIL_SetNodeType(id, type_of_code(ATTR_SIGNED_INT_4));
    CwSet(id, 0, Cw(id, 0) | (1u << 17));
    return id;
}

[[maybe_unused]] CILNode* int_const(int32_t value) { return MilGen_IntConstNode(value); }

[[maybe_unused]] CILNode* double_const(double value)
{
    CILNode* n = MilGen_NewTyped(CIL_CNST, type_of_code(ATTR_FLOAT_8));
    CIL_SetWord(n, 4, reinterpret_cast<uintptr_t>(Dict_LookupFloatConst(ATTR_FLOAT_8, value)));
    return n;
}

CILNode* binary(int32_t code, TypePair t, CILNode* a, CILNode* b)
{
    CILNode* n = MilGen_NewTyped(code, t);
    MilGen_SetOperand(n, 1, a);
    MilGen_SetOperand(n, 2, b);
    return n;
}

[[maybe_unused]] CILNode* assign(CILNode* target, CILNode* value) { return binary(CIL_ASGN, CType(target), target, value); }

/* A statement of a statement list: its holder without a statement number. */
CILNode* holder(CILNode* stmt)
{
    CILNode* h = CIL_NewNode(CIL_STMTH);
    CIL_ListAppend(h, stmt);
    return h;
}

/* A call of a routine with one argument passed by value.  The call is a
 * FUNC: the code generator calls routines through CALL nodes only. */
CILNode* call(DictSymbol* routine, TypePair result, CILNode* value)
{
    CILNode* arg = MilGen_NewTyped(CIL_ARG, CType(value));
    CwSet(arg, 1, Cw(arg, 1) | (2u << 20));
    MilGen_SetOperand(arg, 1, value);
    CILNode* args = CIL_NewNode(CIL_ARGL);
    CIL_ListAppend(args, arg);
    CILNode* c = MilGen_NewTyped(CIL_FUNC, result);
    MilGen_SetOperand(c, 1, args);
    MilGen_SetOperand(c, 2, function_id(routine));
    return c;
}

CILNode* address_of(DictSymbol* s)
{
    CILNode* a = MilGen_NewTyped(CIL_AMPER, type_of_code(ATTR_POINTER));
    MilGen_SetOperand(a, 1, id_of(s));
    return a;
}

/* The prologue statement list of a body or entry point, made when missing. */
CILNode* prologue_of(CILNode* body)
{
    CILNode* list = CIL_Op(body, 1);
    if (!list) {
        list = CIL_NewNode(CIL_OPLST);
        MilGen_SetOperand(body, 1, list);
    }
    if (CIL_Code(list) != CIL_OPLST)
        profile_error(__LINE__, "プロローグがOPLSTでない");
    return list;
}

void prepend(CILNode* list, CILNode* element)
{
    CILNode* first = CIL_ListFirst(list);
    if (!first) {
        CIL_ListAppend(list, element);
        return;
    }
    CIL_SetPrev(first, element);
    CIL_SetNext(element, first);
    CIL_SetPrev(element, nullptr);
    CIL_SetOp(list, 2, element);
    CIL_SetParent(element, list);
}

/* --- Dictionary ---------------------------------------------------------------- */

DictSymbol* new_object(int32_t storage_class, int32_t code, const char* name)
{
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, storage_class);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    const TypePair t = type_of_code(code);
    Dict_SetSymbolType(&s->Attribute, t);
    const int32_t size = code == ATTR_POINTER ? PointerSize : Attr_ByteSize(t);
    s->ByteOrBitSize = size;
    s->Boundary = (uint8_t)size;
    if (name)
        s->Ident = Dict_NewIdent(name);
    FunctionRecord* f = MilGen_W.curFunc;
    s->FuncNo = f->FuncNo;
    /* a variable of the function's own scope: a static is labelled with
     * its dictionary number */
    s->BlockNestLevel = 1;
    DictSymbol** chain = storage_class == CLASS_AUTO ? &f->AutoSymbolList : &f->StaticSymbolList;
    s->Next = *chain;
    *chain = s;
    return s;
}

/* The run-wide routine symbols; a new dictionary makes them anew. */
struct Routines {
    const UnitDict* unit = nullptr;
    const MemSection* section = nullptr;
    DictSymbol* rcount = nullptr;
    DictSymbol* mcount = nullptr;
} routines;

Routines& routine_symbols()
{
    if (routines.unit != Dict_CurrentUnit || routines.section != DictMemSection) {
        routines = Routines{};
        routines.unit = Dict_CurrentUnit;
        routines.section = DictMemSection;
    }
    return routines;
}

/* The _mcount counter of the function being lowered. */
DictSymbol* mcount_counter;

} // namespace

DictSymbol* MilGen_NewExternFunction(const char* name)
{
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    Sym_SetKind(s, KIND_FUNCTION);
    /* declared, not defined here: the object imports it under its C name */
    Sym_SetClass(s, CLASS_EXTERN_DECL);
    Dict_SetSymbolType(&s->Attribute, type_of_code(ATTR_POINTER));
    Sym_SetDeclaredType(s, DT_POINTER);
    s->ByteOrBitSize = PointerSize;
    s->Boundary = (uint8_t)PointerSize;
    s->Ident = Dict_NewIdent(name);
    /* the unit's chain of external symbols */
    FunctionRecord* chain_owner = MilGen_W.curFunc;
    s->FuncNo = chain_owner->FuncNo;
    s->Next = chain_owner->ExternSymbolList;
    chain_owner->ExternSymbolList = s;
    return s;
}

void MilGen_InsertMcount(CILNode* body)
{
    if (!body)
        return;
    Routines& r = routine_symbols();
    if (!r.mcount)
        r.mcount = MilGen_NewExternFunction("_mcount");
    if (CIL_Code(body) == CIL_BLOCK)
        mcount_counter = new_object(CLASS_STATIC, ATTR_SIGNED_INT_4, nullptr);
    if (!mcount_counter)
        profile_error(__LINE__, "_mcountのカウンタがない");
    CILNode* c = call(r.mcount, TypePair{0, 0}, address_of(mcount_counter));
    prepend(prologue_of(body), holder(c));
}
