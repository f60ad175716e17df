/*
 * The loop optimizer's modulo analysis: the periodic model of an outer loop
 * whose inner loops start at remainders of its index, and the alignment of
 * an array reference's element.  The array data-flow analysis below asks
 * both through the hooks this analysis installs
 * (ANALYZE/AFLOW/aflow_modulo_hooks.h).
 */
#ifndef BORVELKX_MODLOOP_MODLOOP_ANALYSIS_H
#define BORVELKX_MODLOOP_MODLOOP_ANALYSIS_H

#include <cstdint>
#include <vector>

struct Loop;
struct ILNode;

/* A loop whose inner loops start at remainders of its index: its constant
 * start and step, the statements that take a remainder of the index, and
 * the period after which the remainders repeat. */
struct ModLoop_Candidate {
    int32_t Initial;
    int32_t Step;
    int32_t Period;
    std::vector<ILNode*> Statements;
};
/* The candidate test of the model: an outer loop of DO form counting by a
 * constant from a constant, whose index keeps its sign, whose every
 * remainder of the index is by a constant and folds to a constant at the
 * start value, and which starts an inner loop at such a remainder. */
bool ModLoop_CheckLoop(Loop* loop, ModLoop_Candidate* candidate);

/* 1 with the model loop in *model when a model of the loop was built,
 * else 0 and *model null.  The model runs after the loop: one of its
 * iterations runs the loop's body once for each remainder of the period,
 * with the index advanced in each and the remainders folded to constants,
 * and counts the index by the period times the step. */
int32_t ModLoop_CreateModel(Loop* loop, Loop** model);
/* The body copy (0 to the period - 1) of the model that holds the block;
 * -1 when the block is no block of a model. */
struct BBlock;
int32_t ModLoop_Copy_Of_Block(const Loop* model, const BBlock* block);
/* Removes a model ModLoop_CreateModel built: the graph is as it was. */
void ModLoop_DeleteModel(Loop* model);

/* The element address of the reference modulo *unit (4 or 8) is *offset;
 * false when it is not known. */
bool Hopt_ComputeBoundaryInfo(const ILNode* reference, int8_t* unit, int8_t* offset);

/* Hands the model and the alignment to the array data-flow analysis below
 * (AFlow_InstallModuloHooks); the back end's start-up calls it. */
void ModLoop_InstallHooks(void);

/* Greatest common divisor and least common multiple of two non-negative
 * numbers by walking the factors of the smaller one; an argument below 2
 * counts as having no factor, so the divisor of 0 and x is 1 and the
 * multiple x. */
int32_t Hopt_Gcd(int32_t a, int32_t b);
int32_t Hopt_Lcm(int32_t a, int32_t b);

#endif
