/*
 * Object symbol, definition and relocation records, kept for the ELF writer.
 * A symbol record takes its section and value from the section being written
 * when it is made, so a writer makes it right where the symbol's bytes begin;
 * definitions are kept once per symbol number; relocations are queued per
 * instruction or datum and handed to the relocation builder together, with
 * the offset at which that instruction or datum starts.
 */
#include "KXfinal/obj_records.h"

#include "BackMain/KXC_map.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/orv_asm.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/orv_section_kind.h"
#include "MD/insn_format_imm.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

int32_t ObjRec_SpecialNumber[2] = {-1, -1};
int64_t ObjRec_PendingOffset = -1;

namespace {

enum { BUCKETS = 1024 };

ObjectSymbolRecord* symbol_first;
ObjectSymbolRecord* symbol_last;
/* the first and the last record of each symbol number */
std::unordered_map<int32_t, std::pair<ObjectSymbolRecord*, ObjectSymbolRecord*>> symbols_of_number;
DefinitionRecord* definition_first;
DefinitionRecord* definition_last;
/* the last definition of each number */
std::unordered_map<int32_t, DefinitionRecord*> definition_of_number;
PendingRelocation* queue_first;
PendingRelocation* queue_last;

uint32_t bucket_of(int32_t number) { return (uint32_t)number & (BUCKETS - 1); }

void binding_and_type(int32_t kind, uint8_t* binding, uint8_t* type)
{
    switch (kind) {
    case 0: *binding = 1; *type = 2; break;
    case 1: case 8: *binding = 1; *type = 0; break;
    case 2: *binding = 0; *type = 2; break;
    case 4: case 5: case 10: case 16: *binding = 1; *type = 1; break;
    case 6: case 7: *binding = 0; *type = 1; break;
    default: *binding = 0; *type = 0; break; /* kinds no writer passes */
    }
}

SectionTableEntry* current_output_record()
{
    return Sec_CurrentRecord(SECTION_TABLE_REAL, Sec.current_kind);
}

} // namespace

void ObjRec_Reset(void)
{
    for (ObjectSymbolRecord* s = symbol_first; s;) {
        ObjectSymbolRecord* next = s->next;
        delete s;
        s = next;
    }
    for (DefinitionRecord* d = definition_first; d;) {
        DefinitionRecord* next = d->next;
        delete d;
        d = next;
    }
    for (PendingRelocation* r = queue_first; r;) {
        PendingRelocation* next = r->next;
        delete r;
        r = next;
    }
    symbol_first = symbol_last = nullptr;
    definition_first = definition_last = nullptr;
    queue_first = queue_last = nullptr;
    symbols_of_number.clear();
    definition_of_number.clear();
    ObjRec_PendingOffset = -1;
}

ObjectSymbolRecord* ObjRec_NewSymbol(const char* name, int32_t kind, uint32_t size, int32_t number, int32_t value_a,
                                     int32_t value_b, int32_t value_c)
{
    ObjectSymbolRecord* s = new ObjectSymbolRecord{};
    s->name = name ? name : "";
    binding_and_type(kind, &s->binding, &s->type);
    if (number != -1 && (number == ObjRec_SpecialNumber[0] || number == ObjRec_SpecialNumber[1]))
        s->type = 14;
    const SectionTableEntry* current = current_output_record();
    if (Sec.current_kind == 15) {
        /* an entry of a TBR table is data of that table, whatever it names */
        if (s->type != 0)
            s->type = 1;
        s->section = Sec.last_selected;
    } else if (Sec.current_kind != -1 && s->type != 0 && current) {
        s->section = current->name;
    }
    s->size = size;
    s->value = Sec_CurrentOffset();
    s->number = number;
    s->value_a = value_a;
    s->value_b = (int16_t)value_b;
    s->code = kind == 0 || kind == 1 || kind == 2 ? 1 : 0;
    s->minus_one = -1;
    s->value_c = value_c;
    auto [it, added] = symbols_of_number.try_emplace(number, s, s);
    if (!added)
        it->second.second = s;
    if (symbol_last)
        symbol_last->next = s;
    else
        symbol_first = s;
    symbol_last = s;
    return s;
}

DefinitionRecord* ObjRec_FindDefinition(int32_t number)
{
    const auto it = definition_of_number.find(number);
    return it == definition_of_number.end() ? nullptr : it->second;
}

DefinitionRecord* ObjRec_NewDefinition(int32_t number, const char* name, int32_t mode)
{
    if (number != -1 && ObjRec_FindDefinition(number))
        return nullptr;
    DefinitionRecord* d = new DefinitionRecord{};
    const SectionTableEntry* current = current_output_record();
    if (current) {
        d->section = current->name;
        d->has_section = true;
    }
    if (name) {
        d->name = name;
        d->has_name = true;
    }
    d->number = number;
    if (mode == -1)
        d->value = -1;
    else if (name)
        d->value = 0;
    else
        d->value = current ? current->end : 0;
    definition_of_number[number] = d;
    if (definition_last)
        definition_last->next = d;
    else
        definition_first = d;
    definition_last = d;
    return d;
}

ObjectSymbolRecord* ObjRec_FindSymbol(int32_t number)
{
    const auto it = symbols_of_number.find(number);
    return it == symbols_of_number.end() ? nullptr : it->second.second;
}

ObjectSymbolRecord* ObjRec_FirstSymbolOfNumber(int32_t number)
{
    const auto it = symbols_of_number.find(number);
    return it == symbols_of_number.end() ? nullptr : it->second.first;
}

ObjectSymbolRecord* ObjRec_FirstSymbol(void) { return symbol_first; }
ObjectSymbolRecord* ObjRec_LastSymbol(void) { return symbol_last; }
DefinitionRecord* ObjRec_FirstDefinition(void) { return definition_first; }

