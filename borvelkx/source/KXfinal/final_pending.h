/*
 * Entry points of the final output's writers that the driver calls, declared
 * in one place for it; each is defined with its writer, the few small ones
 * without a file of their own in final_pending.cpp.  A case a writer does not
 * handle ends the compilation with an internal error that says what cannot be
 * written, so that no output ever lacks a part silently.
 */
#ifndef BORVELKX_KXFINAL_FINAL_PENDING_H
#define BORVELKX_KXFINAL_FINAL_PENDING_H

#include <cstdint>

/* Long strings and the section usage */
void LongString_Open(void);
void LongString_Close(void);
void TocUsage_Collect(void);
/* Import and export header of the assembly source */
struct DictSymbol;
struct FunctionRecord;
struct LabelTableEntry;
void orv_asm_header(void);
void orv_header_open(void);
void orv_header_close(void);
/* Files one label-table entry by its kind; the current symbol is the one the
 * scan stands on (whose use decides a marked import). */
void orv_header_add(const LabelTableEntry* entry);
void orv_header_export(const LabelTableEntry* entry);
void orv_header_import(const LabelTableEntry* entry);
void orv_header_scan_scopes(const FunctionRecord* first);
void orv_header_scan_symbols(const DictSymbol* first, bool single);
void orv_header_scan_externs(const DictSymbol* first);
void orv_write_header(void);
/* Instruction writer of the object */
void orv_obj_instruction(void);
/* Static data */
void orv_clear_final_state(void);
void orv_size_unit_data(void);
void orv_write_init_data(void);
void GenTables_Write(int32_t mode);
/* Object file: the sections become object sections at the unit's end */
void Section_CompleteObject(void);
/* The operand of a code section's .SECTION line: its alignment follows the
 * code alignment, which the refiner pads the code to with .ALIGN. */
const char* Section_CodeOperand(const char* name);
/* True when name is $TBR and the name of one of the unit's TBR tables. */
bool Section_IsTbrTable(const char* name);
/* The object writer's state of a unit: its records, the ELF writer's and the
 * $iop recorders' */
void Obj_ResetUnit(void);
/* Frees the relocations still queued for a data item. */
void Obj_FreePendingRecords(void);
void Iop_Reset(void);
/* The inter-module information blocks of $iop, after its prefix. */
void Iop_WriteBlocks(void);
/* Debugging information */
void Dwarf_OpenWorkFiles(void);
void DwfLine_BuildUnit(void);
void Dwf_WriteUnitSections(void);
bool Dwf_IsDebugSection(const char* name);
void SourceLine_FreePositions(void);
/* Listing of source lines */
void FinalIo_ListSourceUpTo(int32_t file, int32_t line);

#endif
