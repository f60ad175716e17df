/*
 * Induction-variable reduction of one loop: the records of the pass.
 *
 * An induction variable (InductionVar) is an integer variable that the loop
 * changes only by adding a constant; each of its classified uses is a base
 * point (BasePoint).  An element address a[i] of an invariant base a is the
 * use this pass reduces: the addresses of one base and one scale, which
 * differ only in their displacement, form a group served by one new pointer N,
 * assigned in the preheader and advanced right after every update of i, so
 * that N == &a[i] holds at every point of the loop.  The loop test of i then
 * becomes a count (N != 0 after a decrement) or a test of a derived
 * variable, and i, when nothing else reads it, loses its updates and gets its
 * final value at the exits where it is live.
 */
#ifndef BORVELKX_MOPT_REDUCTION_H
#define BORVELKX_MOPT_REDUCTION_H

#include <cstdint>

struct BBlock;
struct ILNode;
struct Loop;
struct Object;

/* Kinds of a BasePoint. */
enum {
    BP_NONCONST_INIT = 1, /* initial value that is not an integer constant */
    BP_QUADRATIC = 2, /* A*v*v + B*v + C */
    BP_LINEAR = 3, /* B*v + C */
    BP_CONVERSION = 4, /* v converted to another integer type, B its ATTR code */
    BP_UPDATE = 5, /* v = v + C */
    BP_ARRAY = 6, /* C + B*v + A: the address of an indexed access */
    BP_COMPARE = 7, /* v CMP C */
    BP_GROUP = 8, /* head of an array group */
    BP_COPY = 9, /* x = v, and initial values: C the value */
    BP_SUM = 10 /* v + w of two induction variables */
};

/* Flags of an InductionVar. */
enum {
    IV_ARRAY_GROUP = 0x1,
    IV_FOLLOWS = 0x2,
    IV_QUADRATIC = 0x4,
    IV_MADE_HERE = 0x8,
    IV_FINAL_FOR_OTHER = 0x10,
    IV_TEST_REPLACED = 0x20,
    IV_REUSES_TEMP = 0x40,
    IV_PRE_UPDATE = 0x80
};

/* A term of a base point: an integer constant, an address constant (an
 * ARRAY_BASE) or an invariant tree. */
struct ReducTerm {
    int32_t IsIntConst;
    int32_t IsAddrConst;
    intptr_t Value; /* the integer, or the tree */
};

struct BasePoint {
    ILNode* Use; /* the reference of the variable */
    ILNode* Expression; /* the node that uses it */
    BBlock* Block;
    int32_t Kind;
    uint32_t Flags; /* 0x20 the use is a store */
    BasePoint* Next;
    ReducTerm A, B, C;
    BasePoint* SameValue; /* records of equal terms, reduced with this one */
    BasePoint* Members; /* the other accesses of the group */
    BasePoint* GroupHead;
    BasePoint* ListHead;
    struct SubsetElement* Element; /* of an element address in a group */
    int32_t RegisterNeed; /* the registers its reduction costs */
};

struct InductionVar {
    Object* Object_;
    InductionVar* Parent;
    BasePoint* Origin;
    BasePoint* Uses;
    BasePoint* Updates;
    BasePoint* LoopTest;
    BasePoint* Initial;
    InductionVar* Partner;
    InductionVar* Secondary;
    int32_t Followers;
    uint32_t Flags;
    InductionVar* Next;
    int32_t GivenUp;
    BasePoint* Compares; /* BP_COMPARE uses other than the loop test */
    int32_t Unreduced; /* uses in the loop left as they are */
    BasePoint* Steps; /* a new pointer's own updates (BP_UPDATE) */
    /* a derived variable whose multiplier is no constant: a copy of the
     * multiplier made with the variable, in no statement, for the division
     * that gives the old variable's final value */
    ILNode* Multiplier;
};

/* The register estimate of the last loop: loop variables expected in a
 * general register (plus one per InductionVar made), and those that are not. */
extern int32_t ReductionCounted;
extern int32_t ReductionUncounted;
/* The number of groups the last call reduced (a new pointer each). */
extern int32_t ReductionNewVariables;

/* The number of references of an object in the blocks of a loop that make it
 * Counted: more than the option ref_weight. */
bool IsCountedReferenceCount(int32_t references);

/* Whether an integer constant fits the type of ATTR code `code` as the
 * loop-count checks take it (an unsigned int only up to 2^31 - 1; a pointer
 * as an unsigned int, any non-negative value with wide pointers). */
bool ReducConstantFits(int32_t code, int64_t value, bool wide_pointers);
/* The trip count of a post-test loop that runs while `v kind limit`, v
 * starting at init and advanced by step per iteration.  False when the step
 * is 0 or has the wrong sign, when init already fails the test (such a loop
 * runs once), when the count is below 1, or, with check_final, when the final
 * value init + count * step is on the wrong side of the limit (or negative
 * for an unsigned v counting down).  Kinds other than > < >= <= are internal
 * errors. */
bool ReducConstantTripCount(
    int32_t kind, int64_t init, int64_t limit, int64_t step, bool is_unsigned, bool check_final, int64_t* count);
/* The comparison that holds when `kind` does not (> becomes <=, ...). */
int32_t ReducNegatedComparison(int32_t kind);
/* The comparison after both sides are multiplied by a negative number (>
 * becomes <, >= becomes <=; == and != stay). */
int32_t ReducReversedComparison(int32_t kind);

#endif
