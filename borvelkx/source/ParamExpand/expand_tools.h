/*
 * Tools of the parameter expansion that the rest of the back end shares: the
 * byte size and alignment of a node's or a symbol's type, the builders of
 * compiler symbols, ID nodes, constants and statements, the symbol chains of the
 * function being expanded, and the compiler variables that hold values.
 */
#ifndef BORVELKX_PARAMEXPAND_EXPAND_TOOLS_H
#define BORVELKX_PARAMEXPAND_EXPAND_TOOLS_H

#include <cstdint>

struct ILNode;
struct DictSymbol;
struct Csym;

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
