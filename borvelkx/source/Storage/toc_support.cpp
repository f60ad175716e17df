/*
 * TOC symbols.  Each is an ordinary dictionary symbol of pointer type whose
 * location is its offset in the TOC.  Names are interned in a table of their
 * own, so that symbols of one name (declarations in several functions) share
 * one TOC symbol through one hash key; labels and static functions are keyed
 * by the symbol itself.
 */
#include "Storage/toc_support.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

// Keeps the symbols through which code reaches data, functions and constants by way of the TOC.
// Toc_Init opens the tables, Toc_CreateSectionSymbols makes the section symbols, and
// Toc_CreateEntries walks the unit and adds the named entries; lookups then map a symbol or
// constant to its TOC symbol. In minimum-TOC mode the entries go into an address table instead,
// and lookups answer with a common base symbol. State is global to the file and lasts until
// Toc_Term. Broken rules end in TocError, and the code after such a call counts on it not
// returning.
#define TocError(text) LogicalError("Storage/TocSupportForPower", __LINE__, 1, (text), nullptr)

namespace {

// Allocated with room for the whole text behind the header, in zeroed memory, so the text is
// followed by a null byte. The address of text serves as the hash key of the name.
struct InternedName {
    int32_t length;
    char text[1];
};

constexpr int kBuckets = 128;
/* the interned names by their text */
std::unordered_map<std::string_view, InternedName*> name_table;

// Owns the interned names. The views in name_table and the name keys in symbol_table point into
// this section, so they must be cleared whenever it is deleted.
MemSection* toc_mem;
/* the TOC symbol of each name (an interned text) or symbol, and of each label */
std::unordered_map<HashWord, DictSymbol*> symbol_table, label_table;
// While this is false, Toc_GetAddressingSymbol answers null and Toc_GetAddressTableEntry raises an
// error.
bool tables_open = false;

DictSymbol* find_entry(const std::unordered_map<HashWord, DictSymbol*>& table, HashWord key)
{
    const auto it = table.find(key);
    return it == table.end() ? nullptr : it->second;
}
DictSymbol *chain_head, *chain_tail;
// Next free offset in the TOC. In minimum-TOC mode it is restarted and then counts offsets in the
// address table.
int32_t next_offset;
DictSymbol* sec_int_literal;
DictSymbol* sec_float_literal;
DictSymbol* sec_string_literal;
DictSymbol* sec_aggregate_literal;
DictSymbol* sec_data;
DictSymbol* sec_bss;
DictSymbol* sec_task_local_bss;
DictSymbol* com_toc;
// Set only in minimum-TOC mode, where it is the same symbol as sec_task_local_bss.
DictSymbol* task_local_base;
DictSymbol* addr_tbl;

// Builds the symbol only; giving it an offset and putting it on the chain is left to the caller.
// The name is copied, so the TOC symbol has an identifier of its own.
DictSymbol* make_toc_symbol(const char* name, int32_t length)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    auto* ident = static_cast<DictIdent*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(DictIdent) + length));
    ident->length = length;
    std::memcpy(ident->text, name, (size_t)length);
    s->Ident = ident;
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_STATIC);
    uint32_t attribute = 0;
    Sym_SetType(s, Attr_FromAttrCode(&attribute, ATTR_POINTER));
    s->Attribute = attribute;
    Sym_SetDeclaredType(s, DT_POINTER);
    s->StorageFlags |= SYM_IS_TOC_SYMBOL;
    s->ByteOrBitSize = Storage_PointerSize();
    s->Boundary = (uint8_t)Storage_PointerSize();
    s->Next = nullptr;
    return s;
}

void append_chain(DictSymbol* s)
{
    s->Next = nullptr;
    if (chain_tail)
        chain_tail->Next = s;
    else
        chain_head = s;
    chain_tail = s;
}

