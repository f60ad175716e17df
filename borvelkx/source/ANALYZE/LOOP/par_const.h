/*
 * Constants that the parallelization code and the loop passes of the
 * middle-level optimizer build into the MIL.
 */
#ifndef BORVELKX_ANALYZE_LOOP_PAR_CONST_H
#define BORVELKX_ANALYZE_LOOP_PAR_CONST_H

#include <cstdint>

struct ILNode;

/* A new integer CONST node of the ATTR code's type holding the value
 * (truncated to the type's width). */
ILNode* Par_MakeIntConstNode(int64_t value, int32_t code);
/* The absolute value is a power of two (1 included, 0 not). */
bool Par_IsPowerOfTwo(int64_t value);

#endif
