// Internal to the fixed-point folder: cutting a container value to its
// format's grid with the fix_round rule and the rounding-overflow test.
#ifndef KX_CMN_FIXED_GRID_H
#define KX_CMN_FIXED_GRID_H

#include <cstdint>

#include "cmn/arith.h"

enum FixedKind { FIXED_SHORT, FIXED_LONG, ACCUM_SHORT, ACCUM_LONG };

// v holds the container bits (a fixed word sign-extended to 64 bits).  With
// fix_round = 1 the value is rounded half up at the grid, after the
// rounding-overflow test when check_overflow is set and st is below 2; the
// bits below the grid are then cleared.  Returns the updated status.
// FIXED_LONG has no bits below its grid: the word is only sign-extended.
const_status Fixed_CutToGrid(FixedKind kind, int64_t* v, const_status st, bool check_overflow);

#endif
