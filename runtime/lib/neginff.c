/* neginff: the negative infinity of float, defined by its bits in the target's byte order */
#include "_math.h"

#if FLT_MANT_DIG == 53
const _FSPEC _neginff = {0xFFF0000000000000ULL};
#else
const _FSPEC _neginff = {0xFF800000UL};
#endif
