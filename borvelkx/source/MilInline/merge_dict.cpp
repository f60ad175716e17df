/*
 * The dictionary merge of an inlining: before the callee's body is copied
 * into the caller, every local symbol the body refers to gets a counterpart
 * in the caller.  The callee's automatic variables are copied as automatic
 * variables of the caller, its parameters become automatic variables that
 * the expansion assigns the arguments to, and a structure's members are
 * mapped member by member.  The result is the dictionary map, callee-side
 * symbol -> caller-side symbol; a symbol that is not in it (globals, statics,
 * functions) is the same object in both.  A callee inlined a second time into
 * the same caller from the source (depth 0) reuses the first set of copies,
 * whose lifetimes cannot overlap.
 */
#include <algorithm>
#include <cstdint>
#include <vector>
#include <cstdio>
#include <initializer_list>

#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "MilInline/inline_graph.h"
#include "MilInline/inline_map.h"
#include "Option/kx_option.h"

namespace {

enum : uint32_t { FR_ITEM_ALLOCA_APPEARED = 1u << 7, FR_ITEM_CONTAINS_SETJUMP = 1u << 17 };

void set_members_func_no(DictSymbol* s, int32_t func_no)
{
    s->FuncNo = func_no;
    if (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION))
        for (DictSymbol* m = s->MemberList; m; m = m->Next)
            set_members_func_no(m, func_no);
}

void set_members_local(DictSymbol* s)
{
    Sym_SetClass(s, CLASS_AUTO);
    Sym_SetKind(s, KIND_OBJECT);
    /* what made it a parameter: how it was passed and where it arrived */
    s->SymbolFlags &= ~(uint32_t)(SF_IS_PASSED_BY_VALUE | SF_LOCATION_IS_RELATIVE | SF_IS_VA_START |
                                  SF_IS_REFED_VIA_VA_ARG);
    s->StorageFlags &= ~(uint32_t)(SYM_IS_ALLOCATED | SYM_SECTION_KIND_MASK);
    if (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION))
        for (DictSymbol* m = s->MemberList; m; m = m->Next)
            set_members_local(m);
}

/* The pairs of an aggregate's members and their copies, as far as both lists reach. */
void register_members(HashTable* map, const DictSymbol* old_symbol, const DictSymbol* copy)
{
    if (!(old_symbol->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)))
        return;
    const DictSymbol* c = copy->MemberList;
    for (const DictSymbol* m = old_symbol->MemberList; m && c; m = m->Next, c = c->Next) {
        InlineMapRegister(map, m, c);
        register_members(map, m, c);
    }
}

/* The callee's local S as a new symbol of the current unit. */
DictSymbol* copy_local(const DictSymbol* s, HashTable* map, int32_t func_no)
{
    if (HashWord w = HashLookup(map, InlineMapKey(s)))
        return reinterpret_cast<DictSymbol*>((uintptr_t)w);
    if (Sym_Is(s, TI_IS_ARRAY) && (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) && s->SymbolForTotalSize)
        LogicalError("MilInline/merge_dict", 773, 1, "SymbolForTotalSizeのコピーは未サポート", nullptr);
    DictSymbol* copy = Dict_CopySymbol(s);
    Sym_SetClass(copy, Sym_Class(s));
    if (!(copy->StorageFlags & SYM_HAS_BASE_SYMBOL))
        copy->Init_IL_Tree = nullptr;
    if (Sym_Kind(copy) == KIND_DEFINED) {
        copy->DefinedSymbol = nullptr;
        Sym_SetKind(copy, KIND_OBJECT);
    }
    set_members_func_no(copy, func_no);
    InlineMapRegister(map, s, copy);
    register_members(map, s, copy);
    return copy;
}

void append_auto(FunctionRecord* f, DictSymbol* s)
{
    DictSymbol** link = &f->AutoSymbolList;
    while (*link)
        link = &(*link)->Next;
    *link = s;
    s->Next = nullptr;
}

bool is_local_class(const DictSymbol* s) { return Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER; }

/* A copy from another unit keeps none of that unit's front-end numbers: the
 * caller's unit gives the same numbers to records of its own (its initial
 * values and constants are found by them). */
void drop_frontend_numbers(HashTable* map)
{
    for (uint32_t b = 0; b < map->bucket_count; ++b)
        for (HashEntry* e = static_cast<HashEntry*>(map->buckets[b]); e; e = e->next)
            reinterpret_cast<DictSymbol*>((uintptr_t)e->value)->Frt_No = 0;
}

