/*
 * Questions the pattern-match passes share about LIL statements, operands,
 * registers and the statements between two reference leaves.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_MATCH_QUERIES_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_MATCH_QUERIES_H

#include <cstdint>

struct ILNode;

/* The node's statement is d := copy(s) (an INT_COPY), or d := load_constant(c). */
int32_t getCopyPairOfStmt(const ILNode* node, ILNode** dst, ILNode** src);
int32_t getLoadConstOfStmt(const ILNode* node, ILNode** dst, ILNode** constant);
int32_t isLogicalOperation(const ILNode* node);
/* An OPT_REG that requires register `code` (1: R0). */
int32_t isOptRegWithRequiredNo(const ILNode* node, int32_t code);
int32_t isSigned8BitImmediate(const ILNode* node);
/* A leaf of the T bit (SR, part 0). */
int32_t isTbitRegLeaf(const ILNode* leaf);
/* An IMMEDIATE without kind, selector, revise mark or stack-pointer mark,
 * of the value. */
int32_t isPlainImmediateOf(const ILNode* node, int32_t value);
int32_t isSingleBitOfByte(int32_t value);
/* R0 := load_constant of a plain number. */
int32_t isPlainLoadConstToR0(const ILNode* stmt);
/* A statement from a's on, before b's, holds an immediate still to be
 * revised (0 for two leaves of one statement, of two blocks, or out of
 * order). */
int32_t hasReviseImmediateBetween(const ILNode* a, const ILNode* b);
/* The value of the reference leaf is not read after it. */
int32_t isDeadAfterRefPoint(const ILNode* leaf);
/* A statement strictly between the two leaves' statements may read or write
 * the T bit (a call, or a leaf of SR); 1 too for two blocks or out of order. */
int32_t hasTbitObstacleBetween(const ILNode* a, const ILNode* b);
int32_t treeTouchesTbitOrCall(const ILNode* tree);
int32_t treeHasMachineCall(const ILNode* tree);
/* No leaf of this target is an extension register. */
int32_t isExtensionRegisterLeaf(const ILNode* leaf);

#endif
