/*
 * The KX register set as the allocator's register table sees it.  Each query
 * is a small range table over register codes; a code or number outside the
 * set is an internal error, so no caller goes on with a made-up register.
 */
#include "MD/md_reg_query.h"

#include "BackMain/logical_error.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

int32_t mdRegCodeOf(int32_t n, int32_t identifier)
{
    if (n == -1)
        return 0;
    if (n >= 0 && n <= 58)
        return n + 1;
    if (n >= 59 && n <= 66) {
        if (identifier == RA_ID_EVEN)
            return 2 * n - 50;
        if (identifier == RA_ID_ODD)
            return 2 * n - 49;
        if (identifier == RA_ID_DOUBLE)
            return n + 1;
        LOGICAL_ERROR(1, "register identifier is strange");
    }
    if (n >= 67 && n <= 84)
        return n + 17;
    LOGICAL_ERROR(1, "register number is strange");
}

static bool in(int32_t code, int32_t low, int32_t high) { return code >= low && code <= high; }

uint8_t mdRegUsageOf(int32_t code)
{
    if (code == 1)
        return MD_USAGE_LOCAL_SCRATCH;
    if (in(code, 2, 8) || in(code, 60, 65) || in(code, 68, 79) || in(code, 84, 91) || in(code, 96, 97))
        return MD_USAGE_SCRATCH;
    if (in(code, 9, 15) || code == 21 || in(code, 66, 67) || in(code, 80, 83)) {
        if (isCalleeSavedRegClaimed(code))
            return MD_USAGE_NEVER;
        if (raFunctionClobbersAll() && code != 21)
            return MD_USAGE_SCRATCH;
        return MD_USAGE_PRESERVED;
    }
    if (in(code, 16, 18) || in(code, 22, 59) || in(code, 92, 95) || in(code, 98, 101))
        return MD_USAGE_NEVER;
    if (in(code, 19, 20))
        return opt_lopt_not_create_macl_copy ? MD_USAGE_NEVER : MD_USAGE_LOCAL_SCRATCH;
    LOGICAL_ERROR(1, "register number is strange");
}

uint16_t mdRegAttributeOf(int32_t code)
{
    if (in(code, 1, 16) || in(code, 19, 20) || code == 22)
        return MD_ATTR_GENERAL;
    if (in(code, 17, 18))
        return MD_ATTR_STATUS;
    if (code == 21 || in(code, 23, 59) || in(code, 92, 95) || in(code, 98, 101))
        return MD_ATTR_SPECIAL;
    if (in(code, 60, 67))
        return MD_ATTR_DOUBLE;
    if (in(code, 68, 83))
        return MD_ATTR_SINGLE;
    if (in(code, 84, 87) || in(code, 90, 91))
        return MD_ATTR_DSP_DATA;
    if (in(code, 88, 89) || in(code, 96, 97))
        return MD_ATTR_DSP_ACCUM;
    LOGICAL_ERROR(1, "register number is strange");
}

int32_t mdRegCodeCount(void) { return 102; }
