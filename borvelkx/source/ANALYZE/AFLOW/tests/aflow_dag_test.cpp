// Without the array analysis (option execute of group aflow off, or no
// references to tell apart) every pair of references depends in every
// direction at an unknown distance.
#include "ANALYZE/AFLOW/aflow_dag.h"

#include <gtest/gtest.h>

TEST(AflowDagTest, EveryDirectionAtAnUnknownDistance)
{
    int64_t distance = 0;
    EXPECT_EQ(Get_Array_Dependence_For_DAG(nullptr, nullptr, &distance), AFLOW_DEP_FLOW | AFLOW_DEP_ANTI | AFLOW_DEP_OUTPUT);
    EXPECT_EQ(distance, AFLOW_DISTANCE_UNKNOWN);
    EXPECT_EQ(Get_Array_Dependence_For_DAG(nullptr, nullptr, nullptr), 7);
}
