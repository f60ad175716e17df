/*
 * What the software pipeliner counts for its reports: SwplStatistics, the
 * totals over the whole run (printed as "Modulo Schedule Info." after every
 * scope), and SwplLoopRecord, the figures of the loop being pipelined
 * (printed as the per-loop report).  Each pass of the pipeliner updates its
 * own fields directly.  Also the loop's result record in its diagnosis
 * record and the bound figures the scheduler leaves for it.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_STATS_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_STATS_H

#include <cstdint>
#include <cstdio>

struct Loop;

struct SwplStatistics {
    int32_t loops, success, fail, notApplicable;
    /* not-applicable reasons */
    int32_t naIf, naInst, naLoop, naBct, naAlias, naNode, naExp;
    /* failed reasons */
    int32_t failKernel, failLen, failExp, failReg, failInd;
    int32_t kernels, regAllocs, retries;
    int32_t maxStages;
    double sumStages;
    int32_t maxIIMinusMII, minIIMinusMII;
    double sumIIMinusMII;
    int32_t maxMaxIIMinusII, minMaxIIMinusII;
    double sumMaxIIMinusII;
    int32_t maxExpansions;
    double sumExpansions;
    int32_t maxGR;
    double sumGR;
    int32_t maxFR; /* single-precision units */
    double sumFR;
    int32_t dags, maxDagNodes;
    double sumDagNodes;
    int32_t mpyxxx;
};

enum { SWPL_MAX_LISTED_BLOCKS = 30 };
struct SwplBlockList {
    int32_t count;
    int32_t blocks[SWPL_MAX_LISTED_BLOCKS];
};

/* Per-loop status: 1 Applied, 2 Unapplicable, 3 Kernel Fail, 4 Expand Fail,
 * 5 REG Fail, 6 Multi Assign to Induction Var Fail, 7 Sched To BB Fail,
 * 8 Node Count Fail. */
enum SwplLoopStatus {
    SWPL_STAT_APPLIED = 1, SWPL_STAT_UNAPPLICABLE, SWPL_STAT_KERNEL_FAIL, SWPL_STAT_EXPAND_FAIL, SWPL_STAT_REG_FAIL,
    SWPL_STAT_INDUCTION_FAIL, SWPL_STAT_SCHED_TO_BB_FAIL, SWPL_STAT_NODE_COUNT_FAIL
};

struct SwplLoopRecord {
    int32_t status;
    Loop* loop;
    int32_t II, MII, maxII, failedII;
    int32_t SC, EC;
    int32_t GR, FR;
    int32_t dagNodes;
    int32_t mpyxxx;
    int32_t bodyBlock;
    SwplBlockList P, K, E, REM, SHORT;
    double startTime, endTime; /* milliseconds of processor time */
};

extern SwplStatistics Swpl_Statistics;
extern SwplLoopRecord Swpl_LoopRecord;

/* A maximum follows a value not below it, a minimum one not above it. */
inline void Swpl_UpdateMax(int32_t& m, int32_t v)
{
    if (v >= m) m = v;
}
inline void Swpl_UpdateMin(int32_t& m, int32_t v)
{
    if (v <= m) m = v;
}

void Swpl_ClearLoopRecord(void);
void Swpl_PrintLoopReport(void);
void Swpl_PrintStatistics(FILE* f);
/* Processor time in milliseconds, as the loop record keeps it. */
double Swpl_ClockMs(void);
/* Appends a block number to a list of the loop record (beyond 30 only counted). */
void Swpl_RecordBlock(SwplBlockList* list, int32_t blockNumber);

/* The bounds the scheduler last computed for the loop: resource and
 * recurrence bound of II, and the maximum II (the final II once a schedule
 * was found).  The per-loop driver clears them for every loop. */
struct ModuloBoundFigures {
    int32_t resourceII, recurrenceII, maxII;
};
extern ModuloBoundFigures Modulo_Bounds;

/* Outcome codes of SwplLoopResult (the pipelining part of the loop's
 * diagnosis record). */
enum SwplResultCode {
    SWPL_RESULT_PIPELINED = 1, SWPL_RESULT_MULTI_EXIT = 2, SWPL_RESULT_NO_GAIN = 4, SWPL_RESULT_TOO_MANY_EXPANSIONS = 5,
    SWPL_RESULT_GREG_SHORT = 6, SWPL_RESULT_FREG_SHORT = 7, SWPL_RESULT_TOO_SHORT = 8, SWPL_RESULT_TOO_COMPLEX = 9,
    SWPL_RESULT_NO_TRIP_COUNT = 10, SWPL_RESULT_BRANCH = 11, SWPL_RESULT_TOO_LARGE = 12, SWPL_RESULT_ALIAS = 13,
    SWPL_RESULT_CALL = 14, SWPL_RESULT_UNOPTIMIZABLE = 15, SWPL_RESULT_CARRY = 16, SWPL_RESULT_REGISTER_DEF = 17,
    SWPL_RESULT_NO_VARIABLE_INFO = 18
};
/* Records a failure of the loop: the code, the bound figures, the detail
 * in the field of its code and the census of the body. */
void Swpl_SetLoopResult(Loop* loop, int32_t code, int32_t detail);
/* The loop's pseudo-vectorization verdict in its own record, for the STF
 * file: pipelined (codes 1 and 2) or not, with the code as the reason; a
 * code outside 1 to 18 records nothing. */
void Swpl_StorePvResult(Loop* loop, int32_t code);

#endif
