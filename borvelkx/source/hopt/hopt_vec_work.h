/*
 * Work arrays of the vector-library transformation: how a run gets its
 * work-array storage, which scalars may be expanded, how many bytes a cut
 * costs, and which candidates share one work array when their lifetimes
 * (positions over the statement groups and their records) do not meet.
 */
#ifndef BORVELKX_HOPT_HOPT_VEC_WORK_H
#define BORVELKX_HOPT_HOPT_VEC_WORK_H

#include <cstdint>

struct Loop;

/* 0: no work array can be made; 1: static arrays of the loop's length;
 * 2: software loop control and static arrays of control length + 3;
 * 3: as 2 with the arrays obtained at run time. */
struct VecWorkMode {
    int32_t mode;
    int64_t length;
};

/* The mode from the soft-loop candidate test's answers. */
VecWorkMode Vec_WorkModeOf(int32_t candidate, int32_t may_be_long, int64_t length, bool use_autoalloc,
                           int64_t control_length);
/* The mode of the innermost loop under the current options; arrays
 * obtained at run time need calls that run exactly when the loop does, so
 * a loop without such a place gets mode 0. */
VecWorkMode Vec_SelectWorkArrayMode(Loop* loop);

struct BBlock;
struct DictSymbol;
struct Object;
/* Mode 3, before any reference is rewritten: a copy of the loop as it is
 * now, which needs no work array and runs when the runtime has no room
 * for one (its header is returned), and the allocation registry prepared
 * for the loop.  Other modes: nothing, null. */
BBlock* Vec_PrepareRunTimeWorkArrays(Loop* loop, VecWorkMode mode);
/* The work array of a scalar: of run-time storage, registered for the
 * allocation calls, in mode 3, else a variable of the work length. */
DictSymbol* Vec_NewWorkArray(const Object* scalar, VecWorkMode mode);
/* Mode 3, after the rewrite: the allocation and release calls around the
 * placement loop and the tests of every pointer in front of the loop,
 * which enter the copy when one is null; the registry is emptied. */
void Vec_FinishRunTimeWorkArrays(Loop* loop, VecWorkMode mode, BBlock* copy_header);

/* Only these element types get one work-array element per iteration. */
bool Vec_IsExpandableAttr(int32_t attr_code);

/* Bytes of the work arrays a cut needs: each temporary's element size times
 * the work length. */
int64_t Vec_WorkSize(const int32_t* element_sizes, int32_t count, int64_t work_length);

/* The assigned-before-read walk of the scalar-expansion test over a loop's
 * blocks: refs[b] lists the scalar's references in block b in order ('d' a
 * plain definition, 'u' a plain use, anything else a reference of another
 * kind), succ[b] its successors, walkable[b] whether its innermost loop is
 * this loop.  Walks depth first from the body's first block, never into
 * the header, the unassigned flag carried along; a block is looked at once
 * for each state of the flag it is reached with (a block seen assigned is
 * looked at again when a path reaches it unassigned).  True
 * when no use can read a value of an earlier iteration. */
struct VecWalkBlock {
    const char* refs;
    const int32_t* succ;
    int32_t succ_count;
    bool walkable;
};
bool Vec_AssignedBeforeRead(const VecWalkBlock* blocks, int32_t count, int32_t first, int32_t header);

struct Object;

/* The scalar-expansion test of a scalar whose value would cross a cut of
 * the loop: with scalar_expansion on and a mode that makes work arrays, a
 * local scalar or temporary of an expandable type, dead after the loop and
 * assigned before it is read in every iteration, is registered as a
 * candidate.  Returns its work size in bytes, or -1 when it may not expand. */
int64_t Vec_ScalarExpansionTest(Object* object, Loop* loop, VecWorkMode mode);
bool Vec_IsWorkArrayCandidate(const Object* object);
/* A temporary the transformation made registers directly, with its work
 * size; forced: it is expanded whatever its lifetime (an operand computed
 * ahead of a group). */
void Vec_RegisterWorkArrayCandidate(Object* object, int64_t size, bool forced);
/* The candidates in registration order and whether each is forced. */
int32_t Vec_WorkArrayCandidateCount(void);
Object* Vec_WorkArrayCandidate(int32_t k, bool* forced);
void Vec_ClearWorkArrayCandidates(void);

/* A candidate's lifetime and, after the assignment, its work array. */
struct VecWorkRange {
    int32_t attr_code;
    int32_t first, last;
    bool holds_result;  /* a record's result temporary is this scalar */
    bool needed;        /* set by the assignment */
    int32_t array;      /* index of the work array, -1 when not expanded */
};

/* Decides which candidates need a work array (their value lives across a
 * position, or holds a record's result) and numbers the arrays; with reuse
 * an array of the same type whose range does not overlap is shared and its
 * range widened.  Returns the number of arrays made. */
int32_t Vec_AssignWorkArrays(VecWorkRange* ranges, int32_t count, bool reuse);

#endif
