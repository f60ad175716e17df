/*
 * Task-local copies of section variables (pass 3 of the parallel
 * expansion).  A section gets its own copy of a variable that a "tlocal"
 * directive names, or of a plain scalar that more than one section of a
 * region defines; the copy takes the original's value at the section's
 * start when asked, and every reference in the section is rewritten to it.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_bound.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ParallelExpand/pexp_build.h"
#include "ParallelExpand/pexp_message.h"
#include "ParallelExpand/pexp_passes.h"
#include "ParallelExpand/pexp_tables.h"
#include "Parallelize/par_build.h"

namespace {

// Localizes variables in two sweeps driven by Pexp_TaskLocalize: first the sections' directive
// lists, then the symbol judge table for scalars that qualify by themselves. Both sweeps lead to
// Pexp_LocalizeVariable or, for a structure directive, Pexp_LocalizeStructVariable, where
// make_copy creates the symbol and its storage, an init builder extends the section's prologue,
// and the reference list is redirected. A section ref with TlocalSymbol set counts as done, which
// keeps the second sweep off what the first has handled. The file-wide state passes the dynamic
// flag, the member map and the pending size between the helpers, so one variable is worked on at a
// time.
constexpr const char* SOURCE = "ParallelExpand/TaskLocalize";
constexpr int POINTER_BYTES = 4;

/* State of the variable being localized. */
struct {
    // True while the current copy is a pointer to storage allocated at run time. It is taken from
    // the judge before make_copy runs, read by Pexp_CopyElementRef and the rewriting of
    // references, and cleared at the end.
    bool dynamic;
    // Maps an original structure or member symbol to its copy. The table exists only while
    // Pexp_LocalizeStructVariable runs and must be null when that starts.
    HashTable* member_copies;
    // Size expression that the free call will take as its argument: Pexp_BuildAllocateBlock leaves
    // it here and Pexp_BuildFreeBlock uses it up.
    ILNode* pending_size;
} state;

/* The run's allocation routines, made once per dictionary. */
struct AutoAllocRoutines {
    // Index 0 is the allocating routine and index 1 the freeing one; null means not made yet.
    DictSymbol* routine[2] = {};
};
DictionaryBound<AutoAllocRoutines> auto_alloc;

bool is_aggregate(const DictSymbol* s) { return (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) != 0; }
bool is_member(const DictSymbol* s) { return (s->TypeInfo & TI_IS_STRUCT_MEMBER) != 0; }
bool in_set(HashTable* t, DictSymbol* s)
{
    // These tables are used as sets in which an entry's value repeats its key, so a differing
    // value means a corrupt table and not a missing member.
    HashEntry* e = HashLookupEntry(t, (HashWord)s, nullptr);
    if (e && e->value != (HashWord)s)
        LogicalError(SOURCE, __LINE__, 1, "取得データとキーが一致しない", nullptr);
    return e != nullptr;
}

/* The symbol that stands behind a forwarding one, or none. */
DictSymbol* forward_of(const DictSymbol* s)
{
    return (s->StorageFlags & SYM_HAS_BASE_SYMBOL) ? s->BaseSymbol : nullptr;
}

// A null holder means the section has no such directive and therefore names nothing.
bool names_symbol(const ILNode* holder, const DictSymbol* s)
{
    if (holder)
        for (ILNode* item : IL_Elements(holder))
            if (Pexp_DirectiveSymbol(item) == s)
                return true;
    return false;
}

// A bound field holds two kinds of data: with its flag bit set, value is the address of the symbol
// that holds the bound at run time, otherwise it is the bound itself and becomes an integer
// constant.
ILNode* bound(uint32_t flags, uint32_t bit, intptr_t value)
{
    if (flags & bit)
        return Pexp_NewIDNode(reinterpret_cast<DictSymbol*>(value));
    return Pexp_NewIntConst((int32_t)value);
}

// A variable called "abc" gives "_T_abc". A nameless one gives null, on which the caller leaves
// the copy's Ident as it came from the template.
DictIdent* copy_name(const DictSymbol* v)
{
    if (!v->Ident || v->Ident->length <= 0)
        return nullptr;
    const std::string name = "_T_" + std::string(v->Ident->text, (size_t)v->Ident->length);
    return Dict_NewIdent(name.c_str());
}

