/*
 * The import and export header of a unit: right after the file line the
 * assembly source declares the externals that the unit refers to (.IMPORT)
 * and the symbols that it defines for other units (.EXPORT), imports first.
 * The lines come from the label table: the unit's scopes are walked in
 * order and every symbol's entry is filed once by its kind, so that symbols
 * sharing an entry (one function declared in two scopes) give one line.  In
 * object output the same walk defines the external symbols of the object and
 * only the counts are kept.
 */
#include "KXfinal/orv_data.h"

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/label_table.h"
#include "KXfinal/label_table_internal.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/section_usage.h"
#include "KXfinal/tbr_table.h"
#include "MEM/mem_mgr.h"
#include "cmn/cominf.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

/* What an entry has received so far. */
enum : uint32_t { HAS_EXPORT = 2, HAS_IMPORT = 4, HAS_TBR_ENTRY = 8 };

MemSection* ppcAsmHeaderHash;
MemSection* ppcAsmHeaderEntry;
MemSection* ppcAsmHeaderStringField;

struct HeaderState {
    std::unordered_map<const LabelTableEntry*, uint32_t> bits;
    std::vector<std::string> imports, exports;
    const DictSymbol* current = nullptr;
    /* the names of the variables the unit defines for other units, made at
     * the first declaration met */
    std::unordered_set<std::string> defined;
    bool defined_made = false;
};
HeaderState* Header;

bool machine_output() { return Final_OutputKind() == OUTPUT_MACHINE; }

std::string line_of(const char* directive, const char* name)
{
    return std::string(10, ' ') + directive + std::string(5, ' ') + (name ? name : "");
}

bool is_function(const DictSymbol* s) { return Sym_Kind(s) == KIND_FUNCTION || Sym_Kind(s) == KIND_ENTRY; }

/* The unit's use of the current symbol: MIL generation clears the mark of
 * every external that the unit's code or data refers to. */
bool current_is_used()
{
    return Header->current && !(Header->current->StorageFlags & SYM_IS_NOT_REFERENCED_EXTERNAL);
}

void create_section(MemSection** handle, const char* name)
{
    if (*handle)
        LOGICAL_ERROR(1, "the memory section of the header hash table, entries or strings was allocated twice");
    CreateMemSection(handle, name);
}

/* The object's symbol of an external, under the name the assembly source
 * imports (the object writer keeps every symbol's whole label). */
void define_external(const char* label, int32_t kind, int32_t number)
{
    if (machine_output() && label && *label)
        ObjRec_NewSymbol(label, kind, 0, number, 0, 0, 0);
}

uint32_t& bits_of(const LabelTableEntry* e) { return Header->bits[e]; }

std::string name_of(const DictSymbol* s) { return std::string(s->Ident->text, (size_t)s->Ident->length); }

/* Is s a declaration of a variable that the unit also defines under its own
 * symbol?  The front end makes one symbol of the two; an inlining from
 * another unit, which declares the variable otherwise, brings a second. */
bool declares_defined_variable(const DictSymbol* s)
{
    if (!s || !s->Ident || s->Parent || Sym_Kind(s) != KIND_OBJECT || Sym_Class(s) != CLASS_EXTERN_DECL)
        return false;
    if (!Header->defined_made) {
        Header->defined_made = true;
        for (const DictSymbol* d = Dict_FirstSymbol; d; d = d->next_dict)
            if (d->Ident && !d->Parent && Sym_Kind(d) == KIND_OBJECT &&
                (Sym_Class(d) == CLASS_EXTERN_DEF || Sym_Class(d) == CLASS_COMMON_DEF))
                Header->defined.insert(name_of(d));
    }
    return Header->defined.count(name_of(s)) != 0;
}

} // namespace

/* No call names a builtin that LIL generation expanded into instructions
 * and its address is not taken, so no other unit has to define it. */
bool orv_is_expanded_builtin(const DictSymbol* s)
{
    static const char prefix[] = "_builtin_";
    const DictIdent* ident = s ? s->Ident : nullptr;
    if (!ident || !is_function(s) || ident->length < (int32_t)(sizeof prefix - 1) ||
        std::memcmp(ident->text, prefix, sizeof prefix - 1) != 0)
        return false;
    return !LT_IsCalled(s) && !Sym_Is(s, TI_ADDRESS_IS_TAKEN);
}

