/*
 * The loop optimizer's queries that the array data-flow analysis reads and
 * that the loop optimizer does not offer yet, under their own names: until
 * it keeps pre-condition tests, every loop is taken as needing its
 * pre-condition.  Which references are left out is the loop optimizer's own
 * query (asked through ANALYZE/LOOP/loop_services.h).  Whether an Object's data flow
 * is analyzed is the loop optimizer's own query.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_HOPT_STUB_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_HOPT_STUB_H

#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/loop_refs.h"

struct Loop;
struct ILNode;

bool Hopt_NeedsPreCondition(const Loop* loop);

#endif
