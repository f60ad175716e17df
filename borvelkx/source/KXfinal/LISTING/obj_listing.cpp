/*
 * Object listing lines.  A listing line is the listing stream's line buffer
 * with the four text fields of the assembly source at their listing columns,
 * the location in OFFSET and a row of code in CODE.  lis_put_line turns the
 * current item (the shared line fields and the pending label) into lines and
 * acts on the pseudo-operations; lis_line_dump prints the source lines that
 * come before the record; FinalIo_ListSourceUpTo copies them from the source
 * line file that the front end wrote for the listing.
 *
 * The listing keeps a location of its own, advanced by every item it lists;
 * each record's first code byte must lie where the object pass put it.
 */
#include "KXfinal/LISTING/obj_listing.h"
#include "KXfinal/orv_section.h"

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/insn_format.h"
#include "KXfinal/obj_sink.h"
#include "KXfinal/orv_asm.h"
#include "KXfinal/orv_objout.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstring>

ListingState Lis;

namespace {

/* The source position up to which source lines have been listed. */
uint16_t last_file;
uint32_t last_line;

const PseudoCode& cur() { return Final.record; }

void put(const std::string& text, int16_t field) { FinalIo_PutText(STREAM_LIST, text.c_str(), field); }
void end_line() { FinalIo_NewLine(STREAM_LIST); }

void clear_fields()
{
    Asm.line.mnemonic.clear();
    Asm.line.operand.clear();
    Asm.line.comment.clear();
}

bool source_listing()
{
    return KX_Cominf && (KX_Cominf->list_file_info & 2) && (KX_Cominf->list_file_info & (1 | 16));
}

ObjCodeSink object_sink;

void capture_sink(const uint8_t* bytes, int32_t count)
{
    Lis.code.insert(Lis.code.end(), bytes, bytes + count);
    object_sink(bytes, count);
}

/* The object pass's state as it left it; the listing must not change it. */
ObjEmitterState emitter_after;
int16_t deferred_after;
PseudoCode* saved_branch_after;
int32_t label_count_after;

void write_pending_label()
{
    if (!Lis.pending_label.empty()) {
        lis_label_line(Lis.pending_label);
        Lis.pending_label.clear();
    }
}

uint16_t listing_file_of_function()
{
    return Lis.function && Lis.function->SourceFileIndex ? Lis.function->SourceFileIndex : 1;
}

/* The source position of a statement number from the unit's statement
 * table; a record without a number, or one beyond the table, has none. */
void statement_position(uint32_t statement, uint16_t* file, uint32_t* line)
{
    *file = listing_file_of_function();
    *line = 0;
    const int32_t count = MilGen_FileInfo ? MilGen_FileInfo->NumOfStmts : 0;
    if (!StatementPositionTable || statement == 0 || (int64_t)statement >= count)
        return;
    *line = StatementPositionTable[2 * statement] >> 8;
    const uint16_t f = (uint16_t)(StatementPositionTable[2 * statement + 1] & 0xFFFF);
    if (f != 0)
        *file = f;
}

/* PS_ALIGN: the object fills with NOPs; the listing shows one .ALIGN line. */
void list_align()
{
    const uint32_t align = (uint32_t)cur().Args[0];
    if (!Sec_IsCodeAlignment(align))
        LOGICAL_ERROR(1, "invalid alignment size");
    if (Lis.location % align == 0)
        return;
    const uint32_t next = (Lis.location + align - 1) & ~(align - 1);
    if ((uint32_t)lis_code_left() != next - Lis.location)
        LogicalErrorf(__FILE__, __LINE__, 1, "the object listing aligns by %u bytes where the object fills %d",
                      next - Lis.location, lis_code_left());
    Lis.taken = Lis.code.size();
    Lis.location = next;
    end_line();
    lis_put_location();
    put(".ALIGN", FIELD_INSTRUCTION);
    put(std::to_string(align), FIELD_OPERAND);
    end_line();
}

/* A .RES.W 1 fill line: the code column shows the reserved size. */
void list_fill_word()
{
    lis_put_location();
    lis_take_code(2, true);
    orv_list_code_long(2, 0);
    put(".RES.W", FIELD_INSTRUCTION);
    put("1", FIELD_OPERAND);
    Lis.location += 2;
    end_line();
}

void list_function_start()
{
    const FunctionRecord* f = reinterpret_cast<const FunctionRecord*>(cur().Args[0]);
    /* the emitter has made the function's code section current: the listing
     * goes on at that section's location */
    const SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, 0);
    const char* name = e ? e->name : KX_Cominf && KX_Cominf->p_section_name ? KX_Cominf->p_section_name : "P";
    if (Lis.section != name) {
        if (!Lis.section.empty() && e)
            Lis.location = obj_location();
        Lis.section = name;
        orv_list_marker(name, (int32_t)std::strlen(name));
    }
    ObjEmit.flow_ends = 0;
    Lis.function = f;
    lis_put_location();
    orv_function_header(f);
}

