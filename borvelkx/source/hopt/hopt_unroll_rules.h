/*
 * What the unrolling phases ask before they change a loop: may the loop be
 * unrolled at all, does a directive fix its amount, may it be resolved (all
 * its iterations laid out so that the loop disappears), may iterations be
 * peeled off it, and how an amount is fitted to a constant trip count.  The
 * decisions are kept as a list of UnrollDecision records.
 */
#ifndef BORVELKX_HOPT_HOPT_UNROLL_RULES_H
#define BORVELKX_HOPT_HOPT_UNROLL_RULES_H

#include <cstdint>
#include <vector>

#include "Option/stretch_setting.h"

struct Loop;

/* The most copies a decision may make (hopt,unroll_max_amount), one while
 * Hopt_OneCopyUnrolling is held: a nest that asks for no unrolling still
 * takes the decisions of one copy that the pipelining without expansion
 * needs. */
int32_t Hopt_UnrollMaxAmount(void);
extern StretchSetting Hopt_OneCopyUnrolling;

enum { HOPT_UNROLL = 1, HOPT_RESOLVE = 2 };
enum { HOPT_PEEL_FRONT = 1, HOPT_PEEL_BACK = 2 };
enum { HOPT_ACC_NONE = 1, HOPT_ACC_EXPANSION = 2, HOPT_ACC_ADDITIVE = 3 };

struct UnrollDecision {
    UnrollDecision* next;
    Loop* loop;
    int32_t kind;   /* HOPT_UNROLL or HOPT_RESOLVE */
    int32_t amount; /* copies for HOPT_UNROLL (1: not unrolled); 0 for a resolution */
    int32_t peel;   /* iterations peeled off before unrolling */
    int32_t swpl;   /* left to software pipelining, with two-version code */
    int32_t shuffle;
    int32_t accumulator_mode;
    void* accumulator_groups;
    void* coalescing;
    void* back_substitution;
};

/* ATTR codes 2, 4, 6, 7 and 18: the unsigned integers and pointers. */
bool Hopt_IsUnsignedAttr(int32_t attr_code);

/* The loop may be unrolled within the nest whose top loop is nest; a refusal
 * that is not silent writes its reason as a report line. */
int32_t Hopt_IsUnrollApplicable(Loop* loop, Loop* nest);
/* The control variable's last value can be kept when inner, the nest's
 * innermost loop, is unrolled. */
int32_t Hopt_CanKeepExitValue(const Loop* loop, const Loop* inner);
/* 1 and the amount (0: do not unroll) when a directive fixes it, else 0 and
 * -1. */
int32_t Hopt_GetUnrollDirective(const Loop* loop, int32_t* amount);
/* The loop or one below it gives EXPAND, or Unroll with an amount of 0 or
 * more. */
int32_t Hopt_NestHasUnrollDirective(const Loop* loop);
/* A constant trip count that may be laid out whole, with max_amount the
 * largest unroll amount of the innermost loop. */
bool Hopt_IsResolvableLength(int64_t length, int32_t max_amount);
int32_t Hopt_CanResolveLoop(Loop* loop, Loop* nest, int32_t max_amount);
/* The pseudo-vector directive's LOOP value when positive, else the LOOP
 * minimum of the loop's directives when given, else 0. */
int32_t Hopt_GetDirectiveLoopValue(const Loop* loop);

/* The access-method analysis relates the loop with the next one.  There is
 * no such analysis: never. */
bool Hopt_HasAccessMethodRelation(const Loop* loop, const Loop* next);
/* Iterations of that kind may be peeled off the loop. */
int32_t Hopt_CanPeelLoop(const Loop* loop, int32_t kind);

/* The largest power of two not above n (1 for n <= 1). */
int32_t Hopt_FloorPowerOf2(int64_t n);
/* n counted down to the first divisor of length; 0 when none above 0. */
int64_t Hopt_LargestDivisorUpTo(int64_t length, int64_t n);
/* The amount fitted to the loop's trip count, after peel iterations. */
int32_t Hopt_AdjustAmountToLength(int32_t amount, const Loop* loop);
int32_t Hopt_AdjustAmountWithPeel(int32_t amount, int32_t peel, const Loop* loop);
/* The same on a known trip count (length < 0: not constant); library calls
 * says whether the loop or one inside it calls the library. */
int32_t Hopt_FitAmountToLength(int32_t amount, int64_t length, bool library_calls);
int32_t Hopt_FitAmountWithPeel(int32_t amount, int32_t peel, int64_t length);

/* The nest level whose unrolling makes the most array elements common
 * between the copies (the outermost on a tie), counted over the uniformly
 * generated sets; 0 when no level makes any. */
struct UniformSet;
/* The counts themselves, one per nest level 1 .. depth (entry 0 unused),
 * before any level is passed over. */
std::vector<int64_t> Hopt_CommonArrayCounts(const UniformSet* sets, Loop* top);
int32_t Hopt_CommonArrayLevel(const UniformSet* sets, Loop* top);
/* The pair rule of those counts: members m1 and m2 of set s lie one or two
 * elements apart along a single dimension, and each level up to depth of
 * the nest under top that walks that dimension with a fitting constant step
 * gains one in counts. */
struct UniformSetMember;
void Hopt_CountCommonPair(const UniformSet* s, const UniformSetMember* m1, const UniformSetMember* m2, Loop* top,
                          int32_t depth, std::vector<int64_t>* counts);
/* The loop at that level of the nest's sets, or null. */
Loop* Hopt_FindCommonArrayOuterLoop(Loop* top);
/* The first loop down the first children from top, the deepest excluded,
 * that can be unrolled; null when none can. */
Loop* Hopt_FindPseudoVecOuterLoop(Loop* top);
/* A memory-access coalescing candidate of the loop.  No candidate is
 * recognized yet: the answer is always false. */
bool Hopt_FindCoalescingCandidate(const Loop* loop, void** candidate);
/* The innermost loop of the nest steps by 1 from a constant through a
 * single-precision array along its last subscript, so that two elements
 * could move in one load or store: true, with the iterations to peel first
 * so that the pairs start on an 8-byte boundary (0 when that is not
 * known). */
bool Hopt_FindLdStTwiceRef(Loop* inner, Loop* top, int32_t* peel);

/* Appends one decision to *list: an amount for test runs replaces a plain
 * one, an unrolling that covers the whole constant trip becomes a
 * resolution, and a resolution expands no accumulator. */
UnrollDecision* Hopt_AddUnrollDecision(Loop* loop, int32_t kind, int32_t amount, int32_t peel, int32_t swpl,
                                       int32_t accumulator_mode, void* groups, UnrollDecision** list);
void Hopt_FreeUnrollDecisions(UnrollDecision* list);

#endif
