/*
 * The hoisting of indexed element addresses out of the loop being reduced,
 * the last step of the induction-variable reduction.
 */
#ifndef BORVELKX_MOPT_REDUC_HOIST_H
#define BORVELKX_MOPT_REDUC_HOIST_H

#include "Dict/attr_mgr.h"

/* The indexed addresses of the loop's list whose base and displacement are
 * invariant are computed once in the preheader into temporaries of
 * pointer_type, and the accesses of one base share one pointer. */
void ReducHoistIndexedAddresses(TypePair pointer_type);

#endif