void list_pseudo_op()
{
    write_pending_label();
    const PseudoCode& p = cur();
    switch (p.PsKind) {
    case PS_PROC: list_function_start(); break;
    case PS_EXIT: Asm.line = AsmLine{}; break;
    case PS_COMMENT: {
        const char* text = reinterpret_cast<const char*>(p.Args[0]);
        Asm.line.comment = text ? text : "";
        lis_put_location();
        put(";", FIELD_COMMENT);
        put(Asm.line.comment, FIELD_COMMENT);
        end_line();
        Asm.line.comment.clear();
        break;
    }
    case PS_LABEL:
        if (!Asm.line.label.empty())
            Lis.pending_label = Asm.line.label.substr(0, 512);
        Asm.line.label.clear();
        Asm.line.mnemonic.clear();
        break;
    case PS_ALIGN: list_align(); break;
    case PS_LITDATA:
        lis_literal_pool();
        if (p.Args[2] & 2)
            list_fill_word();
        break;
    case PS_START_OF_PARA:
        lis_put_location();
        Lis.dsp_group = 1;
        FinalIo_CombinedMode = 1;
        break;
    case PS_END_OF_PARA: {
        FinalIo_CombinedMode = 0;
        Lis.dsp_group = 0;
        const int32_t n = lis_code_left();
        FinalIo_PendingCode = lis_take_code(n, false);
        FinalIo_FlushCombined(STREAM_LIST);
        Lis.location += (uint32_t)n;
        break;
    }
    default: break;
    }
}

} // namespace

/* --- pieces ------------------------------------------------------------------------- */

uint32_t lis_take_code(int32_t n, bool whole)
{
    if (lis_code_left() < n)
        LogicalErrorf(__FILE__, __LINE__, 1,
                      "the object listing needs %d code bytes more than the object has for instruction id %u", n,
                      (unsigned)cur().Code);
    const uint8_t* b = Lis.code.data() + Lis.taken;
    Lis.taken += (size_t)n;
    const bool little = Target_IsLittle();
    auto value_of = [&](const uint8_t* at, int32_t count) {
        uint32_t v = 0;
        for (int32_t i = 0; i < count; ++i)
            v |= (uint32_t)at[i] << (little ? 8 * i : 8 * (count - 1 - i));
        return v;
    };
    if (whole || n != 4)
        return value_of(b, n);
    return value_of(b, 2) << 16 | value_of(b + 2, 2);
}

int32_t lis_code_left(void) { return (int32_t)(Lis.code.size() - Lis.taken); }

void lis_put_location(void)
{
    if (!Lis.dsp_group)
        orv_list_location(Lis.location);
}

void lis_label_line(const std::string& text)
{
    lis_put_location();
    put(text, FIELD_LABEL);
    end_line();
}

int32_t lis_instruction_size(void)
{
    const uint16_t id = cur().Code;
    if (ObjEmit.four_byte_form || id == 434 || id == 435)
        return 4;
    const int32_t at = orv_find_format(id);
    return at >= 0 && (orv_format_entry(at).opcode >> 16) != 0 ? 4 : 2;
}

/* --- the emitter's hooks ----------------------------------------------------------------- */

void lis_reset_unit(void)
{
    Lis.location = 0;
    Lis.move_size_index = 0;
    Lis.long_item = 0;
    Lis.whole_value = 0;
    Lis.dsp_group = 0;
    Lis.pending_label.clear();
    Lis.section.clear();
    Lis.function = nullptr;
    Lis.code.clear();
    Lis.taken = 0;
    Lis.capturing = 0;
    last_file = 0;
    last_line = 0;
}

void lis_begin_instruction(void)
{
    if (!Final_ObjectListing())
        return;
    Lis.code.clear();
    Lis.taken = 0;
    Lis.code_start = obj_location();
    object_sink = obj_code_sink;
    obj_code_sink = capture_sink;
    Lis.capturing = 1;
}

