/*
 * The routines of LIL generation that its modules share and that the later
 * low-level phases call to build and inspect LIL: the convention tables, the
 * node builder, temporaries, block bookkeeping, constants, reference points,
 * the runtime-routine table and the statement emitters.
 *
 * Payload words of the LIL leaves that this generator writes (word 1 is the
 * header, word 2 a typed kind's Attribute):
 *   LIL_TEMP   word 3 marks (bit 0 global, bit 1 last use), word 4 temp number,
 *              word 5 register (code bits 0-9, part bits 10-13)
 *   LIL_ID     word 3 symbol, word 4 register
 *   LIL_CONST  word 3 dictionary constant, word 4 register, word 5 marks
 *              (bit 0 SP offset, bit 1 from GBR, bit 2 GBR no-name symbol)
 *   IMMEDIATE  word 2 value, word 3 marks (bit 1 SP offset, bits 4-6 stack adjust)
 *   LIL_STMT_HEAD word 2 statement number, word 4 flags (bit 2 epilogue start)
 *   MACHINE_CALL word 3 flags, word 6 routine symbol
 *   ARG_REG    word 2 ATTR code of the argument
 */
#ifndef BORVELKX_KXLILGEN_LIL_GEN_H
#define BORVELKX_KXLILGEN_LIL_GEN_H

#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_exp.h"
#include "MD/md_lil_fields.h"

struct BBlock;
struct FunctionRecord;
struct Object;

/* Value categories of ATTR codes. */
enum ValueCategory {
    CAT_INT = 0, CAT_INT64 = 1, CAT_INT128 = 2, CAT_FLOAT = 3, CAT_DOUBLE_PAIR = 4, CAT_QUAD = 5, CAT_FIXED = 6,
    CAT_AGGREGATE = 7, CAT_VOID = 8, CAT_OTHER = 9
};

/* --- CPU kinds ----------------------------------------------------------- */
bool lilCpuHasFpu(void);
bool lilCpuHasDoubleFpu(void);
bool lilTargetIsBigEndian(void);

/* --- Calling convention -------------------------------------------------- */
enum { CONV_SP = 0, CONV_INT_RESULT = 1, CONV_FLOAT_RESULT = 2, CONV_DOUBLE_RESULT = 3, CONV_SR_T = 4,
       CONV_KXSR_S = 5, CONV_KXSR_CS = 6, CONV_SR = 7, CONV_FPUL_INT = 12, CONV_FPUL_FLOAT = 13, CONV_GBR = 14,
       CONV_DSR = 16, CONV_MOD = 17, CONV_TBR = 18, CONV_COUNT = 20 };
int32_t lilConventionRegister(int32_t index);
int32_t lilConventionRegisterType(int32_t index);
int32_t lilIntArgRegister(int32_t slot);
int32_t lilFloatArgRegister(int32_t slot);
int32_t lilDoubleArgRegister(int32_t slot);
int32_t lilRuntimeArgRegister(int32_t slot);
int32_t lilIntResultIndex(int32_t slot);
int32_t lilIntResultRegister(int32_t slot);
int32_t lilFloatResultIndex(int32_t slot);
int32_t lilFloatResultRegister(int32_t slot);
/* The ATTR code of a symbol's type for the convention: pointer 7, aggregate 16. */
int32_t lilSymbolValueAttr(const DictSymbol* symbol);
/* Register of each incoming parameter (0: none); params[i] gets regs[i]. */
void lilAssignParamRegisters(DictSymbol* const* params, int32_t count, int32_t first_stack_position, int32_t* regs);

