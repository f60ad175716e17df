#include "VectorExpand/vexp_constructor.h"

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/mil_fields.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_assign.h"
#include "VectorExpand/vexp_handoff.h"
#include "VectorExpand/vexp_routines.h"
#include "VectorExpand/vexp_services.h"

namespace {

enum : uint32_t { FUNC_USES_REALLOC = 1u << 8 };

bool Is(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }
bool IsArrayValued(const ILNode* n) { return n && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_ARRAY) != 0; }
DictSymbol* SymbolOf(const ILNode* n) { return IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL); }

ILNode* IndexTemp() { return VectorExpand_IndexTyped(IL_NewNode(IL_TEMP)); }

ILNode* Assign(ILNode* target, ILNode* value)
{
    ILNode* n = IL_NewNode(IL_ASSIGN);
    IL_CopyNodeType(n, target);
    IL_SetOperand(n, 1, target);
    IL_SetOperand(n, 2, value);
    return n;
}

/* IF (a > b) */
ILNode* GreaterTest(ILNode* a, ILNode* b)
{
    ILNode* comp = VectorExpand_IndexBinary(IL_COMP, a, b);
    IL_SetWord32(comp, 3, 0); /* greater than */
    ILNode* test = IL_NewNode(IL_IF);
    IL_SetOperand(test, 1, comp);
    return test;
}

ILNode* NextStmt(const ILNode* stmt)
{
    ILNode* head = IL_GetStmtHead(stmt);
    ILNode* next = head ? IL_NextElement(head) : nullptr;
    return next ? IL_Op(next, 1) : nullptr;
}

/* The block that starts with the statement after stmt (made when stmt ends its block). */
BBlock* BlockAfter(ILNode* stmt)
{
    BBlock* b = IL_GetBBlockOfNode(stmt);
    ILNode* next = NextStmt(stmt);
    return BBlock_Split(b, next);
}

/* The test ends its block: taken to taken_to, not taken falls through. */
void Branch(ILNode* test, BBlock* taken_to)
{
    BBlock* b = IL_GetBBlockOfNode(test);
    BBlock* fall = BlockAfter(test);
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == fall)
            e->Kind = EDGE_NOT_TAKEN;
    for (BBlockEdge* e = fall->HeadPredList; e; e = e->Next)
        if (e->BBlock_ == b)
            e->Kind = EDGE_NOT_TAKEN;
    BBlock_Connect(b, taken_to, EDGE_TAKEN);
}

/* IF (i > extent) before the call after position: the call runs only when taken. */
void InsertTestedCall(ILNode* position, ILNode* test, ILNode* call)
{
    VectorExpand_InsertAfter(position, test);
    VectorExpand_InsertAfter(test, call);
    BBlock* after = BlockAfter(call);
    BBlock* b = IL_GetBBlockOfNode(test);
    BBlock* call_block = BlockAfter(test);
    /* taken: the call; not taken: past it */
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == call_block)
            e->Kind = EDGE_TAKEN;
    for (BBlockEdge* e = call_block->HeadPredList; e; e = e->Next)
        if (e->BBlock_ == b)
            e->Kind = EDGE_TAKEN;
    BBlock_Connect(b, after, EDGE_NOT_TAKEN);
}

/* A target whose extent the fill decides: the symbol, or none. */
DictSymbol* UndecidedTarget(const ILNode* target)
{
    if (!Is(target, IL_SUBSCRIPT_INDEX) || !Is(IL_Op(target, 1), IL_ARRAY_BASE))
        return nullptr;
    DictSymbol* s = SymbolOf(IL_Op(target, 1));
    const ArrayDict* a = s ? s->Array : nullptr;
    if (!a || a->NumOfDims < 1 || !(a->Dims[0].Flags & 6) || !a->Dims[0].ExtentSize)
        return nullptr;
    const auto* e = reinterpret_cast<const DictSymbol*>(a->Dims[0].ExtentSize);
    return (e->StorageFlags & SYM_IS_UNDECIDE_EXTENT_SIZE) ? s : nullptr;
}

