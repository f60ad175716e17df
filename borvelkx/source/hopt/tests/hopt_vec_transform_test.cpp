/* The vector-library transformation's plans: which loop each statement
 * runs in once the groups' records stand at their cuts, the lifetime
 * positions its work arrays are chosen by, the order of the records, and
 * how far out the loops made may be put. */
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

/* The bound only falls: a loop never goes further out than one before it,
 * so the loops put in front of an enclosing loop keep their order. */
TEST(VecTransformPlan, OutwardLevels)
{
    using G = VecMoveGroup;
    using R = VecMoveRecord;
    struct Case {
        const char* name;
        int32_t available;
        std::vector<G> groups;
        std::vector<int32_t> segment;
        std::vector<std::vector<int32_t>> records;
    } cases[] = {
        {"one record free to go out", 2, {G{false, {}, {R{2, false, {}}}}}, {2}, {{2}}},
        {"no enclosing loop to go to", 1, {G{false, {}, {R{1, false, {}}}}}, {1}, {{1}}},
        {"the record's own levels bound it", 3, {G{false, {}, {R{2, false, {}}}}}, {3}, {{2}}},
        {"a statement ahead of the cut that stays stops the move", 3,
         {G{false, {3, 1}, {R{3, false, {}}}}}, {1}, {{1}}},
        {"the segment lowers the bound", 3, {G{false, {2}, {R{3, false, {}}}}}, {2}, {{2}}},
        {"a group that may not move stops it and every later one", 3,
         {G{true, {}, {R{3, false, {}}}}, G{false, {}, {R{3, false, {}}}}}, {1, 1}, {{1}, {1}}},
        {"a passed definition keeps the record and ends the move", 3,
         {G{false, {}, {R{3, true, {}}, R{3, false, {}}}}, G{false, {}, {R{3, false, {}}}}}, {3, 1}, {{1, 1}, {1}}},
        {"a record goes no further than its grouped predecessor", 3,
         {G{false, {}, {R{2, false, {}}}}, G{false, {}, {R{3, false, {0}}}}}, {3, 2}, {{2}, {2}}},
        {"a predecessor not yet placed counts as staying", 3,
         {G{false, {}, {R{3, false, {1}}, R{3, false, {}}}}}, {3}, {{1, 1}}},
        {"later groups stop once the bound is below 2", 3,
         {G{false, {}, {R{1, false, {}}}}, G{false, {}, {R{3, false, {}}}}}, {3, 1}, {{1}, {1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VecMoveChoice choice = Vec_ChooseOutwardLevels(c.available, c.groups);
        EXPECT_EQ(choice.segment, c.segment);
        EXPECT_EQ(choice.records, c.records);
    }
}

} // namespace
