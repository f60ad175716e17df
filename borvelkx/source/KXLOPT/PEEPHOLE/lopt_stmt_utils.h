/*
 * Statement questions of the peephole passes: the operand a two-address
 * instruction overwrites, whether an assignment is in that form, and the
 * order of two statements in their block.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_STMT_UTILS_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_STMT_UTILS_H

#include <cstdint>

struct ILNode;

/* Same Object, or the same nonzero required register. */
int32_t isSameVariableOrRegister(const ILNode* a, const ILNode* b);
/* The operand is the one its operation's two-address form overwrites, and it
 * names what the assignment's destination names. */
int32_t isFirstOperandSameAsDest(const ILNode* operand);
/* The assignment's source operation is in two-address form with its
 * destination. */
int32_t isTwoAddressAssign(const ILNode* statement);
/* The statement of node a comes before the statement of node b in their
 * block (false for one statement, or for statements of two blocks). */
bool isStmtBeforeInBlock(const ILNode* a, const ILNode* b);

#endif
