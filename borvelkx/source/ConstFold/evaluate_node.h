/*
 * The evaluators of constant folding, one per node kind.  Each takes the
 * address of a slot holding its node, may replace the node in the tree and in
 * the slot, and returns an evaluation code.
 */
#ifndef BORVELKX_MOPT_EVALUATE_NODE_H
#define BORVELKX_MOPT_EVALUATE_NODE_H

#include <cstdint>

struct ILNode;

enum { EVAL_CONST = 1, EVAL_ADD_CONST = 2, EVAL_MUL_CONST = 4, EVAL_OTHER = 8 };

int32_t EvaluateAdd(ILNode** slot);
int32_t EvaluateSub(ILNode** slot);
int32_t EvaluateMul(ILNode** slot);
int32_t EvaluateDiv(ILNode** slot);
int32_t EvaluateMod(ILNode** slot);
int32_t EvaluateConversion(ILNode** slot);
int32_t EvaluateBitLogic(ILNode** slot);
int32_t EvaluateBitNot(ILNode** slot);
int32_t EvaluateShift(ILNode** slot);
int32_t EvaluatePow(ILNode** slot);
int32_t EvaluateMinus(ILNode** slot);
int32_t EvaluateAbs(ILNode** slot);
int32_t EvaluateSqrt(ILNode** slot);
int32_t EvaluateComp(ILNode** slot);
int32_t EvaluateMaxMin(ILNode** slot);
int32_t EvaluateLibCall(ILNode** slot);

#endif
