/*
 * The vector-library transformation: the innermost loop of a nest is cut
 * so that every operation a vector routine can take over (as the vec_lib_*
 * options select) stands alone in a loop of its own.  Each such operation
 * is extracted into an assignment of its own (to a temporary when it is
 * only part of a statement), the extracted statements are ordered and
 * gathered into groups at cut points, the temporaries whose value crosses
 * a cut become work arrays, and the loop is distributed.  Every arrangement
 * is checked against the dependences of the loop before anything moves.
 */
#ifndef BORVELKX_HOPT_HOPT_VEC_TRANSFORM_H
#define BORVELKX_HOPT_HOPT_VEC_TRANSFORM_H

#include <cstdint>
#include <vector>

struct Loop;

/* 1 when the loop was distributed; *result is the nest, or the first new
 * loop when that has the nest's parent. */
int Vec_Transformation(Loop* nest, Loop** result);

/* The loops an arrangement makes: the statements of the body (the update
 * aside), in order, and the groups, each a cut (the index of the statement
 * its records stand before) and its records (statement indices).  part[k]
 * is the loop, counted from 0 in running order, that statement k runs in,
 * and order the statements in their new running order.  Records of a group
 * go to loops of their own; the statements between two cuts share one. */
struct VecArrangement {
    std::vector<int32_t> part;
    std::vector<int32_t> order;
    int32_t loops = 0;
};
struct VecGroupPlan {
    int32_t cut;
    std::vector<int32_t> records;
};
VecArrangement Vec_Arrange(int32_t statements, const std::vector<VecGroupPlan>& groups);

/* The positions of the work-array lifetimes: each group's cut and then each
 * of its records, from 1; a statement ahead of a group takes the group's
 * position, a record its own, and those after the last group the position
 * after every other. */
std::vector<int32_t> Vec_Positions(int32_t statements, const std::vector<VecGroupPlan>& groups);

/* The order of the records: repeatedly the first one, in extraction order,
 * not placed yet whose predecessors all are; those caught in a cycle are
 * left out. */
std::vector<int32_t> Vec_TopologicalOrder(const std::vector<std::vector<int32_t>>& preds);

/* The outward move's choice over the loops an arrangement makes.  Each
 * group gives how many loops out each statement ahead of its cut could go
 * by itself (1: it stays; at most the levels available), whether the group
 * may move at all, and per record its own levels, whether its move into
 * the group passed a definition, and its predecessors (record numbers
 * counted over all groups in order).  Walking the groups in order with a
 * bound that only falls, a group's segment loop takes the least level of
 * its statements; a record goes no further out than the bound, its own
 * levels and its grouped predecessors; a passed definition keeps the
 * record in the loop and ends the move.  Levels: 1 where the loop stood,
 * n before the loop n - 1 levels out. */
struct VecMoveRecord {
    int32_t levels = 1;
    bool passed_def = false;
    std::vector<int32_t> preds;
};
struct VecMoveGroup {
    bool fixed = false;
    std::vector<int32_t> segment;
    std::vector<VecMoveRecord> records;
};
struct VecMoveChoice {
    std::vector<int32_t> segment;               /* per group */
    std::vector<std::vector<int32_t>> records;  /* per group, per record */
};
VecMoveChoice Vec_ChooseOutwardLevels(int32_t available, const std::vector<VecMoveGroup>& groups);

#endif
