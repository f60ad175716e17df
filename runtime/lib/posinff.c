/* posinff: the positive infinity of float, defined by its bits in the target's byte order */
#include "_math.h"

#if FLT_MANT_DIG == 53
const _FSPEC _posinff = {0x7FF0000000000000ULL};
#else
const _FSPEC _posinff = {0x7F800000UL};
#endif
