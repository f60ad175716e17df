/*
 * Unroll amounts of an innermost loop estimated from its body: how far it
 * may be unrolled before the copies run out of registers (the maximum
 * amount), how far it should be unrolled to reach the target body size (the
 * reasonable amount), and whether it is left to software pipelining.
 */
#ifndef BORVELKX_HOPT_HOPT_ESTIMATE_H
#define BORVELKX_HOPT_HOPT_ESTIMATE_H

#include <cstdint>

struct Loop;

/* The registers and loads one copy of the body needs. */
struct SwplRegEstimate {
    enum {
        FR_LEAF,  /* float registers of the scalar variables */
        FR_OP,    /* of the operation results, capped */
        FR_CONST, /* of the floating constants */
        FREGS,    /* the three above */
        GR_LEAF,  /* general registers of the scalar variables */
        GR_OP,    /* of the operation results, capped */
        GR_CONST, /* of the integer constants no immediate holds */
        GR_BASE,  /* of the array base addresses */
        GREGS,    /* the four above */
        FLOADS,   /* floating loads */
        ILOADS,   /* integer loads */
        WORDS
    };
    int32_t w[WORDS];
};

/* The maximum and reasonable amounts and the two-version flag; the loop's
 * SWPL-assumed flag is stored. */
void Hopt_EstimateUnrollAmountForSwpl(Loop* loop, int32_t* max_amount, int32_t* reasonable_amount,
                                      int32_t* two_version);
int32_t Hopt_IsSwplCandidateLoop(const Loop* loop);
/* The same test for a loop still in the form the loop-nest phases see: a
 * loop that tests at its top passes when post-test conversion will make it
 * a loop of one block (its header only the test, its body one block). */
int32_t Hopt_IsSwplCandidateAfterPostTest(const Loop* loop);
/* The weighted operation count of the body, stopping at the target body size. */
int32_t Hopt_CountLoopOperations(const Loop* loop);
/* 0 when the registers overflow while counting, else 1. */
int32_t Hopt_EstimateLoopRegisters(const Loop* loop, SwplRegEstimate* estimate);
int32_t Hopt_RegistersFitForSwpl(const SwplRegEstimate& estimate);
int32_t Hopt_AmountFromRegisters(const SwplRegEstimate& estimate);
int32_t Hopt_AmountFromBodySize(const Loop* loop, int32_t* count);
int32_t Hopt_RegistersOfAttr(int32_t attr_code);
bool Hopt_IsPpcTarget(void);
void Hopt_DumpSwplEstimate(const Loop* loop, const SwplRegEstimate& estimate, int32_t count, int32_t max_amount,
                           int32_t reasonable_amount);

#endif
