/*
 * Section information: at the end of refinement, the alignment byte of every
 * named section kind that this unit puts something into is cleared in the
 * common parameter record's section list, so that the record written back
 * tells which kinds of which named sections the unit really fills.  Literals
 * count for the constant kind of their section, data symbols for the
 * initialized, constant or uninitialized kind by the chain they are on; each
 * object names its section by number, and a number that the list does not
 * hold (or -1, no named section) changes nothing.
 *
 * What the dictionary tests below mean: a symbol's placement word is its
 * fixed-address mark (`#pragma address` puts it outside every section), its
 * exclusion flag 0x400 is the GBR-base mark (such data lives in the GBR
 * area), the flag 0x10000 of its symbol flags marks task-local data, and the
 * kind code 11 is the task-local uninitialized section kind.
 */
#include <cstring>

#include "BackMain/back_cominf.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/section_usage.h"
#include "KXrefine/refine.h"
#include "cmn/cominf.h"

#define RF_SECINF_SOURCE "KXrefine/KX_secinfget"

namespace {

enum { KIND_P = 0, KIND_C = 1, KIND_D = 2, KIND_B = 3 };
enum { MODE_SYMBOL = 1, MODE_LITERAL = 2 };
constexpr size_t kSectionNameLimit = 8192;

const DictSymbol* current_symbol;
const Csym* current_literal;

[[noreturn]] void SectionNameError(int line)
{
    LogicalError(RF_SECINF_SOURCE, line, 1, "セクション名の長さが超過しています", nullptr);
}

const char* DefaultSectionName(int32_t kind)
{
    const COMINF* c = KX_Cominf;
    if (!c)
        return nullptr;
    switch (kind) {
    case KIND_P: return c->p_section_name;
    case KIND_C: return c->c_section_name;
    case KIND_D: return c->d_section_name;
    default: return c->b_section_name;
    }
}

bool Static(const DictSymbol* s) { return Sym_Class(s) == CLASS_STATIC; }
bool Placed(const DictSymbol* s) { return (s->ExtraFlags & SYMX_FIXED_ADDRESS) != 0; }

/* Data of this unit that lives in a section of its own kind: not static,
 * given a location, not GBR-based and not at a fixed address. */
bool SectionData(const DictSymbol* s)
{
    return !Static(s) && s->Location != -1 && !(s->ExtraFlags & EF_GBR_BASE) && !Placed(s);
}

void MarkSymbol(const DictSymbol* s, int32_t kind)
{
    current_symbol = s;
    KX_secinf_mark_used(kind, MODE_SYMBOL);
}

void MarkLiterals(const Csym* first)
{
    for (const Csym* c = first; c; c = c->Next) {
        current_literal = c;
        KX_secinf_mark_used(KIND_C, MODE_LITERAL);
    }
}

/* The two chains of one storage list: the initialized symbols first, then
 * the uninitialized ones. */
void MarkStorageList(const FunctionRecord* f)
{
    if (orv_unit_has_content(4))
        for (const DictSymbol* s = f->StaticInitSymbolList; s; s = s->Next)
            if (Static(s) && !Placed(s))
                MarkSymbol(s, KIND_D);
    for (const DictSymbol* s = f->StaticInitSymbolList; s; s = s->Next)
        if (SectionData(s))
            MarkSymbol(s, (s->TypeInfo & TI_IS_CONST_QUALIFIED) ? KIND_C : KIND_D);
    if (CmdLine_DebugInfo)
        for (const DictSymbol* s = f->StaticSymbolList; s; s = s->Next)
            if (SectionData(s) && !(s->SymbolFlags & SF_IS_TASK_LOCAL))
                MarkSymbol(s, KIND_B);
    if (orv_unit_has_content(5))
        for (const DictSymbol* s = f->StaticSymbolList; s && Static(s); s = s->Next)
            if (!Placed(s) && Sym_SectionKind(s) != SK_TLOCAL_BSS)
                MarkSymbol(s, KIND_B);
}

void MarkStorageLists(const FunctionRecord* first)
{
    for (const FunctionRecord* f = first; f; f = f->NextDecl) {
        MarkStorageList(f);
        MarkStorageLists(f->FirstNested);
    }
}

}  // namespace

void KX_secinf_mark_used(int32_t kind, int32_t mode)
{
    if (kind < KIND_P || kind > KIND_B)
        SectionNameError(__LINE__);
    if (const char* name = DefaultSectionName(kind))
        if (std::strlen(name) > kSectionNameLimit)
            SectionNameError(__LINE__);
    int32_t number = -1;
    if (mode == MODE_SYMBOL && current_symbol)
        number = Sec_SymbolSectionNumber(current_symbol);
    else if (mode == MODE_LITERAL && current_literal)
        number = Sec_ConstantSectionNumber(current_literal);
    if (number == -1 || !KX_Cominf)
        return;
    for (CominfSection* e = KX_Cominf->section_name_list; e; e = e->next)
        if (e->number == number) {
            e->align[kind] = 0;
            return;
        }
}

void KX_secinf_phase(void)
{
    orv_scan_unit_contents();
    if (const UnitDict* u = Dict_CurrentUnit) {
        if (RF_LiteralSectionUsed[RF_LIT_SECTION_INT] && orv_unit_has_content(0))
            MarkLiterals(u->int_csym_chain);
        if (RF_LiteralSectionUsed[RF_LIT_SECTION_FLOAT] && orv_unit_has_content(1))
            MarkLiterals(u->float_csym_chain);
        /* the string and aggregate literals are written whether or not a load
         * named their section, so their presence alone counts */
        if (orv_unit_has_content(2)) {
            RF_LiteralSectionUsed[RF_LIT_SECTION_STRING] = 1;
            MarkLiterals(u->string_csym_chain);
        }
        if (orv_unit_has_content(3)) {
            RF_LiteralSectionUsed[RF_LIT_SECTION_AGGREGATE] = 1;
            MarkLiterals(u->aggregate_csym_chain);
        }
    }
    MarkStorageLists(unit_root);
    current_symbol = nullptr;
    current_literal = nullptr;
}
