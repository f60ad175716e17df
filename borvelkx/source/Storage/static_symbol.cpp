/*
 * Static allocation.  A dictionary's static chain (no initial value) and its
 * static-init chain are placed separately: every symbol is given its section,
 * the symbols are copied into a long and a short array, each array is sorted
 * by boundary (largest first), common definitions are moved behind the others
 * in the dictionary that owns the collected commons, a base-commoning group is
 * moved together, and each symbol is placed.  The chain is then rebuilt: the
 * placed symbols first, in array order, and the symbols without storage after
 * them.  On the PowerPC target there is no short data: everything is long.
 */
#include "Storage/static_symbol.h"

#include "BackMain/checked_arith.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/il_walk.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Storage/array_base_commonning.h"
#include "Storage/location.h"

// Places the static symbols of one dictionary and keeps the common definitions collected over the
// unit. AllocateStaticChain drives the work: classification stores a section kind in every symbol,
// and filling the arrays, setting the rest aside and placing read that kind back, so the steps
// must run in this order. The arrays live in a temporary memory section, while the lasting result
// is in the symbols and their Next links. The common owner and chains are file-level state, which
// the collecting pass sets before the owning dictionary is allocated.
#define StaticError(text) LogicalError("Storage/AllocateStaticSymbol", __LINE__, 1, (text), nullptr)

namespace {

FunctionRecord* common_owner;
DictSymbol* common_chain[3];

int common_index(int32_t chain)
{
    // The identifier is used directly as the index, and the automatic chain's 4 would lie past the
    // end of common_chain.
    if (chain != STATIC_CHAIN_STATIC && chain != STATIC_CHAIN_STATIC_INIT)
        StaticError("enum型引数chainの値が異常。");
    return chain;
}

// Searches an initializer depth first and stops at the first address node or reference to a
// function; either keeps the symbol out of the literal section. A null tree blocks nothing.
bool tree_blocks_literal(const ILNode* n, int depth = 0)
{
    if (!n || depth > 10000)
        return false;
    if (IL_Kind(n) == IL_ADDRESS)
        return true;
    if (IL_Kind(n) == IL_ID) {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
        if (s && Sym_Kind(s) == KIND_FUNCTION)
            return true;
    }
    return IL_AnyChild(n, [&](const ILNode* c) { return tree_blocks_literal(c, depth + 1); });
}

} // namespace

DictSymbol** Static_ChainOf(FunctionRecord* dict, int32_t chain)
{
    switch (chain) {
    case STATIC_CHAIN_STATIC: return &dict->StaticSymbolList;
    case STATIC_CHAIN_STATIC_INIT: return &dict->StaticInitSymbolList;
    case STATIC_CHAIN_AUTO: return &dict->AutoSymbolList;
    default: StaticError("引数chainの値が異常。");
    }
}

// The array belongs to the section and is released with it. A count of zero gives null, and
// AllocateStaticChain skips the pass for such an array.
DictSymbol** Static_NewArray(MemSection* section, int32_t count)
{
    if (count <= 0)
        return nullptr;
    return static_cast<DictSymbol**>(AllocSectionMemArrayZero(section, count, (int32_t)sizeof(DictSymbol*)));
}

// The sort hands over pointers to array elements, hence the double indirection. Boundaries 8 and 4
// give 4 - 8 = -4, which puts the 8 first.
int Static_CompareBoundary(const void* a, const void* b)
{
    const DictSymbol* x = *static_cast<DictSymbol* const*>(a);
    const DictSymbol* y = *static_cast<DictSymbol* const*>(b);
    return (int)y->Boundary - (int)x->Boundary;
}

bool Static_IsConstLiteral(const DictSymbol* s)
{
    return Sym_Class(s) == CLASS_STATIC && Sym_Is(s, TI_IS_CONST_QUALIFIED) && Sym_Is(s, TI_HAS_INIT_VALUE) &&
           !tree_blocks_literal(static_cast<const ILNode*>(s->Init_IL_Tree));
}