// Builds the copy from v as template and then cuts what ties v to its place: list links, parent,
// function number and membership. The result is on no symbol list yet; Pexp_LinkTlocalSymbol does
// that, and the class must be final by then because it selects the list.
DictSymbol* Pexp_NewTlocalSymbol(DictSymbol* v, ArrayDict* dims, bool aggregate)
{
    DictSymbol* c = Dict_NewSymbol(v);
    c->Next = nullptr;
    c->Parent = nullptr;
    c->FuncNo = 0;
    c->SymbolFlags |= SF_IS_TASK_LOCAL;
    // An aggregate keeps its structure or union bits and sheds only membership. A scalar sheds
    // both, so a structure member that is localized alone becomes a free-standing variable.
    if (aggregate)
        c->TypeInfo &= ~(uint32_t)(TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER);
    else
        c->TypeInfo &= ~(uint32_t)(TI_IS_STRUCT | TI_IS_UNION | TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER);
    c->TypeInfo |= TI_IS_COMPILER_GENERATED;
    if (!aggregate)
        c->MemberList = nullptr;
    c->CopiedSymbol = nullptr;
    c->AutocomSymbol = nullptr;
    if (DictIdent* n = copy_name(v))
        c->Ident = n;
    // Dimensions written in the directive take precedence over the declared ones.
    if (Sym_Is(v, TI_IS_ARRAY))
        c->Array = dims ? dims : v->Array;
    if (opt_pexp_tlocal_data_mapping_area == 2 && Sym_Class(c) == CLASS_STATIC)
        Sym_SetClass(c, CLASS_AUTO);
    return c;
}

// Copies the member tree depth first, keeping the order of declaration, and records each pair in
// member_copies. The new members hang below c through Parent, so climbing from a copied member
// arrives at the copy and not at the original.
void Pexp_CopyMemberSymbols(DictSymbol* c, const DictSymbol* v)
{
    DictSymbol* prev = nullptr;
    c->MemberList = nullptr;
    for (DictSymbol* m = v->MemberList; m; m = m->Next) {
        DictSymbol* mc = Dict_NewSymbol(m);
        mc->Next = nullptr;
        mc->Parent = c;
        mc->SymbolFlags |= SF_IS_TASK_LOCAL;
        mc->TypeInfo |= TI_IS_COMPILER_GENERATED;
        HashInsert(state.member_copies, (HashWord)m, (HashWord)mc);
        // Appending through prev keeps the order; pushing at the head would reverse the members.
        if (prev)
            prev->Next = mc;
        else
            c->MemberList = mc;
        prev = mc;
        if (is_aggregate(m))
            Pexp_CopyMemberSymbols(mc, m);
        else
            mc->MemberList = nullptr;
    }
}

DictSymbol* Pexp_NewTlocalStructSymbol(DictSymbol* v, ArrayDict* dims)
{
    DictSymbol* c = Pexp_NewTlocalSymbol(v, dims, true);
    // The structure itself goes into the map as well, so that a reference to the whole is found by
    // the same lookup as a reference to a member.
    HashInsert(state.member_copies, (HashWord)v, (HashWord)c);
    Pexp_CopyMemberSymbols(c, v);
    return c;
}

// Pushes the copy on the head of the list that fits its class. Any class without a case here is a
// logical error.
void Pexp_LinkTlocalSymbol(DictSymbol* c, FunctionRecord* f)
{
    switch (Sym_Class(c)) {
    case CLASS_EXTERN_DEF:
    case CLASS_EXTERN_DECL:
    case CLASS_FORMAL_EXTERN:
        c->Next = f->ExternSymbolList;
        f->ExternSymbolList = c;
        break;
    case CLASS_STATIC: {
        // A static copy belongs to the parent function when the expanded function has one; extern
        // and automatic copies stay with f.
        FunctionRecord* p = f->ParallelParent ? f->ParallelParent : f;
        c->Next = p->StaticSymbolList;
        p->StaticSymbolList = c;
        break;
    }
    case CLASS_AUTO:
        c->FuncNo = f->FuncNo;
        c->Next = f->AutoSymbolList;
        f->AutoSymbolList = c;
        break;
    default: LogicalError(SOURCE, __LINE__, 1, "来るはずのないクラスが来た", nullptr);
    }
}

void set_type_code(DictSymbol* s, int32_t code) { Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, code)); }

// Makes the automatic pointer that stands for a dynamic copy. It enters f's automatic list here,
// so make_copy does not call Pexp_LinkTlocalSymbol for it.
DictSymbol* Pexp_NewTlocalPointer(FunctionRecord* f)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    set_type_code(s, ATTR_POINTER);
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_AUTO);
    Sym_SetDeclaredType(s, DT_POINTER);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    s->ByteOrBitSize = POINTER_BYTES;
    s->Boundary = POINTER_BYTES;
    s->SymbolFlags |= SF_IS_TASK_LOCAL;
    s->FuncNo = f->FuncNo;
    s->Next = f->AutoSymbolList;
    f->AutoSymbolList = s;
    return s;
}