HashTable* build_local_map(FunctionRecord* caller, FunctionRecord* callee)
{
    HashTable* map = HashCreate(50, Inline_MemSection);
    /* collected first: the copies join the caller's list, which may be the callee's
     * own when a function is inlined into itself through another */
    DictSymbol* autos[4096];
    int32_t n = 0;
    for (DictSymbol* s = callee->AutoSymbolList; s && n < 4096; s = s->Next)
        if (is_local_class(s))
            autos[n++] = s;
    for (int32_t i = 0; i < n; ++i)
        append_auto(caller, copy_local(autos[i], map, caller->FuncNo));
    /* the parameters: those of the item's table and those of the declaration list */
    for (int32_t i = 0; callee->DefParams && i < callee->NumOfParams; ++i)
        if (DictSymbol* p = callee->DefParams[i]) {
            DictSymbol* real = Sym_Kind(p) == KIND_DEFINED && p->DefinedSymbol ? p->DefinedSymbol : p;
            if (HashLookup(map, InlineMapKey(real)))
                continue;
            DictSymbol* copy = copy_local(real, map, caller->FuncNo);
            set_members_local(copy);
            append_auto(caller, copy);
            if (real != p)
                InlineMapRegister(map, p, copy);
        }
    for (DictSymbol* p = callee->DeclParamList; p; p = p->Next) {
        if (HashLookup(map, InlineMapKey(p)))
            continue;
        DictSymbol* copy = copy_local(p, map, caller->FuncNo);
        set_members_local(copy);
        append_auto(caller, copy);
    }
    return map;
}

void copy_pairs(HashTable* from, HashTable* to)
{
    for (uint32_t b = 0; b < from->bucket_count; ++b)
        for (HashEntry* e = static_cast<HashEntry*>(from->buckets[b]); e; e = e->next)
            if (!HashLookup(to, e->key))
                HashInsert(to, e->key, e->value);
}

} // namespace

DictSymbol* Inline_ParamAt(const FunctionRecord* f, int32_t i)
{
    /* The parameter lists hold the word-sized parameters before the wider
     * ones, the order in which they are given registers; the unit numbers the
     * symbols in the order of the declaration, which is the order of a call's
     * arguments. */
    std::vector<DictSymbol*> params;
    for (int32_t k = 0; f->DefParams && k < f->NumOfParams; ++k)
        if (f->DefParams[k])
            params.push_back(f->DefParams[k]);
    if (params.empty())
        for (DictSymbol* p = f->DeclParamList; p; p = p->Next)
            params.push_back(p);
    std::stable_sort(params.begin(), params.end(),
                     [](const DictSymbol* a, const DictSymbol* b) { return a->dict_no < b->dict_no; });
    if (i < 0 || (size_t)i >= params.size())
        return nullptr;
    DictSymbol* p = params[(size_t)i];
    if (Sym_Kind(p) == KIND_DEFINED && p->DefinedSymbol)
        p = p->DefinedSymbol;
    return p;
}

HashTable* Inline_MergeDictionary(CallGraphEdge* edge, MemSection* section)
{
    FuncListEntry* caller = edge->caller->entry;
    FuncListEntry* callee = edge->callee->entry;
    FunctionRecord* p = caller->function;
    FunctionRecord* c = callee->function;
    HashTable* map = HashCreate(caller->unit == callee->unit ? 50 : Inline_UnitMapSize(callee->unit), section);
    /* a body that calls setjmp or alloca makes its new home one that does */
    p->ItemFlags |= c->ItemFlags & (FR_ITEM_CONTAINS_SETJUMP | FR_ITEM_ALLOCA_APPEARED);

    if (caller->unit != callee->unit) {
        /* the globals, functions and constants of the callee's unit */
        Inline_MergeOtherUnit(edge, map);
    } else {
        /* Function-level statics stay one object: they move to the caller when
         * the callee goes with this inlining, else to the unit level. */
        const int32_t new_owner = Inline_CalleeDeletedByEdge(edge) ? p->FuncNo : 0;
        for (DictSymbol* list : {unit_root ? unit_root->StaticSymbolList : nullptr,
                                 unit_root ? unit_root->StaticInitSymbolList : nullptr, c->StaticSymbolList,
                                 c->StaticInitSymbolList})
            for (DictSymbol* s = list; s; s = s->Next)
                if (s->FuncNo == c->FuncNo && c->FuncNo != 0)
                    set_members_func_no(s, new_owner);
    }

    HashTable* local = nullptr;
    if (edge->depth == 0 && caller->local_map_cache)
        local = reinterpret_cast<HashTable*>((uintptr_t)HashLookup(caller->local_map_cache, InlineMapKey(callee)));
    if (!local) {
        local = build_local_map(p, c);
        if (caller->unit != callee->unit)
            drop_frontend_numbers(local);
        if (edge->depth == 0) {
            if (!caller->local_map_cache)
                caller->local_map_cache = HashCreate(30, Inline_MemSection);
            InlineMapRegister(caller->local_map_cache, callee, local);
        }
    }
    copy_pairs(local, map);
    if (caller->unit != callee->unit)
        Inline_TieLiteralsToSymbols(edge, map);
    /* the caller's locals have changed: copies made of it before are stale */
    for (FuncListEntry* e = Inline_Functions ? Inline_Functions->first : nullptr; e; e = e->next)
        if (e->local_map_cache)
            HashRemove(e->local_map_cache, InlineMapKey(caller));
    return map;
}
