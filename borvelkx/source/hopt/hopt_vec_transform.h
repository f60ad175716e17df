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

#endif