void lis_list_record(void)
{
    if (!Final_ObjectListing() || !Lis.capturing)
        return;
    obj_code_sink = object_sink;
    Lis.capturing = 0;
    if (!Lis.code.empty() && !Lis.dsp_group && Lis.code_start != Lis.location && !PS_IsPseudoOp(&cur(), PS_ALIGN))
        LogicalErrorf(__FILE__, __LINE__, 1, "the object listing is at 0x%X where the object's code is at 0x%X",
                      Lis.location, Lis.code_start);
    emitter_after = ObjEmit;
    deferred_after = Final.deferred_branch;
    saved_branch_after = Final.saved_branch;
    label_count_after = KX_Cominf ? KX_Cominf->label : 0;

    /* the listing pass starts from the conditional-branch state before the object pass */
    ObjEmit.pass = 2;
    Final.deferred_branch = (int16_t)emitter_after.saved_branch_state;
    const uint16_t id = cur().Code;
    const InstrFormatEntry& e = orv_format_entry(ObjEmit.format_index);
    lis_instruction();
    const bool written = id == 193 || (id >= 185 && id <= 190) || id == 226 || id == 227 || id == 195 ||
                         id == 221 || id == 103 || id == 11;
    if (!(e.format == 0 && e.opcode == 0) && e.format != FORMAT_BRANCH && !written)
        lis_operands();
    lis_put_line();
    if (lis_code_left() != 0)
        LogicalErrorf(__FILE__, __LINE__, 1,
                      "the object listing leaves %d code bytes of instruction id %u unlisted", lis_code_left(),
                      (unsigned)id);

    ObjEmit = emitter_after;
    Final.deferred_branch = deferred_after;
    Final.saved_branch = saved_branch_after;
    if (KX_Cominf)
        KX_Cominf->label = label_count_after;
}

void lis_list_delay_nop(void)
{
    if (!Final_ObjectListing())
        return;
    const int32_t n = lis_instruction_size();
    write_pending_label();
    lis_put_location();
    if (n == 4)
        orv_list_code_long(0x0009, 0);
    else
        orv_list_code_word(0x0009, 0);
    put("NOP", FIELD_INSTRUCTION);
    if (!Lis.dsp_group)
        Lis.location += (uint32_t)n;
    end_line();
}

/* --- lis_put_line ----------------------------------------------------------------------- */

void lis_put_line(void)
{
    if (cur().Code == PS_PSEUDO_OP) {
        list_pseudo_op();
        return;
    }
    write_pending_label();
    if (!Asm.line.label.empty()) {
        lis_label_line(Asm.line.label);
        Asm.line.label.clear();
        clear_fields();
        return;
    }
    /* an item without text (a case jump's own record) is no line */
    if (Lis.move_size_index == 0 && Asm.line.mnemonic.empty() && Asm.line.operand.empty()) {
        clear_fields();
        return;
    }
    lis_put_location();
    if (Lis.move_size_index != 0) {
        put("MOV", FIELD_INSTRUCTION);
        orv_put_size_suffix(STREAM_LIST, Lis.move_size_index, FIELD_INSTRUCTION);
        Lis.move_size_index = 0;
    } else if (!Asm.line.mnemonic.empty()) {
        put(Asm.line.mnemonic, FIELD_INSTRUCTION);
    }
    if (!Asm.line.operand.empty())
        put(Asm.line.operand, FIELD_OPERAND);
    if (!Asm.line.comment.empty()) {
        put(";", FIELD_COMMENT);
        put(Asm.line.comment, FIELD_COMMENT);
    }
    /* the code: a DSP word as the encoder wrote it, else one instruction or entry */
    int32_t n;
    const bool dsp = cur().Code >= 228 && cur().Code <= 375;
    if (Lis.dsp_group)
        n = 0;
    else if (dsp)
        n = lis_code_left();
    else
        n = Lis.long_item || lis_instruction_size() == 4 ? 4 : 2;
    if (n > 0) {
        const uint32_t code = lis_take_code(n, Lis.whole_value != 0);
        if (n == 4)
            orv_list_code_long((int32_t)code, 0);
        else
            orv_list_code_word((int32_t)code, 0);
        Lis.location += (uint32_t)n;
    }
    Lis.long_item = 0;
    Lis.whole_value = 0;
    end_line();
    clear_fields();
}

/* --- source lines ----------------------------------------------------------------------- */

