/*
 * Zero extensions removed by changing what makes or reads the value: the
 * argument extensions before allocation and the zero-extending loads.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTZERO_EXTU_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTZERO_EXTU_H

#include <cstdint>

struct ILNode;

/* The extension S feeds one narrow argument register only: its operand is
 * passed there and S goes. */
int32_t deleteSignExtendBeforeGRA(ILNode* stmt);
/* The sign-extending load S, all of whose uses are zero extensions of one
 * width, becomes the zero-extending load of that width. */
int32_t zx_deleteZeroExtend_AndChangeExtu(ILNode* stmt);
int32_t zx_checkUniqUseRefPointforEXTU(ILNode* def, int32_t* width);
int32_t zx_getExtendLengthOfUse(ILNode* use, int32_t* width);

#endif