// Counts the symbols bound for each array. Static_FillArrays sorts them out again by the section
// kinds written here, so a kind added here must be known there and in AllocateStaticChain.
void Static_ClassifyChain(DictSymbol* first, int32_t chain, int32_t* long_count, int32_t* short_count,
                          int32_t long_section, int32_t short_section)
{
    *long_count = *short_count = 0;
    const bool ppc = Storage_IsTargetPPC();
    if (!ppc && !Storage_IsTargetPA())
        Storage_TargetError("Storage/AllocateStaticSymbol", __LINE__);
    for (DictSymbol* s = first; s; s = s->Next) {
        if (ppc) {
            if (s->ByteOrBitSize < 0) {
                Sym_SetSectionKind(s, SK_NO_LOCATION);
                continue;
            }
            Sym_SetSectionKind(s, chain == STATIC_CHAIN_STATIC && (s->SymbolFlags & SF_IS_TASK_LOCAL) ? SK_TLOCAL_BSS
                                                                                                       : long_section);
            ++*long_count;
            // Set before the sort, so the array is ordered by the new boundary. The option
            // replaces the old boundary even where that was larger.
            if (Sym_Is(s, TI_IS_ARRAY) && opt_storage_array_boundary != 0)
                s->Boundary = (uint8_t)opt_storage_array_boundary;
            continue;
        }
        // Reached for the PA target only, since the PowerPC branch has already continued the loop.
        // The literal is placed at once and not counted, so it enters neither array and ends up
        // behind the placed symbols.
        if (opt_storage_allocate_const_qualified_to_literal && Static_IsConstLiteral(s)) {
            s->Location = Loc_AllocConstant(s->ByteOrBitSize, s->Boundary ? s->Boundary : 1, SK_AGGREGATE_LITERAL);
            Sym_SetSectionKind(s, SK_AGGREGATE_LITERAL);
            Csym* c = Dict_NewCsym(ATTR_STRUCTURE, s->ByteOrBitSize);
            c->Location = s->Location;
            Csym_SetSectionKind(c, SK_AGGREGATE_LITERAL);
            c->ByteSize = s->ByteOrBitSize;
            c->Attribute = s->Attribute;
            Dict_SetField(&c->TypeWord, 0, 5, (uint32_t)Sym_Type(s));
            Dict_SetField(&c->TypeWord, 5, 4, CSYM_AGGREGATE_LITERAL);
            c->Init_IL_Tree = s->Init_IL_Tree;
            if (Dict_CurrentUnit) {
                c->Next = Dict_CurrentUnit->aggregate_csym_chain;
                Dict_CurrentUnit->aggregate_csym_chain = c;
            }
            Loc_PassLocationToMembers(s);
            continue;
        }
        // An 8-byte variable is short and a 9-byte one long; size 0 counts as short, and a
        // negative size gets no location.
        if (s->ByteOrBitSize >= 9) {
            Sym_SetSectionKind(s, long_section);
            ++*long_count;
        } else if (s->ByteOrBitSize >= 0) {
            Sym_SetSectionKind(s, short_section);
            ++*short_count;
        } else {
            Sym_SetSectionKind(s, SK_NO_LOCATION);
        }
    }
}

// Keeps the chain's order in both arrays. The test before each store and the final comparison
// catch a chain or section kind that changed after the counting.
void Static_FillArrays(DictSymbol* first, DictSymbol** long_array, DictSymbol** short_array, int32_t long_count,
                       int32_t short_count)
{
    int32_t nl = 0, ns = 0;
    for (DictSymbol* s = first; s; s = s->Next) {
        switch (Sym_SectionKind(s)) {
        case SK_NO_LOCATION: break;
        case SK_DATA: case SK_BSS: case SK_TLOCAL_BSS:
            if (nl >= long_count)
                StaticError("最初に数えた長短の静的シンボル数と次に数えた数が違う。");
            long_array[nl++] = s;
            break;
        case SK_SHORT_DATA: case SK_SHORT_BSS:
            if (ns >= short_count)
                StaticError("最初に数えた長短の静的シンボル数と次に数えた数が違う。");
            short_array[ns++] = s;
            break;
        // Literals already have their place and are passed over; one met with the option off, or
        // without the const qualifier, is an error.
        case SK_AGGREGATE_LITERAL:
            if (opt_storage_allocate_const_qualified_to_literal && Sym_Is(s, TI_IS_CONST_QUALIFIED))
                break;
            [[fallthrough]];
        default: StaticError("StaticSymbolList中のSymbolのSectionKindが異常。");
        }
    }
    if (nl != long_count || ns != short_count)
        StaticError("最初に数えた長短の静的シンボル数と次に数えた数が違う。");
}

// Swaps in place, so the others may change their order. With C for a common, {C1, a, C2, b}
// becomes {C1, a, b, C2} and then {b, a, C1, C2}.
void Static_CommonsLast(DictSymbol** array, int32_t count)
{
    int32_t j = count - 1;
    while (j >= 0 && Sym_Class(array[j]) == CLASS_COMMON_DEF)
        --j;
    if (j < 0)
        return;
    // Everything between i and j is known not to be a common, so after a swap the next lower j is
    // again a valid partner.
    for (int32_t i = j - 1; i >= 0; --i)
        if (Sym_Class(array[i]) == CLASS_COMMON_DEF) {
            DictSymbol* t = array[i];
            array[i] = array[j];
            array[j] = t;
            --j;
        }
}

void Static_AllocArray(DictSymbol** array, int32_t count)
{
    // The kind comes from each symbol, because on PowerPC the long array can mix plain and
    // task-local BSS.
    for (int32_t i = 0; i < count; ++i)
        AllocateStorageToSymbol(array[i], Sym_SectionKind(array[i]));
}

// Pushes from the last element to the first, so {a, b} put before a chain r gives a, b, r.
void Static_Rechain(FunctionRecord* dict, int32_t chain, DictSymbol** array, int32_t count)
{
    DictSymbol** head = Static_ChainOf(dict, chain);
    for (int32_t i = count - 1; i >= 0; --i) {
        array[i]->Next = *head;
        *head = array[i];
    }
}

