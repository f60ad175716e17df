/*
 * Per-processor copies allocated at run time: an array whose size only the
 * run knows (an array parameter of variable bounds) has no copy in the
 * parallel function's frame.  Each processor takes its copy, and the mask
 * of the elements it assigned, from _tk_autoalloc before the loop and
 * gives them back with _tk_autofree after it; the copies are based symbols
 * whose references reach memory through the pointers the allocation
 * filled.
 */
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BBlock/bblock_mgr.h"
#include "Dict/dict_bound.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_fold.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_vars.h"

Par_AllocArgs Par_Alloc{};

namespace {

constexpr const char* SOURCE = "Parallelize/parallel_gen";

[[noreturn]] void alloc_error(int line, const char* text) { LogicalError(SOURCE, line, 1, text, nullptr); }

/* The routine symbols, made once per run of the generation driver; a new
 * dictionary is a new unit and makes them anew. */
struct AllocRoutines {
    DictSymbol* alloc = nullptr;
    DictSymbol* free = nullptr;
};
DictionaryBound<AllocRoutines> routines;

DictSymbol* routine(DictSymbol* AllocRoutines::*slot, const char* name)
{
    DictSymbol*& s = routines.of().*slot;
    if (!s)
        s = Dict_NewExternRoutine(name);
    return s;
}

int32_t index_code() { return Par_IndexAttrCode(); }
int32_t pointer_size() { return opt_par_64bit_mode ? 8 : 4; }
ILNode* cst(int64_t v) { return Par_MakeIntConstNode(v, index_code()); }

const DictSymbol* symbol_of(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    return o ? o->Symbol : nullptr;
}

/* The copy or mask cached on the record belongs to the function being
 * built; one left from another parallel function (or from the master's
 * share in the serial function) is made anew. */
bool owned_here(const void* cached)
{
    const auto* s = static_cast<const DictSymbol*>(cached);
    const FunctionRecord* f = Par_TargetFunction();
    return s && f && s->FuncNo == f->FuncNo && (s->StorageFlags & SYM_HAS_BASE_SYMBOL);
}

/* A copy of the variable's dimensions for a copy reached through a
 * pointer, numbered like every array dictionary; the bounds held in
 * variables of the serial function's frame are read through their
 * carriers, which the parallel function reaches. */
ArrayDict* copy_shape(const ArrayDict* from)
{
    const int32_t dims = from->NumOfDims > 1 ? from->NumOfDims : 1;
    const auto bytes = (int32_t)(sizeof(ArrayDict) + (size_t)(dims - 1) * sizeof(ArrayDimension));
    auto* a = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, bytes));
    Dict_CopyType(a, from);
    a->Header1 = (uint32_t)++Dict_ArrayCounter;
    auto reach = [](intptr_t* field) {
        if (*field)
            *field = reinterpret_cast<intptr_t>(Par_ReachableSymbol(reinterpret_cast<DictSymbol*>(*field)));
    };
    if (a->Flags & 1u)
        reach(&a->RelativeVirtualOrigin);
    if (a->Flags & 2u)
        reach(&a->TotalNumOfElems);
    for (int32_t k = 0; k < a->NumOfDims; ++k) {
        ArrayDimension& d = a->Dims[k];
        if (d.Flags & 1u)
            reach(&d.Multiplier);
        if (d.Flags & 2u)
            reach(&d.UpperBound);
        if (d.Flags & 4u)
            reach(&d.LowerBound);
        /* a variable bound makes the extent a variable too */
        if (d.Flags & 6u)
            reach(&d.ExtentSize);
    }
    return a;
}

const ArrayDict* shape_of(const ParVarInfo* v)
{
    const DictSymbol* s = symbol_of(v);
    const ArrayDict* a = s ? s->Array : nullptr;
    if (!a || a->NumOfDims < 1)
        alloc_error(__LINE__, "配列辞書が無い");
    return a;
}