/* --- Node builder and operand records ----------------------------------- */
ILNode* lilMakeNode(int32_t kind, ILNode* op1, ILNode* op2, int32_t attr, ILNode** where, EvalContext context);
ILNode* lilCopyOperand(ILNode* node);
ILNode* lilCopyOperandUnmarked(ILNode* node);
int32_t lilGetTypeCategory(int32_t attr);
int32_t lilGetRegisterCount(int32_t category);
bool lilIsFloatCategory(int32_t category);
int32_t lilGetTypeSize(int32_t attr);
ILNode* lilGetScratchTypeNode(void);
void lilResetUtilityState(void);
MemOperand lilCopyMemOperand(const MemOperand& m);
void lilSetThirdOperand(ILNode* node, ILNode* child);
Result lilResultLowWord(const Result& r);
void lilCheckTargetContext(ILNode* node, EvalContext context);
/* After an expansion computed into its first operand: the result must be that
 * operand, assigned by the statement just emitted (an internal error else). */
void lilCheckContext(const Result& r, EvalContext context);
Result lilResultOf(ILNode* node);

/* --- Node, symbol and register queries; division magic numbers ----------- */
DictSymbol* lilGetSymbolOfIdNode(const ILNode* node);
bool lilIsParamByAddress(const DictSymbol* symbol);
bool lilIsStackParameter(const DictSymbol* symbol);
int32_t lilStackedValueShift(const DictSymbol* symbol);
bool lilNeedsMemoryAccess(const ILNode* node);
int32_t lilGetSymbolAttrCode(const DictSymbol* symbol);
int32_t lilGetExprAttrCode(const ILNode* node);
DictSymbol* lilGetOperandSymbol(const ILNode* node);
bool lilIsComplexCall(const ILNode* node);
int32_t lilGetComplexCallAttrCode(const ILNode* call);
void lilSetShiftLogical(ILNode* node, bool logical);
int32_t lilLog2OfPow2(int32_t v);
int32_t lilGetMaskBits(int32_t v);
int32_t lilGetPow2Plus1Bits(int32_t v);
bool lilSignedDivMagic(int32_t d, int32_t* multiplier, int32_t* shift);
bool lilUnsignedDivMagic(uint32_t d, uint32_t* multiplier, int32_t* shift, int32_t* add);

/* --- Temporaries --------------------------------------------------------- */
enum { TEMP_KIND_GLOBAL = 0, TEMP_KIND_LOCAL = 1 };
void lilTempInit(void);
ILNode* lilNewTemp(int32_t kind, int32_t attr);
int32_t lilTempPoolIndex(int32_t attr);
void lilTempResetPools(void);
void lilTempFinish(void);
/* The temporaries of one expansion made for the register allocator, outside
 * LIL generation: begin sets up the temporary list, end frees it. */
void lilBeginTempManagement(void);
void lilEndTempManagement(void);
ILNode* lilGetConventionTemp(int32_t index);
void lilGenTempNode(Result* out, ILNode* temp);
void lilCheckTempKind(void);
inline int32_t lilTempNumber(const ILNode* t) { return IL_Word32(t, IL_WORD_LIL_TEMP); }

/* --- Labels and basic-block bookkeeping ---------------------------------- */
void lilSetCurrentBlock(BBlock* block);
BBlock* lilCurrentBlock(void);
bool lilBlockIsOpen(void);
void lilOpenBlock(BBlock* block);
void lilCloseBlock(BBlock* block);
void lilAppendStmt(ILNode* stmt);
/* The statement last appended to the open block, or none. */
ILNode* lilLastStmt(void);
/* While a sink is set, every statement the generator emits goes to it instead
 * of the open block: the register allocator's spill code uses the packed-member
 * and runtime-call expansions on code that is already in its blocks. */
void lilRedirectStmts(void (*sink)(ILNode* stmt));
void lilSetStmtNumber(const ILNode* mil_stmt_head);
BBlock* lilSplitBlockAfter(BBlock* block, ILNode* mil_stmt);
BBlock* lilFindSuccByLabel(BBlock* block, int32_t label_no);
/* The successors of a block by label number (the first of each), for many look-ups. */
std::unordered_map<int32_t, BBlock*> lilSuccsByLabel(BBlock* block);
void lilGenLabelDefs(ILNode* label_list);

