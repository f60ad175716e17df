/*
 * Homogeneous back substitution for unrolled first-order recurrences.
 *
 * x[i] = x[i-1] * c + b[i] chains every iteration to the one before, so the
 * copies of an unrolled body wait on each other.  After unrolling, the copy
 * that reads the element its predecessor copy has just stored reads that
 * copy's value expression instead, written in turn in terms of the element
 * from before the unrolled iteration: the copies (or the last copy, which
 * starts the next iteration) no longer wait on the copies in front of them,
 * at the cost of more operations.
 *
 * Only recurrences whose values substitution keeps are taken, in loops
 * that allow reordering (the re-association of the copies' additions and
 * multiplications may change floating results in their last bits): the
 * statement stores one element of an array and reads the element one
 * iteration back through additions, subtractions, negations and
 * multiplications by loop-invariant values of the element's own type;
 * nothing in the body calls, and no other store to the array may write the
 * element stored or the one read.  Operands that the substituted
 * expressions would read later than the copy they come from, and the first
 * read itself when another reference of the array may address it within
 * the copies, are first moved into temporaries, which every copy gets its
 * own of.
 */
#ifndef BORVELKX_HOPT_HOPT_BACK_SUBST_H
#define BORVELKX_HOPT_HOPT_BACK_SUBST_H

#include <cstdint>
#include <vector>

#include "hopt/hopt_accumulator.h"

struct ILNode;
struct Loop;
struct Object;

/* Operation classes of a recurrence's path from its use up to the value. */
enum { BS_CLASS_NONE = 0, BS_CLASS_CONSTANT = 1, BS_CLASS_INVARIANT = 2, BS_CLASS_VARYING = 3 };

struct BackSubstEntry {
    ILNode* statement;
    ILNode* use;       /* the element of the previous iteration that it reads */
    int32_t mul_class; /* the highest class of its multiplications */
    int32_t add_class; /* and of its additions and subtractions */
};

/* What one more substituted copy costs: the recurrence's ATTR code, its
 * multiplications and additions (one per path node), its constant operands
 * and its other operands that change from one copy to the next.  With the
 * last, only the last copy is substituted: every copy substituted would
 * keep all the earlier copies' operands alive. */
struct BackSubstCost {
    int32_t attr_code;
    int32_t count[4];
};

struct BackSubstChain {
    BackSubstChain* next;
    BackSubstEntry* entries;
    int32_t entry_count;
    BackSubstCost cost;
    /* the assignments of the temporaries that the preparation made */
    ILNode** temps;
    int32_t temp_count;
};

/* 1 when the loop has recurrences fit for back substitution, prepended to
 * the list, which must be empty. */
int32_t Hopt_FindBackSubstitution(BackSubstChain** list, Loop* loop);
/* Before the loop is unrolled by the amount: the chains of additions and
 * of multiplications on each recurrence's path re-associated so that its
 * use sits deepest, and the operands that copies would read late moved
 * into temporaries.  Frees the list when the loop no longer fits or does
 * not allow reordering. */
void Hopt_PrepareBackSubstitution(BackSubstChain** list, Loop* loop, int32_t amount);
/* After the unrolling: copies is the number of bodies, maps[k - 1] maps
 * the loop's statements to their copies in body k. */
void Hopt_ApplyBackSubstitution(BackSubstChain** list, Loop* loop, int32_t copies,
                                const std::vector<HoptCopyMap>& maps);
void Hopt_FreeBackSubstitution(BackSubstChain** list);

#endif
