/*
 * Section tables of the final output and the section-size accounting of a
 * unit: every section entry adds its size to the record of its section in the
 * common parameter record (kinds C, D and B, the $G0/$G1 data counting as D),
 * and address sections and the DSP X and Y memories get records of their own,
 * appended to the record's section list with the names starting in a blank.
 */
#include "KXfinal/final_sections.h"
#include "KXfinal/orv_section.h"

#include "BackMain/back_cominf.h"
#include "cmn/cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

SectionTableEntry* SectionTable[2][SECTION_KIND_COUNT];

namespace {

std::vector<std::string> used_names;
std::vector<std::pair<std::string, int32_t>> aligns;

char* copy_text(const char* text)
{
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy)
        Back_FatalMessage(3021, nullptr);
    std::memcpy(copy, text, n + 1);
    return copy;
}

bool starts_with(const char* text, const char* prefix)
{
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

/* A new zeroed record of the common parameter record's section list, appended. */
CominfSection* add_section_record(int32_t number, const char* name)
{
    CominfSection* r = static_cast<CominfSection*>(std::calloc(1, sizeof(CominfSection)));
    if (!r)
        Back_FatalMessage(3021, nullptr);
    r->number = number;
    r->name = copy_text(name);
    r->name_length = (int16_t)std::strlen(name);
    CominfSection** at = &KX_Cominf->section_name_list;
    while (*at)
        at = &(*at)->next;
    *at = r;
    return r;
}

CominfSection* find_record(int32_t number)
{
    for (CominfSection* r = KX_Cominf->section_name_list; r; r = r->next)
        if (r->number == number)
            return r;
    return nullptr;
}

/* Slot of the size arrays for a section kind 1 to 4: [C] [D] [B] [D]. */
int slot_of_kind(int32_t kind)
{
    static const int slot[5] = {0, 1, 2, 3, 2};
    return slot[kind];
}

/* An address section: a record of its own with its size. */
void orv_add_section_record(const SectionTableEntry* e, int32_t kind)
{
    CominfSection* r = add_section_record(-2, (std::string(" ") + e->name).c_str());
    r->size[slot_of_kind(kind)] = e->end - e->start;
}

} // namespace

SectionTableEntry* Section_AddEntry(int32_t table, int32_t kind, const char* name, int32_t number)
{
    SectionTableEntry* e = static_cast<SectionTableEntry*>(std::calloc(1, sizeof(SectionTableEntry)));
    if (!e)
        Back_FatalMessage(3021, nullptr);
    e->name = copy_text(name);
    e->number = number;
    SectionTableEntry** at = &SectionTable[table][kind];
    while (*at)
        at = &(*at)->next;
    *at = e;
    return e;
}

void Section_ClearKind(int32_t table, int32_t kind)
{
    for (SectionTableEntry* e = SectionTable[table][kind]; e;) {
        SectionTableEntry* next = e->next;
        std::free(e->name);
        std::free(e);
        e = next;
    }
    SectionTable[table][kind] = nullptr;
    /* the section writer's current record of the kind went with the list */
    Sec.current[table][kind] = nullptr;
}

void Section_ClearTable(int32_t table)
{
    for (int32_t kind = 0; kind < SECTION_KIND_COUNT; ++kind)
        Section_ClearKind(table, kind);
}

void Section_Register(const char* name, int32_t kind)
{
    for (SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][kind]; e; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return;
    Section_AddEntry(SECTION_TABLE_REAL, kind, name, -1);
}

void Section_NoteUsedName(const char* name)
{
    for (const std::string& n : used_names)
        if (n == name)
            return;
    used_names.emplace_back(name);
}

int32_t Section_UsedNameCount(void) { return (int32_t)used_names.size(); }
const char* Section_UsedName(int32_t index) { return used_names[(size_t)index].c_str(); }
void Section_ClearUsedNames(void)
{
    used_names.clear();
    aligns.clear();
}

void Section_RegisterAlign(const char* name, int32_t align)
{
    for (auto& a : aligns)
        if (a.first == name) {
            a.second = align;
            return;
        }
    aligns.emplace_back(name, align);
}

int32_t Section_AlignOf(const char* name)
{
    for (const auto& a : aligns)
        if (a.first == name)
            return a.second;
    return 0;
}

int32_t Section_RegisteredAlignOf(const char* name)
{
    const int32_t a = Section_AlignOf(name);
    return a ? a : 4;
}

void orv_account_section_sizes(void)
{
    for (int32_t kind = 1; kind <= 4; ++kind) {
        for (SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][kind]; e; e = e->next) {
            if (starts_with(e->name, "$ADDRESS$")) {
                orv_add_section_record(e, kind);
                continue;
            }
            /* the record of the section's own section number: the output
             * registry's entry numbers are only its ordinals */
            CominfSection* r = find_record(e->section_no);
            if (!r)
                continue;
            const int slot = slot_of_kind(kind);
            switch (e->layout) {
            case 0:
            case 4: r->size[slot] += e->end - e->start; break;
            case 1: r->second[slot] += e->size_value; break;
            case 2: r->third[slot] += e->size_value; break;
            default: LOGICAL_ERROR(1, "invalid alignment number");
            }
        }
    }
}

void orv_add_dsp_memory_sections(void)
{
    if (!KX_Cominf || !(KX_Cominf->dsp_option & 2))
        return;
    /* positions of kinds 1, 2, 3 (C, D, B) for X, then for Y */
    static const int32_t position[2][4] = {{0, SECTION_KIND_XC, SECTION_KIND_XD, SECTION_KIND_XB},
                                           {0, SECTION_KIND_YC, SECTION_KIND_YD, SECTION_KIND_YB}};
    static const char* const names[2] = {" $X", " $Y"};
    for (int memory = 0; memory < 2; ++memory) {
        for (int32_t kind = 3; kind >= 1; --kind) {
            for (SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][position[memory][kind]]; e; e = e->next) {
                if (starts_with(e->name, "$ADDRESS$")) {
                    orv_add_section_record(e, kind);
                    continue;
                }
                CominfSection* r = add_section_record(-1, names[memory]);
                switch (e->layout) {
                case 0:
                case 4:
                    r->size[kind] = e->end - e->start;
                    r->align[kind] = (uint8_t)Section_AlignOf(e->name);
                    break;
                case 1: r->second[kind] = e->size_value; break;
                case 2: r->third[kind] = e->size_value; break;
                default: LOGICAL_ERROR(1, "invalid alignment number");
                }
            }
        }
    }
}
