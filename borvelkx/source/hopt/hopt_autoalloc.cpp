/*
 * Work-array allocation calls (see hopt_autoalloc.h).
 */
#include "hopt/hopt_autoalloc.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "BackMain/hash_mgr.h"
#include "Dict/dict_bound.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_simplify.h"

namespace {

// Obtains storage at run time for work arrays that hold one element per step of a loop's index
// range. All of it turns on one registry: Hopt_PrepareWorkArrays empties and refills it with the
// placement loop and the element count, arrays are then registered, and the call builders read it.
// That order matters, because preparing again drops the arrays registered so far and a call lists
// just those present when it is built. The symbol and base builders keep out of the registry, and
// a guard can send control to a copy of the loop when a pointer comes back null.
[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_autoalloc", line, 1, text, nullptr); }

/* The registry of the loop being handled. */
struct Registry {
    // Every array here has a base symbol, as registration checks it; the call builder and the
    // guard use that pointer without testing it again.
    std::vector<DictSymbol*> arrays; /* newest first */
    Loop* placement = nullptr;
    // Owned by the registry and set just for a constant count. With a run-time count it stays
    // null, because that tree becomes part of the assignment to temp.
    ILNode* count = nullptr;     /* template of the element count */
    bool constant = false;
    int64_t constant_count = 0;
    Object* temp = nullptr;
} registry;

/* The routine symbols, made on first use in the dictionary they belong to. */
struct Routines {
    DictSymbol* alloc = nullptr;
    DictSymbol* free = nullptr;
};
DictionaryBound<Routines> routines;

// The integer type of the array count, the byte sizes and the count temporary, so that the
// arguments of both calls widen together in 64-bit mode.
int32_t index_code(void) { return opt_hopt_64bit_mode ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

DictSymbol* routine(const char* name)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->Ident = Dict_NewIdent(name);
    Sym_SetKind(s, KIND_FUNCTION);
    Sym_SetClass(s, CLASS_STATIC);
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, ATTR_VOID));
    Sym_SetDeclaredType(s, DT_OTHER);
    // Without a unit root the symbol is still returned, but it is on no extern list.
    if (unit_root) {
        s->Next = unit_root->ExternSymbolList;
        unit_root->ExternSymbolList = s;
    }
    return s;
}

DictSymbol* routine_symbol(bool allocate)
{
    Routines& r = routines.of(Dict_CurrentUnit);
    DictSymbol*& s = allocate ? r.alloc : r.free;
    if (!s)
        s = routine(allocate ? "_tk_autoalloc" : "_tk_autofree");
    return s;
}

// Gives a fresh tree on every call, since each size expression takes its operand over: a new
// reference to the temporary, or a copy of the constant. Using the template itself would tie it to
// one tree and leave the registry freeing a node still in use.
ILNode* count_use(void)
{
    if (registry.temp)
        return Make_Ref_Node_Of_Object(registry.temp, REF_USE);
    if (!registry.count)
        fail(__LINE__, "要素数が求められていない");
    return IL_CopyTree(registry.count);
}

/* The byte stride of the array's first dimension: its element size. */
int32_t element_bytes(const DictSymbol* s)
{
    // Relies on the shape that Hopt_MakeWorkArraySymbol sets up: at least one dimension, with the
    // lowest flag bit clear and the element size as multiplier.
    const ArrayDict* a = s ? s->Array : nullptr;
    if (!a || a->NumOfDims < 1 || (a->Dims[0].Flags & 1u))
        fail(__LINE__, "配列の次元情報がない");
    return (int32_t)a->Dims[0].Multiplier;
}

/* The outermost loop around the loop over which its first value and its
 * limit stay the same: the calls go around it. */
