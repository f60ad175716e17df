/*
 * Array pointers: assignments to a pointer (a copy of another pointer's
 * descriptor, nullification, association with a target) and references
 * through one, which become references of an adjustable array whose bounds
 * are the descriptor's members.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_POINTER_H
#define BORVELKX_VECTOREXPAND_VEXP_POINTER_H

struct ILNode;

void VectorExpand_ExpandPtrAssign(ILNode* assignment);
void VectorExpand_ExpandPtrRef(ILNode* reference);

#endif
