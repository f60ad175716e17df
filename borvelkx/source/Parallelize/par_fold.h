/*
 * Two services of parallel-function generation.
 *
 * Folding: the range division, the loop shapes and the run-time conditions
 * build integer expressions from loop bounds, chunk sizes and processor
 * counts; with constant operands they fold, so that constant trip counts
 * and ranges come out as constants.
 *
 * Common areas: per-processor data that must not live on a processor's
 * stack (the private copies of arrays mapped to static storage, the result
 * arrays and masks the master reads after the parallel part) become
 * members of one of two unions, statics of the unit.  Each parallel loop that opens
 * its pre- and post-loop code starts a new structure in the union, so the
 * data of different loops share storage.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_FOLD_H
#define BORVELKX_PARALLELIZE_PAR_FOLD_H

#include <cstdint>

struct DictSymbol;
struct ILNode;

/* Folds the expression bottom-up: ADD, SUB, MUL, DIV, MAX and MIN whose
 * node and operands have the same ATTR code fold on integer constants and
 * on the identities x + 0, x - 0, x * 1, x * 0 and x / 1.  The result takes
 * the node's place in its parent, and the node goes with the operands it
 * no longer uses; without a fold the node itself comes back.  A division
 * by zero, or one whose quotient does not fit (the most negative value by
 * -1), stays as it is. */
ILNode* Par_FoldExp(ILNode* expression);

enum { PAR_RESULT_AREA = 0, PAR_PRIVATE_AREA = 1 };
/* Makes the symbol a member of the current structure of the area of the
 * kind (both made on first use), at the structure's current size; each
 * member starts at a multiple of 8, and the area is as large as its
 * largest structure. */
void Par_PlaceInPrivateArea(DictSymbol* symbol, int32_t kind);
/* The area of the kind, or none before the first placement. */
DictSymbol* Par_PrivateArea(int32_t kind);
/* A loop section opens its pre- and post-loop code: the next placement of
 * either kind starts a new structure. */
void Par_ForgetAreaStructures(void);
/* The areas are made anew on their next use (a new unit does so by
 * itself). */
void Par_ForgetPrivateAreas(void);

#endif