// Takes the next pointer-sized slot. With 4-byte pointers the first symbol lies at 0, the second
// at 4.
DictSymbol* Toc_NewSymbol(const char* name, int32_t length)
{
    DictSymbol* s = make_toc_symbol(name, length);
    s->Location = next_offset;
    next_offset += Storage_PointerSize();
    append_chain(s);
    return s;
}

// Makes an entry of the address table. The symbol is not put on the TOC chain; an initialiser
// holding its offset, its size and a reference to it is appended to the table's list.
DictSymbol* Toc_NewTableEntry(const char* name, int32_t length)
{
    DictSymbol* s = make_toc_symbol(name, length);
    s->Location = next_offset;
    // The table is made with its first entry. It starts as a TOC symbol of pointer type and is
    // turned into an initialised integer array in the data section.
    if (!addr_tbl) {
        addr_tbl = make_toc_symbol("_ADDR_TBL", 9);
        Sym_SetType(addr_tbl, ATTR_KIND_INTEGER);
        addr_tbl->TypeInfo |= TI_IS_ARRAY | TI_HAS_INIT_VALUE;
        Sym_SetSectionKind(addr_tbl, SK_DATA);
        addr_tbl->Init_IL_Tree = IL_NewStaticNode(IL_INIT_LIST);
    }
    ILNode* id = IL_NewStaticNode(IL_ID);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
    ILNode* init = IL_NewStaticNode(IL_INIT);
    IL_SetWord32(init, 2, s->Location);
    IL_SetWord32(init, 3, Storage_PointerSize());
    IL_SetOp(init, 1, id);
    IL_SetParent(id, init);
    IL_ListAppend(static_cast<ILNode*>(addr_tbl->Init_IL_Tree), init);
    // The table always ends behind its newest entry: a sixth 4-byte entry at offset 20 makes it 24
    // bytes long.
    addr_tbl->ByteOrBitSize = s->Location + Storage_PointerSize();
    next_offset += Storage_PointerSize();
    return s;
}

// Names the entry after the given symbol, which must therefore have an Ident.
DictSymbol* new_entry(const DictSymbol* like)
{
    return opt_storage_minimum_toc ? Toc_NewTableEntry(like->Ident->text, like->Ident->length) : Toc_NewSymbol(like->Ident->text, like->Ident->length);
}

bool is_external_class(int32_t c)
{
    return c == CLASS_EXTERN_DEF || c == CLASS_EXTERN_DECL || c == CLASS_FORMAL_EXTERN || c == CLASS_COMMON_DEF;
}

// Addresses of interned names and of symbols share symbol_table. They cannot clash, because they
// belong to different live objects.
HashWord key_of(const void* p) { return reinterpret_cast<HashWord>(p); }

// Climbs from a struct or union member to the variable that contains it, since only that one has a
// class and section to look up. The guard ends the climb if the parent links form a loop.
const DictSymbol* outermost(const DictSymbol* s)
{
    for (int guard = 0; s->Parent && (Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER)) && guard < 1000;
         ++guard)
        s = s->Parent;
    return s;
}

/* A function symbol whose function is compiled in this unit is called and
 * addressed by its own name. */
bool compiled_here(const DictSymbol* s)
{
    if (Sym_Kind(s) != KIND_FUNCTION)
        return false;
    const auto* f = static_cast<const FunctionRecord*>(s->Func);
    // A function with neither blocks nor a tree is only declared here. Such a function, and one
    // marked FRS_NO_TOC, answers false, so its symbol goes on to the table lookup.
    return f && (f->FirstBBlock || f->FuncTree) && !(f->StorageFlags & FRS_NO_TOC);
}

// Visitor for initialiser trees. A function named in an initialiser has its address stored, and
// the flag set here is what later lets Toc_GetAccessKind give a static function an entry.
void mark_addressed(ILNode* n)
{
    if (IL_Kind(n) != IL_ID)
        return;
    DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
    if (s && (Sym_Kind(s) == KIND_FUNCTION || Sym_Kind(s) == KIND_ENTRY))
        s->TypeInfo |= TI_ADDRESS_IS_TAKEN;
}