/* An ID of the variable a dimension names, as the parallel function
 * reaches it. */
ILNode* bound_id(intptr_t field)
{
    return Par_NewIdNode(Par_ReachableSymbol(reinterpret_cast<DictSymbol*>(field)));
}

void add_arg(ILNode* value)
{
    if (!Par_Alloc.list)
        Par_Alloc.list = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(Par_Alloc.list, PE_NewArg(value, 0));
}

/* The allocation has failed when a pointer is still null: the copies
 * would be written through it, so the program stops there instead.  Each
 * processor tests its own pointers before it touches them. */
void check_pointer(DictSymbol* pointer, BBlock** last)
{
    BBlock* stop = BBlock_New();
    BBlock_InsertStmt(nullptr, Par_NewStopCall(), stop, 0);
    ILNode* id = Par_NewIdNode(pointer);
    /* the null pointer: a zero of the pointer's width and type */
    ILNode* null = Par_MakeUnsignedConstNode(0, opt_par_64bit_mode ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4);
    IL_SetNodeType(null, IL_GetNodeType(id).Attribute, IL_GetNodeType(id).TypeCode);
    ILNode* test = Par_NewUnaryNode(IL_IF, Par_NewCompNode(id, null, 3));
    BBlock_InsertStmt(nullptr, test, *last, 0);
    BBlock* next = BBlock_New();
    BBlock_Connect(*last, stop, EDGE_TAKEN);
    BBlock_Connect(*last, next, EDGE_NOT_TAKEN);
    BBlock_Connect(stop, next, EDGE_UNCOND);
    *last = next;
}

} // namespace

bool Par_IsAllocatable(const ParVarInfo* v)
{
    return (v->flags & (ParVarInfo::is_allocatable_array | ParVarInfo::is_allocatable_reduction_array_by_declaration)) !=
           0;
}

void Par_ForgetAllocRoutines(void) { routines.forget(); }

DictSymbol* Par_MakeBasePointer(void)
{
    FunctionRecord* f = Par_TargetFunction();
    if (!f)
        alloc_error(__LINE__, "関数辞書が無い");
    DictSymbol templ{};
    DictSymbol* p = Dict_NewSymbol(&templ);
    Sym_SetType(p, Attr_FromAttrCode(&p->Attribute, ATTR_POINTER));
    Sym_SetKind(p, KIND_OBJECT);
    Sym_SetClass(p, CLASS_AUTO);
    Sym_SetDeclaredType(p, DT_POINTER);
    p->TypeInfo |= TI_IS_COMPILER_GENERATED;
    p->ByteOrBitSize = pointer_size();
    p->Boundary = (uint8_t)pointer_size();
    p->BlockNestLevel = 1;
    p->FuncNo = f->FuncNo;
    p->Next = f->AutoSymbolList;
    f->AutoSymbolList = p;
    return p;
}

DictSymbol* Par_MakeBasedCopy(const ParVarInfo* v)
{
    const DictSymbol* s = symbol_of(v);
    if (!s)
        alloc_error(__LINE__, "変数のシンボルが無い");
    const ArrayDict* shape = shape_of(v);
    DictSymbol* c = Par_CopyVariableSymbol(s, "_P_");
    c->TypeInfo |= TI_IS_ARRAY;
    c->TypeInfo &= ~TI_IS_VOLATILE_QUALIFIED;
    c->SymbolFlags &= ~SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    c->StorageFlags &= ~(uint32_t)(SYM_HAS_BASE_SYMBOL | SYM_HAS_COMMON_BASE_IN_CURRENT_FRAME);
    c->InitBoundOfParamArray = nullptr;
    /* a variable of the program, not the parameter it was copied from */
    Sym_SetKind(c, KIND_OBJECT);
    Sym_SetClass(c, CLASS_EXTERN_DECL);
    c->FuncNo = Par_TargetFunction()->FuncNo;
    c->Array = copy_shape(shape);
    c->BaseSymbol = Par_MakeBasePointer();
    c->StorageFlags |= SYM_HAS_BASE_SYMBOL;
    return c;
}

