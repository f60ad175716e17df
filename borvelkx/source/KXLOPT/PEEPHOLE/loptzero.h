/*
 * Extension questions of the extension-removal passes: whether an operation
 * is a zero or a sign extension, how many low-order bits of a value a
 * consumer reads (its demanded precision), and whether a value is already
 * narrow because a small load or a call made it.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTZERO_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTZERO_H

#include <cstdint>

struct ILNode;

/* The precision that stands for "every bit". */
constexpr int32_t LOPT_ALL_BITS = 2147483647;

int32_t isZeroExtendOperation(const ILNode* node);
int32_t isSignExtendOperation(const ILNode* node);
/* The number of low-order bits of its operand that op reads (LOPT_ALL_BITS
 * when it may read them all).  ext is the extension asked about (may be
 * null), shift the left shift accumulated on the way; *compare becomes 1
 * when a compare reads the value. */
int32_t demandedPrecision(const ILNode* op, const ILNode* ext, int32_t shift, int32_t* compare);
/* The same for the value that the use leaf reads. */
int32_t demandedPrecisionOfUse(const ILNode* use, const ILNode* ext, int32_t shift, int32_t* compare);
/* The use's nearest earlier definition in its block loads at most `bits`
 * bits. */
int32_t getLoadDestination(const ILNode* use, int32_t bits);
/* The call's declared result makes the extension of its result redundant.
 * Nothing here knows yet whether a callee extends its narrow result, so the
 * answer is always that the extension is needed. */
int32_t checkExtendRemovalForLilCall(const ILNode* ext, const ILNode* call);
/* Whether the callers of the function being compiled extend its narrow
 * result themselves, so that its own last extension of the result may go.
 * Under lilgen,kxc_rtnext FALSE the callers that LIL generation lowers do,
 * but a caller in another unit cannot be seen (compiled with -rtnext it
 * takes the register as it stands): the result extensions stay. */
inline bool callersExtendNarrowResults() { return false; }
int32_t checkExtendRemovalForCopiedCall(const ILNode* ext, const ILNode* copied);
/* The leaf is the call's implicit definition of the variable its result
 * is assigned to. */
int32_t isCallResultDummyRef(const ILNode* leaf);

#endif
