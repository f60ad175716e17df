/*
 * Floating values on a model without registers for them: the runtime's
 * routines compute them, so each of their operations is a call, and their
 * values live in general registers (two for a double).  The loop passes weigh
 * what they keep in registers by these rules.
 */
#ifndef BORVELKX_MOPT_SOFT_FLOAT_H
#define BORVELKX_MOPT_SOFT_FLOAT_H

#include <cstdint>

struct BBlock;
struct ILNode;

/* A node of a floating type that the model has no registers for. */
bool IsSoftFloatNode(const ILNode* node);

/* The general registers a value of the node's type takes on this model when
 * it is a floating type without registers of its own (1 or 2); 0 otherwise. */
int32_t SoftFloatRegisters(const ILNode* node);

/* A call in the tree, or an operation that becomes one: an operation on, or a
 * conversion from or to, a floating type computed by the runtime.  Memory
 * accesses, assignments and leaves are no such operation.  The subtree skip
 * (when given) is passed over. */
bool TreeHasRuntimeCall(const ILNode* tree, const ILNode* skip = nullptr);

/* Such a call in the statements of b from the one after from (from the first
 * when from is none) up to the one before to (to the end when to is none),
 * the subtree skip passed over. */
bool StatementsHaveRuntimeCall(const BBlock* b, const ILNode* from = nullptr, const ILNode* to = nullptr,
                               const ILNode* skip = nullptr);

#endif