void lis_line_dump(void)
{
    if (!source_listing() || Final.source_line_file_empty || !Final.source_line_file)
        return;
    const PseudoCode& p = cur();
    const bool trace = opt_final_is_line_dump != 0;
    uint16_t file;
    uint32_t line;
    bool in_range;
    if (PS_IsPseudoOp(&p, PS_PROC)) {
        const FunctionRecord* f = reinterpret_cast<const FunctionRecord*>(p.Args[0]);
        Lis.function = f;
        file = listing_file_of_function();
        line = f ? (uint32_t)f->SourceLine : 0;
        in_range = true;
        if (trace) {
            std::printf("lis_line_dump:(stmtno=%d fl=%d ln=%ld)\n", (int)p.LineNo, (int)file, (long)line);
            std::printf("lis_line_dump: [PS_PROC] fl=%d ln=%ld start={fl=%d,ln=%d,stmt=%d} "
                        "end={fl=%d,ln=%d,stmt=%d}\n",
                        (int)file, (long)line, (int)file, (int)line, 0, (int)file, 0, 0);
        }
    } else {
        /* the function record keeps no statement range: every numbered statement is in range */
        statement_position(p.LineNo, &file, &line);
        in_range = line != 0;
        if (trace)
            std::printf("lis_line_dump: stmtno=%d fl=%d ln=%ld [in_range=%d]\n", (int)p.LineNo, (int)file,
                        (long)line, in_range ? 1 : 0);
    }
    if (trace)
        std::fflush(stdout);
    if (!ObjEmit.in_delay_slot && in_range)
        FinalIo_ListSourceUpTo((int32_t)file, (int32_t)line);
}

namespace {

[[noreturn]] void list_read_error() { LOGICAL_ERROR(1, "reading the list file failed"); }

/* Counts one source line on the page, the page header first when the page is full. */
void count_source_line()
{
    ++FinalIo_PageLineCount;
    const int32_t length = KX_Cominf ? KX_Cominf->list_file_length : 0;
    if ((FinalIo_PageLineCount > length - 4 && length != 0) || FinalIo_PageLineCount < 0)
        FinalIo_ListPageHeader();
}

void write_piece(const char* text, size_t n)
{
    FILE* out = FinalIo_Streams[STREAM_LIST].file;
    if (!out || std::fwrite(text, 1, n, out) != n)
        LOGICAL_ERROR(1, "putting a line to the listing failed");
}

/* Reads the current record's text piece by piece; prints it when asked. */
void copy_record_text(bool print)
{
    FILE* in = Final.source_line_file;
    char piece[134 + 1];
    bool counted = false;
    for (;;) {
        if (!std::fgets(piece, (int)sizeof piece, in)) {
            if (std::ferror(in))
                LOGICAL_ERROR(1, "getting a line from the list file failed");
            /* the last record may end without its line feed */
            if (print && counted)
                write_piece("\n", 1);
            return;
        }
        const size_t n = std::strlen(piece);
        if (print) {
            if (!counted) {
                count_source_line();
                counted = true;
            }
            write_piece(piece, n);
        }
        if (n > 0 && piece[n - 1] == '\n')
            return;
    }
}

bool read_header()
{
    FILE* in = Final.source_line_file;
    uint8_t b[6];
    const int flag = std::fgetc(in);
    if (flag == EOF) {
        if (std::ferror(in))
            list_read_error();
        Final.source_line_file_empty = 1;
        return false;
    }
    if (std::fread(b, 1, 6, in) != 6)
        list_read_error();
    Final.source_flag = (uint8_t)flag;
    Final.source_file = (uint16_t)(b[0] | b[1] << 8);
    Final.source_line = (uint32_t)b[2] | (uint32_t)b[3] << 8 | (uint32_t)b[4] << 16 | (uint32_t)b[5] << 24;
    return true;
}

} // namespace

void FinalIo_ListSourceUpTo(int32_t file_number, int32_t line_number)
{
    const uint16_t file = (uint16_t)file_number;
    const uint32_t line = (uint32_t)line_number;
    if (line == 0 || (file == last_file && line <= last_line))
        return;
    if (!Final.source_line_file)
        return;
    const bool includes = KX_Cominf && (KX_Cominf->list_file_info & 8);
    bool reached = false;
    while (!Final.source_line_file_empty) {
        if (file == Final.source_file && line < Final.source_line)
            break;
        const bool print = Final.source_file == 1 || Final.source_flag == '0' || includes;
        copy_record_text(print);
        if (Final.source_file == file && Final.source_line == line)
            reached = true;
        if (!read_header())
            break;
        if (reached && Final.source_file != file)
            break;
    }
    last_file = file;
    last_line = line;
}
