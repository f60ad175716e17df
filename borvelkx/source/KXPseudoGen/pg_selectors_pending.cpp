/*
 * Stand-ins of the node selectors that are not built yet.  Each ends the run
 * with an internal error that names the node kind it was handed, so that a
 * function that needs one is never taken for generated.  A selector that is
 * built moves out of this file into its own.
 */
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_selectors.h"

int32_t PGDspNode(ILNode* expression, ILNode* /*destination*/) { PG_NoSelector(expression, "PGDspNode"); }
int32_t PGDspRepeatNode(ILNode* expression) { PG_NoSelector(expression, "PGDspRepeatNode"); }
