/*
 * Constant arithmetic of the middle-level optimizer: two-operand arithmetic,
 * comparison, negation, reciprocal and conversion of CONST nodes in the
 * target's types.  Integer arithmetic is exact with overflow detection;
 * floating arithmetic is the target's single and double precision done in
 * software, so a folded value is what the target computes.  A refusal (no
 * node, or false) is never an error: the caller keeps its tree.
 */
#ifndef BORVELKX_MOPT_CALCULATE_H
#define BORVELKX_MOPT_CALCULATE_H

#include <cstdint>

struct Csym;
struct ILNode;


/* Condition codes of COMP nodes. */
enum { COND_GT = 0, COND_LT = 1, COND_NE = 2, COND_EQ = 3, COND_GE = 4, COND_LE = 5 };

/* A magnitude condition with its sense turned round (a c b as !(a c' b)),
 * and with its operands swapped (a c b as b c' a); -1 for any other. */
inline int32_t NegatedMagnitudeCondition(int32_t c)
{
    switch (c) {
    case COND_GT: return COND_LE;
    case COND_LT: return COND_GE;
    case COND_GE: return COND_LT;
    case COND_LE: return COND_GT;
    default: return -1;
    }
}
inline int32_t MirroredMagnitudeCondition(int32_t c)
{
    switch (c) {
    case COND_GT: return COND_LT;
    case COND_LT: return COND_GT;
    case COND_GE: return COND_LE;
    case COND_LE: return COND_GE;
    default: return -1;
    }
}

ILNode* CalculateBinary(int32_t node_type, int32_t operation, const ILNode* a, const ILNode* b);
bool CalculateCompare(const ILNode* a, const ILNode* b, int32_t condition, int32_t* result);
ILNode* CalculateNegate(int32_t node_type, const ILNode* c);
ILNode* CalculateReciprocal(int32_t node_type, const ILNode* c);
ILNode* CalculateConversion(int32_t target, const ILNode* c);
ILNode* MakeIntConstOfType(int32_t target, const ILNode* c, bool promote);
/* The dictionary constant of an ATTR code for a raw value (integers: the
 * 64-bit value; floating: the IEEE pattern, double's pattern for codes 10, 11). */
Csym* MakeCsymOfValue(int32_t code, uint64_t raw);
void LinkCsym(Csym* constant);
Csym* RegisterCsym(Csym* constant);
bool ConditionHolds(int32_t condition, int32_t comparison);
int32_t CalculateFloat(uint32_t a, uint32_t b, int32_t operation, uint32_t* result);
int32_t CalculateDouble(uint64_t a, uint64_t b, int32_t operation, uint64_t* result);
int32_t CompareFloat(uint32_t a, uint32_t b, int32_t condition, int32_t* result);
int32_t CompareDouble(uint64_t a, uint64_t b, int32_t condition, int32_t* result);
bool IsIntegerAttrCode(int32_t code);

/* --- type and constant utilities ------------------------------------------ */
/* The ATTR code of a node: ATTR_POINTER, ATTR_STRUCTURE, else its kind's. */
int32_t NodeAttrCode(const ILNode* node);
int32_t DecideResultType(const ILNode* a, const ILNode* b);
int32_t DecideCompareType(const ILNode* a, const ILNode* b);
/* Of two integer operands the wider (at one size the first when unsigned,
 * else the second): 1 when it is signed or narrower than 4 bytes (promoted to
 * int), 0 when it is an unsigned of 4 bytes or more. */
int32_t WiderOperandIsSigned(const ILNode* a, const ILNode* b);
/* The value of an integer constant, by its signedness, as 32 and 64 bits. */
int32_t GetIntValueOfConst(const ILNode* c);
int32_t GetInt4ValueOfConst(const ILNode* c);
int64_t GetInt8ValueOfConst(const ILNode* c);
bool IsValueInIntRange(int64_t value, int32_t code);
bool IsIntTypeUpTo4Bytes(int32_t code);
int32_t AttrByteSize(int32_t code);
/* A new CONST node of a dictionary constant, typed by the constant (a pointer
 * when the code asks). */
ILNode* MakeConstNodeOfCsym(const Csym* constant, int32_t code = 0);
/* The one builder of an integer CONST node: over the dictionary's integer
 * constant of the code holding the 64 bits as given (an address constant is
 * held as the unsigned integer of the pointer's width), typed as the code or
 * as the constant found (a constant of the unit file keeps the attribute the
 * front end gave it). */
enum IntConstType { INT_CONST_TYPE_OF_CODE, INT_CONST_TYPE_OF_CONSTANT };
ILNode* MakeIntConstNode(int32_t code, uint64_t bits, IntConstType type);
/* The CONST node of a value of the code: an integer put in the form its
 * constant keeps and typed as the constant, a floating value given as its
 * pattern. */
ILNode* MakeConstNodeOfAttr(int32_t code, int64_t value);
/* The tree holds a reference the optimizer must leave alone: a volatile
 * variable or one whose Object is unoptimizable. */
bool TreeHasUnoptimizableRef(const ILNode* tree);
/* The integer constant equals the value (an unsigned constant only under its
 * folding option); the floating constant equals the value. */
bool IsIntConstEqual(const ILNode* c, int32_t value);
bool IsFloatConstEqual(const ILNode* c, double value);
/* The operands of the node may be reordered or regrouped. */
bool MayReassociate(const ILNode* node);
/* Value ranges of integer types and expressions (signed 64-bit). */
int64_t MaxOfIntNodeType(const ILNode* node);
int64_t MinOfIntNodeType(const ILNode* node);
int64_t MaxOfAttrCode(int32_t code);
int64_t MinOfAttrCode(int32_t code);
bool IsValueInAttrRange(int64_t value, int32_t code);
bool IsExpInRange(const ILNode* node, int64_t low, int64_t high);
/* The two-operand integer operation cannot leave its 4-byte type. */
bool IsOverflowFreeBinary(const ILNode* node);
bool IsAttrCodeContained(int32_t a, int32_t b);
bool IsOperandTypeContained(const ILNode* node, const ILNode* operand);
int64_t BoundOfIntExp(const ILNode* e, bool want_maximum);
/* A displacement the target's addressing reaches for an access of the code. */
bool IsDisplacementInRangeForAttr(int32_t code, int64_t displacement);

#endif