// Hands the aggregate's kind, class and function number down the member tree, so these must be
// final on the aggregate before the call. The nest level grows by one per step: under an aggregate
// at level 0 its members get 1 and the members of those get 2.
void Pexp_AdjustMemberTypes(DictSymbol* aggregate)
{
    for (DictSymbol* m = aggregate->MemberList; m; m = m->Next) {
        Sym_SetKind(m, Sym_Kind(aggregate));
        Sym_SetClass(m, Sym_Class(aggregate));
        m->FuncNo = aggregate->FuncNo;
        m->StructNestLevel = aggregate->StructNestLevel + 1;
        m->TypeInfo &= ~(uint32_t)(TI_HAS_INIT_VALUE | TI_ADDRESS_IS_TAKEN);
        m->CopiedSymbol = nullptr;
        m->AutocomSymbol = nullptr;
        m->TypeInfo |= TI_IS_COMPILER_GENERATED;
        if (is_aggregate(m))
            Pexp_AdjustMemberTypes(m);
    }
}


/* A block after the section's prologue chain, which it becomes the end of. */
BBlock* append_to_prologue(ParallelSection* s, BBlock* first, BBlock* last)
{
    // The old end must be connected before ParallelBodyStartBB moves. Because each piece joins at
    // the end, blocks run in the order of the calls, and an allocation appended before an init
    // loop is executed before it.
    BBlock_Connect(s->ParallelBodyStartBB, first, EDGE_UNCOND);
    s->ParallelBodyStartBB = last;
    return last;
}

// A structure or union needs the structure assignment node; other values take the plain one.
ILNode* assign_of(const DictSymbol* v, ILNode* target, ILNode* value)
{
    return is_aggregate(v) ? Pexp_NewStrAssign(target, value) : Pexp_NewAssign(target, value);
}

void Pexp_BuildScalarInit(ParallelSectionRef* S, DictSymbol* v)
{
    BBlock* b = BBlock_New();
    BBlock_InsertStmt(nullptr, assign_of(v, Pexp_NewIDNode(S->TlocalSymbol), Pexp_NewIDNode(v)), b, 0);
    append_to_prologue(S->RefSection, b, b);
}

// Wraps the chain inner_first to inner_last in a loop over t: init, test, inner chain, increment,
// back to test, with exit on the branch not taken. The test stands ahead of the inner chain, so a
// range that fails at once runs it zero times. The lower and upper trees go into the new
// statements, while t is only copied and stays the caller's to free.
void Pexp_BuildCountingLoop(ILNode* t, ILNode* lower, ILNode* upper, BBlock* inner_first, BBlock* inner_last,
                         BBlock** first, BBlock** last)
{
    BBlock* init = BBlock_New();
    BBlock* test = BBlock_New();
    BBlock* incr = BBlock_New();
    BBlock* exit = BBlock_New();
    // Without a lower bound the init block stays empty, and t must already hold its start value.
    if (lower)
        BBlock_InsertStmt(nullptr, Pexp_NewAssign(IL_CopyTree(t), lower), init, 0);
    BBlock_InsertStmt(nullptr, Pexp_NewIf(IL_CopyTree(t), upper, 5), test, 0);
    BBlock_InsertStmt(nullptr, Pexp_NewAssign(IL_CopyTree(t), Pexp_NewAdd(IL_CopyTree(t), Pexp_NewIntConst(1))),
                      incr, 0);
    BBlock_Connect(init, test, EDGE_UNCOND);
    BBlock_Connect(test, inner_first, EDGE_TAKEN);
    BBlock_Connect(test, exit, EDGE_NOT_TAKEN);
    BBlock_Connect(inner_last, incr, EDGE_UNCOND);
    BBlock_Connect(incr, test, EDGE_UNCOND);
    *first = init;
    *last = exit;
}

// Nests one counting loop per dimension around body and returns the list of subscripts that body
// needs. The caller owns the list and uses copies of it.
ILNode* Pexp_BuildIndexLoops(DictSymbol* v, ArrayDict* dims, BBlock* body, BBlock** first, BBlock** last)
{
    const ArrayDict* d = dims ? dims : v->Array;
    ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
    BBlock* in_first = body;
    BBlock* in_last = body;
    // Going from the last dimension to the first, with each loop wrapping the previous result,
    // puts the first dimension outermost. With two dimensions, i = 1 gives the list (t1) around
    // body, then i = 0 gives (t0, t1) around that loop; prepending is what keeps the subscripts in
    // declared order.
    for (int32_t i = d->NumOfDims - 1; i >= 0; --i) {
        const ArrayDimension& dim = d->Dims[i];
        ILNode* index = Pexp_NewTempNode(Pexp_IntAttrCode());
        IL_ListPrepend(list, IL_CopyTree(index));
        ILNode* lower = bound(dim.Flags, 4u, dim.LowerBound);
        ILNode* upper = bound(dim.Flags, 2u, dim.UpperBound);
        Pexp_BuildCountingLoop(index, lower, upper, in_first, in_last, &in_first, &in_last);
        // The list and the loop hold copies of the index, so the node itself has no further use.
        IL_FreeTree(index);
    }
    *first = in_first;
    *last = in_last;
    return list;
}