void Static_OrderByStorage(int32_t chain, FunctionRecord* dict)
{
    DictSymbol** head = Static_ChainOf(dict, chain);
    DictSymbol *first_in = nullptr, *last_in = nullptr, *first_out = nullptr, *last_out = nullptr;
    for (DictSymbol* s = *head; s;) {
        DictSymbol* next = s->Next;
        // Cutting the link ends each part at its last symbol; otherwise the second part could run
        // back into the first.
        s->Next = nullptr;
        if (Loc_NeedsStorage(s)) {
            (last_in ? last_in->Next : first_in) = s;
            last_in = s;
        } else {
            (last_out ? last_out->Next : first_out) = s;
            last_out = s;
        }
        s = next;
    }
    if (last_in)
        last_in->Next = first_out;
    *head = first_in ? first_in : first_out;
}

// Runs before classification, so an excluded symbol is neither counted nor placed. The static-init
// chain is not filtered.
void Static_DropExcluded(FunctionRecord* dict)
{
    for (DictSymbol* s = dict->StaticSymbolList; s;) {
        DictSymbol* next = s->Next; /* the removed symbol keeps its link */
        if (s->StorageFlags & SYM_IS_EXCLUDED)
            dict->StaticSymbolList = Loc_RemoveFromChain(s, dict->StaticSymbolList);
        s = next;
    }
}

void AllocateStaticChain(FunctionRecord* dict, int32_t chain)
{
    int32_t long_section, short_section;
    if (chain == STATIC_CHAIN_STATIC) {
        Static_DropExcluded(dict);
        long_section = SK_BSS;
        short_section = SK_SHORT_BSS;
    } else if (chain == STATIC_CHAIN_STATIC_INIT) {
        long_section = SK_DATA;
        short_section = SK_SHORT_DATA;
    } else {
        StaticError("引数chainの値が異常。");
    }
    DictSymbol** head = Static_ChainOf(dict, chain);
    DictSymbol* first = *head;
    if (!first)
        return;
    int32_t long_count = 0, short_count = 0;
    Static_ClassifyChain(first, chain, &long_count, &short_count, long_section, short_section);
    MemSection* section = nullptr;
    CreateMemSection(&section, "&sectionp");
    DictSymbol** long_array = Static_NewArray(section, long_count);
    DictSymbol** short_array = Static_NewArray(section, short_count);
    // The arrays must be filled first, because the loop below takes the chain apart.
    Static_FillArrays(first, long_array, short_array, long_count, short_count);
    /* symbols in neither array (no storage, literals) stay behind the placed ones */
    DictSymbol* rest = nullptr;
    DictSymbol* rest_tail = nullptr;
    for (DictSymbol* s = first; s;) {
        DictSymbol* next = s->Next;
        const int32_t k = Sym_SectionKind(s);
        const bool in_array = k == SK_DATA || k == SK_BSS || k == SK_TLOCAL_BSS || k == SK_SHORT_DATA ||
                              k == SK_SHORT_BSS;
        if (!in_array) {
            s->Next = nullptr;
            (rest_tail ? rest_tail->Next : rest) = s;
            rest_tail = s;
        }
        s = next;
    }
    *head = rest;
    // Each pass pushes in front of the chain, so the short symbols come to stand before the long
    // ones.
    for (int pass = 0; pass < 2; ++pass) {
        DictSymbol** array = pass == 0 ? long_array : short_array;
        const int32_t count = pass == 0 ? long_count : short_count;
        if (count == 0)
            continue;
        if (opt_storage_sort_symbol)
            QuickSort(array, (size_t)count, sizeof(DictSymbol*), Static_CompareBoundary);
        if (dict == common_owner)
            Static_CommonsLast(array, count);
        // Follows both reorderings, which could pull the group apart again, and precedes
        // placement, which goes by array order.
        if (pass == 0)
            Base_PlaceGroup(array, chain, count, section);
        Static_AllocArray(array, count);
        Static_Rechain(dict, chain, array, count);
    }
    Static_OrderByStorage(chain, dict);
    DeleteMemSection(section);
}

void Common_ClearOwner(void) { common_owner = nullptr; }
void Common_ClearChains(void) { common_chain[1] = common_chain[2] = nullptr; }
// The collecting pass calls this for each dictionary it visits, so the last one visited remains
// the owner.
void Common_SetOwner(FunctionRecord* dict) { common_owner = dict; }
FunctionRecord* Common_GetOwner(void) { return common_owner; }
DictSymbol* Common_GetChain(int32_t chain) { return common_chain[common_index(chain)]; }
// Overwrites the link, so a caller walking a chain must read Next first. Pushing a and then b
// gives b, a.
void Common_PushChain(DictSymbol* s, int32_t chain)
{
    const int i = common_index(chain);
    s->Next = common_chain[i];
    common_chain[i] = s;
}
