/*
 * Stand-ins for the low-level local optimizations (literal reuse, load folding,
 * extension removal, pattern matching, the other copy propagation variants, the
 * node-sequence peephole) until they are built: each changes no code, so the pass
 * driver already runs its whole order.
 */
#include "KXLOPT/COMMON/lopt_passes.h"