Loop* placement_of(Loop* loop)
{
    // If no initial value or limit can be had, the loop itself is the answer. The limit tree is
    // built for this check and freed below; the initial value belongs to the loop and is left
    // alone.
    ILNode* init = loop ? Hopt_GetLoopInitialValue(loop) : nullptr;
    ILNode* limit = init ? Hopt_MakeLoopLimitExp(loop, 0) : nullptr;
    if (!limit)
        return loop;
    Loop* place = loop;
    // Climbs one parent at a time and stops at the first that fails, so a loop further out is not
    // considered even if both values are invariant there. For an inner loop from 1 to n inside j
    // inside i, with n set in i's body, the calls go around j.
    for (Loop* p = loop->ParentLoop; p && !(p->LoopFlags & LOOP_IS_DUMMY_LOOP) && !Hopt_IsMultiBlockLoop(p) &&
                                     Hopt_IsLoopInvariantExp(init, p) && Hopt_IsLoopInvariantExp(limit, p);
         p = p->ParentLoop)
        place = p;
    IL_FreeTree(limit);
    return place;
}

// Runs on across functions and is not reset, so the generated names do not repeat.
int32_t work_serial = 0;

} // namespace

void Hopt_ClearWorkArrays(void)
{
    // Just the constant template is freed; the temporary and its assignment are part of the
    // function by now and stay.
    if (registry.count)
        IL_FreeTree(registry.count);
    registry = Registry{};
}

void Hopt_PrepareWorkArrays(Loop* loop)
{
    int64_t step = 0;
    if (!loop || !Hopt_GetLoopConstStep(loop, &step))
        fail(__LINE__, "増分値が定数でない");
    Hopt_ClearWorkArrays();
    registry.placement = loop;
    ILNode* init = Hopt_GetLoopInitialValue(loop);
    ILNode* limit = init ? Hopt_MakeLoopLimitExp(loop, 0) : nullptr;
    if (!init || !limit)
        fail(__LINE__, "ループの初期値または終値がない");
    registry.placement = placement_of(loop);
    const int32_t code = Hopt_NodeAttrCode(init);
    // The limit tree is used up here, whereas the initial value still belongs to the loop and must
    // be copied.
    ILNode* span = Hopt_MakeBinaryNode(IL_SUB, limit, IL_CopyTree(init));
    // A downward loop gives a negative difference, so it is negated. From 10 to 1 by -1, the span
    // is -(1 - 10) = 9 and the count 10.
    if (step < 1)
        span = Hopt_MakeUnaryNode(IL_MINUS, span);
    // The size of the step does not divide the span: from 1 to 10 by 2 the count is 10, not 5. It
    // covers the index range and not the number of iterations.
    ILNode* count = Hopt_SimplifyExp(Hopt_MakeBinaryNode(IL_ADD, span, MakeConstNodeOfAttr(code, 1)));
    int64_t value = 0;
    if (Hopt_GetIntConstValue(count, &value)) {
        registry.constant = true;
        registry.constant_count = value;
        registry.count = count;
    } else {
        registry.temp = Hopt_NewTempObject(index_code());
        // A loop that does not run can give a negative count: from 1 to -3 it is -3, which would
        // turn into a negative byte size for the allocating call. The maximum makes it 0.
        ILNode* max = Hopt_MakeBinaryNode(IL_MAX, count, MakeConstNodeOfAttr(Hopt_NodeAttrCode(count), 0));
        ILNode* def = Make_Ref_Node_Of_Object(registry.temp, REF_DEFINE);
        ILNode* assign = IL_NewNode(IL_ASSIGN);
        IL_SetNodeType(assign, IL_GetNodeType(def).Attribute, IL_GetNodeType(def).TypeCode);
        IL_SetOperand(assign, 1, def);
        IL_SetOperand(assign, 2, max);
        if (!registry.placement->LoopPreheader)
            fail(__LINE__, "プリヘッダがない");
        // Appended now, so that the allocating call, appended to the same preheader later, finds
        // the temporary already set.
        Hopt_AppendStmtToBBlock(assign, registry.placement->LoopPreheader);
        Register_RefPoints_Of_Tree(assign);
        RegisterObjectToReanalyze(registry.temp);
    }
    // Done for a constant count too, because the allocating call will stand between this loop and
    // its parent in either case.
    Hopt_SetPerfectlyNestedInParent(registry.placement, 0);
}

