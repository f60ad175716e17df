/*
 * Literal needs of constants: an integer of at most four bytes is built by the
 * instructions that use it, every other constant is loaded from a literal.
 */
#include "Storage/storage_literals.h"

#include "Dict/dict_mgr.h"
#include "Storage/location.h"

bool Storage_ConstNeedsLiteral(const Csym* constant) { return Loc_NeedsLiteral(constant) != 0; }

/* Before the parameter expansion the integer constants made since the chain
 * was last settled leave it unless they are wider than four bytes. */
void Storage_PruneIntConstChain(void) { Loc_DropSmallIntConstantsAll(); }
