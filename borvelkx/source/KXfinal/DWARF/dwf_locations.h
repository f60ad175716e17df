/*
 * The debug records of the unit's functions, the locations of variables and
 * parameters (single expressions or location lists in .debug_loc), and the
 * address ranges of lexical blocks.
 */
#ifndef BORVELKX_KXFINAL_DWARF_DWF_LOCATIONS_H
#define BORVELKX_KXFINAL_DWARF_DWF_LOCATIONS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DictSymbol;
struct FunctionRecord;

/* One run of code of a statement. */
struct DwfStmtRange {
    uint32_t begin, end;
};

/* The debug record of one function, in emission order. */
struct DwfFunction {
    uint32_t flags;              /* bit 0 interrupt style, bit 1 second style flag, bit 2 no frame information */
    std::string name;
    const DictSymbol* symbol;
    const FunctionRecord* record;
    int32_t dict_no;
    int32_t entry;               /* its debugging entry, -1 none */
    std::string section;         /* its code section */
    uint32_t low, high;
    long line_address_pos;       /* the set_address operand in the line program, -1 none */
    size_t fde;                  /* its frame description, (size_t)-1 none */
    /* the code of each statement: its runs in the order they were written */
    std::map<uint32_t, std::vector<DwfStmtRange>> statements;
    uint32_t max_stmt;
};
std::vector<DwfFunction>& DwfFunctions(void);
DwfFunction* DwfFindFunction(int32_t entry);
DwfFunction* DwfFindFunctionByDict(int32_t dict_no);

/* Records a run [begin, end) of code of statement in the current function. */
void DwfRecordStmtRange(uint32_t statement, uint32_t begin, uint32_t end);
/* The lowest begin and the highest end of a statement's code; false without code. */
bool DwfStmtLow(const DwfFunction& f, uint32_t statement, uint32_t* low);
bool DwfStmtHigh(const DwfFunction& f, uint32_t statement, uint32_t* high);

/* The location file (.debug_loc): entries of begin, end and an expression. */
const std::vector<uint8_t>& DwfLoc_Contents(void);
void DwfLoc_Reset(void);
void DwfWriteLocEntry(uint32_t begin, uint32_t end, const uint8_t* expression, uint32_t length);

/* The expression of one location: a register (location code) or an offset from the frame base. */
std::vector<uint8_t> DwfLocationExpr(bool is_register, int32_t value);
/* The location code of a symbol's own register, 0 none. */
int32_t DwfRegisterLocationCode(int32_t reg);

/* One address range of a variable with one location: a register's location
 * code, or an offset from the frame base. */
struct DwfRange {
    uint32_t begin, end;
    bool is_register;
    int32_t value;
};
struct AllocInfo;
/* The sorted, disjoint ranges that a variable's allocation information gives
 * in the function (memory locations moved by frame_delta to the frame base). */
std::vector<DwfRange> DwfRangesOfAllocInfo(const DwfFunction& f, const AllocInfo* list, int32_t frame_delta);

/* Adds DW_AT_location to a variable's or parameter's entry: 0 nothing, 1 an expression, 2 a list. */
int32_t DwfVariableLocation(int32_t entry);
/* The same for a structure or union, described member by member (frame
 * offsets moved by delta to the frame base). */
int32_t DwfAggregateLocation(int32_t entry, const DwfFunction& f, const DictSymbol* aggregate, int32_t delta);
/* Writes a location list: one entry per interval [cuts[i], cuts[i+1]) with expressions[i]. */
int32_t DwfWriteLocationList(int32_t entry, const std::vector<uint32_t>& cuts,
                             const std::vector<std::vector<uint8_t>>& expressions);

/* Reads the unit's block file (unoptimized units only) and gives every
 * lexical block its address range; unit_end is the end of the unit's code. */
void DwfScopeRanges(uint32_t unit_end);
/* The range of the block at path (child positions from 1) within the
 * function [low, high); false when the block or its range is unknown. */
bool DwfFindScope(uint32_t low, uint32_t high, const std::vector<int32_t>& path, uint32_t* out_low,
                  uint32_t* out_high);

/* The dictionary symbol of a dictionary number, none when absent. */
const DictSymbol* Dwf_FindDictSymbol(int32_t dict_no);

#endif
