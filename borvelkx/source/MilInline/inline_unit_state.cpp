/*
 * Saving and switching the unit state of the inliner (see inline_unit_state.h).
 */
#include "MilInline/inline_unit_state.h"

#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "CIL_Tree/cil_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MilInline/inline_graph.h"

InlineUnit* Inline_CurrentUnit;

namespace {

InlineUnitState* state_of(InlineUnit* unit)
{
    if (!unit->state)
        unit->state = static_cast<InlineUnitState*>(AllocSectionMemZero(Inline_MemSection, (int32_t)sizeof(InlineUnitState)));
    return unit->state;
}

} // namespace

void Inline_SaveUnitState(InlineUnit* unit)
{
    InlineUnitState& s = *state_of(unit);
    UnitGlobals_Save(s);
    s.function = current_function;
    s.function_name = current_function_name;
    unit->root = unit_root;
}

void Inline_SaveConstHashes(InlineUnit* unit) { Dict_GetCsymTables(state_of(unit)->csym_tables); }

void Inline_SwitchToUnit(InlineUnit* unit)
{
    const InlineUnitState& s = *state_of(unit);
    UnitGlobals_Restore(s);
    current_function = s.function;
    current_function_name = s.function_name;
    Dict_SetCsymTables(s.csym_tables);
    CmdLine_UnitFileName = unit->cif_name;
    Inline_CurrentUnit = unit;
}

InlineUnit* Inline_EnterUnit(InlineUnit* unit)
{
    /* without a current unit (no unit list) the unit in memory is the one */
    InlineUnit* const previous = Inline_CurrentUnit;
    if (previous && previous != unit) {
        Inline_SaveUnitState(previous);
        Inline_SwitchToUnit(unit);
    }
    return previous;
}

void Inline_LeaveUnit(InlineUnit* unit, InlineUnit* previous)
{
    if (!previous)
        return;
    Inline_SaveUnitState(unit);
    if (previous != unit)
        Inline_SwitchToUnit(previous);
}

void Inline_NewConstHashes(InlineUnit* unit, const InlineUnit* target)
{
    if (unit == target)
        return;
    Dict_NewCsymTables(Inline_MemSection);
    Inline_SaveConstHashes(unit);
}
