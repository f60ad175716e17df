/*
 * Saving and restoring the values that describe the unit in memory.
 */
#include "MilGen/unit_globals.h"

#include "BackMain/function_record.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MilGen/cif_unit.h"

// Copies the global variables that describe the current unit into a record and back, and finds the
// source line and file of a statement. Save and restore are mirror lists over the same fields: a
// global missing from one of them would keep the previous unit's value after a switch. Only
// pointers and numbers are copied, so the tables and records they lead to stay shared with the
// record. The position lookup reads these globals too and therefore answers for whichever unit is
// current.
void UnitGlobals_Save(UnitGlobals& s)
{
    s.root = unit_root;
    s.tree_sections = IL_TreeMemTbl;
    s.block_sections = BBlockMemTbl;
    s.function_slots = MaxFncdfNo;
    s.file_info = MilGen_FileInfo;
    s.statement_positions = StatementPositionTable;
    s.statement_table = MilGen_StmtTable;
    s.source_line_flags = SourceLineFlagTable;
    s.source_line_count = SourceLineCount;
    s.number_of_functions = MilGen_NumOfFunctions;
    s.language_code = MilGen_LanguageCode;
    s.source_name = UnitSourceName;
    s.cil_serial = CIL_SerialCounter;
    s.unit_dict = Dict_CurrentUnit;
    s.first_symbol = Dict_FirstSymbol;
    s.last_symbol = Dict_LastSymbol;
    s.symbol_counter = Dict_SymbolCounter;
    s.first_csym = Dict_FirstCsym;
    s.last_csym = Dict_LastCsym;
    s.csym_counter = Dict_CsymCounter;
    s.first_function = Dict_FirstFunction;
    s.last_function = Dict_LastFunction;
    s.function_counter = Dict_FunctionCounter;
    s.first_entry = Dict_FirstEntry;
    s.last_entry = Dict_LastEntry;
    s.entry_counter = Dict_EntryCounter;
    s.first_name = Dict_FirstName;
    s.last_name = Dict_LastName;
    s.name_counter = Dict_NameCounter;
    s.array_counter = Dict_ArrayCounter;
    s.unit_first_function = MilGen_UnitFirstFunction;
    s.unit_first_entry = MilGen_UnitFirstEntry;
    s.unit_first_name = MilGen_UnitFirstName;
}

void UnitGlobals_Restore(const UnitGlobals& s)
{
    unit_root = s.root;
    IL_TreeMemTbl = s.tree_sections;
    BBlockMemTbl = s.block_sections;
    MaxFncdfNo = s.function_slots;
    MilGen_FileInfo = s.file_info;
    StatementPositionTable = s.statement_positions;
    MilGen_StmtTable = s.statement_table;
    SourceLineFlagTable = s.source_line_flags;
    SourceLineCount = s.source_line_count;
    // A saved count of 0, as in a zeroed record, is restored as 1, so this global is never 0 after
    // a restore.
    MilGen_NumOfFunctions = s.number_of_functions ? s.number_of_functions : 1;
    MilGen_LanguageCode = s.language_code;
    UnitSourceName = s.source_name ? s.source_name : "";
    CIL_SerialCounter = s.cil_serial;
    Dict_CurrentUnit = s.unit_dict;
    Dict_FirstSymbol = s.first_symbol;
    Dict_LastSymbol = s.last_symbol;
    Dict_SymbolCounter = s.symbol_counter;
    Dict_FirstCsym = s.first_csym;
    Dict_LastCsym = s.last_csym;
    Dict_CsymCounter = s.csym_counter;
    Dict_FirstFunction = s.first_function;
    Dict_LastFunction = s.last_function;
    Dict_FunctionCounter = s.function_counter;
    Dict_FirstEntry = s.first_entry;
    Dict_LastEntry = s.last_entry;
    Dict_EntryCounter = s.entry_counter;
    Dict_FirstName = s.first_name;
    Dict_LastName = s.last_name;
    Dict_NameCounter = s.name_counter;
    Dict_ArrayCounter = s.array_counter;
    MilGen_UnitFirstFunction = s.unit_first_function;
    MilGen_UnitFirstEntry = s.unit_first_entry;
    MilGen_UnitFirstName = s.unit_first_name;
    IL_ClearNodeFreeLists();
    // Code that creates nodes or blocks after a restore has to choose the sections first, as
    // Inline_ExpandEdge does from the caller's number.
    IL_TreeMemSection = nullptr;
    BBlockMemSection = nullptr;
}

void MilGen_StatementPosition(const ILNode* node, int32_t* line, int32_t* file)
{
    *line = 0;
    *file = 0;
    const ILNode* head = node ? IL_GetStmtHead(node) : nullptr;
    if (!head || !StatementPositionTable)
        return;
    const int32_t n = IL_Word32(head, IL_WORD_STMT_NO);
    // Without file information the count is 0, and the range test below then refuses every number
    // before the table is read.
    const int32_t count = MilGen_FileInfo ? MilGen_FileInfo->NumOfStmts : 0;
    if (n <= 0 || n >= count)
        return;
    *line = (int32_t)(StatementPositionTable[2 * n] >> 8);
    *file = (int32_t)(StatementPositionTable[2 * n + 1] & 0xFFFF);
}
