/*
 * Structure constructors assigned to a variable: one assignment per
 * component, in component order, in place of the constructor assignment.
 */
#ifndef BORVELKX_VECTOREXPAND_VEXP_STRUCT_H
#define BORVELKX_VECTOREXPAND_VEXP_STRUCT_H

struct DictSymbol;
struct ILNode;

void VectorExpand_ExpandStructConstruct(ILNode* stmt, ILNode* anchor);
/* The node of the left side that names the structure variable. */
ILNode* VectorExpand_StructTarget(ILNode* lhs, ILNode* construct);
/* A pointer symbol that views a descriptor structure as the array it describes. */
DictSymbol* VectorExpand_DescriptorView(DictSymbol* descriptor);

#endif
