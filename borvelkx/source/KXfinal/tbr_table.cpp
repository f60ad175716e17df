/*
 * TBR function tables.  A function goes through a table when the tbr option
 * of the unit is on or #pragma tbr names it; the pragma puts it in the table
 * of a section (its number is the key of the common record's TBR list, whose
 * first entry is the default group) or gives it a fixed offset, in which
 * case it takes no generated entry at all.  The groups keep their members in
 * the order they were first noted; the defining unit writes an entry (a
 * 32-bit address with its relocation) and exports its label, a calling unit
 * imports the label and still opens the group's section.
 */
#include "KXfinal/tbr_table.h"

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/insn_format.h"
#include "KXfinal/obj_pool.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/obj_sink.h"
#include "KXfinal/orv_data.h"
#include "KXfinal/orv_objout.h"
#include "KXfinal/orv_section.h"
#include "cmn/cominf.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

/* The format entry of JSR/N @@(disp8,TBR), the one call form that reads a
 * table entry (entries are indexed by code minus 1). */
constexpr int32_t TBR_CALL_FORMAT = 446 - 1;

struct TbrGroup {
    CominfTbr* entry;
    std::vector<const DictSymbol*> members;
};

std::vector<TbrGroup> groups;
std::vector<const DictSymbol*> imports, exports;

/* The default group stands for the tbr option without a list. */
CominfTbr default_entry{};

CominfTbr* first_entry()
{
    return KX_Cominf && KX_Cominf->tbr_list ? KX_Cominf->tbr_list : &default_entry;
}

std::string entry_name(const CominfTbr* e)
{
    return e && e->length > 0 && e->text ? std::string(e->text, (size_t)e->length) : std::string();
}

bool attribute(const DictSymbol* f) { return f && Sym_IsTbrFunction(f); }

/* The section number a function's table is matched by (0: none, the
 * default group). */
int32_t tbr_section_number(const DictSymbol* f) { return attribute(f) ? (int32_t)f->TbrSectionNo : 0; }

CominfTbr* entry_of_number(int32_t number)
{
    for (CominfTbr* e = first_entry(); e; e = e->next)
        if (e->kind == number)
            return e;
    return nullptr;
}

void add_once(std::vector<const DictSymbol*>* list, const DictSymbol* f)
{
    if (std::find(list->begin(), list->end(), f) == list->end())
        list->push_back(f);
}

std::string assembler_name(const DictSymbol* f) { return obj_symbol_relocation_name(f); }

void select_group(const TbrGroup& g)
{
    Sec.tbr_group_name = entry_name(g.entry);
    Sec.fallback_section_number = g.entry->kind;
    Sec_SetDataSymbol(nullptr);
    orv_select_data_section(SECTION_KIND_TBR, 2);
}

void write_groups(int32_t pass, bool machine, bool text);

} // namespace

bool Tbr_IsMember(const DictSymbol* f) { return attribute(f) || (KX_Cominf && KX_Cominf->tbr); }
bool Tbr_HasFixedSlot(const DictSymbol* f) { return attribute(f) && Sym_HasFixedTbrOffset(f); }

void Tbr_ResetUnit(void)
{
    groups.clear();
    imports.clear();
    exports.clear();
    default_entry = CominfTbr{};
}

void Tbr_AddMember(const DictSymbol* f)
{
    CominfTbr* entry = entry_of_number(tbr_section_number(f));
    if (!entry)
        entry = first_entry();
    TbrGroup* g = nullptr;
    for (TbrGroup& x : groups)
        if (x.entry == entry)
            g = &x;
    if (!g) {
        groups.push_back({entry, {}});
        g = &groups.back();
    }
    if (Sym_Class(f) != CLASS_EXTERN_DECL)
        add_once(&g->members, f);
}

void Tbr_NoteImport(const DictSymbol* f)
{
    /* MIL generation clears the mark of every external the unit refers to */
    if (Tbr_HasFixedSlot(f) || (f->StorageFlags & SYM_IS_NOT_REFERENCED_EXTERNAL))
        return;
    add_once(&imports, f);
    Tbr_AddMember(f);
}

void Tbr_NoteExport(const DictSymbol* f)
{
    if (Tbr_HasFixedSlot(f))
        return;
    add_once(&exports, f);
    Tbr_AddMember(f);
}

void Tbr_SectionName(std::string* name, const DictSymbol* f)
{
    *name = "$TBR";
    if (!attribute(f)) {
        name->append(entry_name(first_entry()));
    } else if (tbr_section_number(f) != 0) {
        const CominfTbr* e = entry_of_number(tbr_section_number(f));
        if (!e)
            LOGICAL_ERROR(1, "the section name is not in the common table");
        name->append(entry_name(e));
    }
    if (name->size() > 8192)
        LOGICAL_ERROR(1, "section name length over");
}