/* --- Constants and immediates -------------------------------------------- */
bool lilIsInBitRange(int32_t value, int32_t bits, bool is_unsigned);
bool lilIsImm8(int32_t value, bool is_unsigned);
bool lilIsConstNode(const ILNode* node);
bool lilIsPlainIntConst(const ILNode* node);
bool lilIsPlainImmediate(const ILNode* node);
bool lilGetIntConstValue(const ILNode* node, int32_t* value);
bool lilGetImmediateValue(const ILNode* node, int32_t* value);
int32_t lilGetSignedIntConst(const ILNode* node);
ILNode* lilMakeImmediate(uint32_t low, uint32_t high);
ILNode* lilMakeConstNode(uint32_t low, uint32_t high, int32_t attr);
ILNode* lilMakeLilConst(uint32_t low, uint32_t high, int32_t attr);
/* An integer word constant (ATTR 5) of the bits of constant c, to store or
 * push them as a word.  It is a constant of its own: one sharing c's
 * dictionary entry would be taken for c by the later phases, which then copy
 * between the integer and the floating-point registers as if it were c. */
ILNode* lilConstBitsAsInt(const ILNode* c);
/* A non-zero displacement of the short scaled form for an access of `size`
 * bytes: 1-15, even 2-30, multiples of 4 from 4 to 60. */
bool lilIsShortDisp(int32_t size, int32_t displacement);
/* Whether the constant address b + d is better one constant base (true, the
 * new constant in out) than base and displacement for an access of ATTR
 * (0: no access of its own), as the kxc_const_base options rule. */
bool lilConstBaseFolds(int32_t b, int32_t d, int32_t attr, ILNode** out);
/* Splits a fixed address plus an offset into a part to load and a
 * displacement that the load and store of the ATTR code take (the 4-bit
 * displacement scaled by the access size); false for an access without that
 * form or an address the access's size does not divide. */
bool lilMakeDispOperand(uint32_t address, int32_t offset, int32_t attr, uint32_t* part, int32_t* displacement);
ILNode* lilMakeIntOperand(int32_t value, int32_t attr);
ILNode* lilMakeAddressConst(DictSymbol* symbol, uint32_t low, uint32_t high);
/* The offset from GBR of the fixed address (low, high): a constant of the
 * unit's anonymous GBR-relative symbol, marked [fromGBR] and
 * [GBRNoNameSymbol]. */
ILNode* lilMakeGbrAnonSymbol(uint32_t low, uint32_t high);
bool IsLilConstOrImmediate(const ILNode* node);
bool lilGetImm8Const(const ILNode* node, int32_t* value);
bool lilGetShortConstValue(const ILNode* node, int32_t* value);
bool lilGetFloatConstValue(const ILNode* node, double* value, bool* is_single);
bool lilGetConstValueKind(const ILNode* node);
int64_t lilGetUnsignedIntConst(const ILNode* node);
DictSymbol* lilGetConstDictField(const ILNode* node);
ILNode* lilMakeFloatConst(uint32_t low, uint32_t high, int32_t attr);
void lilSplitWideConst(Result* out, const ILNode* node);
ILNode* lilLoadConstToTemp(ILNode* node);