ILNode* Pexp_OriginalElementRef(DictSymbol* v, ILNode* list)
{
    return Pexp_NewSubscriptIndex(Pexp_SymbolAttrCode(v), Par_NewArrayBaseNode(v), list);
}

// A dynamic copy has only a pointer symbol, so the element is reached by casting the pointer to
// the array type kept in TlocalTypeSymbol. Otherwise the copy is itself the array.
ILNode* Pexp_CopyElementRef(ParallelSectionRef* S, ILNode* list)
{
    if (state.dynamic)
        return Pexp_NewSubscriptIndex(Pexp_SymbolAttrCode(S->TlocalTypeSymbol),
                                      Par_NewArrayCastNode(Pexp_NewIDNode(S->TlocalSymbol),
                                                           Pexp_NewIDNode(S->TlocalTypeSymbol)),
                                      list);
    return Pexp_NewSubscriptIndex(Pexp_SymbolAttrCode(S->TlocalSymbol), Par_NewArrayBaseNode(S->TlocalSymbol), list);
}

// Copies the original into the copy, element by element.
void Pexp_BuildArrayInit(ParallelSectionRef* S, DictSymbol* v, ArrayDict* dims)
{
    BBlock* body = BBlock_New();
    BBlock *first = nullptr, *last = nullptr;
    // The loops are built around the still empty body because the subscripts exist only
    // afterwards; the assignment is then put into it. Both sides take their own copy of the list,
    // as a node has one parent.
    ILNode* list = Pexp_BuildIndexLoops(v, dims, body, &first, &last);
    BBlock_InsertStmt(nullptr,
                      assign_of(v, Pexp_CopyElementRef(S, IL_CopyTree(list)), Pexp_OriginalElementRef(v, IL_CopyTree(list))),
                      body, 0);
    /* the template is no statement: its deletion only frees it */
    Pexp_QueueStmtDelete(list);
    append_to_prologue(S->RefSection, first, last);
}

// Here the nodes stay where they are and only their symbol word changes, which suffices when the
// copy has the same shape as the original.
void Pexp_ReplaceRefSymbols(ParallelSectionRef* S)
{
    for (RefPoint* p = S->RefPointList; p; p = p->next)
        IL_SetWordPtr(p->node, IL_WORD_SYMBOL, S->TlocalSymbol);
}

void replace_one_by_pointer(ParallelSectionRef* S, RefPoint* p)
{
    ILNode* cast = Par_NewArrayCastNode(Pexp_NewIDNode(S->TlocalSymbol), Pexp_NewIDNode(S->TlocalTypeSymbol));
    // After the swap the cast stands in the tree and the old node is detached. Its deletion is
    // queued rather than done at once, and the ref point is moved to the cast so that the list
    // does not keep a node about to be deleted.
    IL_SwapNodes(cast, p->node);
    Pexp_QueueStmtDelete(p->node);
    p->node = cast;
}

void Pexp_ReplaceRefsByPointer(ParallelSectionRef* S)
{
    for (RefPoint* p = S->RefPointList; p; p = p->next)
        replace_one_by_pointer(S, p);
}

// Makes the routine's symbol on the first request and returns the same one afterwards, as long as
// the dictionary is the same. Symbol and function record point at each other through Func and
// Symbol.
DictSymbol* Pexp_GetAutoAllocRoutine(int i)
{
    DictSymbol*& kept = auto_alloc.of().routine[i];
    if (DictSymbol* s = kept)
        return s;
    // The record comes from the dictionary's own memory section, since the symbol that points to
    // it is kept as long as the dictionary.
    auto* f = static_cast<FunctionRecord*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(FunctionRecord)));
    f->Flags2 |= 1u << 18;
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->Ident = Dict_NewIdent(i == 0 ? "_auto_alloc" : "_auto_free");
    set_type_code(s, ATTR_POINTER);
    Sym_SetKind(s, KIND_FUNCTION);
    Sym_SetClass(s, CLASS_EXTERN_DECL);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    s->ByteOrBitSize = POINTER_BYTES;
    s->Boundary = POINTER_BYTES;
    s->SymbolFlags |= SF_IS_PASSED_BY_VALUE | SF_IS_ALIGNED | SF_IS_ACCESSED_BY_INTERNAL_FUNC;
    s->Func = f;
    f->Symbol = s;
    if (unit_root) {
        s->Next = unit_root->ExternSymbolList;
        unit_root->ExternSymbolList = s;
    }
    kept = s;
    return s;
}

