/*
 * The unit state of the inliner: every run-wide value that describes the
 * unit now in memory (its function root, the per-function node and block
 * section tables, the file information, the statement positions, the
 * record lists of each dictionary kind with their counters, the constant
 * lookup tables).  Several units are held in memory at once while calls are
 * inlined across them; exactly one of them is current, the others keep their
 * state in their unit record.
 */
#ifndef BORVELKX_MILINLINE_INLINE_UNIT_STATE_H
#define BORVELKX_MILINLINE_INLINE_UNIT_STATE_H

#include <cstdint>

#include "Dict/dict_mgr.h"
#include "MilInline/inline_main.h"

struct CifFileInfo;
struct DictEntry;
struct DictName;

struct InlineUnitState {
    FunctionRecord* root;
    MemSection** tree_sections;
    MemSection** block_sections;
    int32_t function_slots;
    CifFileInfo* file_info;
    uint32_t* statement_positions;
    int32_t* statement_table;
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
    FunctionRecord* function;
    const char* function_name;
    HashTable* csym_tables[DICT_CSYM_TABLES];
};

/* Copies the current unit state into the record, its constant lookup tables
 * left out. */
void Inline_SaveUnitState(InlineUnit* unit);
/* Copies the current constant lookup tables into the record. */
void Inline_SaveConstHashes(InlineUnit* unit);
/* Makes the record's saved state current, its constant lookup tables
 * included (a record never saved makes an empty unit current), and its cif
 * name the current unit file name (the record's copy: the caller gives the
 * run its own name back before the inliner's section goes). */
void Inline_SwitchToUnit(InlineUnit* unit);
/* New constant lookup tables for every unit but the target. */
void Inline_NewConstHashes(InlineUnit* unit, const InlineUnit* target);

/* The unit whose state is current: the one switched to last (the driver sets
 * it to the target before the first switch; none outside the inliner). */
extern InlineUnit* Inline_CurrentUnit;
/* A change to a unit that may not be current: Inline_EnterUnit saves the
 * current unit and makes the given one current, and returns the unit that
 * was current; Inline_LeaveUnit saves the changed unit and makes that one
 * current again.  Between two changes the current unit's run-wide state is
 * the newer copy, so it is saved before another unit is entered.  Without a
 * current unit (none recorded) both leave the state as it is. */
InlineUnit* Inline_EnterUnit(InlineUnit* unit);
void Inline_LeaveUnit(InlineUnit* unit, InlineUnit* previous);

#endif