/* --- Reference points and location tests --------------------------------- */
void lilMakeLilIdOf(Result* out, ILNode* mil_leaf);
ILNode* lilNewStackRefPoint(int32_t offset, int32_t attr);
/* The reference of a frame block of a size of its own (a structure). */
ILNode* lilNewStackRefPointOfSize(int32_t offset, int32_t size);
ILNode* lilNewRefPoint(void);
ILNode* lilNewAnyObjectRefPoint(void);
void lilNewRefPointFor(ILNode* call_ref, Object* object, int32_t kind);
ILNode* lilSplitRefPoint(ILNode* ref, int32_t part_size, int32_t index, int32_t attr);
ILNode* lilSplitConstRefPoint(ILNode* ref, int32_t size, int32_t offset, int32_t attr);
bool lilIsSameLocation(const ILNode* a, const ILNode* b);
bool lilHasVolatileReference(const ILNode* tree);
ILNode* lilNewGbrMemRefPoint(bool uses, bool defines, int32_t attr);
void lilMakeLilConstOf(Result* out, const ILNode* mil_const);
ILNode* lilConvertRefNode(ILNode* node);
bool lilIsByteBitOpOnSelf(const ILNode* expr, const ILNode* target);
bool lilIsRhsOfSelfAssign(const ILNode* expr, const ILNode* target);
bool lilRefersToVolatile(const ILNode* address);

/* --- Loads and stores ---------------------------------------------------- */
void lilMakeStackOperand(MemOperand* out, int32_t offset, int32_t attr);
/* Moves a memory operand on by a number of bytes (a constant displacement grows, an index in a
 * register gets them added). */
void lilAddMemOffset(MemOperand* m, int32_t bytes);
void lilGenStorePart(ILNode* base, ILNode* disp, ILNode* value, int32_t attr, ILNode* ref);
void lilGenStore(const MemOperand& m, const Result& value, int32_t attr);
Result lilGenLoad(const MemOperand& m, int32_t attr, EvalContext context);
ILNode* lilStoreToStack(ILNode* value, int32_t offset);
ILNode* lilMakeAddress(const MemOperand& m, EvalContext context);

/* --- Packed-structure members ------------------------------------------- */
bool lilPackedOffsetFits(const ILNode* base, int32_t value, int32_t attr);
ILNode* lilPackedConvert(ILNode* value, bool load, int32_t attr, EvalContext context);
Result lilPackedLoad(const MemOperand& m, int32_t attr, EvalContext context);
void lilPackedStore(const MemOperand& m, const Result& value, int32_t attr, EvalContext context);
/* The inline byte sequences alone, whatever the unaligned setting: the load
 * gives the value in the form a load of the type leaves it. */
Result lilExpandPackedLoad(const MemOperand& m, int32_t attr);
void lilExpandPackedStore(const MemOperand& m, const Result& value, int32_t attr);
/* The _pack1_ routine of a member's type: a store when value is given, else a
 * load whose value is returned; address is the member's exact address. */
Result lilPackedRuntimeAccess(ILNode* address, ILNode* ref, const Result* value, bool store, int32_t attr);

/* --- Block copies -------------------------------------------------------- */
int32_t lilUnsignedAttrOfSize(int32_t size);
bool lilTryInlineCopy(const MemOperand& src, const MemOperand& dst, int32_t n, int32_t alignment);
void lilGenBlockCopy(const MemOperand& src, const MemOperand& dst, int32_t alignment);

/* --- Comparisons ---------------------------------------------------------- */
enum { COND_LT = 0, COND_LE = 1, COND_EQ = 2, COND_GE = 3, COND_GT = 4, COND_NE = 6, COND_TST = 8 };
int32_t lilGenCompare(ILNode* a, ILNode* b, bool is_unsigned, int32_t condition, int32_t attr, bool floating);
/* The condition of a branch on an unsigned comparison with 0 that TST decides
 * (above 0 is not 0, at most 0 is 0); any other condition as it is. */
int32_t lilBranchConditionOfUnsignedZeroTest(const ILNode* a, const ILNode* b, int32_t condition);
void lilGenCondition(const Result& x, const Result& y, bool is_unsigned, int32_t condition, int32_t attr);
Result lilGenFloatCompareCall(const Result& x, const Result& y, int32_t condition, int32_t attr,
                              EvalContext context);
void lilEmitConditional(int32_t condition, int32_t branch_false);

