/*
 * The unit writer of the back end: the MIL of every function of the current
 * unit is turned back into CIL trees, one labelled statement list per group of
 * basic blocks, and the unit (dictionary and trees) is written as a unit file
 * that the unit reader reads again.
 */
#ifndef BORVELKX_DEBUGGER_MIL_TO_CIL_H
#define BORVELKX_DEBUGGER_MIL_TO_CIL_H

#include <cstdint>
#include <vector>

struct CILNode;
struct FunctionRecord;

/* Converts the current unit and writes it to the file; returns.  An empty name
 * converts and writes nothing. */
void MilToCil_WriteUnit(const char* file_name);
/* The same, then ends the process with exit code 0. */
[[noreturn]] void MilToCil_WriteUnitAndExit(const char* file_name);

/* What the conversion hands to the file writer: the CIL trees of the unit, by
 * the record they belong to.  Every pointer field of the dictionary records and
 * of the nodes is turned into a reference while the file is written; the
 * records themselves are left as they are. */
struct MilToCil_Trees {
    std::vector<std::pair<const void*, CILNode*>> symbol_inits;   /* symbol, its initializer */
    std::vector<std::pair<const void*, CILNode*>> constant_inits; /* aggregate constant, its tree */
    std::vector<std::pair<FunctionRecord*, CILNode*>> bodies;     /* function, its FNCDF tree */
    int32_t temp_base;                                            /* largest TEMP number + 1 */
};

/* Writes the current unit's dictionary and the trees (Debugger/cif_write). */
void MilToCil_WriteFile(const char* file_name, const MilToCil_Trees& trees);

#endif