void Tbr_EntryLabel(std::string* label, const DictSymbol* f)
{
    const std::string a = assembler_name(f);
    if (a.size() >= 8192)
        LOGICAL_ERROR(1, "label name length over");
    *label = "$" + a;
}

int32_t Tbr_EntryOffset(const DictSymbol* f)
{
    /* the 8-bit displacement of JSR/N @@(disp8,TBR) counts entries */
    const int32_t offset = (int32_t)(f->TbrOffset & 0xFFFF);
    const int16_t scale = orv_format_entry(TBR_CALL_FORMAT).size;
    if ((offset & 3) != 0 || offset >= (256 << (scale > 0 ? scale : 0)))
        LOGICAL_ERROR(1, "the offset value is invalid");
    return offset;
}

bool Tbr_IsTableSection(const char* name)
{
    if (std::strncmp(name, "$TBR", 4) != 0)
        return false;
    for (const TbrGroup& g : groups)
        if (entry_name(g.entry) == name + 4)
            return true;
    return false;
}

void Tbr_DefineEntryLabel(const DictSymbol* f)
{
    if (!Tbr_IsMember(f) || Tbr_HasFixedSlot(f))
        return;
    const int16_t kind = Sec.current_kind;
    Sec.current_kind = SECTION_KIND_TBR;
    std::string label;
    Tbr_EntryLabel(&label, f);
    const bool local = Sym_Class(f) == CLASS_STATIC;
    ObjRec_NewSymbol(label.c_str(), local ? 2 : 0, 4, -1, -1, local ? 0 : 2, 0);
    Sec.current_kind = kind;
}

void Tbr_WriteTables(int32_t pass)
{
    const bool machine = Final_OutputKind() == OUTPUT_MACHINE;
    const bool text = !machine || Final_ObjectListing();
    /* the sizes go to the layout's tables, from which the object reserves
     * the sections' contents */
    const int32_t saved_sizing = Sec.sizing_pass, saved_layout = Sec.layout_run;
    const int16_t saved_kind = Sec.current_kind;
    if (pass == 0) {
        Sec.sizing_pass = 1;
        Sec.layout_run = 1;
        Sec.last_selected.clear();
    }
    write_groups(pass, machine, text);
    if (pass == 0)
        Sec.last_selected.clear();
    Sec.sizing_pass = saved_sizing;
    Sec.layout_run = saved_layout;
    Sec.current_kind = saved_kind;
}

namespace {

void write_groups(int32_t pass, bool machine, bool text)
{
    for (TbrGroup& g : groups) {
        select_group(g);
        for (const DictSymbol* f : g.members) {
            if (pass == 0) {
                if (SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_SIZING, SECTION_KIND_TBR))
                    e->end += 4;
                continue;
            }
            const std::string a = assembler_name(f);
            if (text) {
                if (Final_ObjectListing())
                    orv_list_location(g.entry->zero[0]);
                const std::string label = "$" + a + ":";
                FinalIo_PutText(Final.current_stream, label.c_str(), FIELD_LABEL);
                /* a label that reaches the operation column stands on a line
                 * of its own, or the two would run together (one that reaches
                 * the comment column has ended its line already) */
                const int32_t width = (int32_t)label.size();
                if (width >= FieldColumn[FIELD_INSTRUCTION] - FieldColumn[FIELD_LABEL] &&
                    width < FieldColumn[FIELD_COMMENT] - FieldColumn[FIELD_LABEL])
                    FinalIo_NewLine(Final.current_stream);
                if (Final_ObjectListing()) {
                    orv_list_location(g.entry->zero[0]);
                    orv_list_code_long(0, 0);
                }
                FinalIo_PutText(Final.current_stream, ".DATA.L", FIELD_INSTRUCTION);
                FinalIo_PutText(Final.current_stream, a.c_str(), FIELD_OPERAND);
                FinalIo_NewLine(Final.current_stream);
                g.entry->zero[0] += 4;
            }
            if (!machine) {
                if (SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, SECTION_KIND_TBR))
                    e->end += 4;
                continue;
            }
            obj_select_relocation_section();
            /* the entry holds the function's address under the name its
             * calls and the assembly source give it (a static's too) */
            Elf_AddRelocation(a.c_str(), 0, 1, 0, -1, nullptr);
            Tbr_DefineEntryLabel(f);
            orv_obj_put_long(0);
        }
    }
}

} // namespace

void Tbr_WriteImportExport(int32_t which)
{
    for (const DictSymbol* f : which == 1 ? imports : exports) {
        const std::string line =
            std::string(which == 1 ? "          .IMPORT     " : "          .EXPORT     ") + "$" + assembler_name(f);
        FinalIo_PutText(Final.current_stream, line.c_str(), FIELD_LABEL);
        FinalIo_NewLine(Final.current_stream);
    }
}
