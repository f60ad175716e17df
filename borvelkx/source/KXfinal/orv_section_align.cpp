/*
 * Section alignment and padding.  Every section's location counter is kept
 * aligned for the data placed in it: padding goes out as ".RES" lines in the
 * assembly source and as zero bytes in the object, and in the layout pass it
 * only moves the counter, by the same amounts.  A data symbol that asks for 8-
 * or 32-byte alignment raises the ALIGN of its section; in the assembly source
 * the section's earlier .SECTION lines are overwritten in place, which works
 * because every ALIGN text has the same length.
 */
#include "KXfinal/orv_section.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "KXfinal/final_io.h"
#include "KXfinal/IOP/iop_writer.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/obj_sink.h"
#include "MD/md.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct DirectiveRecord {
    std::string name;
    int16_t declared;
    long position;
};
struct ObjectAlignRecord {
    std::string name;
    int32_t word;
    int16_t kind;
    int16_t alignment;
};

std::vector<DirectiveRecord> directives;
std::vector<ObjectAlignRecord> object_aligns;

bool object_output() { return Final_OutputKind() == OUTPUT_MACHINE; }
bool listing_on() { return KX_Cominf && (KX_Cominf->list_file_info & 2); }

int16_t class_alignment()
{
    return Sec.alignment_class == 1 ? 1 : Sec.alignment_class == 2 ? 2 : 4;
}

/* The facts of symbol: those set with it when it is the current data symbol. */
SecSymbolFacts facts_of(const DictSymbol* symbol)
{
    if (Sec.has_data_symbol && symbol == Sec.data_symbol)
        return Sec.data_facts;
    return Sec_FactsOfSymbol(symbol);
}

/* Rewrites the .SECTION lines of the last record's section with a larger
 * ALIGN; the lines keep their length. */
void raise_directives(int16_t to, const char* text, const char* /*what*/)
{
    if (directives.empty())
        return;
    const std::string name = directives.back().name;
    FILE* f = object_output() ? nullptr : FinalIo_Streams[STREAM_ASM].file;
    for (DirectiveRecord& d : directives) {
        if (d.name != name || d.declared == 32 || (to == 8 && d.declared == 8))
            continue;
        if (f) {
            /* the flushes and seeks write out what is buffered: a full disk
             * fails here, which is the output error */
            const std::string line = "          .SECTION    " + d.name + text + "\n";
            if (std::fflush(f) != 0 || std::fseek(f, d.position, SEEK_SET) != 0 ||
                std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fflush(f) != 0 ||
                std::fseek(f, 0, SEEK_END) != 0)
                Back_FatalMessage(3303, FinalIo_StreamFileName(STREAM_ASM));
        }
        d.declared = to;
    }
}

} // namespace

void Sec_PadTo(uint32_t n)
{
    if (n <= 1)
        return;
    if (Sec.sizing_pass) {
        SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_SIZING, Sec.current_kind);
        if (!e)
            return;
        while ((uint32_t)e->end % n != 0) {
            const uint32_t gap = n - (uint32_t)e->end % n;
            e->end += gap >= 4 ? 4 : (gap & 1) ? 1 : 2;
        }
        return;
    }
    SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, Sec.current_kind);
    if (!e)
        return;
    const bool object = object_output();
    const bool text = !object || listing_on();
    const int16_t stream = object ? STREAM_LIST : STREAM_ASM;
    while ((uint32_t)e->end % n != 0) {
        const uint32_t gap = n - (uint32_t)e->end % n;
        const int32_t unit = (gap & 1) ? 1 : (gap % 4 != 0) ? 2 : 4;
        static const char* const directive[5] = {nullptr, ".RES.B", ".RES.W", nullptr, ".RES.L"};
        if (text) {
            if (listing_on())
                orv_list_location((uint32_t)e->end);
            FinalIo_PutText(stream, directive[unit], FIELD_INSTRUCTION);
        }
        if (object) {
            orv_obj_put_reserved_units(unit == 1 ? 0 : unit == 2 ? 1 : 3, 1);
            Sec.padding_note = 1;
        } else {
            e->end += unit;
        }
        if (text) {
            FinalIo_PutText(stream, "1", FIELD_OPERAND);
            FinalIo_NewLine(stream);
        }
        if (object) {
            if (ObjectSymbolRecord* last = ObjRec_LastSymbol())
                last->padding = (uint8_t)Sec.padding_note;
            Sec.padding_note = 0;
        }
    }
}

