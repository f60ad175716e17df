/*
 * Which constants storage allocation places in a literal pool.
 */
#ifndef BORVELKX_STORAGE_STORAGE_LITERALS_H
#define BORVELKX_STORAGE_STORAGE_LITERALS_H

struct Csym;

/* False for an integer constant of at most 4 bytes, which the code loads as an
 * immediate; true for every other constant. */
bool Storage_ConstNeedsLiteral(const Csym* constant);

/* Settles the unit's integer-constant chain before the parameter expansion. */
void Storage_PruneIntConstChain(void);

#endif