// The size is (upper - lower + 1) * multiplier, taken from the first dimension alone. Bounds 1 and
// 10 with a multiplier of 40 give (10 - 1 + 1) * 40 = 400. Any of the three can be a symbol
// instead of a constant, so the result is a tree to be evaluated at run time.
ILNode* allocation_size(DictSymbol* v, ArrayDict* dims)
{
    const ArrayDict* d = dims ? dims : v->Array;
    const ArrayDimension& dim = d->Dims[0];
    ILNode* count = Pexp_NewAdd(Pexp_NewSub(bound(dim.Flags, 2u, dim.UpperBound), bound(dim.Flags, 4u, dim.LowerBound)),
                                Pexp_NewIntConst(1));
    return Pexp_NewMul(count, bound(dim.Flags, 1u, dim.Multiplier));
}

BBlock* Pexp_BuildAllocateBlock(ParallelSectionRef* S, DictSymbol* v, ArrayDict* dims)
{
    ILNode* size = allocation_size(v, dims);
    // The size is needed twice, in the allocation and later in the release, and each call must own
    // its tree.
    ILNode* copy = IL_CopyTree(size);
    state.pending_size = state.pending_size ? Pexp_NewAdd(state.pending_size, copy) : copy;
    BBlock* b = BBlock_New();
    ILNode* call = Pexp_NewLibCall(Pexp_GetAutoAllocRoutine(0), Pexp_NewArgList(Pexp_NewArg(size)));
    BBlock_InsertStmt(nullptr, Pexp_NewAssign(Pexp_NewIDNode(S->TlocalSymbol), call), b, 0);
    return b;
}

// Must follow Pexp_BuildAllocateBlock, which supplies the size. Clearing pending_size afterwards
// keeps the next variable from adding its size to this one.
BBlock* Pexp_BuildFreeBlock(void)
{
    BBlock* b = BBlock_New();
    ILNode* call = Pexp_NewLibCall(Pexp_GetAutoAllocRoutine(1), Pexp_NewArgList(Pexp_NewArg(state.pending_size)));
    BBlock_InsertStmt(nullptr, call, b, 0);
    state.pending_size = nullptr;
    return b;
}

// Finds the judge through the first reference of the section, climbing from a member to its root
// symbol because judges are filed under the root. The callers use the result without a null test,
// so the reference list must not be empty.
TlocalJudge* judge_of_head(const ParallelSectionRef* S)
{
    const ILNode* head = S->RefPointList ? S->RefPointList->node : nullptr;
    DictSymbol* s = head ? Pexp_RootSymbol(Pexp_SymbolOfNode(head)) : nullptr;
    TlocalJudge* j = s ? Pexp_FindJudge(SymTlocalJudgeTable, (HashWord)s) : nullptr;
    if (!j)
        LogicalError(SOURCE, __LINE__, 1, "来るはずのないノードが来た", nullptr);
    return j;
}

/* Steps common to a variable and a structure: the copy, its link, and the
 * allocation of a dynamic one. */
void make_copy(ParallelSectionRef* S, DictSymbol* v, ArrayDict* dims, TlocalJudge* J, FunctionRecord* f,
               bool aggregate)
{
    auto fresh = [&] { return aggregate ? Pexp_NewTlocalStructSymbol(v, dims) : Pexp_NewTlocalSymbol(v, dims, false); };
    ParallelSection* section = S->RefSection;
    if (state.dynamic) {
        S->TlocalSymbol = Pexp_NewTlocalPointer(f);
        // The pointer alone says nothing about the array's shape, so a type symbol made from v
        // goes with it for the casts.
        S->TlocalTypeSymbol = Pexp_NewTlocalTypeSymbol(v);
        BBlock* a = Pexp_BuildAllocateBlock(S, v, dims);
        append_to_prologue(section, a, a);
        BBlock* r = Pexp_BuildFreeBlock();
        // The free block goes in front of the present end and becomes the new end. Releases
        // therefore run opposite to allocations: localizing A and then B gives allocate A,
        // allocate B, body, free B, free A.
        BBlock_Connect(r, section->ParallelBodyEndBB, EDGE_UNCOND);
        section->ParallelBodyEndBB = r;
        return;
    }
    const int32_t cls = Sym_Class(v);
    // With mapping area 0, static and automatic variables share one copy across sections, kept in
    // the judge. Other classes, and other values of the option, get a separate copy per section
    // below.
    if ((cls == CLASS_STATIC || cls == CLASS_AUTO) && opt_pexp_tlocal_data_mapping_area == 0) {
        if (!J->TlocalSymbol) {
            J->TlocalSymbol = fresh();
            /* one copy for every section: it lies in the per-task static
             * area, which no single section's frame could be */
            Sym_SetClass(J->TlocalSymbol, CLASS_STATIC);
            Pexp_LinkTlocalSymbol(J->TlocalSymbol, f);
        }
        S->TlocalSymbol = J->TlocalSymbol;
        return;
    }
    S->TlocalSymbol = fresh();
    Pexp_LinkTlocalSymbol(S->TlocalSymbol, f);
}