/* The target of the fill in progress whose storage holds -Pvexp,extent elements
 * and does not grow: every store into it is tested first. */
const DictSymbol* bounded_target = nullptr;

/* A store that would go past the storage of a target that does not grow is
 * skipped, with its increment: the fill never writes beyond the elements
 * allocated, and the extent it records stays within them. */
void GuardStore(ILNode* store, ILNode* increment, const ILNode* index)
{
    ILNode* test = VectorExpand_MakeExtentTest(index);
    VectorExpand_InsertBefore(store, test);
    BBlock* skip_to = BlockAfter(increment);
    Branch(test, skip_to);
}

void InsertLined(ILNode* before, ILNode* stmt, Csym* line)
{
    VectorExpand_InsertBefore(before, stmt);
    if (line)
        VectorExpand_SetStmtLine(stmt, line);
}

} // namespace

ILNode* VectorExpand_MakeExtentTest(const ILNode* index)
{
    return GreaterTest(IL_CopyTree(index), VectorExpand_IndexConst(opt_vexp_extent));
}

ILNode* VectorExpand_ReallocByteSize(const ArrayDict* type, const ILNode* index)
{
    const ArrayDimension& d = type->Dims[0];
    ILNode* multiplier;
    if (d.Flags & 1) {
        if (!d.Multiplier)
            LOGICAL_ERROR(1, "乗数が決まっていない");
        multiplier = PE_MakeIdOfSymbol(reinterpret_cast<DictSymbol*>(d.Multiplier));
    } else {
        multiplier = VectorExpand_IndexConst(d.Multiplier);
    }
    return VectorExpand_IndexBinary(IL_MUL, multiplier, IL_CopyTree(index));
}

ILNode* VectorExpand_MakeAutoRealloc(DictSymbol* r, const ILNode* index)
{
    if (!(r->StorageFlags & SYM_HAS_BASE_SYMBOL) || !r->BaseSymbol)
        LOGICAL_ERROR(1, "HasBaseSymbolがまだFALSE");
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    auto add = [&](ILNode* value, uint32_t flags) {
        ILNode* arg = IL_NewNode(IL_ARG);
        IL_CopyNodeType(arg, value);
        IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)flags);
        IL_SetOperand(arg, 1, value);
        IL_ListAppend(list, arg);
    };
    add(VectorExpand_IndexConst(1), 6);
    ILNode* base = PE_MakeIdOfSymbol(r->BaseSymbol);
    const TypePair p = PE_TypeOfCode(ATTR_POINTER);
    IL_SetNodeType(base, p.Attribute, p.TypeCode | TYPECODE_IS_POINTER);
    add(base, 7);
    add(VectorExpand_ReallocByteSize(r->Array, index), 6);
    ILNode* call = IL_NewNode(IL_LIB_CALL);
    IL_SetOperand(call, 1, list);
    ILNode* callee = PE_MakeIdOfSymbol(VectorExpand_AutoReallocSymbol());
    IL_SetNodeType(callee, p.Attribute, p.TypeCode | TYPECODE_IS_POINTER);
    IL_SetOperand(call, 2, callee);
    if (current_function)
        current_function->Flags1 |= FUNC_USES_REALLOC;
    return call;
}

ILNode* VectorExpand_ImpliedDoStart(const ILNode* d)
{
    const ILNode* head = IL_Op(d, 1);
    const ILNode* variable = head ? IL_Op(head, 1) : nullptr;
    const ILNode* range = head ? IL_Op(head, 2) : nullptr;
    if (!variable || !range || !IL_Op(range, 1))
        LOGICAL_ERROR(1, "IMPLIED_DOの形が不正");
    return Assign(IL_CopyTree(variable), IL_CopyTree(IL_Op(range, 1)));
}

