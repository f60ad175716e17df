/*
 * Argument trees kept by the interprocedural data flow.  A copy lives as
 * long as the call graph: its nodes, links and constants are made in the
 * run-long sections, and its references name interprocedural variables.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_IL_MGR_H
#define BORVELKX_IP_DFLOW_IPD_IL_MGR_H

struct Csym;
struct ILNode;
struct IP_Object;

/* the tree as the call graph keeps it: references of variables without an
 * interprocedural record, and dummy references, are left out; none for none */
ILNode* IPD_Copy_Tree_To_IP(const ILNode* tree);
/* a kept tree copied back into IL of the same form */
ILNode* IPD_Copy_Tree_From_IP(const ILNode* tree);
/* a kept tree copied as another kept tree naming the same variables, in
 * the run-long store */
ILNode* IPD_Copy_Expression(const ILNode* expression);
/* a reference node of the node's kind and type naming the variable */
ILNode* IPD_New_IP_Ref_Node(const ILNode* node, IP_Object* object);
/* the variable a kept reference node names */
IP_Object* IPD_IP_Object_Of_Node(const ILNode* node);
Csym* IPD_Copy_Const(const Csym* constant);

#include <cstdint>
struct BBlock;
/* One bit set of n + 1 bits per basic block of the current function, one
 * array at a time; bit 1 of a set marks a block reachable from the prolog
 * once mark_Reachable_Blocks has run. */
void IPD_Init_BBlock_Info(int32_t n);
void IPD_Term_BBlock_Info(void);
void mark_Reachable_Blocks(void);
int IPD_BBlock_Is_Reachable(const BBlock* b);

#endif
