/*
 * Source-line records of the assembly source: with debug line information
 * on, a .LINE line before an instruction tells the assembler the source file
 * and line its code comes from.  The positions announced since the last label
 * are remembered, so that a run of instructions of one line is announced
 * once; a label forgets all but the last one, a function start all of them.
 * The instruction in a delay slot never gets a line of its own.
 */
#include "KXfinal/orv_asm.h"

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/source_position.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"
#include "platform/fs.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct LineRecord {
    uint16_t file;
    uint32_t line;
};
std::vector<LineRecord> remembered;
uint16_t exit_file;
uint32_t exit_line;
int32_t exit_flag;

uint32_t traced_location() { return Asm.section ? orv_location() : 0; }

void write_line_directive(uint16_t file, uint32_t line)
{
    const int32_t combined = FinalIo_CombinedMode;
    FinalIo_CombinedMode = 0;
    FinalIo_PutText(STREAM_ASM, ".LINE", FIELD_INSTRUCTION);
    const std::string operand = "\"" + orv_source_path(file) + "\"," + std::to_string(line);
    FinalIo_PutText(STREAM_ASM, operand.c_str(), FIELD_OPERAND);
    FinalIo_NewLine(STREAM_ASM);
    FinalIo_CombinedMode = combined;
}

void add_line_record(uint16_t file, uint32_t line)
{
    for (const LineRecord& r : remembered)
        if (r.file == file && r.line == line)
            return;
    remembered.push_back({file, line});
    write_line_directive(file, line);
}

void forget(bool all)
{
    if (all || remembered.empty()) {
        remembered.clear();
        return;
    }
    remembered.erase(remembered.begin(), remembered.end() - 1);
}

void line_for_instruction(uint16_t file, uint32_t line)
{
    const PseudoCode& r = Final.record;
    if (PS_IsPseudoOp(&r, PS_PROC))
        forget(true);
    else if (PS_IsPseudoOp(&r, PS_LABEL))
        forget(false);
    if (line >= 1)
        add_line_record(file, line);
}

/* The source file of the function being written. */
uint16_t current_file() { return Asm.function ? Asm.function->SourceFileIndex : 0; }

} // namespace

std::string orv_source_path(uint16_t file)
{
    for (const CominfFileNo* f = KX_Cominf ? KX_Cominf->file_name_no_list : nullptr; f; f = f->next)
        if ((uint16_t)f->number == file && f->name) {
            const std::string full = Cominf_MapPath(KX_Cominf, Plat_AbsolutePath(f->name));
            return full.empty() || full.size() > 224 ? std::string(f->name) : full;
        }
    return "";
}

void orv_line_records(void)
{
    const PseudoCode& r = Final.record;
    const bool trace = opt_final_is_line_dump != 0;
    if (PS_IsPseudoOp(&r, PS_PROC)) {
        const FunctionRecord* f = reinterpret_cast<const FunctionRecord*>(r.Args[0]);
        /* the function record keeps no closing position: its exit has its own lines */
        exit_file = f ? f->SourceFileIndex : 0;
        exit_line = 0;
        exit_flag = 0;
        Asm.delay_slot = 0;
        return;
    }
    /* the record carries its statement number; the statement table gives its position */
    uint16_t file = current_file();
    uint32_t line = r.LineNo;
    uint16_t table_file = 0;
    uint32_t table_line = 0;
    if (SourcePosition_OfStatement(r.LineNo, &table_file, &table_line)) {
        file = table_file;
        line = table_line;
    }
    if (trace)
        std::printf("src_line_dump: %08lX stmtno=%d fl=%d ln=%d;\n", (unsigned long)traced_location(), (int)r.LineNo,
                    (int)file, (int)line);
    if ((r.RefineFlags[2] & 0x04) && exit_flag &&
        (r.LineNo == 0 || r.Code == 130 || r.Code == 194 || r.Code == 447 || r.Code == 448)) {
        file = exit_file;
        line = exit_line;
        if (trace)
            std::printf("src_line_dump: [PS_EXIT] fl=%d ln=%d;\n", (int)file, (int)line);
    }
    if (!Asm.delay_slot)
        line_for_instruction(file, line);
    else if (trace)
        std::printf("src_line_dump:           skip delay slot;\n");
}

void orv_line_at_function_start(const FunctionRecord* function)
{
    if (!KX_Cominf || !KX_Cominf->debug_line || !function)
        return;
    if (opt_final_is_line_dump) {
        std::printf("src_line_dump:(%08lX stmtno=%d fl=%d ln=%d);\n", (unsigned long)traced_location(),
                    (int)Final.record.LineNo, (int)function->SourceFileIndex, (int)Final.record.LineNo);
        std::printf("src_line_dump: [PS_PROC] fl=%d ln=%d;\n", (int)function->SourceFileIndex,
                    (int)function->SourceLine);
    }
    line_for_instruction(function->SourceFileIndex, (uint32_t)function->SourceLine);
}

void SourceLine_FreePositions(void) { remembered.clear(); }
