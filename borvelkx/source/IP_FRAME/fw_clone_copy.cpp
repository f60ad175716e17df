/*
 * Copies that the cloning of a procedure makes of its dictionary entries and
 * IL trees.  A map records every entry copied, so that an entry referred to
 * from several places is copied once and the references of the copies lead
 * to the copies; without a map nothing is recorded and nothing remapped.
 */
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "BackMain/hash_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IP_FRAME/fw_common.h"
#include "MilGen/cif_unit.h"

namespace {
// Freed records wait here linked by pool_link, and the two allocators below take from these lists
// before they ask the call-graph section for memory.
CLONEINFO* free_clone_infos;
CloneList* free_clone_lists;

// None means three things alike: no map, no entry, or an entry that has not been copied. The
// callers treat them the same and leave the reference as it was, which is how symbols outside the
// copied function stay shared.
DictSymbol* mapped(const CloneMGT* map, const DictSymbol* s)
{
    if (!map || !s)
        return nullptr;
    return reinterpret_cast<DictSymbol*>(HashLookup(map->entries, reinterpret_cast<HashWord>(s)));
}

/* A reference of a copy: to the copy of its entry when the map has one. */
template <class T> void remap(const CloneMGT* map, T*& reference)
{
    if (DictSymbol* c = mapped(map, reinterpret_cast<const DictSymbol*>(reference)))
        reference = reinterpret_cast<T*>(c);
}

template <class T> T* mapped_in(HashTable* table, const T* old)
{
    return table && old ? reinterpret_cast<T*>(HashLookup(table, reinterpret_cast<HashWord>(old))) : nullptr;
}

/* The words of the IL kinds that hold a dictionary entry, a dimension
 * table or a block. */
struct Reference {
    int32_t kind;
    int word;
    // A pointer to member names the table without needing a map, so one constant list serves
    // whichever map is passed to remap_tree.
    HashTable* CloneMGT::*table;
};
// A kind may have several rows: IL_DIRECTIVE_ID has an entry in word 2 and a dimension table in
// word 3, so the loop in remap_tree must not stop at the first match. A reference held by a kind
// or word without a row keeps leading to the original.
constexpr Reference kReferences[] = {
    { IL_ID, IL_WORD_SYMBOL, &CloneMGT::entries },
    { IL_ARRAY_BASE, IL_WORD_SYMBOL, &CloneMGT::entries },
    { IL_ARRAY_BASE_MEMBER, IL_WORD_SYMBOL, &CloneMGT::entries },
    { IL_INFO_LIST, 3, &CloneMGT::entries },
    { IL_PARAM, 4, &CloneMGT::entries },
    { IL_BASE_ADDRESS, 4, &CloneMGT::entries },
    { IL_LIL_ID, 4, &CloneMGT::entries },
    { IL_DIRECTIVE_ID, 2, &CloneMGT::entries },
    { IL_DIRECTIVE_ID, 3, &CloneMGT::tables },
    { IL_STMT_LIST, IL_WORD_BBLOCK, &CloneMGT::blocks },
    { IL_LABEL_DEF_LIST, IL_WORD_BBLOCK, &CloneMGT::blocks },
    { IL_LIL_STMT_LIST, IL_WORD_BBLOCK, &CloneMGT::blocks },
    { IL_LIL_LABEL_DEF_LIST, IL_WORD_BBLOCK, &CloneMGT::blocks },
};

/* An IMMEDIATE of type code 7 or 9 holds a symbol in its fifth word. */
bool immediate_symbol(const ILNode* n)
{
    // The type code is the six bits from bit 10 up. A header with 0x1C00 in those bits gives 7 and
    // holds a symbol; 0x2000 gives 8 and does not, so its fifth word must not be looked up as an
    // address.
    const uint32_t code = (IL_Header(n) >> 10) & 0x3F;
    return code == 7 || code == 9;
}

void remap_word(ILNode* n, int word, HashTable* table)
{
    if (void* c = mapped_in(table, IL_WordPtr<void>(n, word)))
        IL_SetWordPtr(n, word, c);
}

ILNode* remap_tree(ILNode* tree, const CloneMGT* map)
{
    // The words are changed in place, so the tree given must already be a copy; a tree still in
    // use by the origin would be led to the clone's entries.
    if (tree && map)
        IL_VisitPostOrder(tree, [map](ILNode* n) {
            const int32_t kind = IL_Kind(n);
            if (kind == IL_IMMEDIATE && immediate_symbol(n))
                remap_word(n, 5, map->entries);
            for (const Reference& r : kReferences)
                if (r.kind == kind)
                    remap_word(n, r.word, map->*r.table);
        });
    return tree;
}
} // namespace