ILNode* VectorExpand_ImpliedDoTripCount(const ILNode* range)
{
    const ILNode* start = IL_Op(range, 1);
    const ILNode* end = IL_Op(range, 2);
    const ILNode* step = IL_Op(range, 3);
    if (!start || !end)
        LOGICAL_ERROR(1, "IMPLIED_DOの範囲が不正");
    if (Is(step, IL_CONST) && VectorExpand_ConstValueWide(step) == 0)
        LOGICAL_ERROR(1, "IMPLIED_DOの増分が0");
    ILNode* count = VectorExpand_IndexBinary(IL_SUB, IL_CopyTree(end), IL_CopyTree(start));
    if (step)
        count = VectorExpand_IndexBinary(IL_DIV, VectorExpand_IndexBinary(IL_ADD, count, IL_CopyTree(step)), IL_CopyTree(step));
    else
        count = VectorExpand_IndexBinary(IL_ADD, count, VectorExpand_IndexConst(1));
    return Assign(IndexTemp(), count);
}

void VectorExpand_FillItems(ILNode* s, ILNode* items, ILNode* i, DictSymbol* r)
{
    Csym* line = VectorExpand_StmtLine(s);
    for (ILNode* e = items ? IL_ListFirst(items) : nullptr; e;) {
        ILNode* next = IL_NextElement(e);
        const TypePair t = IL_GetNodeType(e);
        if (Is(e, IL_ASSIGN) || Is(e, IL_STR_ASSIGN) || (t.Attribute == 0 && (t.TypeCode & TYPECODE_KIND_MASK) == 0 &&
                                                         !Is(e, IL_IMPLIED_DO) && IL_Shape(e) != IL_SHAPE_LEAF)) {
            ILNode* copy = IL_CopyTree(e);
            InsertLined(s, copy, line);
            VectorExpand_Pass2Stmt(copy);
        } else if (Is(e, IL_IMPLIED_DO)) {
            VectorExpand_FillImpliedDo(s, e, i, r);
        } else if (IsArrayValued(e)) {
            VectorExpand_FillArrayItem(s, e, i, r);
        } else {
            ILNode* store = IL_CopyTree(s);
            IL_SetOperand(store, 2, IL_CopyTree(e));
            InsertLined(s, store, line);
            ILNode* increment = VectorExpand_MakeIncrement(IL_CopyTree(i), VectorExpand_IndexConst(1));
            InsertLined(s, increment, line);
            if (r)
                InsertTestedCall(increment, VectorExpand_MakeExtentTest(i), VectorExpand_MakeAutoRealloc(r, i));
            else if (bounded_target)
                GuardStore(store, increment, i);
        }
        e = next;
    }
}

void VectorExpand_FillArrayItem(ILNode* s, ILNode* e, ILNode* i, DictSymbol* r)
{
    Csym* line = VectorExpand_StmtLine(s);
    ILNode* c = IL_CopyTree(s);
    IL_SetOperand(c, 2, IL_DetachNode(e));
    InsertLined(s, c, line);
    VectorExpand_ExpandArrayAssign(c, IL_Op(c, 2), c, -1);
    ILNode* increment = VectorExpand_MakeIncrement(IL_CopyTree(i), VectorExpand_IndexConst(1));
    if (r) {
        VectorExpand_InsertAfter(c, increment);
        InsertTestedCall(increment, VectorExpand_MakeExtentTest(i), VectorExpand_MakeAutoRealloc(r, i));
    } else {
        VectorExpand_InsertAfter(c, increment);
        if (bounded_target)
            GuardStore(c, increment, i);
    }
    if (line)
        VectorExpand_SetStmtLine(increment, line);
}

