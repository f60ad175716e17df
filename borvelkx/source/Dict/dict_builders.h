/*
 * Small builders on the dictionary that the readers, the expansions and the
 * profile feedback share.
 */
#ifndef BORVELKX_DICT_DICT_BUILDERS_H
#define BORVELKX_DICT_DICT_BUILDERS_H

#include <cstdint>

struct ILNode;
struct Csym;
struct DictIdent;
struct TypePair;

DictIdent* Dict_NewName(const char* text);
/* The type of a node or symbol of an ATTR code. */
TypePair PE_TypeOfCode(int32_t code);
/* Static-initializer nodes: a constant of symbol c, and an element (kind,
 * offset, size) holding value. */
ILNode* PE_StaticConst(int32_t code, Csym* c);
ILNode* PE_StaticElement(int32_t kind, int32_t offset, int32_t size, ILNode* value);

#endif