void orv_header_open(void)
{
    create_section(&ppcAsmHeaderHash, "&ppcAsmHeaderHash");
    create_section(&ppcAsmHeaderEntry, "&ppcAsmHeaderEntry");
    create_section(&ppcAsmHeaderStringField, "&ppcAsmHeaderStringField");
    Header = new HeaderState();
    const int32_t n = LabelTable_Count();
    Header->bits.reserve((size_t)(n > 0 ? n : 1));
}

void orv_header_close(void)
{
    delete Header;
    Header = nullptr;
    for (MemSection** s : {&ppcAsmHeaderHash, &ppcAsmHeaderEntry, &ppcAsmHeaderStringField})
        if (*s) {
            DeleteMemSection(*s);
            *s = nullptr;
        }
}

void orv_header_export(const LabelTableEntry* e)
{
    uint32_t& bits = bits_of(e);
    if ((bits & HAS_EXPORT) || e->attr_mark != 0)
        return;
    switch (e->kind) {
    case LT_KIND_FUNCTION: case LT_KIND_ENTRY: case LT_KIND_BSS: case LT_KIND_DATA: case LT_KIND_EXTERN_DATA:
    case LT_KIND_BLANK_COMMON: case LT_KIND_COMMON: case LT_KIND_MAIN_ALIAS: case LT_KIND_TOC_BSS:
    case LT_KIND_TOC_DATA: case LT_KIND_TOC_BLANK_COMMON: case LT_KIND_TOC_COMMON: case LT_KIND_PRIVATE_DATA:
    case LT_KIND_UPPER_FUNCTION:
        Header->exports.push_back(line_of(".EXPORT", e->label));
        bits |= HAS_EXPORT;
        return;
    case LT_KIND_STATIC_FUNCTION: case LT_KIND_STATIC_BSS: case LT_KIND_STATIC_DATA: case LT_KIND_INT_POOL:
    case LT_KIND_FLOAT_POOL: case LT_KIND_STRING_POOL: case LT_KIND_AGGREGATE_POOL: case LT_KIND_PRIVATE_STATIC:
    case LT_KIND_TOC_BASE: case LT_KIND_UPPER_DATA: case LT_KIND_UPPER_COMMON:
        return;
    default:
        LOGICAL_ERROR(1, "a label table that the GLOBL part does not need was passed");
    }
}

void orv_header_import(const LabelTableEntry* e)
{
    uint32_t& bits = bits_of(e);
    if (bits & HAS_IMPORT)
        return;
    const bool marked = e->import_mark || e->attr_mark;
    /* a marked entry is imported only by a unit that uses it */
    if (marked && !current_is_used())
        return;
    const DictSymbol* s = Header->current;
    const int16_t section = Sec.current_kind;
    Sec.current_kind = -1;
    std::string line;
    if (e->kind == LT_KIND_EXTERN_FUNCTION) {
        if (orv_is_expanded_builtin(s)) {
            Sec.current_kind = section;
            return;
        }
        define_external(e->label, 1, s ? s->dict_no : -1);
        /* the label of its table entry, which the defining unit exports */
        if (s && Tbr_IsMember(s) && !Tbr_HasFixedSlot(s) && current_is_used() && !(bits & HAS_TBR_ENTRY)) {
            define_external((std::string("$") + e->label).c_str(), 1, -1);
            bits |= HAS_TBR_ENTRY;
        }
        line = line_of(".IMPORT", e->label);
    } else if (e->kind == LT_KIND_EXTERN_DATA || e->kind == LT_KIND_TOC_EXTERN_DATA) {
        const char* name = e->alt_label ? e->alt_label : "";
        /* a static of the unit that a block declares extern is defined here,
         * and so is a variable of the unit that a second symbol declares */
        if (s && (Sym_Class(s) == CLASS_STATIC || declares_defined_variable(s))) {
            Sec.current_kind = section;
            return;
        }
        if (std::strncmp(name, "_#top", 5) == 0 || std::strncmp(name, "_#end", 5) == 0 ||
            std::strncmp(name, "_#siz", 5) == 0) {
            /* a section boundary names a section, not a symbol to import */
            Sec_NoteAddressOperator(name);
            Sec.current_kind = section;
            return;
        }
        define_external(name, LT_KIND_EXTERN_DATA, s ? s->dict_no : -1);
        line = line_of(".IMPORT", name);
    } else {
        LOGICAL_ERROR(1, "a label table that the EXTERN part does not need was passed");
    }
    Sec.current_kind = section;
    Header->imports.push_back(line);
    bits |= HAS_IMPORT;
}