void Hopt_RegisterWorkArray(Object* array) { Hopt_RegisterWorkArraySymbol(array ? array->Symbol : nullptr); }

void Hopt_RegisterWorkArraySymbol(DictSymbol* array)
{
    if (!array || !(array->StorageFlags & SYM_HAS_BASE_SYMBOL) || !array->BaseSymbol)
        fail(__LINE__, "BaseSymbolがない");
    // Newest first, which is the order of the arguments in both calls and of the guard's tests.
    registry.arrays.insert(registry.arrays.begin(), array);
}

DictSymbol* Hopt_MakeWorkArraySymbol(TypePair element_type, int32_t element_size)
{
    FunctionRecord* f = current_function;
    if (!f)
        fail(__LINE__, "関数辞書がない");
    char name[32];
    /* the pointer the allocating call fills: a local of the function */
    const DictSymbol blank{};
    DictSymbol* base = Dict_NewSymbol(&blank);
    // The number goes up here and is reused for the array below, so a pointer and its shape carry
    // the same one, as in __work_base3 and __work_array3.
    std::snprintf(name, sizeof name, "__work_base%d", (int)++work_serial);
    base->Ident = Dict_NewIdent(name);
    const TypePair pt = PE_TypeOfCode(ATTR_POINTER);
    Dict_SetSymbolType(&base->Attribute, TypePair{pt.Attribute, pt.TypeCode | TYPECODE_IS_POINTER});
    Sym_SetKind(base, KIND_OBJECT);
    Sym_SetClass(base, CLASS_AUTO);
    Sym_SetDeclaredType(base, DT_POINTER);
    base->TypeInfo |= TI_IS_COMPILER_GENERATED;
    base->ByteOrBitSize = PointerSize;
    base->Boundary = (uint8_t)PointerSize;
    base->FuncNo = f->FuncNo;
    base->Next = f->AutoSymbolList;
    f->AutoSymbolList = base;
    /* the shape the elements are read through; it has no storage of its
     * own, the block the pointer receives is its storage */
    auto* shape = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(ArrayDict)));
    shape->Header1 = (uint32_t)++Dict_ArrayCounter;
    shape->Flags = 2;
    shape->NumOfDims = 1;
    // The lowest bit must stay clear, or element_bytes rejects the array; the multiplier is the
    // element size it reads back.
    shape->Dims[0].Flags = 2;
    shape->Dims[0].Multiplier = element_size;
    DictSymbol* array = Dict_NewSymbol(&blank);
    std::snprintf(name, sizeof name, "__work_array%d", (int)work_serial);
    array->Ident = Dict_NewIdent(name);
    TypePair t = element_type;
    // Drops the qualifiers of the type handed in, so that they do not carry over to the elements.
    t.TypeCode &= ~(uint32_t)(TYPECODE_IS_CONSTANT | TYPECODE_IS_VOLATILE);
    Dict_SetSymbolType(&array->Attribute, t);
    Sym_SetKind(array, KIND_TYPE_MEMBER);
    array->TypeInfo |= TI_IS_ARRAY | TI_IS_COMPILER_GENERATED;
    array->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    array->Boundary = 8;
    array->Array = shape;
    // The pointer and the flag below go together: registration and Hopt_MakeWorkArrayBase stop
    // with an internal error if either is missing.
    array->BaseSymbol = base;
    array->StorageFlags |= SYM_HAS_BASE_SYMBOL;
    array->FuncNo = f->FuncNo;
    array->Next = f->TypeSymbolList;
    f->TypeSymbolList = array;
    return array;
}

