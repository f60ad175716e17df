// IL tree editing for the CIL generation and the expression simplifier:
// node constructors that keep the simplifier's working fields (optimizer
// flags and subtree size) consistent, and operations that replace, wrap,
// reorder and copy nodes inside a tree.
#pragma once
#include <cstdint>

struct FeIlaNode;

// Optimizer flags of a node.
enum : uint32_t {
  CILF_SIDE_EFFECT = 0x02,  // the subtree holds an operator with side effects
  CILF_USED = 0x20,         // the node's value is used
  CILF_VOLATILE = 0x40,     // the subtree holds a volatile access
  CILF_CALL = 0x800         // the subtree holds a call
};

// The working fields, kept in the node's work slots.
uint32_t cil_optFlags(const FeIlaNode* n);
void cil_setOptFlags(FeIlaNode* n, uint32_t flags);
uint8_t cil_subtreeSize(const FeIlaNode* n);
void cil_setSubtreeSize(FeIlaNode* n, uint8_t size);
// Payload of a variable reference (kind 0x70): the symbol number; of a
// constant (kind 0x71): the value, 64-bit integer or the target float form.
int32_t cil_nodeSymbol(const FeIlaNode* n);
void cil_setNodeSymbol(FeIlaNode* n, int32_t symbol);
int64_t cil_nodeValue(const FeIlaNode* n);

FeIlaNode* cil_newNode(int kind, uint16_t type);
FeIlaNode* cil_newOperator(int kind, uint16_t type, FeIlaNode* x, FeIlaNode* y, FeIlaNode* z);
FeIlaNode* cil_newConstant(uint16_t type, uint32_t lo, uint32_t hi);
FeIlaNode* cil_newTemporary(uint16_t type);
// Cuts a 64-bit value to the width and signedness of an integer type code.
int64_t cil_cutInt(int64_t v, uint16_t type);

int cil_childIndex(const FeIlaNode* n);
void cil_replace(FeIlaNode* old_node, FeIlaNode* new_node);
void cil_replaceTree(FeIlaNode* old_node, FeIlaNode* new_node);
void cil_wrap(FeIlaNode* old_node, FeIlaNode* new_node);
int cil_swapOperands(FeIlaNode* n);
// mode 0: the node and its subtree; 1: the node alone; 2: the node, its
// subtree and all following siblings with theirs.
FeIlaNode* cil_copyTree(int mode, const FeIlaNode* n);
// The value-used rule: whether the parent uses the value of a child at its
// position (from 1).
bool cil_valueUsed(const FeIlaNode* parent, int position);
