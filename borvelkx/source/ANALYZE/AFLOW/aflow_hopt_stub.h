/*
 * The loop optimizer's queries that the array data-flow analysis reads and
 * that the loop optimizer does not offer yet, under their own names: until
 * it keeps marks and pre-condition tests, no reference is left out, every
 * loop is taken as needing its pre-condition.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_HOPT_STUB_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_HOPT_STUB_H

struct Loop;
struct Object;
struct ILNode;

bool Hopt_IsRefInMarkedSets(const ILNode* reference);
bool Hopt_NeedsPreCondition(const Loop* loop);

#endif
