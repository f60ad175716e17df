/*
 * The debug records of the unit's functions, the locations of variables and
 * parameters (single expressions or location lists in .debug_loc), and the
 * address ranges of lexical blocks.
 */
#ifndef BORVELKX_KXFINAL_DWF_LOCATIONS_H
#define BORVELKX_KXFINAL_DWF_LOCATIONS_H

#include <cstdint>
#include <string>
#include <vector>

struct DictSymbol;
struct FunctionRecord;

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
};
std::vector<DwfFunction>& DwfFunctions(void);
DwfFunction* DwfFindFunction(int32_t entry);
DwfFunction* DwfFindFunctionByDict(int32_t dict_no);

/* The location file (.debug_loc): entries of begin, end and an expression. */
const std::vector<uint8_t>& DwfLoc_Contents(void);
void DwfLoc_Reset(void);
void DwfWriteLocEntry(uint32_t begin, uint32_t end, const uint8_t* expression, uint32_t length);

/* The expression of one location: a register (location code) or an offset from the frame base. */
std::vector<uint8_t> DwfLocationExpr(bool is_register, int32_t value);
/* The location code of a symbol's own register, 0 none. */
int32_t DwfRegisterLocationCode(int32_t reg);

/* Adds DW_AT_location to a variable's or parameter's entry: 0 nothing, 1 an expression, 2 a list. */
int32_t DwfVariableLocation(int32_t entry);

/* The range of the block at path within the function [low, high); false when unknown. */
bool DwfFindScope(uint32_t low, uint32_t high, const std::vector<int32_t>& path, uint32_t* out_low,
                  uint32_t* out_high);

/* The dictionary symbol of a dictionary number, none when absent. */
const DictSymbol* Dwf_FindDictSymbol(int32_t dict_no);

#endif
