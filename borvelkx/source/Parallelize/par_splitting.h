/*
 * Loop splitting for parallelization: a loop whose carried dependences
 * touch only a few iterations at the start or the end of its range is cut
 * into consecutive copies at those iterations; the copies that hold them
 * are left serial, so that the rest can run in parallel.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_SPLITTING_H
#define BORVELKX_PARALLELIZE_PAR_SPLITTING_H

#include <cstdint>

struct ILNode;
struct Loop;
struct MemSection;
struct Object;
struct Region_Triplet;

/* One dependent range of the control variable's values; the bounds are
 * trees of the range's own. */
struct Par_SplitRange {
    ILNode* lower;
    ILNode* upper;
    Par_SplitRange* next;
    uint32_t flags;
};
enum : uint32_t {
    PAR_SPLIT_AT_START = 0x1, /* lower is the loop's initial value */
    PAR_SPLIT_AT_END = 0x2,   /* upper is the loop's limit */
};

/* The whole range may be dependent: it absorbs every union, and such a
 * loop is not split. */
extern Par_SplitRange Par_SplitWholeRecord;
#define Par_SplitWhole (&Par_SplitWholeRecord)

extern MemSection* split_MemSection;

/* 1 when the loop was split (out then holds the loop, now the first
 * piece), or when the loop optimizer's splitting took it. */
int Par_Splitting(Loop* loop, Loop** out);
int Par_SplitLoopByDependence(Loop* loop);
bool Par_IsSplittableLoop(Loop* loop);

Par_SplitRange* Par_CollectSplitRanges(Loop* loop);
Par_SplitRange* Par_SplitRangesOfObject(Object* object, Loop* loop);
Par_SplitRange* Par_RangesOfProjection(const Region_Triplet* projection, const Loop* loop);
/* The range of a TRIPLET (lower : upper : step); another tree is an
 * internal error. */
Par_SplitRange* Par_NewSplitRange(const ILNode* triplet, const Loop* loop);
/* The ranges of b put into a (b stays as it was); either whole gives whole,
 * the other list's trees freed. */
Par_SplitRange* Par_UniteSplitRanges(Par_SplitRange* a, const Par_SplitRange* b);
/* r put into its place in the sorted list; a comparison that cannot be
 * decided gives whole (the list and r freed). */
Par_SplitRange* Par_InsertSplitRange(Par_SplitRange* list, Par_SplitRange* r);
/* Ranges that touch or overlap become one. */
void Par_MergeSplitRanges(Par_SplitRange* list);
void Par_FreeSplitRanges(Par_SplitRange* list);

/* a - b when it can be told from the trees' forms. */
bool Par_ExpDifference(const ILNode* a, const ILNode* b, int64_t* difference);
/* 0 a equals b, 1 a is greater, 2 a is less, 3 cannot be decided. */
int Par_CompareExps(const ILNode* a, const ILNode* b);

/* Every range anchored at an end, the first not at both, each at most 5
 * iterations wide. */
bool Par_IsSplitAcceptable(const Par_SplitRange* list);
/* The copies the ranges cut the loop into. */
int32_t Par_CountSplitPieces(const Par_SplitRange* list);
int Par_SplitLoopAtRanges(Loop* loop, Par_SplitRange* list);
/* A piece's bounds: the lower takes the place of the value its
 * initialization assigns (a copy of lower), the upper the place of its test's
 * limit, whose references are registered. */
void Par_SetLoopLowerBound(ILNode* init, const ILNode* lower);
void Par_SetLoopUpperBound(ILNode* limit, ILNode* bound);
/* The loop and every loop inside it are kept from being parallelized. */
void Par_MarkNoEffective(Loop* loop);

void Par_DumpSplitRange(const Par_SplitRange* range);
void Par_DumpSplitRanges(const Par_SplitRange* list);

#endif
