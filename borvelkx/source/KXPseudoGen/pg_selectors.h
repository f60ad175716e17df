/*
 * The node selectors of pseudo-code generation: one per LIL kind, each
 * checking that the allocated registers fit the instruction and emitting one
 * instruction or a short fixed sequence.
 */
#ifndef BORVELKX_KXPSEUDOGEN_PG_SELECTORS_H
#define BORVELKX_KXPSEUDOGEN_PG_SELECTORS_H

#include <cstdint>

#include "KXPseudoGen/pg_operand.h"
#include "KXPseudoGen/pseudo_gen.h"

/* --- The processor of the compilation (the COMINF record) --------------------- */
/* Processor kind: 0 the first model, 1 the line of the second (with advance-mode
 * bit 2 the models with the extended instruction set), 2 and above later ones. */
int32_t PG_ProcessorKind(void);
int32_t PG_IsKxmModel(void);
int32_t PG_FpuType(void);

/* --- Operand set-up shared by the integer and floating-point selectors ------- */
/* The T register (the LIL register 17). */
int32_t PG_TRegister(void);
/* Requires the operand in a register with the node's type, finds it with the
 * register type and ends the operand's use; the register. */
int32_t pgOperandRegister(ILNode* operand, int32_t type, int32_t reg_type);
struct PGTwoRegisters {
    int32_t first, second, destination;
    PGImmediate immediate;
    int32_t is_immediate;
};
void pgTwoRegister(int32_t kind, ILNode* node, ILNode* destination, PGTwoRegisters* out);
void pgOneRegister(int32_t kind, ILNode* node, ILNode* destination, int32_t* operand, int32_t* target);
/* 1 when the leaf names the status register SR as a whole (the LIL register 18),
 * which the register codes of its fields do not tell apart from T. */
int32_t pgIsStatusRegisterLeaf(const ILNode* n);
/* The Revise byte of an immediate operand. */
int32_t pgReviseOf(const PGImmediate& v);

/* --- Stores with a constant displacement -------------------------------------- */
/* Stores register v of the register type kind (0 general, 1 single, 2 double,
 * 3 the 16-byte type) at base b plus the displacement; d12 asks for the
 * 12-bit form.  The extra word is not read. */
void PGBaseStore(int32_t kind, int32_t size, int32_t v, PGImmediate displacement, int32_t b,
                 const DictSymbol* symbol, int32_t extra, int32_t d12);

/* --- Entry and calls ----------------------------------------------------------- */
void PGEntryStackSetup(ILNode* node, FunctionRecord* function);
int32_t PGCallArguments(ILNode* call);
int32_t PGCallResultType(ILNode* call, ILNode* destination);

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
/* The STC, STS, LDC or LDS of a copy between a general register and a
 * control or system register, NULL_PSCODE for any other pair: a plain copy
 * whose source became GBR (a base the address map chose) is an STC. */
uint32_t PGSpecialMoveCode(int32_t from, int32_t to);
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
