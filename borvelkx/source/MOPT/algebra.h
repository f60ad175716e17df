/*
 * Algebraic simplification of MIL expressions: the scope pass, the per-block
 * and per-tree entries that other optimizers call on trees they have built or
 * changed, the handlers of the bottom-up walk (one per node kind) and the
 * routines the rules share.
 */
#ifndef BORVELKX_MOPT_ALGEBRA_H
#define BORVELKX_MOPT_ALGEBRA_H

#include <cstdint>

struct BBlock;
struct ILNode;

/* True while the tree being simplified hangs in no statement: no rewrite
 * registers reference points then. */
extern bool TreeIsDetached;
/* When true, ApplyAlgebraToTree folds the tree's constants first (false only
 * while the scope pass runs, which follows constant folding). */
extern bool FoldBeforeAlgebra;

void ApplyAlgebraToStmt(BBlock* block);
/* Simplifies the tree; returns the node that now stands where the root stood.
 * A caller holding a tree without parent continues with the returned node. */
ILNode* ApplyAlgebraToTree(ILNode* root);
ILNode* AlgebraWalk(ILNode* node);

ILNode* AlgebraAdd(ILNode* n);
ILNode* AlgebraSub(ILNode* n);
ILNode* AlgebraMinus(ILNode* n);
ILNode* AlgebraMul(ILNode* n);
ILNode* AlgebraPow(ILNode* n);
ILNode* AlgebraDiv(ILNode* n);
ILNode* AlgebraMod(ILNode* n);
ILNode* AlgebraComp(ILNode* n);
ILNode* AlgebraBitAnd(ILNode* n);
ILNode* AlgebraBitOr(ILNode* n);
ILNode* AlgebraBitXor(ILNode* n);
ILNode* AlgebraBitNot(ILNode* n);
ILNode* AlgebraLShift(ILNode* n);
ILNode* AlgebraRShift(ILNode* n);

/* Replaces the two-operand node in the slot by a node of the kind with its
 * type and operands; the slot receives the new node. */
void ChangeBinaryNodeKind(ILNode** slot, int32_t kind);
/* Signed and unsigned integers of 1, 2 and 4 bytes, float and double. */
bool IsAlgebraArithType(const ILNode* node);
ILNode* MakeFloatConstNode(int32_t code, double value);
/* n when the value is 2 to the n with n >= 1, else 0. */
int32_t Log2OfPowerOfTwo(int64_t value);

/* Puts a non-leaf expression into a new temporary assigned just before its
 * statement and returns a detached use of it; a leaf is only detached. */
ILNode* HoistExpressionToTemp(ILNode* expression);
/* The floating division reduction of a simplified tree; *exported receives
 * the division an ancestor may still merge.  Returns the node in n's place. */
ILNode* ReduceDivisions(ILNode* n, ILNode** exported);
/* Brings the DIV d up through ADD, SUB, MINUS and MUL nodes until it is an
 * operand of the target. */
void LiftDivision(ILNode* d, ILNode* target);

/* The sine/cosine pairing of one block's statements (libsncs): the table is
 * emptied at a block's start and at a call statement; each simplified
 * right-hand side is scanned and a complete pair becomes one _tk_sncs call
 * before the earlier of its statements. */
void ClearSinCosTable(void);
void CombineSinCos(ILNode* value, BBlock* block);

bool NeedsConvBeforeFloat(const ILNode* operand, const ILNode* div);
bool IsCancellableDivisor(const ILNode* divisor);
/* Rewrites the MOD node into a BIT_AND when it can; *result receives the node
 * now in its place. */
bool ModToBitAnd(ILNode* n, ILNode** result, bool allow_signed);
bool IsOneBitFieldAndOne(const ILNode* n);
bool IsOneBitFieldOrOne(const ILNode* n);

#endif
