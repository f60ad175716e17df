/*
 * Loop permutation: the loops of a perfect nest are put in the order whose
 * memory accesses cost least (or, with loop_carried_dependence_permutation,
 * about as little while a loop that carries no dependence stands further
 * out), or in the order an interchange directive asks for, when the nest's
 * dependence vectors allow that order.  Loops whose bounds do not depend on
 * one another trade their controls; otherwise the order's permutation
 * matrix goes to the unimodular transformation.
 *
 * A nest that would first have to be made perfect is not permuted: the
 * distribution that makes nests perfect is not part of this pass.
 */
#ifndef BORVELKX_HOPT_HOPT_PERMUTATION_H
#define BORVELKX_HOPT_HOPT_PERMUTATION_H

#include <cstdint>
#include <string>
#include <vector>

struct DEP_Vector_Set;
struct IntVector;
struct Loop;

/* Every order of n levels (element k the new level of level k), n! of them,
 * the identity first: position p takes in turn each of the levels p..n by
 * exchange with it, the first choice no exchange. */
std::vector<IntVector*> Hopt_EnumerateLoopOrders(int32_t n);

/* 1 when the nest was permuted, else 0.  result is set to the nest, which
 * stays the nest's outer loop record. */
int Loop_Permutation(Loop* nest, Loop** result);

/* Walking each vector's levels in the new order (element k of the order is
 * the new level of level k), the first lower distance bound that is not 0 is
 * above 0.  No set fails. */
bool Hopt_OrderKeepsDependences(const DEP_Vector_Set* set, const IntVector* order);
/* The same on the nest's vector set: an approximate set that passes
 * decides; otherwise the set is computed again, and once more without the
 * reduction scalars of the innermost loop. */
bool Hopt_IsPermutationLegal(Loop* nest, const IntVector* order);

/* --- interchange directives ---------------------------------------------------- */
/* The pattern ("3:1:2": the k-th number names, counting from the innermost,
 * the loop that goes to the k-th position from the innermost) for a nest of
 * n loops, as levels: element k the new position, from the outermost, of
 * the loop at level k.  False for a number out of 1..n, a repeated one,
 * fewer than n numbers or a character other than a digit or ':'. */
bool Hopt_ParseInterchangePattern(const char* pattern, int32_t n, IntVector* levels);
/* Spreads the directive of the directive loop over its nest (once: a nest
 * level already given stays); false when the directives were cleared and
 * no order is wanted. */
bool Hopt_DistributeInterchangeDirective(Loop* directive);
enum { HOPT_WANTED_NONE = 0, HOPT_WANTED_ORDER = 1, HOPT_WANTED_REJECTED = -1 };
/* The order of top's levels that the distributed directive wants, or none
 * (every position 9999), or a rejection of the directive. */
int32_t Hopt_WantedInterchangeOrder(Loop* top, Loop* directive, IntVector** order);

/* --- ranking ------------------------------------------------------------------- */
struct AccessCost;
struct HoptPermCandidate {
    IntVector* order;
    AccessCost* cost; /* null for the directive's order */
    int32_t key;      /* 0, or n - k + 1 for the outermost new level k that carries nothing */
    int32_t valid;
};
/* a ranks before b: by access cost, or with by_dependence among valid
 * candidates of about the same total by the larger key first, valid ones
 * before invalid ones. */
bool Hopt_RanksBefore(const HoptPermCandidate& a, const HoptPermCandidate& b, bool by_dependence);
/* The key of an order over the nest's vector set: d - k + 1 for the first
 * new level k (below d) whose loop no vector carries (upper bound above 0). */
int32_t Hopt_OrderDependenceKey(const DEP_Vector_Set* set, const IntVector* order);
/* The outermost-length check for the loop now at a level (length now, -1
 * unknown) and the loop the order moves there (moved; the same loop when
 * same), free when the loop now there carries nothing. */
bool Hopt_OutermostLengthPasses(int64_t now, int64_t moved, bool same, bool free);
/* The length the checks go by: the constant trip count, else the loop's
 * LOOP directive value, else -1 (not known). */
int64_t Hopt_PermutationLoopLength(const Loop* loop);

/* --- what a simple interchange leaves behind ------------------------------------ */
/* The argument of the loop message for a deep interchange: "[a, b, ...]",
 * for the new levels from the innermost out, each loop counted from the
 * innermost of the old nest. */
std::string Hopt_InterchangeMessageText(const IntVector* inverse);
/* The history text of the nest (its loops' control-variable names from the
 * outermost, or their numbers when one has no name) before "->" after the
 * interchange that inverse (new level to old level) describes. */
std::string Hopt_InterchangeHistoryText(const Loop* nest, const IntVector* inverse);

#endif