// Handles a directive variable that is not a structure. A symbol that forwards to another is
// replaced by its target, which is then looked up exactly as it is and not through its root. If
// the section has no reference to the variable, or a copy exists already, nothing happens and no
// message is added.
void Pexp_LocalizeScalarDirective(DictSymbol* s, ArrayDict* dims, ParallelSection* section, uint32_t m)
{
    DictSymbol* fw = forward_of(s);
    DictSymbol* v = fw ? fw : s;
    ParallelSectionRef* S = Pexp_FindSectionRef(section, v, fw != nullptr);
    if (!S || S->TlocalSymbol)
        return;
    // A nonzero m is the number of the message that tells why the variable is refused; 32 reports
    // success. Both name the symbol of the directive and not the one behind it.
    if (m != 0) {
        Pexp_AddSectionMessage(section, s, m);
        return;
    }
    Pexp_AddSectionMessage(section, s, 32);
    Pexp_LocalizeVariable(S, v, dims);
}

void Pexp_LocalizeStructDirective(DictSymbol* s, ArrayDict* dims, ParallelSection* section, uint32_t m)
{
    DictSymbol* v = s;
    ParallelSectionRef* S = Pexp_FindSectionRef(section, s, false);
    // Unlike the scalar case, the symbol itself is tried first and its forwarding target only when
    // the section has no reference to it.
    if (!S) {
        DictSymbol* fw = forward_of(s);
        if (!fw)
            return;
        v = fw;
        S = Pexp_FindSectionRef(section, fw, true);
    }
    if (!S || S->TlocalSymbol)
        return;
    if (m != 0) {
        Pexp_AddSectionMessage(section, s, m);
        return;
    }
    Pexp_AddSectionMessage(section, s, 32);
    Pexp_LocalizeStructVariable(S, v, dims);
}

void Pexp_LocalizeDirectiveVariables(ParallelSection* section)
{
    for (ILNode* item : IL_Elements(section->DirectiveTaskLocalize)) {
        DictSymbol* s = Pexp_DirectiveSymbol(item);
        if (!s)
            LogicalError(SOURCE, __LINE__, 1, "TLOCAL化置換候補変数のSYMBOL辞書がない", nullptr);
        ArrayDict* dims = Pexp_DirectiveDims(item);
        uint32_t m = 0;
        DictSymbol* fw = forward_of(s);
        // The first reason that holds wins, so a symbol that is in the control table and may also
        // have an alias is reported with 33, not 34.
        if (Pexp_IsParalCntrl(s))
            m = 33;
        else if (fw && Pexp_IsNoTlocal(fw))
            m = 35;
        else if (Pexp_MayHaveAlias(s))
            m = 34;
        const int32_t cls = Sym_Class(s);
        // A member cannot be localized by name unless it has one of the two extern classes. One
        // with a possible alias is let through because message 34 refuses it anyway.
        if (is_member(s) && cls != CLASS_EXTERN_DECL && cls != CLASS_FORMAL_EXTERN && m != 34)
            LogicalError(SOURCE, __LINE__, 1, "構造体メンバをTLOCAL化対象に指定している", nullptr);
        // A "notlocal" directive of the same section outweighs "tlocal", and the variable is
        // passed over without a message.
        if (names_symbol(section->DirectiveNoTaskLocalize, s))
            continue;
        // Arrays and plain scalars take the second route. So does a union, but Pexp_MayHaveAlias
        // holds for it, so m is nonzero and it gets only a message.
        if (s->TypeInfo & TI_IS_STRUCT)
            Pexp_LocalizeStructDirective(s, dims, section, m);
        else
            Pexp_LocalizeScalarDirective(s, dims, section, m);
    }
}

/* A section ref that has no copy yet and whose section does not refuse
 * the variable by a "notlocal" directive. */
bool Pexp_CanLocalizeInSection(const ParallelSectionRef* S, const DictSymbol* s)
{
    return !S->TlocalSymbol && !names_symbol(S->RefSection->DirectiveNoTaskLocalize, s);
}

