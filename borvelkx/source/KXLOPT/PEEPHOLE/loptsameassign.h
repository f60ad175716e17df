/*
 * Repeated-assignment deletion after register allocation and the constant
 * questions it shares with the literal-reuse passes.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTSAMEASSIGN_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTSAMEASSIGN_H

#include <cstdint>

struct ILNode;
struct Csym;
struct RefBlock;

/* Two constant leaves (IMMEDIATE or LIL_CONST) denote one value the same
 * way: both plain immediates of one low word, or two integer literals of one
 * value, base symbol and marks whose types extend it alike. */
int32_t isSameConstant(const ILNode* a, const ILNode* b);
/* The 32-bit value of an integer CONST or LIL_CONST, extended by its size
 * and sign. */
int32_t getConstIntValue(const ILNode* node);
/* The value of a dictionary constant, extended by its ATTR code. */
int64_t getCsymValue64(const Csym* c);
/* A BRANCH_TABLE statement lies from a's statement on, before b's, in one
 * block. */
int32_t existsBranchTableBetween(const ILNode* a, const ILNode* b);
/* The ATTR code of a node: 7 with its pointer flag, 16 with its structure
 * flag, else that of its type. */
int32_t loptAttrCodeOfNode(const ILNode* node);

/* The repeats of a register's constant or copy in one of its RefBlocks. */
void deleteSameAssignInRefBlock(RefBlock* rb);
/* The repeats of a register's constant or copy reached through a chain of
 * single-predecessor blocks, from a RefBlock backwards. */
void globalDeleteSameAssignFromRefBlock(RefBlock* rb0);
int32_t isSameCopyAssign(ILNode* s, ILNode* t);
int32_t isSameConstLoadAssign(const ILNode* s, const ILNode* t);
int32_t isGbrBaseSymbolConst(const ILNode* k);

#endif
