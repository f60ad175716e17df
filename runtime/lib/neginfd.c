/* neginfd: the negative infinity of double, defined by its bits in the target's byte order */
#include "_math.h"

#if DBL_MANT_DIG == 24
const _DSPEC _neginfd = {0xFF800000UL};
#else
const _DSPEC _neginfd = {0xFFF0000000000000ULL};
#endif