DictSymbol* Par_MakeBasedMask(const ParVarInfo* v)
{
    const DictSymbol* s = symbol_of(v);
    const ArrayDict* shape = shape_of(v);
    DictSymbol templ{};
    DictSymbol* m = Dict_NewSymbol(&templ);
    Sym_SetType(m, Attr_FromAttrCode(&m->Attribute, index_code()));
    Sym_SetKind(m, KIND_OBJECT);
    Sym_SetClass(m, CLASS_EXTERN_DECL);
    m->TypeInfo |= TI_IS_COMPILER_GENERATED | TI_IS_ARRAY;
    m->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    m->Boundary = s ? s->Boundary : (uint8_t)pointer_size();
    m->FuncNo = Par_TargetFunction()->FuncNo;
    /* one index integer per element, at the variable's strides: the
     * allocation gives it the copy's size */
    m->Array = copy_shape(shape);
    m->BaseSymbol = Par_MakeBasePointer();
    m->StorageFlags |= SYM_HAS_BASE_SYMBOL;
    return m;
}

DictSymbol* Par_GetBasedCopy(const ParVarInfo* v)
{
    auto* record = const_cast<ParVarInfo*>(v);
    if (!owned_here(record->priv_sym))
        record->priv_sym = Par_MakeBasedCopy(v);
    return static_cast<DictSymbol*>(record->priv_sym);
}

DictSymbol* Par_GetBasedMask(const ParVarInfo* v)
{
    auto* record = const_cast<ParVarInfo*>(v);
    if (!owned_here(record->result_mask_sym))
        record->result_mask_sym = Par_MakeBasedMask(v);
    return static_cast<DictSymbol*>(record->result_mask_sym);
}

ILNode* Par_AllocUpperExp(const ParVarInfo* v)
{
    const void* region = (v->flags & ParVarInfo::is_allocatable_reduction_array_by_declaration) ? v->decl_region
                                                                                               : v->def_region;
    const auto* r = static_cast<const Triplet_Array*>(region);
    if (!r || Par_IsUnknownRegion(r) || Par_IsEmptyRegion(r) || Par_SectionDims(r) < 1)
        alloc_error(__LINE__, "配列の確保範囲が無い");
    const ILNode* t = Par_SectionTriplet(r, 0);
    if (!t || !IL_Op(t, 2))
        alloc_error(__LINE__, "配列の確保範囲が無い");
    return Par_TranslateExp(IL_Op(t, 2));
}

ILNode* Par_AllocSizeExp(const ParVarInfo* v)
{
    const ArrayDimension& d = Par_GetBasedCopy(v)->Array->Dims[0];
    ILNode* stride = (d.Flags & 1u) ? bound_id(d.Multiplier) : cst((int64_t)d.Multiplier);
    ILNode* lower = (d.Flags & 4u) ? bound_id(d.LowerBound) : cst((int64_t)d.LowerBound);
    ILNode* upper = nullptr;
    if (d.Flags & 2u)
        upper = d.UpperBound ? bound_id(d.UpperBound) : Par_AllocUpperExp(v);
    else if ((uint64_t)d.ExtentSize <= 1)
        /* a dummy extent of one, or none: the loop's own range decides */
        upper = Par_AllocUpperExp(v);
    else
        upper = cst((int64_t)d.UpperBound);
    ILNode* extent = Par_NewTypedBinaryNode(IL_ADD, Par_NewTypedBinaryNode(IL_SUB, upper, lower), cst(1));
    return Par_FoldExp(Par_NewTypedBinaryNode(IL_MUL, stride, Par_FoldExp(extent)));
}

