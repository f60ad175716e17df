/*
 * The arithmetic of the loop-count branch and of the loop-test replacement:
 * whether a constant fits the type an induction variable is compared in, the
 * trip count of a post-test loop with constant bounds, and the comparison
 * kinds under negation and under a negative multiplier.
 */
#include "BackMain/logical_error.h"
#include "BackMain/phase_timer.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "MOPT/REDUC/reduction.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/ReducCount", line, 1, text, nullptr); }

} // namespace

bool ReducConstantFits(int32_t code, int64_t value, bool wide_pointers)
{
    switch (code) {
    case ATTR_SIGNED_INT_1:
        return value >= -128 && value <= 127;
    case ATTR_UNSIGNED_INT_1:
        return value >= 0 && value <= 255;
    case ATTR_SIGNED_INT_2:
        return value >= -32768 && value <= 32767;
    case ATTR_UNSIGNED_INT_2:
        return value >= 0 && value <= 65535;
    case ATTR_SIGNED_INT_4:
        return value >= INT32_MIN && value <= INT32_MAX;
    /* an unsigned int only below 2^31: the count and the final value are
     * computed in the signed type of the same width */
    case ATTR_UNSIGNED_INT_4:
        return value >= 0 && value <= INT32_MAX;
    case ATTR_POINTER:
        return wide_pointers ? value >= 0 : value >= 0 && value <= INT32_MAX;
    case ATTR_SIGNED_INT_8:
        return true;
    case ATTR_UNSIGNED_INT_8:
        return value >= 0;
    default:
        break;
    }
    /* an internal error in a query that cannot be wrong either way: the
     * caller takes the constant as fitting when the run goes on */
    fail(__LINE__, "不正な型である。");
}

bool ReducConstantTripCount(
    int32_t kind, int64_t init, int64_t limit, int64_t step, bool is_unsigned, bool check_final, int64_t* count)
{
    if (step == 0) return false;
    int64_t n = 0;
    bool fails_at_entry = false;
    switch (kind) {
    case COND_GT:
        if (step > 0) return false;
        fails_at_entry = init <= limit;
        n = 1 - ((init - limit) - 1) / step;
        break;
    case COND_LT:
        if (step < 0) return false;
        fails_at_entry = limit <= init;
        n = ((limit - init) - 1) / step + 1;
        break;
    case COND_GE:
        if (step > 0) return false;
        fails_at_entry = init < limit;
        n = 1 - (init - limit) / step;
        break;
    case COND_LE:
        if (step < 0) return false;
        fails_at_entry = limit < init;
        n = (limit - init) / step + 1;
        break;
    default:
        fail(__LINE__, "大小比較以外が入力された");
    }
    /* a post-test loop entered with its test already false runs once, which
     * the formula does not give (workaround 10 keeps such loops as they are) */
    if (fails_at_entry && MsgTrace(10)) return false;
    if (n < 1) return false;
    if (check_final) {
        const int64_t final = init + n * step;
        if (kind == COND_GT || kind == COND_GE) {
            if (final > limit || (is_unsigned && final < 0)) return false;
        } else if (final < limit) {
            return false;
        }
    }
    *count = n;
    return true;
}

int32_t ReducNegatedComparison(int32_t kind)
{
    switch (kind) {
    case COND_GT:
        return COND_LE;
    case COND_LT:
        return COND_GE;
    case COND_GE:
        return COND_LT;
    case COND_LE:
        return COND_GT;
    case COND_NE:
        return COND_EQ;
    case COND_EQ:
        return COND_NE;
    default:
        fail(__LINE__, "");
    }
}

int32_t ReducReversedComparison(int32_t kind)
{
    switch (kind) {
    case COND_GT:
        return COND_LT;
    case COND_LT:
        return COND_GT;
    case COND_GE:
        return COND_LE;
    case COND_LE:
        return COND_GE;
    case COND_NE:
    case COND_EQ:
        return kind;
    default:
        fail(__LINE__, "");
    }
}