CLONEINFO* FW_New_CloneInfo(void)
{
    // A reused record still has its old fields and pool_link. It is taken off the list first and
    // cleared as a whole afterwards; clearing it earlier would lose the rest of the list.
    CLONEINFO* c = free_clone_infos;
    if (c)
        free_clone_infos = c->pool_link;
    else
        c = static_cast<CLONEINFO*>(AllocSectionMemZero(FW_COMMON_PART.callgraph_mem_section, (int32_t)sizeof(CLONEINFO)));
    *c = CLONEINFO{};
    return c;
}

void FW_Free_CloneInfo(CLONEINFO* c)
{
    // Only pool_link is written. Prev, Next and the list head of the node are not touched, so a
    // record must be off its node's list before it is freed.
    c->pool_link = free_clone_infos;
    free_clone_infos = c;
}

CloneList* FW_New_CloneList(void)
{
    CloneList* l = free_clone_lists;
    if (l)
        free_clone_lists = l->pool_link;
    else
        l = static_cast<CloneList*>(
            AllocSectionMemZero(FW_COMMON_PART.callgraph_mem_section, (int32_t)sizeof(CloneList)));
    *l = CloneList{};
    return l;
}

void FW_Free_CloneList(CloneList* l)
{
    l->pool_link = free_clone_lists;
    free_clone_lists = l;
}

void FW_Reset_CloneRecords(void)
{
    // Without this, the next allocation after the section is deleted would hand out a record in
    // released memory.
    free_clone_infos = nullptr;
    free_clone_lists = nullptr;
}

CloneMGT* FW_New_CloneMap(MemSection* section)
{
    auto* m = static_cast<CloneMGT*>(AllocSectionMemZero(section, (int32_t)sizeof(CloneMGT)));
    m->section = section;
    // The map and its tables share one section, so deleting the section ends them all at once.
    for (HashTable** t : { &m->entries, &m->scopes, &m->tables, &m->blocks, &m->edges, &m->constants })
        *t = HashCreate(32, section);
    return m;
}

DictSymbol* FW_Clone_Copy_DictEntry(DictSymbol* entry, CloneMGT* map)
{
    if (!entry)
        return nullptr;
    if (DictSymbol* c = mapped(map, entry))
        return c;
    /* numbered from the dictionary's counter and appended to its list */
    DictSymbol* c = Dict_NewSymbol(entry);
    // Recorded before anything the entry owns is copied, so that a member's Parent or an
    // initializer that names the entry itself already finds the copy.
    if (map)
        HashInsert(map->entries, reinterpret_cast<HashWord>(entry), reinterpret_cast<HashWord>(c));
    /* an aggregate's members are its own: each is copied, in order */
    if (entry->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) {
        // The first member's copy replaces the head of the list, and the null stored after the
        // loop ends it, also for an aggregate without members.
        DictSymbol** tail = &c->MemberList;
        for (DictSymbol* m = entry->MemberList; m; m = m->Next) {
            DictSymbol* cm = FW_Clone_Copy_DictEntry(m, map);
            cm->Next = nullptr;
            // Set directly, so that it also holds without a map, when remap changes nothing.
            cm->Parent = c;
            *tail = cm;
            tail = &cm->Next;
        }
        *tail = nullptr;
    } else if (entry->TypeInfo & TI_HAS_INIT_VALUE) {
        /* the initializer is the copy's own */
        if (entry->Init_IL_Tree && !(entry->StorageFlags & SYM_HAS_BASE_SYMBOL))
            c->Init_IL_Tree =
                FW_Clone_Copy_IL_Tree_To_Static(static_cast<ILNode*>(entry->Init_IL_Tree), map);
    }
    if ((entry->TypeInfo & TI_IS_ARRAY) && entry->Array)
        c->Array = FW_Clone_Copy_Table(entry->Array, map);
    // BaseSymbol is followed only under the flag that also keeps the initializer from being copied
    // above.
    if (entry->StorageFlags & SYM_HAS_BASE_SYMBOL)
        remap(map, c->BaseSymbol);
    // These references are redirected but never cause a copy: an entry the map does not have at
    // this point remains the original.
    remap(map, c->Parent);
    remap(map, c->CopiedSymbol);
    remap(map, c->AutocomSymbol);
    return c;
}

