/*
 * Stand-ins of the final output's writers that are not built yet (see
 * final_pending.h).  A unit without functions and static data needs none of
 * them, and its assembly source is complete without them; everything else
 * stops here with an internal error that names the missing writer.
 */
#include "KXfinal/final_pending.h"

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/bss_check.h"
#include "KXfinal/final_main.h"
#include "KXfinal/tbr_table.h"

#include <string>

namespace {

/* "code generation is not available: the object file cannot be written
 * (the ... is not built)", naming the output of this run and the writer. */
[[noreturn]] void not_available(const char* writer)
{
    const std::string text = std::string("code generation is not available: ") +
                             (Final_OutputKind() == OUTPUT_MACHINE ? "the object file" : "the assembly source") +
                             " cannot be written (" + writer + ")";
    LogicalErrorFinal(__FILE__, __LINE__, text.c_str());
}

} // namespace

/* The label table runs the BSS check first and frees its table last. */
void LabelTable_Reset(void) { BssCheck_Reset(); }
void LabelTable_Build(void) { BssCheck_Run(); }
void LabelTable_Free(void) { BssCheck_Free(); }
void LongString_Open(void) {}
void LongString_Close(void) {}
void TocUsage_Collect(void) {}
void Data_MarkRequired(void) {}


void orv_asm_instruction(void)
{
    not_available("the instruction writer of the assembly source is not built");
}

bool orv_find_literal_pool(const PseudoCode*) { return false; }


void GenTables_Write(int32_t mode) { Tbr_WriteTables(mode); }

void Section_StartObject(void) {}
void Section_WritePending(void) {}
void Section_RegisterObject(const char*, int32_t) {}
bool Section_IsTbrTable(const char* name) { return Tbr_IsTableSection(name); }
void Obj_ResetUnit(void) {}
void Obj_FreePendingRecords(void) {}
void Iop_Reset(void) {}
void Iop_WriteBlocks(void)
{
    not_available("the inter-module information writer is not built");
}

void Dwarf_OpenWorkFiles(void) {}
void DwfLine_BuildUnit(void) {}
void Dwf_WriteUnitSections(void)
{
    not_available("the debugging information writer is not built");
}
bool Dwf_IsDebugSection(const char*) { return false; }
void SourceLine_FreePositions(void) {}

void FinalIo_ListSourceUpTo(int32_t, int32_t)
{
    not_available("the object listing's source-line merge is not built");
}