void Pexp_LocalizeAutomatic(void)
{
    HashTable* t = SymTlocalJudgeTable;
    for (uint32_t b = 0; b < t->bucket_count; ++b)
        for (auto* e = static_cast<HashEntry*>(t->buckets[b]); e; e = e->next) {
            auto* J = reinterpret_cast<TlocalJudge*>(e->value);
            if (!J || J->key != e->key)
                LogicalError(SOURCE, __LINE__, 1, "取得データとキーが一致しない", nullptr);
            auto* s = reinterpret_cast<DictSymbol*>(J->key);
            // An automatic symbol without a function number is given that of the current function.
            if (Sym_Class(s) == CLASS_AUTO && s->FuncNo == 0 && current_function)
                s->FuncNo = current_function->FuncNo;
            // Without a directive only plain scalars qualify; a possible alias rules one out
            // because a write through the other name would miss the copy.
            if ((s->TypeInfo & (TI_IS_ARRAY | TI_IS_STRUCT | TI_IS_STRUCT_MEMBER)) || Pexp_MayHaveAlias(s) ||
                Pexp_IsParalCntrl(s))
                continue;
            for (ParallelRegionRef* R = J->regions; R; R = R->next) {
                // A variable that is only read in the region, or that appears in a single section,
                // has no conflict between sections to remove.
                if (R->ParallelRefType == USE || !R->IsManyParallelSectionAppeared)
                    continue;
                for (ParallelSectionRef* S = R->sections; S; S = S->next) {
                    if (!Pexp_CanLocalizeInSection(S, s))
                        continue;
                    Pexp_AddSectionMessage(S->RefSection, s, 32);
                    Pexp_LocalizeVariable(S, s, nullptr);
                }
            }
        }
}

} // namespace

// Makes a symbol that serves only as a type for casts and is put on no list here.
DictSymbol* Pexp_NewTlocalTypeSymbol(DictSymbol* v)
{
    DictSymbol* t = Dict_CopySymbol(v);
    t->Next = nullptr;
    t->Parent = nullptr;
    t->FuncNo = 0;
    t->SymbolFlags |= SF_IS_TASK_LOCAL;
    /* the attribute kind, the qualifiers to the bit-field bit and the edited bit stay */
    const uint32_t keep = 0x1Fu | (0x1FFu << 19) | (1u << 30);
    t->TypeInfo &= keep;
    Sym_SetKind(t, KIND_TYPE_MEMBER);
    Sym_SetClass(t, CLASS_EXTERN_DECL);
    t->TypeInfo |= TI_IS_COMPILER_GENERATED;
    // This comes after kind and class are set, since the members take theirs from t.
    if (is_aggregate(t))
        Pexp_AdjustMemberTypes(t);
    return t;
}

void Pexp_TaskLocalize(void)
{
    for (ParallelRegion* r = ParallelRegionTable; r; r = r->next)
        for (ParallelSection* s = r->sections; s; s = s->next)
            if (s->DirectiveTaskLocalize)
                Pexp_LocalizeDirectiveVariables(s);
    // Directives go first because they can bring dimensions of their own; the automatic sweep then
    // skips every section ref that has a copy.
    Pexp_LocalizeAutomatic();
}

// S must have at least one reference and no copy yet. Copy, storage and prologue are built inside
// the function scope of the section's expanded function; the references are redirected after it
// closes.
void Pexp_LocalizeVariable(ParallelSectionRef* S, DictSymbol* v, ArrayDict* dims)
{
    FunctionRecord* f = S->RefSection->ParalExpFuncDict;
    TlocalJudge* J = judge_of_head(S);
    state.dynamic = J->IsDynamicAllocateArray != 0;
    {
        Pexp_FunctionScope in(f);
        make_copy(S, v, dims, J, f, false);
        if (opt_pexp_tlocal_init) {
            // The init code follows make_copy because it needs the copy's symbol and, for a
            // dynamic array, must run after the allocation block.
            if (state.dynamic || Sym_Is(S->TlocalSymbol, TI_IS_ARRAY))
                Pexp_BuildArrayInit(S, v, dims);
            else
                Pexp_BuildScalarInit(S, v);
        }
    }
    // The kind of the first reference decides for the whole list.
    const int32_t kind = IL_Kind(S->RefPointList->node);
    if (kind == IL_ARRAY_BASE && state.dynamic)
        Pexp_ReplaceRefsByPointer(S);
    else if (kind == IL_ARRAY_BASE || kind == IL_ID)
        Pexp_ReplaceRefSymbols(S);
    else
        LogicalError(SOURCE, __LINE__, 1, "来るはずのないノードが来た", nullptr);
    state.dynamic = false;
}

