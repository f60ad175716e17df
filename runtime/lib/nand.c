/* nand: a quiet NaN of double, defined by its bits in the target's byte order */
#include "_math.h"

#if DBL_MANT_DIG == 24
const _DSPEC _nand = {0x7FC00000UL};
#else
const _DSPEC _nand = {0x7FF8000000000000ULL};
#endif
