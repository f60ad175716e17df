/* The vector-library transformation's plans: which loop each statement
 * runs in once the groups' records stand at their cuts, the lifetime
 * positions its work arrays are chosen by, and the order of the records. */
#include <gtest/gtest.h>

#include <vector>

#include "hopt/hopt_vec_transform.h"

namespace {

struct PlanCase {
    const char* name;
    int32_t statements;
    std::vector<VecGroupPlan> groups;
    std::vector<int32_t> order;
    std::vector<int32_t> part;
    int32_t loops;
    std::vector<int32_t> positions;
};

const PlanCase plan_cases[] = {
    {"record moved to the top", 4, {{0, {2}}}, {2, 0, 1, 3}, {1, 1, 0, 1}, 2, {3, 3, 2, 3}},
    {"record at its own cut", 4, {{2, {2}}}, {0, 1, 2, 3}, {0, 0, 1, 2}, 3, {1, 1, 2, 3}},
    {"record moved down to a later cut", 4, {{2, {0}}}, {1, 0, 2, 3}, {1, 0, 2, 2}, 3, {2, 1, 3, 3}},
    {"last statement a record", 4, {{3, {3}}}, {0, 1, 2, 3}, {0, 0, 0, 1}, 2, {1, 1, 1, 2}},
    {"two groups, the second with two records",
     6,
     {{0, {1}}, {3, {3, 5}}},
     {1, 0, 2, 3, 5, 4},
     {1, 0, 1, 2, 4, 3},
     5,
     {3, 2, 3, 4, 6, 5}},
    {"no group", 3, {}, {0, 1, 2}, {0, 0, 0}, 1, {1, 1, 1}},
};

TEST(VecTransformPlan, LoopsOfAnArrangement)
{
    for (const PlanCase& c : plan_cases) {
        SCOPED_TRACE(c.name);
        const VecArrangement a = Vec_Arrange(c.statements, c.groups);
        EXPECT_EQ(a.order, c.order);
        EXPECT_EQ(a.part, c.part);
        EXPECT_EQ(a.loops, c.loops);
    }
}

/* A statement's position is that of the group it runs ahead of, a record's
 * its own, and the statements after every group share one past them all:
 * two statements in different loops never share a position. */
TEST(VecTransformPlan, LifetimePositions)
{
    for (const PlanCase& c : plan_cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int32_t> positions = Vec_Positions(c.statements, c.groups);
        EXPECT_EQ(positions, c.positions);
        const VecArrangement a = Vec_Arrange(c.statements, c.groups);
        for (int32_t x = 0; x < c.statements; ++x)
            for (int32_t y = 0; y < c.statements; ++y)
                EXPECT_EQ(a.part[(size_t)x] == a.part[(size_t)y], positions[(size_t)x] == positions[(size_t)y])
                    << x << " and " << y;
    }
}

TEST(VecTransformPlan, RecordOrder)
{
    struct Case {
        const char* name;
        std::vector<std::vector<int32_t>> preds;
        std::vector<int32_t> order;
    } cases[] = {
        {"extraction order when free", {{}, {}, {}}, {0, 1, 2}},
        {"a record after the one it follows", {{1}, {}, {}}, {1, 0, 2}},
        {"a chain backwards", {{1}, {2}, {}}, {2, 1, 0}},
        {"a cycle is left out", {{1}, {0}, {}}, {2}},
        {"a record following a left-out one is left out", {{1}, {0}, {1}}, {}},
        {"a predecessor out of range is never placed", {{7}, {}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Vec_TopologicalOrder(c.preds), c.order);
    }
}

} // namespace
