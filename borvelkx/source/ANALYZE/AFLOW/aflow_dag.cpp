/*
 * Array dependences between two references for the low-level checks.  No
 * array dependence information is made yet, so every pair may depend on each
 * other in every direction (flow, anti and output), at an unknown distance:
 * the checks that ask then keep both statements where they are, and the
 * dependence DAG orders them every way.
 */
#include "ANALYZE/AFLOW/aflow_dag.h"

int Get_Array_Dependence_For_DAG(const ILNode* a, const ILNode* b, int64_t* distance)
{
    (void)a;
    (void)b;
    if (distance)
        *distance = AFLOW_DISTANCE_UNKNOWN;
    return AFLOW_DEP_FLOW | AFLOW_DEP_ANTI | AFLOW_DEP_OUTPUT;
}