bool Par_GenAutoAlloc(Loop* l, BBlock** first, BBlock** last)
{
    *first = *last = nullptr;
    Par_Alloc = Par_AllocArgs{};
    /* the pointers each processor's allocation fills, in argument order */
    std::vector<DictSymbol*> pointers;
    BBlock* b = nullptr;
    auto take = [&](DictSymbol* based, const ParVarInfo* v) {
        add_arg(Par_NewIdNode(based->BaseSymbol));
        add_arg(Par_AllocSizeExp(v));
        ++Par_Alloc.count;
        pointers.push_back(based->BaseSymbol);
    };
    std::vector<ILNode*> stores;
    for (const ParVarInfo* v = Par_LoopInfo(l)->variables; v; v = v->next) {
        if (!Par_IsAllocatable(v) || !Par_IsTrueArray(v))
            continue;
        const bool reduction = v->var_type >= REDUCTION_SUM && v->var_type <= REDUCTION_ABS_MIN;
        if (v->var_type != PRIVATE && !reduction)
            continue;
        if (!b)
            b = BBlock_New();
        DictSymbol* copy = Par_GetBasedCopy(v);
        take(copy, v);
        /* where the other processors find this one's copy (and mask) */
        auto publish = [&](ILNode* element, DictSymbol* based) {
            ILNode* value = Par_NewIdNode(based->BaseSymbol);
            stores.push_back(Par_NewTypedBinaryNode(IL_ASSIGN, element, value));
        };
        if (reduction) {
            publish(Par_CopyPointerElem(v, Par_ProcNoRef()), copy);
            Par_Alloc.pointer_barrier_needed = true;
        } else if (v->flags & ParVarInfo::need_conditional_final_value) {
            /* the mask takes the copy's size: its elements are index
             * integers at the variable's strides */
            DictSymbol* mask = Par_GetBasedMask(v);
            take(mask, v);
            publish(Par_CopyPointerElem(v, Par_ProcNoRef()), copy);
            publish(Par_MaskPointerElem(v, Par_ProcNoRef()), mask);
            Par_Alloc.pointer_barrier_needed = true;
        }
    }
    if (!Par_Alloc.list)
        return false;
    IL_ListPrepend(Par_Alloc.list, PE_NewArg(cst(Par_Alloc.count), 0));
    Par_Alloc.kept = IL_CopyTree(Par_Alloc.list);
    /* the pointers are filled (passed by reference, used and defined);
     * the sizes and the count are only read, by the release too */
    int32_t position = 0;
    for (ILNode* a = IL_ListFirst(Par_Alloc.list); a; a = IL_NextElement(a), ++position)
        IL_SetWord32(a, PE_WORD_ARG_FLAGS,
                     (int32_t)((position % 2) ? (ARG_IS_PASSED_BY_REF | ARG_IS_USED | ARG_IS_DEFD) : ARG_IS_USED));
    for (ILNode* a = IL_ListFirst(Par_Alloc.kept); a; a = IL_NextElement(a))
        IL_SetWord32(a, PE_WORD_ARG_FLAGS, (int32_t)ARG_IS_USED);
    BBlock_InsertStmt(nullptr, Par_NewLibCallNode(routine(&AllocRoutines::alloc, "_tk_autoalloc"), Par_Alloc.list), b, 1);
    BBlock* end = b;
    for (DictSymbol* p : pointers)
        check_pointer(p, &end);
    for (ILNode* s : stores)
        BBlock_InsertStmt(nullptr, s, end, 0);
    *first = b;
    *last = end;
    return true;
}

bool Par_GenAutoFree(BBlock** first, BBlock** last)
{
    *first = *last = nullptr;
    if (!Par_Alloc.kept)
        return false;
    BBlock* b = BBlock_New();
    BBlock_InsertStmt(nullptr, Par_NewLibCallNode(routine(&AllocRoutines::free, "_tk_autofree"), Par_Alloc.kept), b, 0);
    /* one release per allocation */
    Par_Alloc.kept = nullptr;
    *first = *last = b;
    return true;
}
