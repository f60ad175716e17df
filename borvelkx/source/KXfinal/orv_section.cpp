/*
 * Section names and the two section registries.  A name is the kind's base
 * name (the P, C, D, B names of the parameter record, or a fixed X/Y/TBR
 * name), then the pragma section's suffix from the parameter record's
 * section-name list, then "$1", "$2" or "$4" for the alignment class; a
 * variable at a fixed address gets a section of its own, "$ADDRESS$" with the
 * kind letter and the address in hexadecimal, and data of the GBR areas (pragma
 * section numbers 2 and 3) lands in "$G0" or "$G1".  One name never serves two
 * kinds: the assembler and the linker would merge the two.
 */
#include "KXfinal/orv_section.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/final_main.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

SectionState Sec;

namespace {

std::vector<std::string> address_sections;

const char* base_name(int32_t kind)
{
    const char* name = nullptr;
    const char* fallback = "";
    switch (kind) {
    case 0:
    case 5: name = KX_Cominf ? KX_Cominf->p_section_name : nullptr; fallback = "P"; break;
    case 1: name = KX_Cominf ? KX_Cominf->c_section_name : nullptr; fallback = "C"; break;
    case 2: name = KX_Cominf ? KX_Cominf->d_section_name : nullptr; fallback = "D"; break;
    case 3: name = KX_Cominf ? KX_Cominf->b_section_name : nullptr; fallback = "B"; break;
    case 9: return "$XC";
    case 10: return "$YC";
    case 11: return "$XD";
    case 12: return "$YD";
    case 13: return "$XB";
    case 14: return "$YB";
    case 15: return "$TBR";
    default: return nullptr;
    }
    return name ? name : fallback;
}

[[noreturn]] void stop_with(int number, const char* text)
{
    Back_IssueMessage(number, text);
    std::fflush(stdout);
    std::exit(BACK_EXIT_CANNOT_GO_ON);
}

void check_length(int32_t length, const char* name)
{
    if (length > SEC_NAME_LIMIT)
        stop_with(2710, name);
}

bool stuff_gbr() { return KX_Cominf && KX_Cominf->stuff_gbr == 1; }

char kind_letter(int32_t kind)
{
    switch (kind) {
    case 0: return 'P';
    case 1: case 9: case 10: return 'C';
    case 2: case 11: case 12: return 'D';
    case 3: case 13: case 14: return 'B';
    default: LOGICAL_ERROR(1, "an unexpected section kind has arrived at the address section name");
    }
}

int32_t item_section_number(int32_t mode)
{
    if (mode == 1)
        return Sec.has_data_symbol ? Sec.data_facts.section_number : 0;
    if (mode == 2)
        return Sec.has_constant_record ? Sec.constant_section_number : Sec.fallback_section_number;
    return 0;
}

void check_and_select(const char* name, int32_t kind, int32_t mode)
{
    Sec_CheckKindConflict(name, kind);
    if (Sec.sizing_pass)
        Sec_SelectSizing(name, kind, mode);
    else
        Sec_SelectOutput(name, kind, item_section_number(mode));
}

SectionTableEntry* select_in(int32_t table, const char* name, int32_t kind, int32_t number, int32_t section_no)
{
    SectionTableEntry* found = nullptr;
    for (SectionTableEntry* e = SectionTable[table][kind]; e && !found; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            found = e;
    if (!found) {
        found = Section_AddEntry(table, kind, name, number);
        if (table == SECTION_TABLE_SIZING)
            found->sequence = Sec.sizing_sequence++;
        found->start = (int32_t)Sec.absolute_address;
        found->end = (int32_t)Sec.absolute_address;
        found->operators = 0;
        found->layout = (uint8_t)Sec.alignment_class;
        found->section_no = section_no;
    }
    Sec.current[table][kind] = found;
    return found;
}

bool is_listed_suffix(const std::string& suffix)
{
    return suffix == "$INIT" || suffix == "$VTBL" || suffix == "$BSEC" || suffix == "$DSEC";
}

} // namespace

int32_t Sec_SymbolSectionNumber(const DictSymbol* symbol) { return symbol ? (int32_t)symbol->Word39 : 0; }
int32_t Sec_ConstantSectionNumber(const Csym* constant) { return constant ? (int32_t)constant->Word14 : 0; }

SecSymbolFacts Sec_FactsOfSymbol(const DictSymbol* symbol)
{
    if (!symbol)
        return SecSymbolFacts{false, 0, 0, false, false};
    SecSymbolFacts facts{};
    facts.absolute = (symbol->ExtraFlags & SYMX_FIXED_ADDRESS) != 0;
    facts.address = facts.absolute ? symbol->Word43 : 0;
    facts.section_number = Sec_SymbolSectionNumber(symbol);
    facts.align32 = (symbol->ExtraFlags & SYMX_ALIGN32) != 0;
    facts.align8 = !facts.align32 && (symbol->ExtraFlags & SYMX_ALIGN8) != 0;
    return facts;
}

void Sec_ResetUnit(void)
{
    Section_ClearTable(SECTION_TABLE_REAL);
    Section_ClearTable(SECTION_TABLE_SIZING);
    Sec = SectionState{};
    Sec.current_kind = 0;
    Sec.output_ordinal = 1;
    Sec.sizing_sequence = 1;
    address_sections.clear();
    Sec_ClearAlignRecords();
}

void Sec_SetDataSymbol(const DictSymbol* symbol)
{
    Sec_SetDataSymbolFacts(symbol, Sec_FactsOfSymbol(symbol));
}

void Sec_SetDataSymbolFacts(const DictSymbol* symbol, const SecSymbolFacts& facts)
{
    Sec.data_symbol = symbol;
    Sec.has_data_symbol = symbol != nullptr;
    Sec.data_facts = symbol ? facts : SecSymbolFacts{};
}

int32_t Sec_BuildName(char* buffer, int32_t kind, int32_t mode)
{
    /* 1: the length of the base name */
    Sec.absolute_address = 0;
    int32_t length = 0;
    if (kind <= 3 || kind == 5) {
        const char* base = base_name(kind);
        length = (int32_t)std::strlen(base);
        check_length(length, base);
    } else if (kind >= 9 && kind <= 14) {
        length = 3;
    } else if (kind == 15) {
        length = 4;
    }

    /* 2: a variable at a fixed address has a section of its own */
    if (mode == 1 && Sec.has_data_symbol && Sec.data_facts.absolute) {
        Sec.absolute_address = Sec.data_facts.address;
        std::snprintf(buffer, SEC_NAME_BUFFER, "$ADDRESS$%c%lX", kind_letter(kind),
                      (unsigned long)Sec.data_facts.address);
        check_and_select(buffer, kind, mode);
        if (!(stuff_gbr() && Sec.current_kind == 4))
            Sec.gbr_flag = 0;
        return (int32_t)std::strlen(buffer);
    }

    /* 3: the base name */
    if (const char* base = base_name(kind)) {
        std::strcpy(buffer, base);
        if (kind == 15 && !Sec.tbr_group_name.empty()) {
            if (Sec.tbr_group_name.size() + 4 > SEC_NAME_LIMIT)
                stop_with(2710, Sec.tbr_group_name.c_str());
            std::strcat(buffer, Sec.tbr_group_name.c_str());
        }
    }

    /* 4: the item's pragma section; code without an item keeps the base name */
    if (mode != 1 && mode != 2) {
        if (Sec.sizing_pass)
            Sec_SelectSizing(buffer, kind, mode);
        else
            Sec_SelectOutput(buffer, kind);
        Sec.gbr_flag = 0;
        return length;
    }
    const int32_t number = item_section_number(mode);

    /* 5: the pragma suffix, and the GBR areas */
    std::string suffix;
    if (kind < 7 || kind > 14 || number == 2 || number == 3) {
        for (const CominfSection* e = KX_Cominf ? KX_Cominf->section_name_list : nullptr; e; e = e->next) {
            if (e->number == number) {
                if (number == 0 && mode == 2)
                    continue;
                if (e->name_length == 0)
                    break;
                length += e->name_length;
                check_length(length, buffer);
                const std::string name = e->name ? std::string(e->name, (size_t)e->name_length) : std::string();
                std::strcat(buffer, name.c_str());
                suffix = name;
                break;
            }
            if (number == 2 || number == 3) {
                std::strcpy(buffer, number == 2 ? "$G0" : "$G1");
                if (number == 2 && !stuff_gbr())
                    Sec.pending_g0 = 0;
                kind = 4;
                check_and_select(buffer, kind, mode);
                Sec.gbr_flag = 1;
                Sec.current_kind = 4;
                length = 3;
                if (!stuff_gbr())
                    return length;
            }
        }
    }

    /* 6: the alignment suffix */
    const char* align_suffix = nullptr;
    switch (Sec.alignment_class) {
    case 0: break;
    case 1: align_suffix = "$1"; break;
    case 2: align_suffix = "$2"; break;
    case 4: align_suffix = "$4"; break;
    default: LOGICAL_ERROR(1, "the boundary alignment number is invalid");
    }
    if (align_suffix && !(kind == 1 && is_listed_suffix(suffix))) {
        std::strcat(buffer, align_suffix);
        length += 2;
    }

    /* 7 */
    check_and_select(buffer, kind, mode);
    if (!(stuff_gbr() && Sec.current_kind == 4))
        Sec.gbr_flag = 0;
    return length;
}

void Sec_SelectOutput(const char* name, int32_t kind, int32_t section_no)
{
    const bool fresh = [&] {
        for (SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][kind]; e; e = e->next)
            if (std::strcmp(e->name, name) == 0)
                return false;
        return true;
    }();
    const int32_t ordinal = fresh ? Sec.output_ordinal++ : 0;
    select_in(SECTION_TABLE_REAL, name, kind, ordinal, section_no);
}

