/*
 * Small constructors of the IL nodes that the parallelizer builds (one node
 * each, operands linked both ways), and the deferred freeing of the trees a
 * run stops using.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_BUILD_H
#define BORVELKX_PARALLELIZE_PAR_BUILD_H

#include <cstdint>

#include "ANALYZE/LOOP/par_const.h"

#include "Dict/attr_mgr.h"

struct DictSymbol;
struct ILNode;

/* The integer type of generated loop indices (8 bytes under par,64bit_mode). */
int32_t Par_IndexAttrCode(void);
/* The type pair a node of the ATTR code carries. */
TypePair Par_TypePairOfAttr(int32_t code);
/* The symbol's type; for a complex symbol, the type of its component. */
TypePair Par_SymbolTypePair(const DictSymbol* symbol);

ILNode* Par_NewUnaryNode(int32_t kind, ILNode* op1);
ILNode* Par_NewBinaryNode(int32_t kind, ILNode* op1, ILNode* op2);
/* As above, the new node carrying the type of op1. */
ILNode* Par_NewTypedUnaryNode(int32_t kind, ILNode* op1);
ILNode* Par_NewTypedBinaryNode(int32_t kind, ILNode* op1, ILNode* op2);
/* A COMP of the index type; code 0 >, 1 <, 2 !=, 3 ==, 4 >=, 5 <=. */
ILNode* Par_NewCompNode(ILNode* op1, ILNode* op2, int32_t code);
ILNode* Par_NewSubscriptIndexNode(TypePair type, ILNode* op1, ILNode* op2);
/* A SUBSCRIPT_LIST holding the element. */
ILNode* Par_NewSubscriptListNode(ILNode* first);
ILNode* Par_NewArrayBaseNode(DictSymbol* symbol);
ILNode* Par_NewArrayCastNode(ILNode* op1, ILNode* op2);
ILNode* Par_NewIndirectNode(TypePair type, ILNode* op1, ILNode* op2);
ILNode* Par_NewAddressNode(ILNode* op1);
/* CONSTs of the ATTR code: the value zero-extended, and a floating one. */
ILNode* Par_MakeUnsignedConstNode(uint32_t value, int32_t code);
ILNode* Par_MakeFloatConstNode(double value, int32_t code);
/* An ID of the symbol, typed from it. */
ILNode* Par_NewIdNode(DictSymbol* symbol);
/* A LIB_CALL of the function over the argument list. */
ILNode* Par_NewLibCallNode(DictSymbol* function, ILNode* arguments);
/* A FORK of the function: operand 1 an ID of it of pointer type, operand 2
 * a define-and-use dummy reference of the data flow's side-effect Object,
 * which stands for what the parallel part may touch. */
ILNode* Par_NewForkNode(DictSymbol* function);
/* A new TEMP of the type. */
ILNode* Par_NewTempNode(TypePair type);
/* The element of the array at its lower bounds, with a copy of the
 * expression as the third operand. */
ILNode* Par_NewArrayElementNode(DictSymbol* array, const ILNode* expression);
/* A BARRIER with the code (3 bits) in header bits 12-14, flag a as bit 11 and
 * flag b as bit 10. */
ILNode* Par_NewBarrierNode(int32_t code, bool flag_a, bool flag_b);

/* Puts the tree on the run's deferred-free list (at most once per tree). */
void Par_DeferFreeTree(ILNode* tree);
/* Detaches and frees every tree of the list, then empties it. */
void Par_FreeDeferredTrees(void);

#endif
