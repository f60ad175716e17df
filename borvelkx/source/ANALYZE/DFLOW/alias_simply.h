/*
 * The simple answer of level 2 for a function with very many pointers.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_ALIAS_SIMPLY_H
#define BORVELKX_ANALYZE_DFLOW_ALIAS_SIMPLY_H

#include <cstdint>

/* Whether level 2 gives the simple answer for a function of this many
 * pointers (dflow,output_alias_simply at least 1 and more pointers than
 * dflow,max_pointers_to_output_alias_simply). */
bool Alias_Output_Simply_Applies(int32_t pointers);
/* Every Object but the plain arithmetic locals and temporaries becomes
 * unoptimizable, may alias any of them and is global; the function's list
 * of targets names them all.  The aliases already made stay. */
void output_Alias_Simply(void);

#endif
