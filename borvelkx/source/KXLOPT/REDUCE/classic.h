/*
 * Dead-code removal on reference points, for the register leaves that carry
 * the data flow after allocation (lopt,opt_reg), and the test of a named
 * variable that the passes on reference points may rewrite.
 */
#ifndef BORVELKX_KXLOPT_REDUCE_CLASSIC_H
#define BORVELKX_KXLOPT_REDUCE_CLASSIC_H

struct DictSymbol;
struct ILNode;

void DeadCodeRemovalOnRefs(void);

/* A LIL_OPT_ID leaf whose symbol (behind its alias links) is a variable of
 * its own: no member of a structure or union (its storage is the
 * aggregate's), not volatile and its address not taken (such a variable may
 * be read or written where the data flow does not see it). */
bool LoptIsOwnNamedVariable(const ILNode* leaf);
/* The symbol of a LIL_OPT_ID leaf behind its alias links, null for another
 * leaf or one without a symbol. */
const DictSymbol* LoptVariableSymbol(const ILNode* leaf);

#endif
