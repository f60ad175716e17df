/*
 * Level 1 of the alias analysis beside its points-to sets.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL1_H
#define BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL1_H

/* Every alias of a global Object becomes global, to the closure. */
void al1_MarkGlobals(void);

#endif
