/*
 * The label table: one walk over the unit's dictionary before anything is
 * written, in a fixed order (the BSS check, the constant pools, the function
 * records, their statics, their externals), in which the first step that
 * meets a symbol makes its entry and every later step skips it.  Entries and
 * their texts are bump-allocated from two memory sections and freed as a
 * whole with the table; a lookup during writing is one hash probe.  The
 * creators of the entries, one per symbol category, are in
 * label_table_entries.cpp.
 */
#include "KXfinal/label_table.h"
#include "KXfinal/label_table_internal.h"

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "KXfinal/bss_check.h"
#include "KXfinal/final_main.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Storage/toc_support.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

// Fills a hash map from symbol addresses to text entries by walking the tree of function records
// several times from unit_root. LabelTable_Build drives the walks; they hand symbols to the
// creators, which call back into LT_NewEntry, LT_Text, LT_Join and LT_Insert for storage and
// registration. Those services work only between label_table_init and LabelTable_Free, because the
// map and its memory sections exist only in between. Entry pointers obtained from
// LabelTable_Lookup become invalid at LabelTable_Free.
LabelTableState LT;

namespace {

// A non-null handle means that the section exists: create_section reports a second creation by it,
// and LabelTable_Free sets it back to null so that a later unit can build again.
MemSection* ppcLabelHash;
MemSection* ppcLabelTableEntry;
MemSection* ppcLabelStringField;
MemSection* ppcCallSymbolHash;
std::unordered_map<uintptr_t, LabelTableEntry*>* label_hash;
// Null when no call list was started; LT_IsCalled then answers false for any symbol.
std::unordered_set<const DictSymbol*>* call_symbols;

void create_section(MemSection** handle, const char* name, const char* twice)
{
    if (*handle)
        LOGICAL_ERROR(1, twice);
    CreateMemSection(handle, name);
}

void call_symbol_build()
{
    if (!PG_call_list_started())
        return;
    create_section(&ppcCallSymbolHash, "&ppcCallSymbolHash", "the memory section of the called-symbol set was to be allocated twice");
    call_symbols = new std::unordered_set<const DictSymbol*>();
    for (PGCallListElement* e = PG_call_list_head(); e; e = e->next)
        call_symbols->insert(e->symbol);
}

void label_table_init()
{
    call_symbol_build();
    /* the expected size only sizes the hash table */
    int32_t expected = Dict_SymbolCounter + LT.expected_size;
    // Upper-case twins can add a second entry for a symbol, so the estimate doubles under the same
    // condition that twins_on tests.
    if (opt_final_double_symbol && !(KX_Cominf && KX_Cominf->debug))
        expected *= 2;
    expected += Dict_CsymCounter + 7;
    // Kept at 1 or more, because LabelTable_Free takes a zero here to mean that no table was
    // built.
    LT.expected_size = expected > 0 ? expected : 1;
    create_section(&ppcLabelHash, "&ppcLabelHash", "the memory section of the label table's hash table was to be allocated twice");
    create_section(&ppcLabelTableEntry, "&ppcLabelTableEntry", "the memory section of the label table's body was to be allocated twice");
    create_section(&ppcLabelStringField, "&ppcLabelStringField", "the memory section of the label table's strings was to be allocated twice");
    label_hash = new std::unordered_map<uintptr_t, LabelTableEntry*>();
    label_hash->reserve((size_t)LT.expected_size);
    LT.prefix = "_";
}

void add_constant_pools()
{
    if (!Dict_CurrentUnit)
        return;
    const struct {
        Csym* first;
        int32_t kind;
    } pools[] = {{Dict_CurrentUnit->int_csym_chain, LT_KIND_INT_POOL},
                 {Dict_CurrentUnit->float_csym_chain, LT_KIND_FLOAT_POOL},
                 {Dict_CurrentUnit->string_csym_chain, LT_KIND_STRING_POOL},
                 {Dict_CurrentUnit->aggregate_csym_chain, LT_KIND_AGGREGATE_POOL}};
    for (const auto& p : pools)
        if (p.first)
            LabelTable_AddConstantPool(p.first, p.kind);
}

void add_list_walking(DictSymbol* first)
{
    LabelTable_AddSymbolList(first);
}

void walk_functions_first(FunctionRecord* first);

void walk_functions_second(FunctionRecord* f)
{
    add_list_walking(f->StaticInitSymbolList);
    add_list_walking(f->LabelSymbolList);
    for (FunctionRecord* d = f->FuncDeclList; d; d = d->NextDecl)
        if (d->Symbol && Sym_Class(d->Symbol) == CLASS_EXTERN_DECL)
            LabelTable_AddSymbolList(d->Symbol, true);
    walk_functions_first(f->FirstNested);
}

void walk_functions_first(FunctionRecord* first)
{
    // All siblings get their entries before the lists of any of them are walked, so a function
    // that turns up again in a sibling's list already has the entry made from its own record.
    for (FunctionRecord* f = first; f; f = f->NextDecl)
        if (f->Symbol)
            LabelTable_AddSymbolList(f->Symbol, true); /* its own list link belongs to another chain */
    for (FunctionRecord* f = first; f; f = f->NextDecl)
        walk_functions_second(f);
}

void walk_statics(FunctionRecord* first)
{
    // A function's statics come before those of the functions nested in it. The order matters,
    // since it decides the serial numbers in the generated section labels.
    for (FunctionRecord* f = first; f; f = f->NextDecl) {
        add_list_walking(f->StaticSymbolList);
        walk_statics(f->FirstNested);
    }
}

void walk_externs(FunctionRecord* first)
{
    for (FunctionRecord* f = first; f; f = f->NextDecl) {
        for (DictSymbol* s = f->ExternSymbolList; s; s = s->Next) {
            // An object of static class is accepted in this list beside the declared externals;
            // symbols of other classes are passed over without an entry.
            if (Sym_Kind(s) == KIND_FUNCTION && Sym_Class(s) == CLASS_EXTERN_DECL)
                LabelTable_AddExternFunction(s);
            else if (Sym_Kind(s) == KIND_OBJECT &&
                     (Sym_Class(s) == CLASS_EXTERN_DECL || Sym_Class(s) == CLASS_STATIC))
                LabelTable_AddExternData(s);
        }
        walk_externs(f->FirstNested);
    }
}

} // namespace