/* --- Conditions, conversions, 64-bit integers, switches ------------------- */
int32_t lilCompCondCode(const ILNode* comp, bool swapped);
void lilGenCondExp(ILNode* cond, EvalContext context);
Result lilGenComp(ILNode* comp, EvalContext context);
Result lilGenRuntimeCompare(ILNode* a, const Result* A, ILNode* b, const Result* B, int32_t code, int32_t attr,
                            EvalContext context);
/* A runtime call whose operands or result travel through the stack (node: the
 * MIL operation, whose assignment may receive the result directly). */
Result lilGenStackRuntimeCall(int32_t id, ILNode* node, ILNode* a, const Result* A, ILNode* b, const Result* B,
                              EvalContext context, int32_t result_attr = 0);
Result lilGenStackRuntimeCallLowered(int32_t id, ILNode* node, ILNode* chain, ILNode* a, ILNode* b, ILNode* w0,
                                     ILNode* w1, uint32_t flags, int32_t result_attr, EvalContext context);
ILNode* lilStackArgByAddress(ILNode* x);
/* An operand of a runtime routine: a double in memory as its two words. */
Result lilGenRuntimeOperand(ILNode* node);
Result lilFinishStackRuntimeCall(int32_t total, bool in_memory, ILNode* dest, int32_t result_attr,
                                 EvalContext context);
Result lilGenRuntimeCallMem2(int32_t id, ILNode* node, ILNode* x, ILNode* y, int32_t result_attr);
Result lilGenRuntimeCallPair2(int32_t id, ILNode* node, const Result& x, const Result& y, int32_t result_attr);
Result lilGenRuntimeCallPair3(int32_t id, ILNode* node, ILNode* ref, const Result& x, const Result& y,
                              const Result& z, int32_t result_attr);
Result lilGenPairRuntimeCall(int32_t id, ILNode* node, const Result& x, const Result& y, int32_t result_attr);
/* A 64-bit MUL, DIV or MOD by its runtime routine, under either stack model. */
Result lilGenInt64RuntimeOp(int32_t id, ILNode* node, EvalContext context);
/* A 64-bit shift by a computed count: the value on the stack, the count in a register. */
Result lilGenInt64ShiftRuntimeCall(int32_t id, ILNode* node, EvalContext context);
Result lilGenAbs(ILNode* node, EvalContext context);
Result lilGenMaxMin(ILNode* node, EvalContext context, int32_t selector);
Result lilGenSquareRoot(ILNode* node);
Result lilGenConv(ILNode* conv, EvalContext context);
/* An integer value of at most a word converted to another integer ATTR: the
 * extraction or sign extension that a CONV between them makes. */
Result lilGenIntToInt(const Result& value, int32_t attr);
/* A register whose low bytes hold a value of a 1- or 2-byte integer ATTR,
 * extended to the whole word by that ATTR's signedness (other ATTRs: the
 * value itself). */
ILNode* lilExtendToWord(ILNode* value, int32_t attr);
/* The address map places the callee within reach of a BSR from the
 * current function (never a TBR-table function without kxc_tbr_to_bsr). */
bool lilCalleeInBsrRange(const DictSymbol* symbol);
/* The calls of a function counted by the address-map walk (at most 7). */
int32_t lilCallRefCount(const FunctionRecord* record);
/* The same extension typed in the narrow ATTR itself (SIGN_EXTEND from its
 * size, or BITFIELD_GET of its low bits), made in the given context. */
ILNode* lilExtendNarrowValue(ILNode* value, int32_t attr, EvalContext context);
Result lilGenInt64(ILNode* node, EvalContext context, int32_t* handled);
bool lilInt64IsPair(const Result& r, uint32_t flags);
Result lilInt64AddSubPairs(int32_t kind, int32_t attr, const Result& a, const Result& b, uint32_t flags);
BBlock* lilInt64CompEqBranch(ILNode* node, const Result& a, const Result& b, int32_t cond);
bool lilInt64GetConst(const ILNode* node, uint64_t* value);
void lilSplitConst64(Result* out, uint64_t value, int32_t attr);
void lilGenSwitch(ILNode* stmt);

