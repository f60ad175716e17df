/*
 * The arguments of calls in statements that use array expressions: which
 * actual arguments are copied into a temporary before the call (and back
 * after it), which are passed as array descriptors, and how an absent
 * optional argument is passed.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_ARG_LIST_H
#define BORVELKX_VECTOREXPAND_VEXP_ARG_LIST_H

struct DictSymbol;
struct ILNode;

/* VectorExpand_GetOutArgList and VectorExpand_GetOutArg: vexp_handoff.h. */
void VectorExpand_MakeDescriptorArg(ILNode* arg, ILNode* anchor);
void VectorExpand_AbsentDescriptorArg(ILNode* arg);
bool VectorExpand_ArgNeedsTemp(const ILNode* arg);
bool VectorExpand_IsVariableRef(const ILNode* node);
bool VectorExpand_IsPlainRef(const ILNode* node);
bool VectorExpand_HasVectorSubscript(const ILNode* node);
bool VectorExpand_IsContiguous(const ILNode* id);
bool VectorExpand_IsPointerBased(const DictSymbol* symbol);
bool VectorExpand_IsWholeSection(const ILNode* subscripts, const DictSymbol* symbol);
/* Freezes the variables of a copied-out argument that the call may change. */
void VectorExpand_FreezeArgVariables(ILNode* expression, const ILNode* call);

#endif