uint32_t ObjRec_SectionNameHash(const char* name)
{
    uint32_t sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        sum += *p;
    return sum & (BUCKETS - 1);
}

SectionTableEntry* ObjRec_FindSectionByNumber(int32_t number)
{
    for (int32_t kind = 0; kind < SECTION_KIND_COUNT; ++kind)
        for (SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][kind]; e; e = e->next)
            if (bucket_of(e->number) == bucket_of(number) && e->number == number)
                return e;
    return nullptr;
}

SectionTableEntry* ObjRec_FindSectionByName(uint32_t hash, const char* name)
{
    for (int32_t kind = 0; kind < SECTION_KIND_COUNT; ++kind)
        for (SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][kind]; e; e = e->next) {
            if (!e->name)
                LOGICAL_ERROR(1, "invalid NULL pointer access: a section record without a name");
            if (ObjRec_SectionNameHash(e->name) == (hash & (BUCKETS - 1)) && std::strcmp(e->name, name) == 0)
                return e;
        }
    return nullptr;
}

void ObjRec_QueueRelocation(const char* name, int32_t addend, int32_t type, int32_t field, int32_t number)
{
    PendingRelocation* r = new PendingRelocation{};
    if (name && *name)
        r->name = name;
    r->addend = addend;
    r->type = (uint16_t)type;
    r->field = (uint16_t)field;
    r->number = number;
    if (queue_last)
        queue_last->next = r;
    else
        queue_first = r;
    queue_last = r;
    ObjRec_PendingOffset = Sec_CurrentOffset();
}

void ObjRec_FlushRelocations(void)
{
    const int64_t saved = ObjectRelocState.explicit_offset;
    for (PendingRelocation* r = queue_first; r;) {
        ObjectRelocState.explicit_offset = ObjRec_PendingOffset;
        Elf_AddRelocation(r->name.empty() ? nullptr : r->name.c_str(), r->addend, r->type, r->field, r->number,
                          nullptr);
        PendingRelocation* next = r->next;
        delete r;
        r = next;
    }
    ObjectRelocState.explicit_offset = saved;
    queue_first = queue_last = nullptr;
    ObjRec_PendingOffset = -1;
}

void ObjRec_HandOverSymbols(void)
{
    /* the program's entry function is marked as the start of the program,
     * as the assembler marks the operand of .END */
    std::unordered_set<int32_t> entries;
    for (const DictSymbol* d = Dict_FirstSymbol; d; d = d->next_dict)
        if (Sym_Kind(d) == KIND_FUNCTION && Sym_Class(d) != CLASS_STATIC && orv_is_entry_function(d))
            entries.insert(d->dict_no);
    bool start_marked = false;
    for (const ObjectSymbolRecord* s = symbol_first; s; s = s->next) {
        SymbolCandidate c{};
        c.name = s->name;
        c.section = s->section;
        c.size = s->size;
        c.value = s->value;
        c.binding = s->binding;
        c.type = s->type;
        if (!start_marked && s->binding == 1 && s->type == 2 && entries.count(s->number)) {
            c.type = 14;
            start_marked = true;
        }
        c.unique = 0;
        c.dict_no = s->number;
        c.naming = 3; /* the records carry the names as they stand in the object */
        Elf_AddCandidate(c);
    }
}

/* Placement pairs: the layout run records where a data symbol lands (the
 * sizing registry's sequence number and offset), and the writing pass checks
 * that it lands there again, which the address map of a later link relies on. */
void Sec_RecordSymbolPlace(DictSymbol* symbol, uint32_t offset)
{
    if (!symbol)
        return;
    const SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_SIZING, Sec.current_kind);
    symbol->MapSectionNo = e ? (uint32_t)e->sequence : 0;
    symbol->MapAddress = offset;
}

void Sec_CheckSymbolPlace(const DictSymbol* symbol, uint32_t offset)
{
    if (!symbol)
        return;
    const bool ok = symbol->MapSectionNo != 0 ? symbol->MapAddress == offset : symbol->MapAddress == 0;
    if (!ok)
        LOGICAL_ERROR(1, "the in-section relative value set by BackMain is invalid");
}

int32_t Sym_IsAbs16Reachable(const DictSymbol* symbol)
{
    /* the address class, or where a loaded address map puts the current
     * reference (the test the instruction writers ask) */
    return orv_symbol_fits_16(symbol);
}

/* The end of the unit's object sections: every section of the output
 * registry becomes an object section with its alignment, in creation order,
 * and the symbol records go to the ELF writer. */
void Section_CompleteObject(void)
{
    std::vector<std::pair<int32_t, const SectionTableEntry*>> sections;
    for (int32_t kind = 0; kind < SECTION_KIND_COUNT; ++kind) {
        if (kind >= 5 && kind <= 8 && kind != SECTION_KIND_STACK)
            continue;
        for (const SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][kind]; e; e = e->next)
            sections.emplace_back(kind, e);
    }
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return a.second->number < b.second->number; });
    for (const auto& ks : sections) {
        const SectionTableEntry* e = ks.second;
        Elf_AddObjectSection(e->name, (uint32_t)(e->end - e->start), (uint16_t)ks.first,
                             (uint16_t)Sec_ObjectAlignOf(e->name));
    }
    ObjRec_HandOverSymbols();
}

void Obj_ResetUnit(void)
{
    Elf_ResetState();
    Iop_Reset();
}

void Obj_FreePendingRecords(void)
{
    for (PendingRelocation* r = queue_first; r;) {
        PendingRelocation* next = r->next;
        delete r;
        r = next;
    }
    queue_first = queue_last = nullptr;
    ObjRec_PendingOffset = -1;
}
