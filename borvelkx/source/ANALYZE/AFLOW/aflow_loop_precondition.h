/*
 * The DO-loop queries the array data-flow analysis reads.  Which references
 * are left out and whether an Object's data flow is analyzed are asked of
 * the loop toolkit (ANALYZE/LOOP/loop_services.h); whether a loop needs its
 * pre-condition is answered here, conservatively: every loop needs it.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_LOOP_PRECONDITION_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_LOOP_PRECONDITION_H

#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/loop_refs.h"

struct Loop;
struct ILNode;

bool Hopt_NeedsPreCondition(const Loop* loop);

#endif