ILNode* Hopt_MakeWorkArrayBase(DictSymbol* array)
{
    if (!array || !(array->StorageFlags & SYM_HAS_BASE_SYMBOL) || !array->BaseSymbol)
        fail(__LINE__, "BaseSymbolがない");
    // The first operand supplies the address, read from the pointer at run time, and the second
    // names the array symbol for its shape. The tree is new on each call and belongs to the
    // caller.
    ILNode* cast = IL_NewNode(IL_ARRAY_CAST);
    const TypePair pt = PE_TypeOfCode(ATTR_POINTER);
    IL_SetNodeType(cast, pt.Attribute, pt.TypeCode);
    IL_SetOperand(cast, 1, Hopt_MakeUseOfSymbol(array->BaseSymbol));
    ILNode* id = IL_NewNode(IL_ID);
    const TypePair t = Dict_GetSymbolType(&array->Attribute);
    IL_SetNodeType(id, t.Attribute, (t.TypeCode & TYPECODE_KIND_MASK) | TYPECODE_IS_ARRAY);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, array);
    IL_SetOperand(cast, 2, id);
    return cast;
}

// Worth asking before Hopt_PrepareWorkArrays, which treats a missing constant step, initial value,
// limit or preheader as an internal error where this returns false. The registry is neither read
// nor changed.
bool Hopt_CanPlaceAutoAllocCalls(Loop* loop)
{
    int64_t step = 0;
    if (!loop || !Hopt_GetLoopConstStep(loop, &step) || !Hopt_GetLoopInitialValue(loop))
        return false;
    /* the element count needs the loop's limit */
    if (ILNode* limit = Hopt_MakeLoopLimitExp(loop, 0))
        IL_FreeTree(limit);
    else
        return false;
    Loop* place = placement_of(loop);
    BBlock* exit = place ? Hopt_GetLoopExitBBlock(place) : nullptr;
    /* the calls run exactly when the loop does: a preheader that only
     * enters the loop, an exit block that only the loop reaches */
    return place && place->LoopPreheader && BBlock_NumSucc(place->LoopPreheader) == 1 && exit &&
           BBlock_NumPred(exit) == 1;
}

ILNode* Hopt_MakeAutoAllocCall(int32_t allocate)
{
    const uint32_t plain = ARG_IS_USED;
    const uint32_t array_flags = allocate ? (ARG_IS_PASSED_BY_REF | ARG_IS_USED | ARG_IS_DEFD) : plain;
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    // With a count of 100 and two arrays of 8-byte elements, a and then b registered, the
    // arguments are 2, b's pointer, 800, a's pointer, 800.
    IL_ListAppend(list, PE_NewArg(MakeConstNodeOfAttr(index_code(), (int64_t)registry.arrays.size()), plain));
    for (DictSymbol* a : registry.arrays) {
        // When allocating, the pointer goes by reference and is marked as defined as well as used,
        // so that later reads of it are seen to depend on the call. The releasing call just reads
        // it.
        IL_ListAppend(list, PE_NewArg(Hopt_MakeUseOfSymbol(a->BaseSymbol), array_flags));
        ILNode* bytes = Hopt_MakeBinaryNode(IL_MUL, count_use(), MakeConstNodeOfAttr(index_code(), element_bytes(a)));
        IL_ListAppend(list, PE_NewArg(Hopt_SimplifyExp(bytes), plain));
    }
    ILNode* id = IL_NewNode(IL_ID);
    const TypePair it = PE_TypeOfCode(index_code());
    IL_SetNodeType(id, it.Attribute, it.TypeCode);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, routine_symbol(allocate != 0));
    ILNode* call = IL_NewNode(IL_LIB_CALL);
    const TypePair vt = PE_TypeOfCode(ATTR_VOID);
    IL_SetNodeType(call, vt.Attribute, vt.TypeCode);
    IL_SetOp(call, 1, list);
    IL_SetParent(list, call);
    IL_SetOp(call, 2, id);
    IL_SetParent(id, call);
    return call;
}

