/*
 * What the label table's build and its creators share: the module state, the
 * text and entry allocation, the insertion, and one creator per category.
 */
#ifndef BORVELKX_KXFINAL_LABEL_TABLE_INTERNAL_H
#define BORVELKX_KXFINAL_LABEL_TABLE_INTERNAL_H

#include "KXfinal/label_table.h"

#include <cstdint>
#include <initializer_list>
#include <string>

enum LabelSerial {
    LS_CO, LS_EN, LS_EF, LS_IN, LS_BS, LS_TDB, LS_DT, LS_TDD, LS_VD, LS_EX, LS_TDE, LS_CM, LS_TDC, LS_LLB,
    LS_COUNT
};

struct LabelTableState {
    int32_t expected_size;
    int32_t entry_count;
    int32_t serial[LS_COUNT];
    LabelTableEntry* private_static;
    int32_t toc_data_seen;
    const char* prefix;
};
extern LabelTableState LT;

char* LT_Text(const char* text);
const char* LT_Join(std::initializer_list<const char*> parts);
LabelTableEntry* LT_NewEntry(void);
void LT_Insert(uintptr_t key, LabelTableEntry* entry, bool count);
bool LT_IsCalled(const DictSymbol* symbol);

/* The dispatcher: every symbol of the list, or the first one alone when single. */
void LabelTable_AddSymbolList(DictSymbol* first, bool single = false);
void LabelTable_AddConstantPool(Csym* first, int32_t kind);
void LabelTable_AddExternFunction(DictSymbol* symbol);
void LabelTable_AddExternData(DictSymbol* symbol);
/* The minimum TOC's section entry and the entry of the TOC base (small_toc). */
void LabelTable_AddTocBase(void);
void LabelTable_ShareWithMembers(const DictSymbol* first, LabelTableEntry* entry);

#endif
