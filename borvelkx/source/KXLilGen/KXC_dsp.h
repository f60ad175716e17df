/*
 * What the parts of the DSP lowering share: the two forms of accumulator
 * values and the conversions between them, the operand loader, the
 * finishing step of a result and the shortcuts that compute a value straight
 * into the accumulator target of the enclosing assignment.
 *
 * An __accum or long __accum value is either in register form (a temporary
 * of its own type, which allocation maps to a DSP register) or in integer
 * representation, the form memory holds: for __accum one word, n sign
 * extended from 24 bits (flag RESULT_ACCUM_4); for long __accum two words,
 * the guard byte sign-extended in the high one, in memory order (flag
 * RESULT_ACCUM_IN_2_REGS).
 */
#ifndef BORVELKX_KXLILGEN_KXC_DSP_H
#define BORVELKX_KXLILGEN_KXC_DSP_H

#include <cstdint>

#include "KXLilGen/lil_gen.h"

enum DspLilCode {
    DSPOP_PABS = 1, DSPOP_PADD = 2, DSPOP_PCLR = 4, DSPOP_PCOPY = 6, DSPOP_PDMSB = 8, DSPOP_PMULS = 10,
    DSPOP_PNEG = 11, DSPOP_PRND = 13, DSPOP_PSHA = 14, DSPOP_PSHL = 15, DSPOP_PSUB = 16, DSPOP_SPECIAL_COPY = 20
};

/* The context bits of the DSP lowering share their values with the general
 * ones: a fresh temporary, and a value that is an outgoing stack argument. */
constexpr EvalContext CONTEXT_DSP_COPY = CONTEXT_FRESH_TEMP;
constexpr EvalContext CONTEXT_STACK_ARG = CONTEXT_TO_STACK_ARGS;

inline bool dspIsFixedAttr(int32_t a) { return a == ATTR_SIGNED_FIXED_2 || a == ATTR_SIGNED_FIXED_4; }
inline bool dspIsAccumAttr(int32_t a) { return a == ATTR_SIGNED_ACCUM_4 || a == ATTR_SIGNED_ACCUM_8; }
void dspWordsOf(const Result& r, ILNode** high, ILNode** low);
Result dspWordsInMemoryOrder(ILNode* high, ILNode* low, uint32_t flags);
inline bool dspIsIntRepr(const Result& r) { return (r.flags & (RESULT_ACCUM_4 | RESULT_ACCUM_IN_2_REGS)) != 0; }

ILNode* dspIntToAccumReg(const Result& r);
Result dspAccumRegToInt(ILNode* v, int32_t attr);
ILNode* dspFindAccumTarget(ILNode* node);
bool dspAssignToAccumTarget(ILNode* node, ILNode* value);
bool dspOpIntoAccumTarget(ILNode* node, int32_t attr, int32_t code, ILNode* op1, ILNode* op2);
Result dspFinishResult(ILNode* node, Result r, EvalContext context);
void dspStoreStackArg(ILNode* value, int32_t offset);
ILNode* dspLoadOperand(ILNode* e, int x, int y);
Result dspNegate(ILNode* n, const Result& r, EvalContext context);
Result dspConvertResult(const Result& r, int32_t attr);
Result dspConvertAccumReg(ILNode* v, int32_t attr, bool saturate);
ILNode* dspConvertToAccumReg(const Result& r, int32_t attr);
/* A fixed-point or accumulator value of an integer conversion, and back. */
Result dspConvDspToInt(ILNode* operand, int32_t attr);
bool dspStoreAccumStmtValue(ILNode* target, const Result& r);
Result dspLowerAccumLeaf(ILNode* node, EvalContext context);
Result dspConvIntToDsp(const Result& r, int32_t source_attr, int32_t attr);

#endif