void Toc_PutValueOnToc(DictSymbol* s)
{
    // Only an object that fits in one slot can lie in the TOC itself: with 4-byte pointers a
    // 4-byte integer qualifies, an 8-byte float does not.
    if (Sym_Kind(s) != KIND_OBJECT || (s->StorageFlags & SYM_IS_ALLOCATED) ||
        s->ByteOrBitSize > Storage_PointerSize())
        return;
    DictSymbol* toc = Toc_GetAddressingSymbol(s);
    if (!toc)
        TocError("TOCに直に値を乗せるSymbolにTOCがない");
    s->StorageFlags |= SYM_IS_TOC_DATA;
    toc->StorageFlags |= SYM_IS_TOC_DATA;
    if (Sym_Is(s, TI_HAS_INIT_VALUE)) {
        toc->TypeInfo |= TI_HAS_INIT_VALUE;
        // The initialiser tree is shared by both symbols, not copied, so a change through one
        // shows in the other.
        toc->Init_IL_Tree = s->Init_IL_Tree;
    }
}

void for_chain(DictSymbol* first, bool init)
{
    for (DictSymbol* s = first; s; s = s->Next) {
        // Toc_GetAccessKind must stay first in this condition. It creates the entry as a side
        // effect, which is needed even when the option is off.
        if (Toc_GetAccessKind(s) == 1 && opt_storage_globalDataOnToc)
            Toc_PutValueOnToc(s);
        if (init && s->Init_IL_Tree && !(s->StorageFlags & SYM_HAS_BASE_SYMBOL))
            IL_WalkTreePostOrder(static_cast<ILNode*>(s->Init_IL_Tree), mark_addressed);
    }
}

void for_dict(FunctionRecord* f, int depth)
{
    if (depth > 1000)
        TocError("関数辞書の入れ子が深すぎる");
    // The flag holds back entries only for the function's own symbol and its entry points. Its
    // variables and nested functions are still walked below.
    if (!(f->StorageFlags & FRS_NO_TOC)) {
        if (f->Symbol)
            Toc_GetAccessKind(f->Symbol);
        for (DictEntry* e = f->FirstEntry; e; e = e->Next)
            if (e->EntrySymbol)
                Toc_GetAccessKind(e->EntrySymbol);
    }
    for_chain(f->StaticSymbolList, false);
    for_chain(f->StaticInitSymbolList, true);
    for_chain(f->ExternSymbolList, false);
    for (FunctionRecord* c = f->FirstNested; c; c = c->NextDecl)
        for_dict(c, depth + 1);
}

} // namespace