void Hopt_InsertAutoAllocCalls(Loop* loop)
{
    Loop* place = registry.placement;
    BBlock* exit = place ? Hopt_GetLoopExitBBlock(place) : nullptr;
    if (!place || !place->LoopPreheader || !exit)
        fail(__LINE__, "ワーク配列の確保位置がない");
    // Both calls are built from the registry as it stands, so every array must be registered
    // before this point.
    ILNode* alloc = Hopt_MakeAutoAllocCall(1);
    Hopt_AppendStmtToBBlock(alloc, place->LoopPreheader);
    Register_RefPoints_Of_Tree(alloc);
    ILNode* release = Hopt_MakeAutoAllocCall(0);
    Hopt_PrependStmtToBBlock(release, exit);
    Register_RefPoints_Of_Tree(release);
    Hopt_ReportTransformation("autoalloc/autofreeの作成", true, loop, nullptr);
}

BBlock* Hopt_CopyLoopWithoutWorkArrays(Loop* loop)
{
    HashTable* table = loop && loop->LoopHeader ? Hopt_MakeLoopBBlockTable(loop) : nullptr;
    if (!table)
        return nullptr;
    auto* header = reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(loop->LoopHeader)));
    // Only the mapping from blocks to their copies goes away; the copied blocks remain, reached
    // through the returned header.
    HashDestroy(table);
    return header;
}

void Hopt_GuardWorkArrayLoop(Loop* loop, BBlock* copy_header)
{
    BBlock* from = loop ? loop->LoopPreheader : nullptr;
    BBlock* h = loop ? loop->LoopHeader : nullptr;
    // With no array registered there would be no test, and nothing would lead to the copy.
    if (!from || !h || !copy_header || registry.arrays.empty())
        fail(__LINE__, "ワーク配列の確保を調べる位置がない");
    /* one block enters the copy, so that it has a single entry */
    BBlock* other = BBlock_New();
    BBlock_Connect(other, copy_header, EDGE_UNCOND);
    for (DictSymbol* a : registry.arrays) {
        BBlock* test = BBlock_InsertOnEdge(from, h);
        // The edge left by the insertion is replaced by a pair, one for each outcome of the test:
        // on to the header, or to the block that enters the copy.
        BBlock_DeleteEdge(test, h);
        BBlock_Connect(test, h, EDGE_TAKEN);
        BBlock_Connect(test, other, EDGE_NOT_TAKEN);
        ILNode* base = Hopt_MakeUseOfSymbol(a->BaseSymbol);
        ILNode* cond = IL_NewNode(IL_IF);
        /* the null pointer: an integer zero of the pointer's width and type */
        ILNode* null = MakeConstNodeOfAttr(PointerSize == 8 ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4, 0);
        IL_SetNodeType(null, IL_GetNodeType(base).Attribute, IL_GetNodeType(base).TypeCode);
        IL_SetOperand(cond, 1, Hopt_MakeCompNode(base, null, 2));
        Hopt_AppendStmtToBBlock(cond, test);
        Register_RefPoints_Of_Tree(cond);
        // The next test goes on this one's edge to the header. Two arrays give preheader, test,
        // test, header, and a null pointer at either test leads to the copy.
        from = test;
    }
}

Object* Hopt_NewTempObject(int32_t attr_code) { return Create_Temp_Object(PE_TypeOfCode(attr_code), 1); }

ILNode* Hopt_MakeUseOfSymbol(DictSymbol* symbol)
{
    Object* o = symbol ? Get_Object_Of_Symbol(symbol) : nullptr;
    if (!o)
        fail(__LINE__, "シンボルのオブジェクトがない");
    return Make_Ref_Node_Of_Object(o, REF_USE);
}

int32_t Hopt_WorkArrayCount(void) { return (int32_t)registry.arrays.size(); }
Loop* Hopt_WorkArrayPlacementLoop(void) { return registry.placement; }
// The argument may be null when just the answer is wanted, and it is left untouched when the count
// is not constant.
bool Hopt_WorkArrayConstCount(int64_t* count)
{
    if (registry.constant && count)
        *count = registry.constant_count;
    return registry.constant;
}
Object* Hopt_WorkArrayCountTemp(void) { return registry.temp; }
