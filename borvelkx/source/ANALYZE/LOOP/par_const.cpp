/*
 * Integer constants of a given ATTR code, entered in the dictionary's
 * constant table like every other constant the optimizer makes.
 */
#include "ANALYZE/LOOP/par_const.h"

#include "BackMain/checked_arith.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"

ILNode* Par_MakeIntConstNode(int64_t value, int32_t code)
{
    if (!IsIntegerAttrCode(code))
        LogicalError("Parallelize/par_const", __LINE__, 1, "整数型でない", nullptr);
    switch (code) {
    case ATTR_SIGNED_INT_1: value = (int8_t)value; break;
    case ATTR_UNSIGNED_INT_1: value = (uint8_t)value; break;
    case ATTR_SIGNED_INT_2: value = (int16_t)value; break;
    case ATTR_UNSIGNED_INT_2: value = (uint16_t)value; break;
    case ATTR_SIGNED_INT_4: value = (int32_t)value; break;
    case ATTR_UNSIGNED_INT_4: value = (uint32_t)value; break;
    default: break;
    }
    return MakeConstNodeOfAttr(code, value);
}

bool Par_IsPowerOfTwo(int64_t value)
{
    return IsPowerOfTwo(value < 0 ? 0 - (uint64_t)value : (uint64_t)value);
}