void Sec_AlignForSymbol(const DictSymbol* symbol, int32_t code)
{
    const SecSymbolFacts facts = facts_of(symbol);
    if (facts.absolute)
        return;
    if (facts.align32) {
        raise_directives(32, ",DATA,ALIGN=32", "Align32");
        Sec_PadTo(32);
        return;
    }
    if (facts.align8) {
        raise_directives(8, ",DATA,ALIGN=8 ", "Align8");
        Sec_PadTo(8);
        return;
    }
    uint32_t alignment;
    if (Sec.align_override == 0) {
        alignment = code == 0 ? 1 : code == 1 ? 2 : 4;
    } else {
        alignment = Sec.align_override == 1 ? 1 : Sec.align_override == 2 ? 2 : 4;
        Sec.align_override = 0;
    }
    Sec_PadTo(alignment);
}

void Sec_NoteDirective(const char* name)
{
    long position = 0;
    if (FILE* f = FinalIo_Streams[STREAM_ASM].file) {
        /* the line about to be written starts where the file ends now */
        std::fflush(f);
        position = std::ftell(f);
    }
    directives.push_back({name, class_alignment(), position});
}

int32_t Sec_DirectiveAlign(void)
{
    const SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, Sec.current_kind);
    if (!e)
        return 4;
    for (const DirectiveRecord& d : directives)
        if (d.name == e->name)
            return d.declared;
    return 4;
}

int32_t Sec_CodeAlignment(void)
{
    const int32_t mode = KX_Cominf ? KX_Cominf->align_mode : 0;
    const int32_t setting = mode == 1 ? 16 : mode == 2 ? 32 : 4;
    const int32_t line = MD_LoopFetchAlignment();
    return line > setting ? line : setting;
}

bool Sec_IsCodeAlignment(uint32_t alignment)
{
    return alignment == 16 || alignment == 32 || (alignment != 0 && alignment == (uint32_t)MD_LoopFetchAlignment());
}

void Sec_NoteObjectAlign(const char* name, int32_t kind)
{
    for (ObjectAlignRecord& r : object_aligns) {
        if (r.name != name)
            continue;
        if (Sec.has_data_symbol) {
            if (Sec.data_facts.align32 && r.alignment != 32)
                r.alignment = 32;
            else if (Sec.data_facts.align8 && r.alignment != 32 && r.alignment != 8)
                r.alignment = 8;
        }
        return;
    }
    int16_t alignment = 4;
    if (Sec.has_data_symbol && Sec.data_facts.align32)
        alignment = 32;
    else if (Sec.has_data_symbol && Sec.data_facts.align8)
        alignment = 8;
    else if (kind == 0 && Sec_CodeAlignment() > 4)
        alignment = (int16_t)Sec_CodeAlignment();
    else if (Sec.alignment_class == 1)
        alignment = 1;
    else if (Sec.alignment_class == 2)
        alignment = 2;
    object_aligns.push_back({name, 0, (int16_t)kind, alignment});
}

int32_t Sec_ObjectAlignOf(const char* name)
{
    for (const ObjectAlignRecord& r : object_aligns)
        if (r.name == name)
            return r.alignment;
    return 4;
}

void Sec_AlignObjectLayout(void)
{
    for (const ObjectAlignRecord& r : object_aligns) {
        if (r.alignment == 4)
            continue;
        /* A code section that starts at a 16-, 32-byte or fetch-line boundary tells the
         * linker so: its start is an alignment point that must stay one
         * when the linker shortens the code in front of it. */
        if (opt_final_Is_Output_IOP_Align_Gap && KX_Cominf && KX_Cominf->goptimize &&
            r.alignment >= 16 && r.kind == 0) {
            const int16_t saved_kind = Sec.current_kind;
            SectionTableEntry* const saved_record = Sec.current[SECTION_TABLE_REAL][0];
            Sec_SelectOutput(r.name.c_str(), 0);
            Sec.current_kind = 0;
            Iop_NoteAlignGap((uint32_t)r.alignment);
            Sec.current_kind = saved_kind;
            Sec.current[SECTION_TABLE_REAL][0] = saved_record;
        }
        /* The object writer reserves every section's place at a file offset
         * that is a multiple of its recorded alignment (Sec_ObjectAlignOf),
         * so the places need no padding after the fact. */
    }
}

void Sec_ClearAlignRecords(void)
{
    directives.clear();
    object_aligns.clear();
}