void VectorExpand_FillImpliedDo(ILNode* s, ILNode* d, ILNode* i, DictSymbol* r)
{
    Csym* line = VectorExpand_StmtLine(s);
    ILNode* head = IL_Op(d, 1);
    ILNode* range = head ? IL_Op(head, 2) : nullptr;
    if (!range)
        LOGICAL_ERROR(1, "IMPLIED_DOの形が不正");
    ILNode* counted = VectorExpand_ImpliedDoTripCount(range);
    InsertLined(s, counted, line);
    ILNode* start = VectorExpand_ImpliedDoStart(d);
    InsertLined(s, start, line);
    VectorExpand_FillItems(s, IL_Op(d, 2), i, r);
    ILNode* n = IL_Op(counted, 1);
    InsertLined(s, VectorExpand_MakeIncrement(IL_CopyTree(n), VectorExpand_IndexConst(-1)), line);
    ILNode* step = IL_Op(range, 3) ? IL_DetachNode(IL_Op(range, 3)) : VectorExpand_IndexConst(1);
    ILNode* variable = IL_CopyTree(IL_Op(start, 1));
    ILNode* add = IL_NewNode(IL_ADD);
    IL_CopyNodeType(add, variable);
    IL_SetOperand(add, 1, IL_CopyTree(variable));
    IL_SetOperand(add, 2, step);
    ILNode* stepping = Assign(variable, add);
    InsertLined(s, stepping, line);
    if (ILNode* end = IL_Op(range, 2))
        IL_FreeTree(IL_DetachNode(end));
    ILNode* test = GreaterTest(IL_CopyTree(n), VectorExpand_IndexConst(0));
    InsertLined(s, test, line);
    BBlock* start_block = IL_GetBBlockOfNode(start);
    VectorExpand_BuildLoop(start, stepping, test, IL_Op(counted, 2), line);
    if (!opt_hopt_exec) {
        /* the zero-trip guard: the body only when the count is positive */
        ILNode* guard = GreaterTest(IL_CopyTree(n), VectorExpand_IndexConst(0));
        BBlock_InsertStmt(nullptr, guard, start_block, 0);
        if (line)
            VectorExpand_SetStmtLine(guard, line);
        BBlock* after = IL_GetBBlockOfNode(s);
        for (BBlockEdge* e = start_block->HeadSuccList; e; e = e->Next)
            e->Kind = EDGE_TAKEN;
        for (BBlockEdge* e = start_block->HeadSuccList; e; e = e->Next)
            for (BBlockEdge* p = e->BBlock_->HeadPredList; p; p = p->Next)
                if (p->BBlock_ == start_block)
                    p->Kind = EDGE_TAKEN;
        BBlock_Connect(start_block, after, EDGE_NOT_TAKEN);
    }
}

void VectorExpand_ExpandConstructorAssign(ILNode* s)
{
    ILNode* i = IndexTemp();
    VectorExpand_InsertBefore(s, VectorExpand_MakeConstAssign(IL_CopyTree(i), 1));
    Csym* line = VectorExpand_StmtLine(s);
    if (line)
        VectorExpand_SetStmtLine(s, line);
    ILNode* temps[2] = {i, nullptr};
    VectorExpand_SubstituteIndices(IL_Op(s, 1), temps, -1);
    ILNode* constructor = IL_DetachNode(IL_Op(s, 2));
    DictSymbol* undecided = UndecidedTarget(IL_Op(s, 1));
    DictSymbol* r = undecided && opt_vexp_realloc ? undecided : nullptr;
    const DictSymbol* saved = bounded_target;
    bounded_target = undecided && !r ? undecided : nullptr;
    VectorExpand_FillItems(s, IL_Op(constructor, 1), i, r);
    bounded_target = saved;
    if (undecided) {
        auto* e = reinterpret_cast<DictSymbol*>(undecided->Array->Dims[0].ExtentSize);
        ILNode* extent = PE_MakeIdOfSymbol(e);
        VectorExpand_InsertBefore(s, Assign(extent, VectorExpand_IndexBinary(IL_SUB, IL_CopyTree(i), VectorExpand_IndexConst(1))));
        e->StorageFlags &= ~(uint32_t)SYM_IS_UNDECIDE_EXTENT_SIZE;
    }
    BBlock_DeleteStmt(s, 1);
    IL_FreeTree(constructor);
    IL_FreeTree(i);
}
