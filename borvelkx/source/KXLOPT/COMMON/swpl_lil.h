/*
 * LIL builders of the software pipeliner, shared with the prefetch pass and
 * the low-level passes.  Builders copy their operands (variable references
 * of the copies become uses) and wrap the new node in a bare assignment whose
 * destination becomes a definition; the destination itself is used, not
 * copied.
 */
#ifndef BORVELKX_KXLOPT_COMMON_SWPL_LIL_H
#define BORVELKX_KXLOPT_COMMON_SWPL_LIL_H

#include <cstdint>
#include <initializer_list>

struct BAG;
struct BBlock;
struct DictSymbol;
struct ILNode;
struct Object;

/* 1 for LIL_ID, LIL_TEMP, LIL_OPT_ID, LIL_OPT_TEMP and OPT_REG leaves. */
int32_t SwplLil_IsVariableLeaf(const ILNode* leaf);
/* A new LIL_ASSIGN(destination, source), in no statement list; the
 * destination's reference (each element's for a PAIR) becomes a DEFINE. */
ILNode* SwplLil_MakeAssign(ILNode* destination, ILNode* source);

/* Constants and leaves. */
int32_t SwplLil_IsConstLeaf(const ILNode* n);
/* A LIL_CONST's value (64 bits for an 8-byte constant), an IMMEDIATE's low word sign-extended. */
int64_t SwplLil_GetConstValue(const ILNode* n);
void SwplLil_SetRegNo(ILNode* n, int32_t reg);
ILNode* SwplLil_MakeSmallImmediate(int64_t value); /* null when the value does not fit */
ILNode* SwplLil_MakeIntConst(int32_t value);
ILNode* SwplLil_MakeConst64(int64_t value);
ILNode* SwplLil_MakeAddressConst(int32_t offset, DictSymbol* symbol);
DictSymbol* SwplLil_GetRuntimeRoutine(const char* name);

/* A copy of a leaf that reads (defines) its variable: a copied reference keeps
 * the original's kind, which a new place of the copy may not have. */
ILNode* SwplLil_CopyAsUse(const ILNode* leaf);
ILNode* SwplLil_CopyAsDefine(const ILNode* leaf);

/* Temporaries: each a new definition leaf of a new compiler temporary. */
ILNode* SwplLil_NewTempLike(const ILNode* model);
ILNode* SwplLil_NewIntTemp(void);
ILNode* SwplLil_NewInt64Temp(void);
ILNode* SwplLil_NewFloatTemp(int32_t precision); /* 0 single, 1 double */
/* The function's temporary bound to a register, made when there is none. */
ILNode* SwplLil_GetRegTemp(int32_t reg);
ILNode* SwplLil_GetStatusRegTemp(void);
ILNode* SwplLil_AssignToNewTemp(ILNode* expr);
ILNode* SwplLil_MakeDummyIntCopy(void);
ILNode* SwplLil_MakeDummyFloatCopy(void);

/* Assignments to a destination. */
ILNode* SwplLil_MakeCopy(ILNode* destination, const ILNode* source);
ILNode* SwplLil_MakeSpecialCopy(ILNode* destination, const ILNode* source);
ILNode* SwplLil_MakeAdd(ILNode* destination, const ILNode* a, const ILNode* b);
ILNode* SwplLil_MakeSub(ILNode* destination, const ILNode* a, const ILNode* b);
ILNode* SwplLil_MakeAnd(ILNode* destination, const ILNode* a, const ILNode* b);
ILNode* SwplLil_MakeLeftShift(ILNode* destination, const ILNode* a, const ILNode* amount);
ILNode* SwplLil_MakeRightShift(ILNode* destination, const ILNode* a, const ILNode* amount, int32_t mode);
ILNode* SwplLil_MakeIntMpy(ILNode* destination, const ILNode* a, const ILNode* b, int32_t flag);
ILNode* SwplLil_MakeCompAssign(ILNode* destination, const ILNode* a, const ILNode* b);
ILNode* SwplLil_MakeLoadConst(ILNode* destination, const ILNode* constant);
ILNode* SwplLil_MakeLoadAddress(ILNode* destination, int32_t offset, DictSymbol* symbol);
ILNode* SwplLil_MakeRuntimeCall(ILNode* destination, const ILNode* a, const ILNode* b, const ILNode* callee,
                                DictSymbol* routine);

/* Other nodes and statements. */
ILNode* SwplLil_MakeIntComp(int32_t code, const ILNode* a, const ILNode* b);
ILNode* SwplLil_MakeConditional(ILNode* condition, int32_t code);
ILNode* SwplLil_MakeArgReg(ILNode* argument, int32_t flag1, int32_t flag2);
ILNode* SwplLil_MakeArgRegList(std::initializer_list<ILNode*> arguments);
ILNode* SwplLil_MakePair(ILNode* a, ILNode* b);
ILNode* SwplLil_MakeStmtHead(ILNode* n);
ILNode* SwplLil_MakePrefetchStmt(const ILNode* base, const ILNode* offset);
/* A prefetch of a statement's memory access, or of two new temporaries without one. */
ILNode* SwplLil_MakePrefetchFromAccess(ILNode* stmt);
ILNode* SwplLil_MakeCombine(ILNode* a, ILNode* b);
void SwplLil_SetUseKinds(ILNode* expr, int32_t kind);

/* A step of a plan for multiplying by a constant: applied to the running
 * value from the last step back to the first. */
struct MpyPath {
    MpyPath* parent;
    int32_t kind;  /* 0 t+x, 1 t-x, 2 0-t, 3 t<<value, 4 x-t, 5 multiply by value */
    int32_t depth;
    int32_t value;
};

/* The last step of the cheapest plan for factor n (null for 1). */
MpyPath* SwplLil_FindMpyPath(int32_t n);
void SwplLil_FreeMpyPath(MpyPath* last);
void SwplLil_SplitPowerOfTwo(int32_t n, int32_t* shift, int32_t* odd);
int32_t SwplLil_Lcm(int32_t a, int32_t b);

/* Multiplication and division by constants, and basic induction variables. */
void SwplLil_MakeMpyPathStmts(BAG* bag, ILNode* destination, const ILNode* x, int32_t n);
void SwplLil_MakeMultiply(BBlock* block, ILNode* destination, const ILNode* x, int32_t n);
void SwplLil_DivideByConst(BBlock* block, ILNode* quotient, ILNode* remainder, const ILNode* x, int32_t d);
void SwplLil_MakeDivCall(BBlock* block, ILNode* quotient, const ILNode* x, int32_t d);
/* The update x = x + c (or - c) of the object's basic induction in the block;
 * *notInduction is set when the object is updated otherwise. */
ILNode* SwplLil_FindBasicInduction(Object* object, BBlock* block, int32_t* notInduction);
int32_t SwplLil_IsUnchangedInBlock(const ILNode* expr, BBlock* block);
int32_t SwplLil_IsSameUpdate(const ILNode* a, const ILNode* b);
int32_t SwplLil_IsSameOperand(const ILNode* a, const ILNode* b);

#endif
