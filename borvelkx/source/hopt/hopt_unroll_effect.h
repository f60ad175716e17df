/*
 * The effect-based unroll decision: the innermost body of a nest counted
 * once (its loads, stores, operations and registers per class, giving the
 * most copies the registers allow and the copies that reach the target body
 * size), every level of the nest's deepest path scored by what unrolling it
 * gains, and the levels taken by score while the product of their amounts
 * stays within the body's budget.
 */
#ifndef BORVELKX_HOPT_HOPT_UNROLL_EFFECT_H
#define BORVELKX_HOPT_HOPT_UNROLL_EFFECT_H

#include <cstdint>
#include <cstdio>

struct ILNode;
struct Loop;
struct UnrollDecision;

/* The counts of one body, all zero before counting. */
struct UnrollBodyInfo {
    enum {
        FLD, FST, FLOP,             /* floating loads, stores, operations */
        ILD, IST, IOP,              /* integer */
        XLD, XST, XOP,              /* fixed-point and accumulator */
        BYTES,                      /* moved by the distinct array references */
        PRELOAD,                    /* preload candidates */
        DIVIDE, CALL, SINGLE,       /* flags */
        BS_FLOP, BS_IOP, BS_XOP,    /* added per extra copy under back substitution */
        SCALAR_FR, SCALAR_GR, SCALAR_X,
        CONST_FR, CONST_GR, CONST_X,
        ARRAY_USE_FR, ARRAY_DEF_FR,
        ARRAY_USE_GR, ARRAY_DEF_GR,
        ARRAY_USE_X, ARRAY_DEF_X,
        ARRAY_BASE,
        OP_FR, OP_GR, OP_X,
        BS_SCALAR_FR, BS_SCALAR_GR, BS_SCALAR_X,
        BS_CONST_FR, BS_CONST_GR, BS_CONST_X,
        BS_OP_FR, BS_OP_GR, BS_OP_X,
        MAX_AMOUNT,
        REASONABLE_AMOUNT,          /* never above the maximum */
        BS_MAX_AMOUNT,              /* 0 when not computed */
        BS_REASONABLE_AMOUNT,
        WORDS
    };
    int32_t w[WORDS];
};

/* The general registers of a value of the ATTR code, with its float and
 * fixed-point registers and its byte size; an unknown code is an internal
 * error. */
int32_t Hopt_AttrCost(int32_t attr_code, int32_t* fr, int32_t* x, int32_t* bytes);
/* Two elements (SUBSCRIPT_INDEX nodes) of one object whose addresses differ
 * by a constant of fewer bytes than one base register's displacement
 * reaches on the target, through a pointer only while it holds one value:
 * they share a base register. */
bool Hopt_IsNearSameArrayRef(const ILNode* a, const ILNode* b);
/* Under hopt,set_preload_info, a floating element of 8 or 16 bytes the loop
 * reads whose stride along the loop is unknown or longer than
 * hopt,prefetch_max_stride elements: a preload candidate. */
bool Hopt_IsPreloadRef(const ILNode* element, Loop* loop);
/* A call that is not one of the library routines expanded inline. */
bool Hopt_IsRealCall(const ILNode* node);
/* Counts the body of the innermost loop and sets its two amounts. */
void Hopt_MakeUnrollBodyInfo(UnrollBodyInfo* info, Loop* loop);
/* The amounts from the counts: the most copies the registers of the three
 * classes allow (blocks: the loop's blocks besides its header; const_step:
 * the update steps by a constant) before the caps of the flags, and the
 * copies that reach the target body size. */
int32_t Hopt_RegisterBoundAmount(const UnrollBodyInfo& info, bool const_step);
int32_t Hopt_BodySizeAmount(const UnrollBodyInfo& info, int32_t blocks);
/* The counts and the two amounts under back substitution of the chains;
 * nothing for none. */
struct BackSubstChain;
void Hopt_SetBackSubstitutionAmounts(const BackSubstChain* list, UnrollBodyInfo* info);
void Hopt_DumpUnrollBodyInfo(FILE* dump, Loop* loop, const UnrollBodyInfo& info);

/* The amount fitted to a trip count (length < 0: not constant): a divisor of
 * the trip when it is not much smaller than the power of two (or amount)
 * the copies would otherwise take; even asks for an even amount. */
int32_t Hopt_FitAmountToTrip(int32_t amount, int64_t length, bool even, bool outer);

/* The decisions for the nest whose top loop is given, outermost first;
 * null when nothing is decided.  Reported, and dumped with unroll_dump. */
UnrollDecision* Hopt_DecideNestUnrollingByEffect(Loop* top);

#endif
