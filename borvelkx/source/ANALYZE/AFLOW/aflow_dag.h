/*
 * The dependence question that the low-level node checks ask of the array
 * data-flow analysis: may two memory references depend on each other, and
 * at which distance.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_DAG_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_DAG_H

#include <cstdint>

struct ILNode;

/* The distance written when it is not known. */
constexpr int64_t AFLOW_DISTANCE_UNKNOWN = INT64_MIN;

/* Directions of a dependence in the answer. */
enum { AFLOW_DEP_FLOW = 1, AFLOW_DEP_ANTI = 2, AFLOW_DEP_OUTPUT = 4 };

/* The set of directions in which the references a and b may depend on each
 * other (0 when they cannot); *distance (may be null) gets their distance,
 * AFLOW_DISTANCE_UNKNOWN when unknown. */
int Get_Array_Dependence_For_DAG(const ILNode* a, const ILNode* b, int64_t* distance);

#endif
