/*
 * Operand access by number, with the shape assertions that phases use before
 * they reach into a node's slots.
 */
#ifndef BORVELKX_IL_TREE_NODEHEADERS_NODE_ENTRY_H
#define BORVELKX_IL_TREE_NODEHEADERS_NODE_ENTRY_H

#include "IL_Tree/node_mgr.h"

ILNode* IL_GetOperand(const ILNode* node, int32_t n);
void IL_AssertTernary(const ILNode* node);
void IL_AssertBinary(const ILNode* node);
void IL_AssertUnary(const ILNode* node);
void IL_AssertList(const ILNode* node);

#endif