/* --- Module services ----------------------------------------------------------------- */

char* LT_Text(const char* text)
{
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(AllocSectionMem(ppcLabelStringField, (int32_t)n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

const char* LT_Join(std::initializer_list<const char*> parts)
{
    std::string s;
    // Null parts are skipped, so a caller may pass a piece that can be absent. With nothing to
    // join the result is an empty text, not null.
    for (const char* p : parts)
        if (p)
            s += p;
    return LT_Text(s.c_str());
}

LabelTableEntry* LT_NewEntry(void)
{
    // Zeroed memory lets a creator set only the fields its category has; the others read as null
    // texts and zero marks.
    return static_cast<LabelTableEntry*>(AllocSectionMemZero(ppcLabelTableEntry, (int32_t)sizeof(LabelTableEntry)));
}

// An entry already under the same key is replaced, so the creators look the key up first. With
// count false the key is an alias that leaves LabelTable_Count unchanged, as for struct members.
void LT_Insert(uintptr_t key, LabelTableEntry* entry, bool count)
{
    (*label_hash)[key] = entry;
    if (count)
        ++LT.entry_count;
}

bool LT_IsCalled(const DictSymbol* symbol) { return call_symbols && call_symbols->count(symbol) != 0; }

// Maps members to the entry of the object that holds them, so that a lookup by member finds the
// object's texts. A member that already has an entry keeps it, but its own members are still
// visited. For an object s with members a and b, where b is a struct holding c, the keys a, b and
// c all lead to the entry of s.
void LabelTable_ShareWithMembers(const DictSymbol* first, LabelTableEntry* entry)
{
    for (const DictSymbol* m = first; m; m = m->Next) {
        if (!LabelTable_LookupSymbol(m))
            LT_Insert(reinterpret_cast<uintptr_t>(m), entry, false);
        if ((m->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) && m->MemberList)
            LabelTable_ShareWithMembers(m->MemberList, entry);
    }
}

const char* LabelTable_Ident(const DictSymbol* symbol)
{
    if (!symbol || !symbol->Ident)
        return "";
    /* identifiers are stored with their length; the text is terminated */
    return symbol->Ident->text;
}

/* --- Interfaces -------------------------------------------------------------------- */

void LabelTable_Reset(void)
{
    BssCheck_Reset();
    // This replaces the whole state, including expected_size, by which LabelTable_Free tells
    // whether there is a table to release. Reset therefore belongs before a build, not between a
    // build and its LabelTable_Free.
    LT = LabelTableState{};
}

void LabelTable_Build(void)
{
    BssCheck_Run();
    // Must precede the creators: LT_Insert writes through label_hash without a test, and the
    // entries and texts need the memory sections made here.
    label_table_init();
    add_constant_pools();
    walk_functions_first(unit_root);
    walk_statics(unit_root);
    walk_externs(unit_root);
    /* the functions declared and not defined that no function's list of
     * externals holds: the runtime routines that LIL generation makes in the
     * dictionary on their first call, and those the C front end declares at
     * file scope */
    for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
        if (Sym_Kind(s) == KIND_FUNCTION && Sym_Class(s) == CLASS_EXTERN_DECL && !LabelTable_LookupSymbol(s))
            LabelTable_AddExternFunction(s);
    if (opt_final_small_toc)
        LabelTable_AddTocBase();
}

LabelTableEntry* LabelTable_Lookup(uintptr_t key)
{
    // Outside the table's lifetime a lookup finds nothing instead of failing.
    if (!label_hash)
        return nullptr;
    auto it = label_hash->find(key);
    return it == label_hash->end() ? nullptr : it->second;
}

int32_t LabelTable_Count(void) { return LT.entry_count; }

void LabelTable_Free(void)
{
    if (LT.expected_size != 0) {
        delete label_hash;
        label_hash = nullptr;
        // The map and the set own only their nodes; the entries themselves go with their memory
        // section below.
        delete call_symbols;
        call_symbols = nullptr;
        for (MemSection** s : {&ppcLabelHash, &ppcCallSymbolHash, &ppcLabelTableEntry, &ppcLabelStringField})
            if (*s) {
                DeleteMemSection(*s);
                *s = nullptr;
            }
        LT.expected_size = 0;
    }
    BssCheck_Free();
}

const char* LabelTable_FormatSerial(int32_t n)
{
    // Sixteen bytes hold the longest result, ten digits and the terminator. 7 gives "0007", while
    // 12345 stays "12345".
    static char buffer[16];
    if (n < 0)
        LOGICAL_ERROR(1, "the number to convert is negative");
    std::snprintf(buffer, sizeof buffer, "%04d", n);
    return buffer;
}

int32_t Name_LetterCase(const char* text)
{
    bool upper = false, lower = false;
    for (const char* p = text; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z')
            upper = true;
        else if (*p >= 'a' && *p <= 'z')
            lower = true;
    }
    // Digits and underscores do not count: "a_1" gives -1, "A_1" gives 1 and "Ab" gives 0.
    // names_of lowers a name for a result of 0 or 1.
    if (!upper)
        return -1;
    return lower ? 0 : 1;
}

const char* Name_DoubleBackslash(const char* text)
{
    if (!std::strchr(text, '\\'))
        return text;
    std::string s;
    for (const char* p = text; *p; ++p) {
        s += *p;
        if (*p == '\\')
            s += '\\';
    }
    // The copy is taken from the final phase's section, not from the label strings, so it needs no
    // label table and LabelTable_Free does not release it.
    char* copy = static_cast<char*>(AllocSectionMem(FinalPhaseMemSection, (int32_t)s.size() + 1));
    std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}