// The notes live in the map's section and go with it, while the tables they point to are in the
// dictionary's section and stay.
struct FW_CloneTableCopy {
    FW_CloneTableCopy* next;
    ArrayDict* copy;
};

namespace {
/* The words of a table that name entries, by its flag bits and its items'. */
void remap_table(const CloneMGT* map, ArrayDict* t)
{
    remap(map, t->ArrayDescriptorSymbol);
    // A word is either a number or an entry's address, and only its flag bit tells which. Looking
    // up an unflagged word could replace a number that happens to equal an address.
    auto name = [map](intptr_t& word) {
        if (DictSymbol* c = mapped(map, reinterpret_cast<const DictSymbol*>(word)))
            word = reinterpret_cast<intptr_t>(c);
    };
    if (t->Flags & 1)
        name(t->RelativeVirtualOrigin);
    if (t->Flags & 2)
        name(t->TotalNumOfElems);
    for (int32_t d = 0; d < t->NumOfDims; ++d) {
        ArrayDimension& dim = t->Dims[d];
        if (dim.Flags & 1)
            name(dim.Multiplier);
        if (dim.Flags & 2)
            name(dim.UpperBound);
        if (dim.Flags & 4)
            name(dim.LowerBound);
        // The extent is looked up when either bound is flagged. Flags 2 covers UpperBound and
        // ExtentSize, Flags 5 covers Multiplier, LowerBound and ExtentSize, and Flags 1 covers
        // Multiplier alone.
        if (dim.Flags & 6)
            name(dim.ExtentSize);
    }
}
} // namespace

ArrayDict* FW_Clone_Copy_Table(const ArrayDict* table, CloneMGT* map)
{
    if (!table)
        return nullptr;
    if (map)
        if (auto* c = reinterpret_cast<ArrayDict*>(HashLookup(map->tables, reinterpret_cast<HashWord>(table))))
            return c;
    // Dims is the variable tail of the record: three dimensions take the fixed part plus three
    // items, and a count of zero or less still takes one.
    const size_t bytes =
        offsetof(ArrayDict, Dims) + (size_t)(table->NumOfDims > 0 ? table->NumOfDims : 1) * sizeof(ArrayDimension);
    auto* c = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, (int32_t)bytes));
    std::memcpy(static_cast<void*>(c), table, bytes);
    // Set after the memcpy, which brought the original's number along. With the counter at 4, the
    // copy gets 5 and the counter stays at 5.
    c->Header1 = (uint32_t)++Dict_ArrayCounter;
    if (map) {
        HashInsert(map->tables, reinterpret_cast<HashWord>(table), reinterpret_cast<HashWord>(c));
        auto* note = static_cast<FW_CloneTableCopy*>(AllocSectionMemZero(map->section, (int32_t)sizeof(FW_CloneTableCopy)));
        *note = FW_CloneTableCopy{ map->table_copies, c };
        map->table_copies = note;
        // This pass finds only entries copied so far; the note above lets FW_Clone_Remap_Tables
        // return to the table for the others.
        remap_table(map, c);
    }
    return c;
}

void FW_Clone_Remap_Tables(const CloneMGT* map)
{
    // To be run once the last symbol is copied. If an array's bound names N and N is copied after
    // the array, the copied table names the original N until this pass. Repeating it changes
    // nothing, since the map is keyed by originals and a word already redirected is not found.
    for (const FW_CloneTableCopy* t = map ? map->table_copies : nullptr; t; t = t->next)
        remap_table(map, t->copy);
}

ILNode* FW_Clone_Copy_IL_Tree(const ILNode* tree, const CloneMGT* map)
{
    return tree ? remap_tree(IL_CopyTree(tree), map) : nullptr;
}

ILNode* FW_Clone_Copy_IL_Tree_To_Static(const ILNode* tree, const CloneMGT* map)
{
    return tree ? remap_tree(IL_CopyTreeToStatic(tree), map) : nullptr;
}

