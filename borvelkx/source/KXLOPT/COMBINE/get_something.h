/*
 * The small questions that the node-sequence peephole and the node-move and
 * node-deletion checks ask about LIL statements and leaves: the operation of
 * a statement, its register operand, the register a leaf stands for, whether
 * two leaves are one location, whether a carry or borrow result is still
 * wanted, whether a variable is needed after a reference, whether a leaf
 * names an array, and which of two statements comes first.
 *
 * Two leaves are compared through a 9x9 matrix indexed by their operand
 * classes: each pair of leaf kinds has a routine written for exactly that
 * pair, or a constant answer.  A comparison answers -1 for the same location,
 * 1 for locations that may overlap and 0 for unrelated ones; the callers test
 * only for -1.
 */
#ifndef BORVELKX_KXLOPT_COMBINE_GET_SOMETHING_H
#define BORVELKX_KXLOPT_COMBINE_GET_SOMETHING_H

#include <cstdint>

struct ILNode;

/* Operand classes of the LIL leaves, the rows and columns of the matrix. */
enum LeafClass {
    LEAF_BASE_ADDRESS = 0, LEAF_IMMEDIATE = 1, LEAF_LIL_CONST = 2, LEAF_LIL_ID = 3, LEAF_LIL_OPT_ID = 4,
    LEAF_LIL_TEMP = 5, LEAF_LIL_OPT_TEMP = 6, LEAF_REG = 7, LEAF_OPT_REG = 8, LEAF_CLASS_COUNT = 9
};

/* The operation node of a statement head: a store's STORE or POSTSTORE, an
 * assignment's source, any other statement itself, an empty head the head. */
ILNode* getOperationOfStmtHead(const ILNode* head);
/* The register side of an assignment: a leaf or PAIR destination, or the
 * stored value of a store. */
ILNode* getRegisterOperandOfAssign(const ILNode* assign);
/* The register code a leaf is bound to (0: none). */
int32_t getLeafRegNo(const ILNode* leaf);
/* The register part of a leaf (4: the whole register). */
int32_t getLeafRegPart(const ILNode* leaf);
void classifyLeafPair(const ILNode* a, const ILNode* b, int32_t* class_a, int32_t* class_b);

/* A cell of the matrix: a routine, or null for a constant answer. */
typedef int32_t (*LocationCompare)(const ILNode* a, const ILNode* b);
struct LocationCell {
    LocationCompare compare;
    int32_t swapped;  /* the routine takes the two leaves the other way round */
    int32_t constant; /* the answer of a cell without routine */
};
extern const LocationCell locationMatrix[LEAF_CLASS_COUNT][LEAF_CLASS_COUNT];
/* The matrix cell of the two leaves' classes, applied: -1, 0 or 1. */
int32_t compareLocation(const ILNode* a, const ILNode* b);
/* Both are leaves and compareLocation answers -1. */
bool isSameLocation(const ILNode* a, const ILNode* b);

/* -1 when the statement's carry or borrow result may be read later. */
int32_t hasCarryBorrowDependence(const ILNode* head);
/* -1 when the variable may still be needed after this reference, 0 when it is
 * certainly dead there. */
int32_t isValueNeededAfter(const ILNode* leaf);
/* -1 when the leaf's symbol is an array, 0 for another symbol or none, 1 for
 * the leaf kinds without a symbol. */
int32_t isArrayLeaf(const ILNode* leaf);
/* 0 when a's statement comes before b's (or either has no head), -1 when b's
 * comes first, 1 when a or b is null or the two lie in different blocks. */
int32_t compareStmtOrder(const ILNode* a, const ILNode* b);
/* The same with the argument order of a kind-table comparison (existing
 * entry, new entry). */
int32_t compareStmtOrderForTable(const ILNode* existing, const ILNode* added);
/* A new INT_COMP of a and b with condition 0; a missing operand is a REG
 * leaf of register 0, the whole register. */
ILNode* makeCompareNode(ILNode* a, ILNode* b);

/* The flag word of an operation (its first payload word after the Attribute),
 * 0 for a kind without one: bits 0-5 the condition field, bit 6 the carry or
 * borrow is set, bit 7 it is read. */
uint32_t lilOperationFlags(const ILNode* op);
constexpr uint32_t LIL_FLAG_CONDITION_MASK = 0x3Fu;
constexpr uint32_t LIL_FLAG_SETS_CARRY = 1u << 6;
constexpr uint32_t LIL_FLAG_USES_CARRY = 1u << 7;

#endif
