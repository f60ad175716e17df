/*
 * The dummy parameters of the function being expanded: a function with
 * secondary entries reaches every dummy through a per-entry incoming symbol
 * that the entry's prolog copies into a common place, and on PA a value
 * parameter longer than 8 bytes arrives as a pointer to the caller's copy.
 */
#ifndef BORVELKX_PARAMEXPAND_ENTRY_PARAMS_H
#define BORVELKX_PARAMEXPAND_ENTRY_PARAMS_H

struct FunctionRecord;

void ExpandEntryDummyParams(FunctionRecord* function);
void ExpandLongValueDummyParams(FunctionRecord* function);

#endif
