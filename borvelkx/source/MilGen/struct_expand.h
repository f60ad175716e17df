/*
 * Structure copy and automatic structure initialization expansion (the
 * mil_gen options expand_struct_copy, struct_copy_trans_pointee_copy and
 * expand_auto_struct_init).
 */
#ifndef BORVELKX_MILGEN_STRUCT_EXPAND_H
#define BORVELKX_MILGEN_STRUCT_EXPAND_H

#include "IL_Tree/node_mgr.h"

/* Rewrites a STR_ASSIGN just appended to its block, or leaves it. */
void MilGen_ExpandStructAssign(ILNode* stmt);
/* The three forms: true when the replacement is in place (the caller then
 * deletes the structure assignment). */
bool MilGen_ExpandMemberCopy(ILNode* stmt);
bool MilGen_ExpandPointeeCopy(ILNode* stmt);
bool MilGen_ExpandAutoStructInit(ILNode* stmt);
/* Drops the pointer temporaries that one function's copy loops share. */
void MilGen_ResetWorkPointers(void);

#endif
