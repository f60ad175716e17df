/*
 * The small entries of the final output's writers that the driver calls (see
 * final_pending.h): the selection of a code section by the section writer,
 * with its operand text, and the hand-over of the TBR tables to their
 * writer.  A section of another kind selected here ends the compilation with
 * an internal error that names it, so that no output lacks a part silently.
 */
#include "KXfinal/final_pending.h"

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/bss_check.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/orv_asm.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/tbr_table.h"
#include "cmn/cominf.h"

#include <cstring>

#include <string>

namespace {

/* "the object file cannot be written: ...", naming the output of this run
 * and the construct its writer does not handle. */
[[noreturn]] void not_handled(const char* construct)
{
    const std::string text = std::string(Final_OutputKind() == OUTPUT_MACHINE ? "the object file" : "the assembly source") +
                             " cannot be written: " + construct;
    LogicalErrorFinal(__FILE__, __LINE__, text.c_str());
}

} // namespace


/* The section writer's selection of a code section: the function's own
 * (mode 1: the base name with the suffix of the function's pragma section)
 * or, for mode 0, the base name; the line is written when the name changes,
 * and the section's end is the writers' location counter. */
void orv_section_directive(int32_t kind, int32_t mode)
{
    if (kind != 0)
        not_handled("the section writer selects only code sections here");
    Sec.current_kind = 0;
    char name[SEC_NAME_BUFFER];
    Sec_BuildName(name, 0, mode);
    Asm.section = Sec_CurrentRecord(SECTION_TABLE_REAL, 0);
    if (Sec.last_selected == name)
        return;
    Sec.last_selected = name;
    Section_NoteUsedName(name);
    if (Final_OutputKind() == OUTPUT_MACHINE)
        return;
    FinalIo_PutText(Final.current_stream, ".SECTION", FIELD_INSTRUCTION);
    FinalIo_PutText(Final.current_stream, Section_CodeOperand(name), FIELD_OPERAND);
    FinalIo_NewLine(Final.current_stream);
}

const char* Section_CodeOperand(const char* name)
{
    static std::string operand;
    operand = std::string(name) + ",CODE,ALIGN=" + std::to_string(Sec_CodeAlignment());
    return operand.c_str();
}


void GenTables_Write(int32_t mode) { Tbr_WriteTables(mode); }

bool Section_IsTbrTable(const char* name) { return Tbr_IsTableSection(name); }

