/*
 * The node selectors of pseudo-code generation: one per LIL kind, each
 * checking that the allocated registers fit the instruction and emitting one
 * instruction or a short fixed sequence.
 */
#ifndef BORVELKX_KXPSEUDOGEN_PG_SELECTORS_H
#define BORVELKX_KXPSEUDOGEN_PG_SELECTORS_H

#include <cstdint>

#include "KXPseudoGen/pseudo_gen.h"

int32_t PGLoadConstantNode(ILNode* expression, ILNode* destination);
int32_t PGLoadNode(ILNode* expression, ILNode* destination, int32_t mode);
int32_t PGStoreNode(ILNode* expression, ILNode* destination, int32_t mode);
int32_t PGLoadAddressNode(ILNode* expression, ILNode* destination);
int32_t PGAndNode(ILNode* expression, ILNode* destination);
int32_t PGExclusiveOrNode(ILNode* expression, ILNode* destination);
int32_t PGOrNode(ILNode* expression, ILNode* destination);
int32_t PGIntCopyNode(ILNode* expression, ILNode* destination);
int32_t PGIntAddNode(ILNode* expression, ILNode* destination);
int32_t PGIntSubNode(ILNode* expression, ILNode* destination);
int32_t PGIntCompNode(ILNode* expression, ILNode* destination);
int32_t PGFloatAddNode(ILNode* expression, ILNode* destination);
int32_t PGFloatSubNode(ILNode* expression, ILNode* destination);
int32_t PGFloatMpyNode(ILNode* expression, ILNode* destination);
int32_t PGFloatDivNode(ILNode* expression, ILNode* destination);
int32_t PGFloatAbsNode(ILNode* expression, ILNode* destination);
int32_t PGFloatCopyNode(ILNode* expression, ILNode* destination);
int32_t PGFloatSqrtNode(ILNode* expression, ILNode* destination);
int32_t PGFloatConvertNode(ILNode* expression, ILNode* destination);
int32_t PGSignExtendNode(ILNode* expression, ILNode* destination);
int32_t PGFloatNegNode(ILNode* expression, ILNode* destination);
int32_t PGLeftShiftNode(ILNode* expression, ILNode* destination);
int32_t PGRightShiftNode(ILNode* expression, ILNode* destination);
int32_t PGNotNode(ILNode* expression, ILNode* destination);
int32_t PGIntMpyNode(ILNode* expression, ILNode* destination);
int32_t PGIntDivNode(ILNode* expression, ILNode* destination);
int32_t PGSpecialCopyNode(ILNode* expression, ILNode* destination);
int32_t PGBitfieldGetNode(ILNode* expression, ILNode* destination);
int32_t PGFloatMpyAddSubNode(ILNode* expression, ILNode* destination);
int32_t PGFloatReciprocalNode(ILNode* expression, ILNode* destination);
int32_t PGRightRotateNode(ILNode* expression, ILNode* destination);
int32_t PGLeftRotateNode(ILNode* expression, ILNode* destination);
int32_t PGLilMacNode(ILNode* expression, ILNode* destination);
int32_t PGSwapNode(ILNode* expression, ILNode* destination);
int32_t PGXtrctNode(ILNode* expression, ILNode* destination);
int32_t PGDspNode(ILNode* expression, ILNode* destination);
int32_t PGDspRepeatNode(ILNode* expression);
int32_t PGBitOpNode(ILNode* expression, ILNode* destination);
int32_t PGClipNode(ILNode* expression, ILNode* destination);

#endif