void Sec_SelectSizing(const char* name, int32_t kind, int32_t mode)
{
    const int32_t number = item_section_number(mode);
    select_in(SECTION_TABLE_SIZING, name, kind, number, number);
}

void Sec_CheckKindConflict(const char* name, int32_t kind)
{
    if (kind == 5)
        return;
    int32_t table = SECTION_TABLE_REAL;
    if (Final_OutputKind() == OUTPUT_MACHINE) {
        if (!Sec.sizing_pass)
            return;
        table = SECTION_TABLE_SIZING;
    }
    for (int32_t k = 0; k <= 14; ++k) {
        if (k == kind || k == 5)
            continue;
        for (const SectionTableEntry* e = SectionTable[table][k]; e; e = e->next)
            if (std::strcmp(e->name, name) == 0)
                stop_with(2240, name);
    }
}

int32_t Sec_ActiveTable(void) { return Sec.layout_run ? SECTION_TABLE_SIZING : SECTION_TABLE_REAL; }

SectionTableEntry* Sec_CurrentRecord(int32_t table, int32_t kind)
{
    if (kind < 0 || kind >= SECTION_KIND_COUNT)
        return nullptr;
    return Sec.current[table][kind];
}

uint32_t Sec_CurrentLocation(void)
{
    const SectionTableEntry* e = Sec_CurrentRecord(Sec_ActiveTable(), Sec.current_kind);
    return e ? (uint32_t)e->end : 0;
}

