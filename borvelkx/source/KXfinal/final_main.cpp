/*
 * The final phase of a unit.  One call at the end of the unit turns the
 * refined pseudo-code stream and the unit's static data into the requested
 * output, an assembly source or a relocatable object, with the object listing
 * beside either; this file fixes the order in which everything reaches the
 * files, writes the unit-level lines of the assembly source (.FILE, the
 * section declarations, the stack section, .END) and adds the unit's section
 * sizes to the common parameter record.  The stream walk holds back a far
 * conditional branch whose delay slot is filled: its record is written again
 * after exactly one further record, the delay-slot instruction.
 */
#include "KXfinal/final_main.h"
#include "MD/md_cpu.h"
#include "platform/cleanup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/final_text.h"
#include "KXfinal/insn_table.h"
#include "KXfinal/label_table.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/obj_sink.h"
#include "KXfinal/orv_asm.h"
#include "KXfinal/orv_data.h"
#include "KXfinal/orv_objout.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/tbr_table.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"
#include "cmn/fileio.h"
#include "platform/fs.h"

#include <cstring>

FinalUnitState Final;
MemSection* FinalPhaseMemSection;

namespace {

bool listing_bit(unsigned bit) { return KX_Cominf && (KX_Cominf->list_file_info & (1u << bit)); }
bool dsp_option() { return KX_Cominf && KX_Cominf->dsp_option != 0; }
bool debug_info() { return KX_Cominf && KX_Cominf->debug != 0; }
bool debug_line_info() { return KX_Cominf && KX_Cominf->debug_line != 0; }
bool model_is_kxm() { return MD_CpuRecordIsKxm(); }
int32_t declared_stack_size() { return KX_Cominf ? KX_Cominf->stack_size : -1; }
const char* p_section_name() { return KX_Cominf && KX_Cominf->p_section_name ? KX_Cominf->p_section_name : "P"; }

void put(const char* text, int16_t field) { FinalIo_PutText(Final.current_stream, text, field); }
void new_line() { FinalIo_NewLine(Final.current_stream); }

/* The full path of a file name for .FILE; the name itself when it cannot be
 * formed or is longer than 252 characters. */
std::string full_path(const char* name)
{
    if (!name)
        return "";
    const std::string full = Cominf_MapPath(KX_Cominf, Plat_AbsolutePath(name));
    return full.empty() || full.size() > 252 ? std::string(name) : full;
}

/* The object list file: open it and read the first record's header fields. */
void open_source_line_file()
{
    const char* name = KX_Cominf->object_list_file;
    Final.source_line_file = name ? std::fopen(Plat_HostPath(name).c_str(), "rb") : nullptr;
    if (!Final.source_line_file)
        LOGICAL_ERROR(1, "object list file open error");
    uint8_t b[4];
    FILE* f = Final.source_line_file;
    if (std::fread(b, 1, 1, f) != 1) {
        if (std::ferror(f))
            LOGICAL_ERROR(1, "list file read error");
        Final.source_line_file_empty = 1;
        return;
    }
    Final.source_flag = b[0];
    if (std::fread(b, 1, 2, f) != 2)
        LOGICAL_ERROR(1, "list file read error");
    Final.source_file = (uint16_t)(b[0] | b[1] << 8);
    if (std::fread(b, 1, 4, f) != 4)
        LOGICAL_ERROR(1, "list file read error");
    Final.source_line = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

void open_inline_asm_file()
{
    const char* name = KX_Cominf->asm_source_file;
    if (!name || !*name)
        return;
    Final.inline_asm_file = std::fopen(Plat_HostPath(name).c_str(), "rb");
    if (!Final.inline_asm_file)
        LOGICAL_ERROR(1, "file open error");
}

/* A block of inline assembly between functions stands as an entry of its own
 * (fourth flag word bit 23, the unit file's word 2); its text reaches the
 * output only through the pseudo-code record made for it. */
bool unit_loses_inline_assembly()
{
    bool entry = false;
    for (FunctionRecord* f = MilGen_UnitFirstFunction; f && !entry; f = f->next_dict)
        entry = (f->Flags4 & FR4_PSEUDO_ONLY) || (f->ItemWords[2] & (1u << 23));
    if (!entry)
        return false;
    for (PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
        if (p->Code == 191)
            return false;
    return true;
}

/* The unit defines a function (not only declares one). */
bool unit_defines_function()
{
    for (FunctionRecord* f = MilGen_UnitFirstFunction; f; f = f->next_dict)
        if (f != unit_root && f->Symbol && Sym_Kind(f->Symbol) == KIND_FUNCTION &&
            (Sym_Class(f->Symbol) == CLASS_EXTERN_DEF || Sym_Class(f->Symbol) == CLASS_STATIC))
            return true;
    return false;
}

/* The registration pass of the static data before it is written (objects). */
void register_static_data()
{
    ObjFile_SeekEnd();
    Obj_FreePendingRecords();
    /* the sizing walk registers the data sections in the section table; their
     * contents are written by the real walk, which makes each object section
     * as it writes into it */
    Final.preregistration = 1;
    orv_size_unit_data();
    if (declared_stack_size() != -1 || Final.stack_needed)
        orv_write_stack_section();
    GenTables_Write(0);
    Elf_ReserveSectionContents(2);
    Final.preregistration = 0;
}

void write_closing_lines()
{
    if (Final.g0_used) {
        put(".SECTION", FIELD_INSTRUCTION);
        put("$G0,DATA,ALIGN=4", FIELD_OPERAND);
        new_line();
    }
    put(".END", FIELD_INSTRUCTION);
    if (!Final.end_operand.empty())
        put(Final.end_operand.c_str(), FIELD_OPERAND);
    new_line();
}

} // namespace

/* The record's output kind; a record that names none (the back end run on
 * its own) follows the back end's command line: assembly source under -S. */
int32_t Final_OutputKind(void)
{
    const int32_t kind = KX_Cominf ? (int32_t)KX_Cominf->object_code : (int32_t)OUTPUT_NONE;
    if (kind == OUTPUT_MACHINE || kind == OUTPUT_ASSEMBLER)
        return kind;
    return CmdLine_AsmSource ? (int32_t)OUTPUT_ASSEMBLER : (int32_t)OUTPUT_MACHINE;
}

bool Final_ObjectListing(void) { return listing_bit(1); }

std::string orv_date_digits(const char* t)
{
    auto two = [&](int at) {
        std::string d(t + at, 2);
        for (char& c : d)
            if (c == ' ')
                c = '0';
        return d;
    };
    char month[3];
    Date_MonthNumber(month, t + 3);
    return std::string(t + 7, 4) + month + two(0) + two(12) + two(15) + two(18);
}

void orv_write_file_directive(void)
{
    put(".FILE", FIELD_INSTRUCTION);
    put(("\"" + full_path(KX_Cominf->filename) + "\"").c_str(), FIELD_OPERAND);
    if (KX_Cominf->map_file) {
        std::string map = "  ,map=\"" + full_path(KX_Cominf->map_file) + "\",date=\"";
        map += orv_date_digits(KX_Cominf->compile_start_time);
        map += "\"";
        put(map.c_str(), FIELD_OPERAND);
    }
    new_line();
}

void orv_write_section_directives(void)
{
    const char* p_name = p_section_name();
    const size_t p_len = std::strlen(p_name);
    /* the sections the writers used, then those named only by a section
     * operator (a start, end or size the linker supplies) */
    std::vector<std::string> names;
    for (int32_t i = 0; i < Section_UsedNameCount(); ++i)
        names.emplace_back(Section_UsedName(i));
    const size_t used = names.size();
    for (int32_t i = 0; i < Sec_AddressSectionCount(); ++i)
        if (std::find(names.begin(), names.end(), Sec_AddressSectionName(i)) == names.end())
            names.emplace_back(Sec_AddressSectionName(i));
    for (size_t i = 0; i < names.size(); ++i) {
        const char* name = names[i].c_str();
        bool skip = false;
        for (int32_t table = 0; table < 2 && !skip; ++table)
            for (int32_t kind = 0; kind < SECTION_KIND_COUNT && !skip; ++kind) {
                if (kind >= 5 && kind <= 8)
                    continue;
                for (SectionTableEntry* e = SectionTable[table][kind]; e && !skip; e = e->next)
                    skip = std::strcmp(e->name, name) == 0;
            }
        if (skip || (std::strncmp(name, "$TBR", 4) == 0 && Section_IsTbrTable(name)) ||
            (Final.stack_written && std::strcmp(name, "S") == 0))
            continue;
        const size_t len = std::strlen(name);
        const bool code = std::strncmp(name, p_name, p_len) == 0;
        int32_t align = 0;
        if (len > 2 && !code && name[len - 2] == '$') {
            const char c = name[len - 1];
            align = c == '1' ? 1 : c == '2' ? 2 : c == '4' ? 4 : 0;
        }
        if (Final_OutputKind() == OUTPUT_MACHINE) {
            /* a used section becomes an object section where its contents
             * are written, and all of them at the unit's end */
            if (i >= used)
                Elf_DeclareEmptySection(name, code);
            continue;
        }
        std::string operand = name;
        if (code)
            operand = Section_CodeOperand(name);
        else if (std::strcmp(name, "S") == 0)
            operand += ",STACK,ALIGN=4";
        else if (align == 1)
            operand += ",DATA,ALIGN=1";
        else if (align == 2)
            operand += ",DATA,ALIGN=2";
        else
            operand += ",DATA,ALIGN=4";
        put(".SECTION", FIELD_INSTRUCTION);
        put(operand.c_str(), FIELD_OPERAND);
        new_line();
    }
}

void orv_write_stack_section(void)
{
    Section_Register("S", SECTION_KIND_STACK);
    if (Final.preregistration)
        return;
    const bool machine = Final_OutputKind() == OUTPUT_MACHINE;
    if (!machine) {
        put(".SECTION", FIELD_INSTRUCTION);
        put("S,STACK,ALIGN=4", FIELD_OPERAND);
        new_line();
    } else if (Final_ObjectListing()) {
        List_PutSection("S", 0);
    }
    const int32_t size = declared_stack_size();
    if (size != 0 && size != -1) {
        if (Final_ObjectListing()) {
            List_PutOffset(0);
            const uint8_t bytes[4] = {(uint8_t)(size >> 24), (uint8_t)(size >> 16), (uint8_t)(size >> 8),
                                      (uint8_t)size};
            List_PutAddress(bytes, 4);
        }
        put(".RES.B", FIELD_INSTRUCTION);
        Decimal_Put(Final.current_stream, size, FIELD_OPERAND);
        new_line();
    }
}

void orv_reset_unit_state(void)
{
    Sec_ResetUnit();
    Asm_ResetInlineText();
    ObjRec_Reset();
    ObjSink_Reset();
    Final.g0_used = 0;
    Final.preregistration = 0;
    Final.stack_needed = 0;
    Section_ClearUsedNames();
    FinalIo_ResetCombinedLines();
    LongString_Open();
    if (Final_OutputKind() == OUTPUT_MACHINE) {
        FinalIo_OpenStream(STREAM_OBJECT);
        Obj_ResetUnit();
        Final.byte_order = KX_Cominf && KX_Cominf->endian ? BYTE_ORDER_LITTLE : BYTE_ORDER_BIG;
    }
}

/* The pseudo-code generator leaves register A empty in the records of the
 * instructions that only read their registers (compares, tests, multiplies,
 * the DIV steps): it keeps their two operands in registers B and C, or their
 * one register in B beside an immediate.  The writers spell and encode every
 * two-register form as B,A and every one-register form from A, so the current
 * record is brought to that view; a record that already names A (one built
 * in that view) is left as it is. */
static void orv_operand_view(PseudoCode* r)
{
    switch (r->Code) {
    case 14: case 15: case 16: case 17: case 18: /* CMP/EQ, GE, GT, HI, HS */
    case 31: case 32: case 33: case 34:           /* FCMP */
    case 121: case 122: case 123:                 /* MUL.L, MULS.W, MULU.W */
    case 157:                                     /* TST */
    case 216: case 217:                           /* DMULS.L, DMULU.L */
    case 405: case 407:                           /* DIV0S, DIV1 */
        if (r->Reg3 != PS_NO_REG) {
            r->Reg1 = r->Reg3;
            r->Reg3 = PS_NO_REG;
        }
        break;
    case 19: case 20:            /* CMP/PL, CMP/PZ */
    case 21: case 158:           /* CMP/EQ #imm,R0, TST #imm,R0 */
        if (r->Reg2 != PS_NO_REG) {
            r->Reg1 = r->Reg2;
            r->Reg2 = PS_NO_REG;
        }
        break;
    default: break;
    }
}

void orv_walk_stream(FinalRecordWriter writer)
{
    PS_mgr_rewind();
    while (PseudoCode* current = PS_mgr_get_current()) {
        if (current->Code == PS_DELETED) {
            PS_mgr_get_next();
            continue;
        }
        /* the pool that the next literal loads refer to */
        if (!Final.pool_current && !Final.no_pool_remaining) {
            PseudoCode* p = current;
            while (p && !orv_find_literal_pool(p))
                p = p->Next;
            if (p)
                Final.pool_current = 1;
            else
                Final.no_pool_remaining = 1;
            PS_mgr_set_current_to(current);
        }
        Final.record = *current;
        Final.record.Prev = Final.record.Next = nullptr;
        orv_operand_view(&Final.record);
        const uint16_t code = Final.record.Code;
        if (code != PS_PSEUDO_OP && Insn_IsKxmOnly(code) && !model_is_kxm())
            LOGICAL_ERROR(1, "KX-M instructions are used");
        const int32_t at = orv_find_instruction(code);
        Final.row = at >= 0 ? &orv_insn_table[at] : nullptr;
        if (Final.deferred_branch == 3 && Final.saved_branch) {
            Final.record = *Final.saved_branch;
            Final.record.Prev = Final.record.Next = nullptr;
            orv_operand_view(&Final.record);
            const int32_t saved_at = orv_find_instruction(Final.record.Code);
            Final.row = saved_at >= 0 ? &orv_insn_table[saved_at] : nullptr;
            writer();
            Final.deferred_branch = 0;
            Final.saved_branch = nullptr;
            continue;
        }
        writer();
        if (Final.deferred_branch != 0)
            ++Final.deferred_branch;
        PS_mgr_get_next();
    }
}

void orv_final_phase(void)
{
    const int32_t kind = Final_OutputKind();
    const bool machine = kind == OUTPUT_MACHINE;
    if (!KX_Cominf && !FinalIo_StreamFileName(machine ? STREAM_OBJECT : STREAM_ASM))
        return; /* the back end run without a record and without an output name writes nothing */
    if (!KX_Cominf)
        LogicalErrorFinal(__FILE__, __LINE__,
                          machine ? "the object file cannot be written without a common parameter record"
                                  : "the assembly source cannot be written without a common parameter record");
    const FinalRecordWriter writer = machine ? orv_obj_instruction : orv_asm_instruction;

    /* 1: the unit's tables and state */
    Final = FinalUnitState{};
    Final.running = 1;
    LabelTable_Reset();
    /* the label table registers the unit's TBR functions as it is built */
    Tbr_ResetUnit();
    CreateMemSection(&FinalPhaseMemSection, "FinalPhaseMemSection");
    FnInitData_Open(TocUsage_Collect);
    LabelTable_Build();
    orv_reset_unit_state();
    KX_Cominf->label = 0;

    /* 2: the object listing, and the source lines it merges */
    if (Final_ObjectListing()) {
        FinalIo_OpenStream(STREAM_LIST);
        Final.current_stream = STREAM_LIST;
        if (dsp_option())
            FinalIo_SetListGroups();
        if (listing_bit(0) || listing_bit(4))
            open_source_line_file();
    }

    /* 3: the output file and its opening */
    if (machine) {
        Elf_WriteHeader();
        obj_preset_code_sizes();
        Elf_ReserveSectionContents(1);
        for (int32_t table = 0; table < 2; ++table)
            for (int32_t k = 1; k <= 3; ++k)
                Section_ClearKind(table, k);
        /* the code sections are laid out now, before any code goes into
         * them: their alignment points are known from here */
        for (const SectionTableEntry* e = SectionTable[SECTION_TABLE_SIZING][0]; e; e = e->next)
            Sec_NoteObjectAlign(e->name, 0);
        Sec_AlignObjectLayout();
    } else {
        AsmByteCount = 0;
        FinalIo_OpenStream(STREAM_ASM);
        Final.current_stream = STREAM_ASM;
        FinalIo_SlotNumber = 1;
        open_inline_asm_file();
        orv_write_file_directive();
    }

    /* 4: the header of assembler names */
    orv_asm_header();
    if (debug_info())
        Dwarf_OpenWorkFiles();

    /* 5, 6: the code of every function, in stream order; a unit whose
     * functions reached no code would give an output without them */
    if (!PS_mgr_get_top() && unit_defines_function())
        LogicalErrorFinal(__FILE__, __LINE__,
                          machine ? "the object file cannot be written: the unit's functions have no code"
                                  : "the assembly source cannot be written: the unit's functions have no code");
    if (unit_loses_inline_assembly())
        LogicalErrorFinal(__FILE__, __LINE__,
                          "the assembly source cannot be written: a block of inline assembly between functions is not "
                          "handled");
    Final.deferred_branch = 0;
    Final.saved_branch = nullptr;
    orv_asm_begin_unit();
    if (PS_mgr_get_top())
        orv_walk_stream(writer);
    if (machine)
        Sec_CheckCodeSizes();

    /* 7: what the code names decides which unnamed static data stays */
    orv_note_code_references();
    PS_mgr_reset();
    if (debug_info())
        DwfLine_BuildUnit();

    /* 8: the source lines after the last code */
    if (Final_ObjectListing() && (listing_bit(0) || listing_bit(4)) && !Final.source_line_file_empty)
        FinalIo_ListSourceUpTo(32767, -1);

    /* 9: the sections and symbols of the static data, before their contents */
    if (machine)
        register_static_data();

    /* 10, 11: the static data and the stack section */
    orv_write_init_data();
    GenTables_Write(1);
    if (declared_stack_size() != -1 || Final.stack_needed) {
        orv_write_stack_section();
        Final.stack_written = 1;
    } else {
        Final.stack_written = 0;
    }

    /* 12-14: the section declarations and the unit's section sizes */
    orv_write_section_directives();
    if (machine)
        Section_CompleteObject();
    orv_account_section_sizes();
    orv_add_dsp_memory_sections();

    /* 15: the rest of the object */
    if (machine) {
        if (debug_info())
            Dwf_WriteUnitSections();
        Elf_WriteObject();
    }

    /* 16-18: closing the files.  From here the requests to end the run are
     * held until the process ends: once the outputs take their names the run
     * completes, so an interrupted run never replaces the files of an earlier
     * one. */
    Plat_HoldEndingSignals();
    if (Final_ObjectListing()) {
        FinalIo_ListFillPage();
        FinalIo_CloseStream(STREAM_LIST);
    }
    if (machine) {
        ObjFile_Close();
    } else {
        write_closing_lines();
        FinalIo_CloseStream(STREAM_ASM);
        if (Final.inline_asm_file) {
            const int failed = File_CloseWritten(Final.inline_asm_file);
            Final.inline_asm_file = nullptr;
            if (failed != 0)
                Back_FatalMessage(failed, KX_Cominf->asm_source_file);
        }
    }
    if (Final.source_line_file) {
        std::fclose(Final.source_line_file);
        Final.source_line_file = nullptr;
    }

    /* 19, 20 */
    if (debug_line_info())
        SourceLine_FreePositions();
    LabelTable_Free();
    LongString_Close();
    DeleteMemSection(FinalPhaseMemSection);
    FinalPhaseMemSection = nullptr;
    FnInitData_Close();
    Final.running = 0;
}

void orv_register_unit_sections(void)
{
    if (!KX_Cominf)
        return;
    Final.running = 0;
    LabelTable_Reset();
    orv_clear_final_state();
    CreateMemSection(&FinalPhaseMemSection, "FinalPhaseMemSection");
    LabelTable_Build();
    /* the sizing pass registers as for an object and writes nothing */
    const int16_t kind = KX_Cominf->object_code;
    KX_Cominf->object_code = OUTPUT_MACHINE;
    Final.preregistration = 1;
    TocUsage_Collect();
    orv_size_unit_data();
    KX_Cominf->object_code = kind;
    Section_ClearTable(SECTION_TABLE_REAL);
    Section_ClearTable(SECTION_TABLE_SIZING);
    LabelTable_Free();
    LongString_Close();
    DeleteMemSection(FinalPhaseMemSection);
    FinalPhaseMemSection = nullptr;
}

/* Entries of the back end's main. */

namespace {
bool final_done_for_unit = false;
}

void Final_ResetUnit(void) { final_done_for_unit = false; }
/* A unit compiled for an address map that the link has not written yet: its
 * data is laid out before its functions are compiled, so that the code can
 * address each variable by the place it will have in its section. */
void Final_PrepareAddressMap(void) { orv_register_unit_sections(); }

void Final_Main(void)
{
    orv_final_phase();
    final_done_for_unit = true;
}

void Final_WriteObject(void)
{
    if (final_done_for_unit) {
        final_done_for_unit = false;
        return;
    }
    orv_final_phase();
}