// The copier must return an entry for every symbol. One the map already has, such as a parameter
// reached earlier through DefParams, is linked in by its existing copy and not made twice.
DictSymbol* FW_CopySymbolChain(DictSymbol* first, DictSymbol* (*copier)(DictSymbol*, CloneMGT*), CloneMGT* map)
{
    DictSymbol* head = nullptr;
    DictSymbol** tail = &head;
    for (DictSymbol* s = first; s; s = s->Next) {
        DictSymbol* c = copier(s, map);
        // The copy may still carry the original's Next, which would lead from the new chain into
        // the origin's.
        c->Next = nullptr;
        *tail = c;
        tail = &c->Next;
    }
    return head;
}

DictSymbol* FW_CopyLocalSymbolChain(DictSymbol* first, DictSymbol* (*copier)(DictSymbol*, CloneMGT*),
                                    CloneMGT* map)
{
    DictSymbol* head = FW_CopySymbolChain(first, copier, map);
    /* a symbol without storage class becomes a static local of the copy */
    for (DictSymbol* s = head; s; s = s->Next)
        if (!(s->TypeInfo & (0xFu << TI_CLASS_SHIFT)))
            Sym_SetClass(s, CLASS_STATIC);
    return head;
}

bool FW_Register_Const(Csym* c)
{
    UnitDict* const u = Dict_CurrentUnit;
    if (!c || !u)
        return false;
    Csym** chain = nullptr;
    switch (Csym_Kind(c)) {
    case CSYM_CONST_VALUE:
        switch (Csym_Type(c)) {
        case ATTR_KIND_INTEGER: chain = &u->int_csym_chain; break;
        case ATTR_KIND_BIT_STRING: chain = &u->bit_csym_chain; break;
        case ATTR_KIND_FLOAT: chain = &u->float_csym_chain; break;
        case ATTR_KIND_STRING: chain = &u->string_csym_chain; break;
        default: break;
        }
        break;
    case CSYM_AGGREGATE_LITERAL: chain = &u->aggregate_csym_chain; break;
    case CSYM_POOL_LITERAL: chain = &u->extra_csym_chain; break;
    default: break;
    }
    if (!chain)
        return false;
    // The constant goes in front: C entered on A, B gives C, A, B. Its Next is overwritten, so it
    // must not be on another chain.
    c->Next = *chain;
    *chain = c;
    return true;
}

Csym* FW_Clone_Const(const Csym* constant, CloneMGT* map)
{
    if (!constant)
        return nullptr;
    if (map)
        if (auto* c = reinterpret_cast<Csym*>(HashLookup(map->constants, reinterpret_cast<HashWord>(constant))))
            return c;
    /* numbered and entered in the list of all constants; the value bytes,
     * then the fields that say what the constant is and where it goes */
    Csym* c = Dict_NewCsym(ATTR_VOID, constant->ByteSize);
    std::memcpy(c->ConstValue, constant->ConstValue, (size_t)constant->ByteSize);
    c->BaseSymbol = constant->BaseSymbol;
    c->Attribute = constant->Attribute;
    // The copy was made with ATTR_VOID, so its type and kind are set here, before
    // FW_Register_Const reads them to choose the chain.
    Dict_SetField(&c->TypeWord, 0, 5, Dict_Field(constant->TypeWord, 0, 5));
    Dict_SetField(&c->TypeWord, 5, 4, (uint32_t)Csym_Kind(constant));
    c->Location = constant->Location;
    // The low six bits come from the original and the rest stay the copy's own: 0x40 in the copy
    // and 0x85 in the original give 0x45.
    c->CsymFlags = (c->CsymFlags & ~0x3Fu) | (constant->CsymFlags & 0x3Fu);
    if (map)
        HashInsert(map->constants, reinterpret_cast<HashWord>(constant), reinterpret_cast<HashWord>(c));
    if (Csym_Kind(constant) == CSYM_AGGREGATE_LITERAL)
        c->Init_IL_Tree = FW_Clone_Copy_IL_Tree_To_Static(static_cast<const ILNode*>(constant->Init_IL_Tree), map);
    FW_Register_Const(c);
    return c;
}

CG_Node* FW_First_Clone_Of_Reason(const CG_Node* node, int32_t reason)
{
    // A missing node and a node without clones both give none. Otherwise the list is searched from
    // its first record, and the clone's own node is returned, not its record.
    const auto* list = node ? static_cast<const CloneList*>(node->clones) : nullptr;
    for (const CLONEINFO* c = list ? list->first : nullptr; c; c = c->Next)
        if (c->Reason == reason)
            return c->Self;
    return nullptr;
}
