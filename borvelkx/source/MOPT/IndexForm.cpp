/*
 * The index-form rewrites of the scope (BYTE_INDEX, INDIRECT and index additions).
 * Not built yet: the driver's call changes nothing.  The pass replaces this
 * file when it lands.
 */
#include "MOPT/moptcom.h"

void ChangeIndexToIndirectAfterReduction(Loop*) {}
void ChangeAllIndexToIndirect(void) {}
void MergeIndexOperandsIntoAdd(void) {}
void UnmergeIndexAddOperands(void) {}
