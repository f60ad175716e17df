/*
 * The structure information table: two per-function associations of words
 * (kind 0 the list-call table, kind 1 the name-list table) that the I/O
 * lowering keeps while the parameter expansion runs on a function.
 */
#ifndef BORVELKX_PARAMEXPAND_STRUCT_INFO_TABLE_H
#define BORVELKX_PARAMEXPAND_STRUCT_INFO_TABLE_H

#include <cstdint>

void PE_OpenStructInfoTable(void);
void PE_CloseStructInfoTable(void);
void PE_StructInfoRegister(uintptr_t key, uintptr_t value, int32_t kind);
uintptr_t PE_StructInfoLookup(uintptr_t key, int32_t kind);

#endif
