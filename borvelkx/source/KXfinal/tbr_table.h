/*
 * TBR function tables: the functions that are called through the table base
 * register, collected per table group, the 4-byte entries of their tables
 * ("$TBR" and the group's section name), the entry labels ("$" and the
 * function's assembler name) with their imports and exports, and the names
 * and offsets that the call writers need.
 */
#ifndef BORVELKX_KXFINAL_TBR_TABLE_H
#define BORVELKX_KXFINAL_TBR_TABLE_H

#include <cstdint>
#include <string>

struct DictSymbol;

void Tbr_ResetUnit(void);
void Tbr_NoteImport(const DictSymbol* function);
void Tbr_NoteExport(const DictSymbol* function);
void Tbr_AddMember(const DictSymbol* function);
/* pass 0 sizes the tables (object layout pass), pass 1 writes them. */
void Tbr_WriteTables(int32_t pass);
/* 1: the .IMPORT lines of the entry labels, otherwise the .EXPORT lines. */
void Tbr_WriteImportExport(int32_t which);
void Tbr_DefineEntryLabel(const DictSymbol* function);
void Tbr_SectionName(std::string* name, const DictSymbol* function);
void Tbr_EntryLabel(std::string* label, const DictSymbol* function);
int32_t Tbr_EntryOffset(const DictSymbol* function);
/* True when name is "$TBR" and the section name of one of the unit's groups. */
bool Tbr_IsTableSection(const char* name);

/* Whether a function goes through a table, and whether its slot is fixed. */
bool Tbr_IsMember(const DictSymbol* function);
bool Tbr_HasFixedSlot(const DictSymbol* function);

#endif
