/* posinfd: the positive infinity of double (HUGE_VAL), defined by its bits in the target's byte order */
#include "_math.h"

#if DBL_MANT_DIG == 24
const _DSPEC _posinfd = {0x7F800000UL};
#else
const _DSPEC _posinfd = {0x7FF0000000000000ULL};
#endif