void Pexp_LocalizeStructVariable(ParallelSectionRef* S, DictSymbol* v, ArrayDict* dims)
{
    // A table still present means that a localization of another structure has not ended; the
    // single state cannot hold two.
    if (state.member_copies)
        LogicalError(SOURCE, __LINE__, 1, "構造体メンバコピー元情報記録用ハッシュテーブルを二重に確保しようとした。",
                     nullptr);
    state.member_copies = HashCreate(10, PexpHashMemSection);
    FunctionRecord* f = S->RefSection->ParalExpFuncDict;
    TlocalJudge* J = judge_of_head(S);
    state.dynamic = J->IsDynamicAllocateArray != 0;
    {
        Pexp_FunctionScope in(f);
        make_copy(S, v, dims, J, f, true);
        if (state.dynamic || Sym_Is(S->TlocalSymbol, TI_IS_ARRAY))
            Pexp_BuildArrayInit(S, v, dims);
        else
            Pexp_BuildScalarInit(S, v);
    }
    bool by_pointer = false;
    for (RefPoint* p = S->RefPointList; p; p = p->next) {
        const int32_t kind = IL_Kind(p->node);
        DictSymbol* s = Pexp_SymbolOfNode(p->node);
        if (kind == IL_ARRAY_BASE && state.dynamic && s && is_aggregate(s)) {
            by_pointer = true;
            continue;
        }
        if (kind != IL_ARRAY_BASE && kind != IL_ID)
            LogicalError(SOURCE, __LINE__, 1, "来るはずのないノードが来た", nullptr);
        if (auto* c = reinterpret_cast<DictSymbol*>(HashLookup(state.member_copies, (HashWord)s)))
            IL_SetWordPtr(p->node, IL_WORD_SYMBOL, c);
    }
    if (by_pointer)
        Pexp_ReplaceRefsByPointer(S);
    if (!state.member_copies)
        LogicalError(SOURCE, __LINE__, 1,
                     "構造体メンバコピー元情報記録用ハッシュテーブルが、まだ確保されていないのに開放しようとした。",
                     nullptr);
    HashDestroy(state.member_copies);
    state.member_copies = nullptr;
    state.dynamic = false;
}

bool Pexp_IsParalCntrl(DictSymbol* s) { return in_set(ParalCntrlHashTable, s); }

// The set is asked for the root symbol, so a member counts as refused when its whole structure is.
// The control and alias sets are asked for the symbol itself.
bool Pexp_IsNoTlocal(DictSymbol* s) { return in_set(NoTlocalHashTable, Pexp_RootSymbol(s)); }

// Answers true when in doubt: for no symbol, for a parameter passed by reference, whose storage
// belongs to the caller, and for anything inside a union.
bool Pexp_MayHaveAlias(DictSymbol* s)
{
    if (!s)
        return true;
    if (Sym_Kind(s) == KIND_PARAMETER && !(s->SymbolFlags & SF_IS_PASSED_BY_VALUE))
        return true;
    // The whole parent chain is climbed, so a field x of a structure that lies in a union is
    // caught although x carries no union bit itself.
    for (const DictSymbol* p = s; p; p = p->Parent)
        if (p->TypeInfo & (TI_IS_UNION | TI_IS_UNION_MEMBER))
            return true;
    return in_set(MayHasAliasHashTable, s);
}

// Tells whether a parameter array needs run-time storage for its copy; only the first dimension is
// looked at.
bool Pexp_IsDynamicAllocateArray(const DictSymbol* s)
{
    if (!s || Sym_Kind(s) != KIND_PARAMETER || !s->Array || s->Array->NumOfDims < 1)
        return false;
    const ArrayDimension& first = s->Array->Dims[0];
    // The lower bound is flagged as a symbol but none is recorded, so no size could be computed
    // from it.
    if ((first.Flags & 4u) && first.LowerBound == 0)
        return false;
    // Without flag bit 2, an extent of 10 qualifies and an extent of 1 does not.
    return (s->Array->Flags & 2u) || first.ExtentSize > 1;
}

// Goes from judge to region to section and returns null as soon as one step finds nothing, which
// means the section does not refer to the symbol. With exact set the symbol is its own key;
// otherwise a member is looked up under its root.
ParallelSectionRef* Pexp_FindSectionRef(const ParallelSection* section, DictSymbol* symbol, bool exact)
{
    DictSymbol* key = exact ? symbol : Pexp_RootSymbol(symbol);
    TlocalJudge* j = key ? Pexp_FindJudge(SymTlocalJudgeTable, (HashWord)key) : nullptr;
    ParallelRegionRef* r = j ? j->regions : nullptr;
    while (r && r->RefRegion != section->ParallelBBRegion)
        r = r->next;
    ParallelSectionRef* s = r ? r->sections : nullptr;
    while (s && s->RefSection != section)
        s = s->next;
    return s;
}
