/*
 * The run-wide values that describe the unit now in memory: its function
 * root, the per-function node and block section tables, the file
 * information, the statement positions, and the record lists of each
 * dictionary kind with their counters.  The inliner and the
 * interprocedural framework both keep several units and switch between
 * them by saving and restoring these.
 */
#ifndef BORVELKX_MILGEN_UNIT_GLOBALS_H
#define BORVELKX_MILGEN_UNIT_GLOBALS_H

#include <cstdint>

struct FunctionRecord;
struct MemSection;
struct CifFileInfo;
struct UnitDict;
struct DictSymbol;
struct Csym;
struct DictEntry;
struct DictName;

struct UnitGlobals {
    FunctionRecord* root;
    MemSection** tree_sections;
    MemSection** block_sections;
    int32_t function_slots;
    CifFileInfo* file_info;
    uint32_t* statement_positions;
    int32_t* statement_table;
    uint32_t* source_line_flags;
    int32_t source_line_count;
    int32_t number_of_functions;
    int32_t language_code;
    const char* source_name;
    int32_t cil_serial;
    UnitDict* unit_dict;
    DictSymbol* first_symbol;
    DictSymbol* last_symbol;
    int32_t symbol_counter;
    Csym* first_csym;
    Csym* last_csym;
    int32_t csym_counter;
    FunctionRecord* first_function;
    FunctionRecord* last_function;
    int32_t function_counter;
    DictEntry* first_entry;
    DictEntry* last_entry;
    int32_t entry_counter;
    DictName* first_name;
    DictName* last_name;
    int32_t name_counter;
    int32_t array_counter;
    FunctionRecord* unit_first_function;
    DictEntry* unit_first_entry;
    DictName* unit_first_name;
};

/* the current unit's values into the record */
void UnitGlobals_Save(UnitGlobals& g);
/* the record's values made current (an empty record makes an empty unit);
 * the node free lists are cleared and no node or block section is current,
 * so nodes freed in one unit's sections are never handed out in another's */
void UnitGlobals_Restore(const UnitGlobals& g);

#endif
