/*
 * Byte sizes and alignments of the types of nodes and symbols, and their ATTR
 * codes: what LIL generation, storage allocation, the optimizers and the
 * expansions ask of a type, answered from one table by ATTR code.
 */
#ifndef BORVELKX_IL_TREE_TYPE_SIZES_H
#define BORVELKX_IL_TREE_TYPE_SIZES_H

#include <cstdint>

struct ILNode;
struct DictSymbol;

/* --- Type sizes and alignments --------------------------------------------- */
int32_t IL_NodeByteSize(const ILNode* node);
int32_t Dict_SymbolByteSize(const DictSymbol* symbol);
int32_t AttrCodeByteSize(int32_t code);
uint8_t IL_NodeBoundary(const ILNode* node);
void PE_CopyNodeAttrsToSymbol(const ILNode* node, DictSymbol* symbol);
/* The ATTR code of a node's or a symbol's type, pointer and structure first. */
int32_t PE_NodeAttrCode(const ILNode* node);
int32_t PE_SymbolAttrCode(const DictSymbol* symbol);

#endif
