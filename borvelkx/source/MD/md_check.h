/*
 * Copy-propagation replacement checks of the machine description: whether a
 * copy may be propagated at all, and whether a use may be replaced by the
 * copy's source under the target's instruction forms.
 */
#ifndef BORVELKX_MD_MD_CHECK_H
#define BORVELKX_MD_MD_CHECK_H

#include <cstdint>

struct ILNode;

int32_t MD_IsPropagatableCopy(ILNode* copy);
int32_t MD_IsSystemRegisterVar(const ILNode* opt_reg);
int32_t MD_IsRegisterCopy(ILNode* copy);
int32_t MD_IsIntOrFloatCopy(const ILNode* node);
int32_t MD_CheckLocalReplacement(ILNode* use, ILNode* source);
int32_t MD_CheckGlobalReplacement(ILNode* use, ILNode* source);
int32_t MD_CanReplaceUse(ILNode* use, ILNode* source);
int32_t MD_CanPropagateOverSelfRefStmt(ILNode* copy, ILNode* use);
int32_t MD_IsSelfRefUse(ILNode* use);
int32_t MD_IsSameObjectOrRegister(const ILNode* a, const ILNode* b);
ILNode* MD_GetTwoAddressOperand(ILNode* statement);
/* The copy's source is not needed after the statement: no later use in the
 * block (unless md,copy_propagate_over_self_ref_stmt_when_next_ref_is_exist_in_bb)
 * and its next reference a definition of the whole, or none while it is dead
 * at the block's exit. */
int32_t MD_SelfRefValueIsDead(ILNode* copy, ILNode* statement);
/* The next reference of the leaf's variable after it redefines it whole, or
 * there is none and the variable is dead at the exit of the leaf's block. */
int32_t MD_NextRefIsDefinition(ILNode* leaf);
/* Rewrites e := op(a, y), a the two-address operand, after the copy d := x as
 * t := op(x, y); e := t, so that x may be propagated into it; t is a new
 * temporary, or x's own register once the registers are allocated.  The
 * propagation refuses an allocated x that is still needed after the
 * statement. */
void MD_RewriteSelfRefStmt(ILNode* copy, ILNode* statement);
int32_t MD_PropagateOverSelfRefStmt(ILNode* copy, ILNode* use);
/* The answers the middle-level copy propagation asks of a LIL copy: a
 * register-to-register copy; one whose operands allow propagation; a use that
 * may take the source in its own block and in another block; a use that the
 * target rewrites itself (the two-address operand of a self-referencing
 * statement under md,copy_propagate_over_self_ref_stmt). */
int32_t MD_IsRegToRegCopy(ILNode* copy);
int32_t MD_IsCopyPropagatable(ILNode* copy);
int32_t MD_CopyUseAllowedInBlock(ILNode* use, ILNode* source);
int32_t MD_CopyUseAllowedAcrossBlocks(ILNode* use, ILNode* source);
int32_t MD_RewriteCopyUse(ILNode* copy, ILNode* use);
/* The LIL statement that holds a node (the node below its statement head). */
ILNode* MD_StatementOfNode(ILNode* node);

#endif