uint32_t Sec_CurrentOffset(void)
{
    const SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, Sec.current_kind);
    return e ? (uint32_t)(e->end - e->start) : 0;
}

void Sec_PresetCodeSizes(void)
{
    const char* p = base_name(0);
    if (std::strlen(p) > SEC_NAME_LIMIT)
        LOGICAL_ERROR(1, "a section name is too long");
    for (const CominfSection* e = KX_Cominf ? KX_Cominf->section_name_list : nullptr; e; e = e->next) {
        std::string name = p;
        if (e->name_length != 0 && e->name)
            name.append(e->name, (size_t)(e->name_length > 0 ? e->name_length : 0));
        if (e->size[0] == 0)
            continue;
        Sec.absolute_address = 0;
        Sec_SelectSizing(name.c_str(), 0, 0);
        Sec.current[SECTION_TABLE_SIZING][0]->end += e->size[0];
    }
}

void Sec_CheckCodeSizes(void)
{
    const std::string p = base_name(0);
    for (const SectionTableEntry* r = SectionTable[SECTION_TABLE_REAL][0]; r; r = r->next) {
        uint32_t sum = 0;
        for (const CominfSection* e = KX_Cominf ? KX_Cominf->section_name_list : nullptr; e; e = e->next) {
            if (p == r->name) {
                if (e->name_length <= 0)
                    sum += (uint32_t)e->size[0];
            } else if (e->name_length > 0 && e->name && std::strlen(r->name) >= p.size() &&
                       std::string(e->name, (size_t)e->name_length) == r->name + p.size()) {
                sum += (uint32_t)e->size[0];
            }
        }
        if (sum < (uint32_t)(r->end - r->start))
            LogicalError(__FILE__, __LINE__, 1, (std::string(r->name) + " section size error").c_str(), nullptr);
    }
}

void Sec_NoteAddressOperator(const char* symbol_name)
{
    if (!symbol_name || !*symbol_name)
        return;
    if (std::strncmp(symbol_name, "_#top", 5) == 0 || std::strncmp(symbol_name, "_#end", 5) == 0 ||
        std::strncmp(symbol_name, "_#siz", 5) == 0)
        Sec_NoteAddressSection(symbol_name + 5);
}

void Sec_NoteAddressSection(const char* section_name)
{
    for (const std::string& n : address_sections)
        if (n == section_name)
            return;
    address_sections.emplace_back(section_name);
}

int32_t Sec_AddressSectionCount(void) { return (int32_t)address_sections.size(); }
const char* Sec_AddressSectionName(int32_t index) { return address_sections[(size_t)index].c_str(); }

bool Sec_IsRegistered(const char* name)
{
    for (int32_t table = 0; table < 2; ++table)
        for (int32_t kind = 0; kind <= 14; ++kind) {
            if (kind >= 5 && kind <= 8)
                continue;
            for (const SectionTableEntry* e = SectionTable[table][kind]; e; e = e->next)
                if (std::strcmp(e->name, name) == 0)
                    return true;
        }
    return false;
}