void orv_header_add(const LabelTableEntry* e)
{
    switch (e->kind) {
    case LT_KIND_EXTERN_FUNCTION: case LT_KIND_EXTERN_DATA: case LT_KIND_TOC_EXTERN_DATA:
        orv_header_import(e);
        return;
    case LT_KIND_SECTION: case LT_KIND_LABEL: case LT_KIND_TOC_SECTION: case LT_KIND_UPPER_SECTION:
        return;
    default:
        orv_header_export(e);
    }
}

void orv_header_scan_symbols(const DictSymbol* first, bool single)
{
    for (const DictSymbol* s = first; s; s = single ? nullptr : s->Next) {
        Header->current = s;
        if (s->Location == -1 && !is_function(s))
            continue;
        const LabelTableEntry* e = LabelTable_LookupSymbol(s);
        if (!e)
            continue;
        orv_header_add(e);
        /* a main program of another name is exported as main too: the
         * label table made the alias for it */
        if (e->kind == LT_KIND_FUNCTION && std::strcmp(LabelTable_Ident(s), "main") != 0) {
            const LabelTableEntry* alias = LabelTable_Lookup(LABEL_KEY_MAIN);
            if (alias && alias->kind == LT_KIND_MAIN_ALIAS && LabelTable_Lookup(LABEL_KEY_MAIN) != e)
                orv_header_add(alias);
        }
    }
}

void orv_header_scan_externs(const DictSymbol* first)
{
    for (const DictSymbol* s = first; s; s = s->Next) {
        if (Sym_Class(s) != CLASS_EXTERN_DECL)
            continue;
        Header->current = s;
        if (const LabelTableEntry* e = LabelTable_LookupSymbol(s))
            orv_header_add(e);
    }
}

void orv_header_scan_scopes(const FunctionRecord* first)
{
    for (const FunctionRecord* f = first; f; f = f->NextDecl) {
        /* the function symbol's own list link belongs to another chain */
        if (f->Symbol)
            orv_header_scan_symbols(f->Symbol, true);
        orv_header_scan_symbols(f->StaticSymbolList, false);
        orv_header_scan_symbols(f->StaticInitSymbolList, false);
        orv_header_scan_symbols(f->LabelSymbolList, false);
        orv_header_scan_externs(f->ExternSymbolList);
        for (const FunctionRecord* d = f->FuncDeclList; d; d = d->NextDecl)
            if (d->Symbol && Sym_Class(d->Symbol) == CLASS_EXTERN_DECL)
                orv_header_scan_symbols(d->Symbol, true);
        orv_header_scan_scopes(f->FirstNested);
    }
}

void orv_write_header(void)
{
    const bool text = !machine_output();
    if (KX_Cominf)
        KX_Cominf->external_reference = 0;
    for (const std::string& line : Header->imports) {
        if (text) {
            FinalIo_PutText(STREAM_ASM, line.c_str(), FIELD_LABEL);
            FinalIo_NewLine(STREAM_ASM);
        }
        if (KX_Cominf)
            ++KX_Cominf->external_reference;
    }
    if (text)
        Tbr_WriteImportExport(1);
    if (KX_Cominf)
        KX_Cominf->external_define = 0;
    for (const std::string& line : Header->exports) {
        if (text) {
            FinalIo_PutText(STREAM_ASM, line.c_str(), FIELD_LABEL);
            FinalIo_NewLine(STREAM_ASM);
        }
        if (KX_Cominf)
            ++KX_Cominf->external_define;
    }
    if (text)
        Tbr_WriteImportExport(2);
}

void orv_asm_header(void)
{
    orv_header_open();
    TocUsage_Collect();
    for (int32_t k = 0; k <= 3; ++k)
        if (TocUsage_Test(k))
            if (const LabelTableEntry* e = LabelTable_LookupSymbol(TocUsage_Symbol(k)))
                orv_header_add(e);
    orv_header_scan_scopes(unit_root);
    /* the runtime routines that LIL generation declares on their first call
     * and the functions the front end declares at file scope belong to no
     * scope's lists; the label table gave them entries all the same */
    for (const DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
        if (Sym_Kind(s) == KIND_FUNCTION && Sym_Class(s) == CLASS_EXTERN_DECL)
            orv_header_scan_symbols(s, true);
    orv_write_header();
    orv_header_close();
}