/* --- Runtime routines ---------------------------------------------------- */
struct RuntimeRoutineEntry {
    const char* name;
    int32_t result_type;
    DictSymbol* callee; /* created on first call */
};
enum { RUNTIME_ROUTINE_COUNT = 268 };
extern RuntimeRoutineEntry RuntimeRoutineTable[RUNTIME_ROUTINE_COUNT + 1]; /* index = id, 0 unused */
int32_t lilGetRuntimeResultType(int32_t id);
bool lilIsTbrRuntimeRoutine(int32_t id);
int32_t lilFindRuntimeRoutine(const char* name);
ILNode* lilGetRuntimeCallee(int32_t id);
void lilAssignRuntimeArgRegs(ILNode* arg_reg_list, bool first_absent);
Result lilGenRuntimeCall(int32_t id, ILNode* ref, EvalContext context, ILNode* a1, ILNode* a2, ILNode* a3,
                         ILNode* a4);
/* The machine call the last lilGenRuntimeCall built. */
ILNode* lilLastRuntimeCall(void);
void lilResetRuntimeCallees(void);

/* The type-kind field of an ARG_REG's header: 3 for ordinary calls, 1 for runtime calls. */
inline void lilSetArgRegTypeKind(ILNode* arg_reg, uint32_t kind)
{
    IL_SetHeader(arg_reg, (IL_Header(arg_reg) & ~(0x1Fu << 10)) | (kind << 10));
}

/* --- The dynamic outgoing stack ------------------------------------------ */
/* What a call defines and uses of its pushed slots and its result area. */
struct StackRefs {
    static constexpr int32_t kMax = 8;
    Object* object[kMax];
    int32_t kind[kMax];
    int32_t count;
};
void lilStackReset(void);
int32_t lilStackTrackOffset(int32_t delta);
ILNode* lilStackAdjustSP(int32_t delta, EvalContext context);
bool lilStackTypeInMemory(int32_t attr);
ILNode* lilStackReserveCallResult(ILNode* call, int32_t attr, EvalContext context);
int32_t lilStackReserveArgResult(ILNode* expr, int32_t attr);
int32_t lilStackArgResultSize(ILNode* expr);
ILNode* lilStackResultAddress(ILNode* dest, int32_t offset, StackRefs* refs);
void lilStackPushResultAddress(ILNode* dest, int32_t offset, StackRefs* refs);
void lilStackRecordRefs(ILNode* call_ref, const StackRefs& refs);
Result lilStackPopCallResult(int32_t attr);
/* Two assignments that one instruction performs, in its order, as one
 * COMBINE statement of the given type (7 a post-increment or pre-decrement
 * access, 10 the clearing of MACH and MACL). */
void lilAppendCombine(ILNode* first, ILNode* second, uint32_t type);
ILNode* lilPushValue(ILNode* value);
void lilPopValue(Result* out, int32_t attr);

/* --- Calls --------------------------------------------------------------- */
Result lilGenCall(ILNode* call, EvalContext context);
/* A call of a builtin function expanded in place; handled 0 leaves an ordinary call. */
Result lilGenBuiltin(ILNode* call, EvalContext context, int32_t* handled);
/* A constant argument that the instruction holds, 0..limit in steps of
 * `step`: message 2803 when it is not a constant, 2802 when it is out of
 * range; either ends the compilation. */
int32_t lilBuiltinConstant(ILNode* arg, int32_t limit, int32_t step);

/* --- The DSP unit's builtins (KXC_dsp.cpp) --------------------------------- */
Result dspLowerBuiltin(ILNode* call, int32_t result_attr, EvalContext context, int32_t id, const char* name);
/* kind(op1, op2) of the DSP unit assigned to a temporary paired with DSR;
 * a use of the temporary, or none under CONTEXT_NO_RESULT. */
