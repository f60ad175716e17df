/*
 * Stand-ins for the pipeliner's stages behind options that are off by
 * default and not built yet: the follow-up transformations of the scope
 * leave the pipelined code as it is.
 */
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"

void Swpl_PeelNestedLoops(void) {}
void Swpl_MergeBlocks(void) {}
