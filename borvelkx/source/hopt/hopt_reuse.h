/*
 * Reuse of the array references of a loop nest and the memory traffic of a
 * loop order.  The references of the deepest inner loop are grouped into
 * uniformly generated sets: references of one array whose subscripts have
 * the same linear part (the access matrix, one row per dimension and one
 * column per nest level) and differ only in their constant offsets.  Each set
 * knows at which levels it is reused in time (it does not move with the
 * loop), in space (it moves along its last dimension only) and as a group
 * (another member reaches the same line).  A loop order is priced as a memory
 * cost and a cache cost with the strides of its levels, and two prices are
 * compared with a tolerance.
 */
#ifndef BORVELKX_HOPT_HOPT_REUSE_H
#define BORVELKX_HOPT_HOPT_REUSE_H

#include <cstdint>

#include "BackMain/bit_set.h"

struct ArrayDict;
struct ILNode;
struct IntMatrix;
struct IntVector;
struct Loop;
struct Object;

/* A reference of a set and its constant offsets (one per dimension). */
struct UniformSetMember {
    UniformSetMember* next;
    ILNode* reference;
    IntVector* offset;
};

struct UniformSet {
    UniformSet* next;
    Object* object;
    int32_t levels;     /* columns of the matrix: the depth of the nest */
    int32_t dimensions; /* rows */
    IntMatrix* matrix;
    UniformSetMember* members; /* the most recently found first */
    const ArrayDict* shape;    /* the array symbol's dimension records, or null */
    int32_t element_size;      /* bytes */
    Loop* nest;
    int32_t unused;
    /* sets over the levels 1 .. levels */
    BitSet* temporal; /* a subset of spatial */
    BitSet* spatial;
    BitSet* group_spatial;
};

/* The price of a loop order.  stride holds, per new position from the
 * innermost, the summed strides of the level placed there; displacement is
 * n - p + 1 for the first position p at which the order leaves the identity,
 * 0 for the identity. */
struct AccessCost {
    double memory;
    double cache;
    IntVector* stride;
    int32_t displacement;
};

/* The sets of the nest's deepest inner loop with their reuse levels.  The
 * subscript vectors are made current first. */
UniformSet* Hopt_ComputeUniformSets(Loop* nest);
void Hopt_FreeUniformSetList(UniformSet* list);
/* Every array or indirect reference of the deepest inner loop is a true or
 * partial reference inside an array element with every subscript known. */
bool Hopt_HasNestFullSubscripts(Loop* nest);
/* Some set (of the Object, for the second) has the loop's level among its
 * spatial or group-spatial levels. */
bool Hopt_SetCarriesReuse(const Loop* loop, const UniformSet* list);
bool Hopt_SetCarriesReuseFor(const Loop* loop, const Object* object, const UniformSet* list);

/* The reuse levels of a set from its matrix and members (clearing earlier
 * ones). */
void Hopt_ComputeReuseLevels(UniformSet* set);
/* For every row up to rows: a zero matrix entry at level k needs a zero
 * offset; otherwise the offset must be non-zero (unless allow_zero) and
 * divisible by the entry, with one quotient for all rows that the level's
 * step divides. */
bool Hopt_IsOffsetSolvable(const UniformSet* set, const IntVector* x, int32_t rows, int32_t k, bool allow_zero);
/* The members left over when each joins the first earlier leader that some
 * level of localized reaches (the strict count also asks that m is a
 * temporal level or that both are uses). */
int32_t Hopt_CountGroupLeaders(const UniformSet* set, const BitSet* localized, bool spatial, bool strict, int32_t m);
/* The iterations between two uses of one line or element. */
double Hopt_SetIterations(const UniformSet* set, const BitSet* localized, bool spatial, int32_t m);
/* Elements of a line that a localized level walks (scaled down when the
 * stride falls on one memory bank). */
double Hopt_SpatialFactor(const UniformSet* set, const BitSet* localized);
/* The element distance one iteration of level k moves the set. */
int32_t Hopt_SetStrideOfLevel(const UniformSet* set, int32_t k);

/* order gives each level (1 the outermost) its new position; localized null
 * takes the innermost level (and the next when the innermost is a constant
 * loop shorter than 10).  The caller frees the result. */
AccessCost* Hopt_GetAccessCost(const UniformSet* list, const IntVector* order, const BitSet* localized);
void Hopt_FreeAccessCost(AccessCost* cost);
/* a costs less than b, within a tolerance of 2.5 (none for the strict
 * form); near-equal costs are ranked by their strides, then by the
 * displacement. */
bool Hopt_IsCheaper(const AccessCost* a, const AccessCost* b);
bool Hopt_IsCheaperStrict(const AccessCost* a, const AccessCost* b);
IntVector* Hopt_InverseOrder(const IntVector* order);

/* The expression is an element of an array indexed along the loop: a
 * SUBSCRIPT_INDEX whose base does not change in the loop, whose array has a
 * dimension record with no adjustable dimension, and whose subscript
 * vector is known in every element, each linear or invariant at the loop's
 * level, one at least using the loop's control variable.  The vectors are
 * those the data flow last computed. */
bool Hopt_IsLoopIndexedArrayElement(const ILNode* expression, const Loop* loop);

#endif