ILNode* dspEmitOp(int32_t code, ILNode* op1, ILNode* op2, int32_t attr, EvalContext context,
                  ILNode** op_out = nullptr);
/* The operations on fixed-point values (the MIL DSP nodes) and their
 * constants; a comparison as a branch condition, or as a value under
 * CONTEXT_COMP_VALUE. */
Result dspLowerExp(ILNode* node, EvalContext context);
Result dspLowerComp(ILNode* node, EvalContext context);
/* The value of a fixed-point or accumulator constant: a fixed value as its
 * integer n, an accumulator as its integer words in memory order. */
bool dspGetConstValue(const ILNode* node, int32_t* first, int32_t* second);
Result dspConvertToFloat(ILNode* n, ILNode* operand, int32_t T, EvalContext context);
void dspAssignSysReg(ILNode* reg, ILNode* value, ILNode* call);
void dspUpdateSysReg(ILNode* reg, const uint32_t* mask, const uint32_t* value, ILNode* call);
void lilBindCallResultReg(ILNode* call, int32_t attr);
ILNode* lilCopyArgToTemp(ILNode* value, int32_t attr);
bool lilGetAddressAlignment(const ILNode* e, int32_t* alignment);

/* --- Statements ---------------------------------------------------------- */
void lilGenStmtList(ILNode* stmt_list);
void lilGenStmt(ILNode* stmt);
void lilGenAssignStmt(ILNode* target, ILNode* value, int32_t attr);
void lilGenAssignOp(ILNode* target, int32_t kind, ILNode* op1, ILNode* op2);
void lilGenMoveToTarget(const MemOperand& m, ILNode* value, int32_t attr, int32_t value_attr);
bool lilIsRegisterTarget(const ILNode* target);
bool lilIsRegisterLeaf(const ILNode* value);
bool lilIsComplexAttr(int32_t attr);
uint32_t lilBitFieldKeepMask(int32_t position, int32_t width, int32_t access_attr);
MemOperand lilGenMemOperand(ILNode* address, EvalContext context);
bool lilIsRegisterVariable(const DictSymbol* symbol);
/* The register code of a variable that #pragma global_register binds (R8-R14,
 * FR and DR registers), 0 for any other symbol. */
int32_t lilGlobalRegisterCode(const DictSymbol* symbol);
/* Whether, with optimization, the variable a leaf names may be held in a
 * register: it is then read and written through its own references only,
 * never through its frame slot. */
bool lilMayLiveInRegister(const ILNode* leaf);
bool lilTreeHasCall(const ILNode* tree);

/* --- Phase driver -------------------------------------------------------- */
void lilGenPhase(void);
void lilGenFunction(void);

/* --- Precision-mode switching -------------------------------------------- */
struct FpscrBlockRecord;
FpscrBlockRecord* lilGenFpscrBlockRecord(BBlock* block);
void lilGenDeleteFpscrRestore(ILNode* restore_point);
void lilGenFpscrSwitch(void);

/* --- Saturation-mode switching of the DSP models ------------------------- */
void lilGenSaturationSwitch(void);
void lilGenEmitSaturationMode(bool on, bool before, ILNode* stmt, BBlock* block);
void lilGenEpilogueReturn(ILNode* ret);
void lilGenAdjustSP(int32_t amount, int32_t mark);
FILE* lilGenDumpFile(void);
void lilGenResetReturnTemplate(void);
ILNode* lilGenNewReturn(void);
ILNode* lilGenReturnTemplate(void);
void lilGenSetReturnTemplate(ILNode* ret);
/* The frame of the function: its automatic area when LIL generation starts. */
int32_t lilGenFrameStart(void);

/* The phase's entry: the current function's MIL into LIL. */
void lil_gen(void);

#endif
