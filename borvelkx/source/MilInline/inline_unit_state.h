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
#include "MilGen/unit_globals.h"
#include "MilInline/inline_main.h"

/* the unit's values, and the function being worked on */
struct InlineUnitState : UnitGlobals {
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
