/* nanf: a quiet NaN of float, defined by its bits in the target's byte order */
#include "_math.h"

#if FLT_MANT_DIG == 53
const _FSPEC _nanf = {0x7FF8000000000000ULL};
#else
const _FSPEC _nanf = {0x7FC00000UL};
#endif