// Reads the name as base-63 digits in groups of six, lowest digit first, combines the groups with
// XOR, squares the result and takes bits from the middle of the square. The result lies in 0 to
// 127. Characters other than letters and digits all count as 62, so names that differ only in
// these get the same value.
uint32_t Toc_NameHash(const char* name, int32_t length)
{
    uint64_t acc = 0, g = 0;
    uint32_t m = 1;
    int n = 0;
    for (int32_t i = 0; i < length; ++i) {
        const unsigned char c = (unsigned char)name[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 36;
        else
            digit = 62;
        // The product is cut to 32 bits while the sum is kept in 64. At the sixth character m is
        // 992436543, so a digit of 5 or more wraps; widening the product would change the hash.
        g += (uint32_t)(digit * m);
        if (++n == 6) {
            acc ^= g;
            g = 0;
            m = 1;
            n = 0;
        } else {
            m *= 63;
        }
    }
    const uint64_t v = acc ^ g;
    uint64_t s = v * v;
    // Reached for an empty name or one made of zeros only, among others. The bit count below is
    // undefined for 0.
    if (s == 0)
        return 0;
    int bits = 64 - __builtin_clzll(s);
    // Drops half of the bits beyond seven. For "a" the square is 36 * 36 = 1296, which has 11
    // bits; shifted by 2 it is 324, and 324 modulo 128 is 68.
    if (bits > 7)
        s >>= (bits - 7) / 2;
    return (uint32_t)(s % kBuckets);
}

// Returns the same address for equal names, so callers can compare and hash names by pointer. New
// names are stored in toc_mem, so Toc_Init must have run.
const char* Toc_InternName(const DictSymbol* s)
{
    if (!s->Ident)
        TocError("TOCをもつシンボルに名前がない");
    const int32_t len = s->Ident->length;
    const auto known = name_table.find(std::string_view(s->Ident->text, (size_t)len));
    if (known != name_table.end())
        return known->second->text;
    auto* e = static_cast<InternedName*>(AllocSectionMemZero(toc_mem, (int32_t)sizeof(InternedName) + len));
    e->length = len;
    std::memcpy(e->text, s->Ident->text, (size_t)len);
    // The key must view the stored copy and not the symbol's own text, so that it lives as long as
    // the table entry.
    name_table.emplace(std::string_view(e->text, (size_t)len), e);
    return e->text;
}

// Can be called at any time, also twice or before Toc_Init. The TOC symbols themselves belong to
// the dictionary and are not freed here; only the references to them are dropped.
void Toc_Term(void)
{
    if (toc_mem)
        DeleteMemSection(toc_mem);
    toc_mem = nullptr;
    symbol_table.clear();
    label_table.clear();
    tables_open = false;
    name_table.clear();
    chain_head = chain_tail = nullptr;
    next_offset = 0;
    sec_int_literal = sec_float_literal = sec_string_literal = sec_aggregate_literal = nullptr;
    sec_data = sec_bss = sec_task_local_bss = com_toc = task_local_base = addr_tbl = nullptr;
}

void Toc_Init(void)
{
    /* a new unit forgets the previous unit's table */
    Toc_Term();
    if (toc_mem)
        TocError("TOC用ハッシュテーブルを格納するメモリセクションを二重に確保しようとした。");
    CreateMemSection(&toc_mem, "&sectionp");
    if (tables_open)
        TocError("TOC用ハッシュテーブルを二重に確保しようとした。");
    tables_open = true;
}

// Starts a new chain, so it has to run before any other entry is made, or that entry would be
// missing from the chain. The offsets follow the order of the table below and begin at 0 only
// because Toc_Init has reset next_offset.
void Toc_CreateSectionSymbols(void)
{
    chain_head = chain_tail = nullptr;
    addr_tbl = nullptr;
    static const struct {
        const char* name;
        DictSymbol** var;
    } sections[] = {{"_Sec_Int_Literal", &sec_int_literal},
                    {"_Sec_Float_Literal", &sec_float_literal},
                    {"_Sec_String_Literal", &sec_string_literal},
                    {"_Sec_Aggregate_Literal", &sec_aggregate_literal},
                    {"_Sec_Data", &sec_data},
                    {"_Sec_Bss", &sec_bss},
                    {"_Sec_Task_Local_Bss", &sec_task_local_bss}};
    if (!opt_storage_minimum_toc) {
        for (const auto& s : sections)
            *s.var = Toc_NewSymbol(s.name, (int32_t)std::strlen(s.name));
        return;
    }
    com_toc = make_toc_symbol("_COM_TOC", 8);
    append_chain(com_toc);
    sec_task_local_bss = task_local_base = Toc_NewSymbol("_Sec_Task_Local_Bss", 19);
    // From here on offsets count within the address table, so its entries lie at 0, 4 and so on up
    // to 20 with 4-byte pointers.
    next_offset = 0;
    for (const auto& s : sections)
        if (s.var != &sec_task_local_bss)
            *s.var = Toc_NewTableEntry(s.name, (int32_t)std::strlen(s.name));
}

// Returns 1 if the symbol has an entry of its own and 0 if not, creating the entry on the first
// request. Later calls find the key and change nothing. Static variables give 0, because they are
// reached through the symbol of their section.
int Toc_GetAccessKind(DictSymbol* s)
{
    if (Sym_Kind(s) == KIND_LABEL) {
        if (!find_entry(label_table, key_of(s)))
            label_table[key_of(s)] = new_entry(s);
        return 1;
    }
    const int32_t c = Sym_Class(s);
    if (is_external_class(c)) {
        // An excluded symbol must not take up a slot.
        if (s->StorageFlags & SYM_IS_EXCLUDED)
            return 0;
        const char* name = Toc_InternName(s);
        // The key is the interned name and not the symbol, so a second declaration of the same
        // name finds the first one's entry.
        if (!find_entry(symbol_table, key_of(name)))
            symbol_table[key_of(name)] = new_entry(s);
        return 1;
    }
    if (c == CLASS_STATIC && (Sym_Kind(s) == KIND_FUNCTION || Sym_Kind(s) == KIND_ENTRY) &&
        Sym_Is(s, TI_ADDRESS_IS_TAKEN)) {
        if (!find_entry(symbol_table, key_of(s)))
            symbol_table[key_of(s)] = new_entry(s);
        return 1;
    }
    return 0;
}

namespace {
/* The lookup of both modes: the entry, or for static data its section's. */
DictSymbol* lookup(const DictSymbol* s, bool address_table)
{
    if (Sym_Kind(s) == KIND_LABEL)
        return find_entry(label_table, key_of(s));
    // Labels are handled before this step; from here on a member is looked up as the variable that
    // contains it.
    s = outermost(s);
    const int32_t c = Sym_Class(s);
    if (is_external_class(c)) {
        if (!s->Ident)
            return nullptr;
        return find_entry(symbol_table, key_of(Toc_InternName(s)));
    }
    if (c == CLASS_STATIC && (Sym_Kind(s) == KIND_FUNCTION || Sym_Kind(s) == KIND_ENTRY))
        return Sym_Is(s, TI_ADDRESS_IS_TAKEN) ? find_entry(symbol_table, key_of(s)) : nullptr;
    if (c != CLASS_STATIC)
        return nullptr;
    switch (Sym_SectionKind(s)) {
    case SK_DATA: return sec_data;
    case SK_BSS: return sec_bss;
    case SK_TLOCAL_BSS:
        // The address table has no entry for task-local data, so in that mode the case falls
        // through and gives null.
        if (!address_table)
            return sec_task_local_bss;
        [[fallthrough]];
    default:
        if (address_table)
            return nullptr;
        // Static data must have been given its section before its TOC symbol is asked for.
        TocError("Static変数のセクションが不正");
    }
}
} // namespace

// Null means that the symbol is not reached through the TOC: a function compiled here, tables not
// open, or no entry.
DictSymbol* Toc_GetAddressingSymbol(const DictSymbol* s)
{
    if (compiled_here(s))
        return nullptr;
    if (!tables_open)
        return nullptr;
    DictSymbol* found = lookup(s, false);
    // Even in minimum-TOC mode the entry has to exist before the shared base is returned, so a
    // symbol without one still gives null.
    if (!opt_storage_minimum_toc || !found)
        return found;
    return (outermost(s)->SymbolFlags & SF_IS_TASK_LOCAL) ? task_local_base : com_toc;
}

// Unlike Toc_GetAddressingSymbol, this does not answer null: a missing entry or closed tables
// raise an error.
DictSymbol* Toc_GetAddressTableEntry(const DictSymbol* s)
{
    DictSymbol* found = tables_open ? lookup(s, true) : nullptr;
    if (!found)
        TocError("アドレステーブル中にないシンボル");
    return found;
}

namespace {
DictSymbol* section_of_constant(const Csym* c, bool offset_form)
{
    switch (Csym_Type(c)) {
    case ATTR_KIND_INTEGER: return sec_int_literal;
    case ATTR_KIND_FIXED: case ATTR_KIND_ACCUM:
        // Fixed-point constants share the integer section, but no offset symbol may be asked for
        // them.
        if (offset_form)
            TocError("Csymbolの種別不正");
        return sec_int_literal;
    case ATTR_KIND_FLOAT: case ATTR_KIND_COMPLEX: return sec_float_literal;
    case ATTR_KIND_STRING: return Csym_Kind(c) == CSYM_AGGREGATE_LITERAL ? sec_aggregate_literal : sec_string_literal;
    default:
        if (offset_form)
            TocError("Csymbolの種別不正");
        TocError("TOCシンボルを得ようとするCsymbolが不正");
    }
}
} // namespace

bool Toc_IsLiteralSectionSymbol(const DictSymbol* s)
{
    // The null test comes first because section symbols not yet created are null too and would
    // compare equal. In minimum-TOC mode com_toc counts as well, since Toc_GetSymbol returns it
    // for constants.
    return s && (s == sec_int_literal || s == sec_float_literal || s == sec_string_literal ||
                 s == sec_aggregate_literal || (opt_storage_minimum_toc && s == com_toc));
}

DictSymbol* Toc_GetSymbol(const Csym* c)
{
    if (opt_storage_minimum_toc)
        return com_toc;
    return section_of_constant(c, false);
}

// In minimum-TOC mode this gives the section's address table entry, while Toc_GetSymbol gives the
// common base.
DictSymbol* Toc_GetOffsetSymbol(const Csym* c)
{
    DictSymbol* s = section_of_constant(c, true);
    if (!s)
        TocError("Csymbolのオフセットシンボルがない");
    return s;
}

DictSymbol* Toc_GetMinimumToc(void)
{
    if (!opt_storage_minimum_toc)
        TocError("MinimumTOCが指定されていない");
    return com_toc;
}

DictSymbol* Toc_GetTocBase(void)
{
    if (!opt_storage_minimum_toc)
        TocError("MinimumTOCが指定されていない");
    return addr_tbl;
}

DictSymbol* Toc_GetChain(void) { return chain_head; }
// Gives null outside minimum-TOC mode, where Toc_GetMinimumToc raises an error.
DictSymbol* Toc_GetMinimumTocSymbol(void) { return com_toc; }

void Toc_DropEmptyTaskLocalSection(void)
{
    // Meaningful only once task-local data has been placed, as the counter is 0 before that.
    // Without com_toc, that is in normal mode, nothing is dropped.
    if (Loc_GetTaskLocalBss() != 0 || !com_toc)
        return;
    // Only the task-local symbol follows com_toc on this chain, so cutting here removes just that
    // one. The tail must move back too, or later symbols would be appended to the dropped one.
    com_toc->Next = nullptr;
    chain_tail = com_toc;
    sec_task_local_bss = task_local_base = nullptr;
}

void Toc_CreateEntries(void)
{
    FunctionRecord* root = unit_root;
    if (!root)
        return;
    for_chain(root->StaticSymbolList, false);
    for_chain(root->StaticInitSymbolList, true);
    for_chain(root->ExternSymbolList, false);
    for (FunctionRecord* f = root->NextDecl; f; f = f->NextDecl)
        for_dict(f, 0);
    // Aggregate constants get no entries here; their initialisers are walked only to mark the
    // functions whose addresses they hold.
    if (Dict_CurrentUnit)
        for (Csym* c = Dict_CurrentUnit->aggregate_csym_chain; c; c = c->Next)
            if (c->Init_IL_Tree)
                IL_WalkTreePostOrder(static_cast<ILNode*>(c->Init_IL_Tree), mark_addressed);
}
