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
struct DictSymbol;
struct TypePair;

DictIdent* Dict_NewName(const char* text);
/* The type of a node or symbol of an ATTR code. */
TypePair PE_TypeOfCode(int32_t code);
/* Static-initializer nodes: a constant of symbol c, and an element (kind,
 * offset, size) holding value. */
ILNode* PE_StaticConst(int32_t code, Csym* c);
ILNode* PE_StaticElement(int32_t kind, int32_t offset, int32_t size, ILNode* value);
/* An ARG node of value's type carrying flags (ARG_IS_USED ...), value its
 * operand. */
ILNode* PE_NewArg(ILNode* value, uint32_t flags);
/* A new external function of no value, compiler-generated so that the
 * object names it as it is written, on the unit's external list.  The
 * caller keeps it: a second symbol of the same name would be a second
 * definition to the linker. */
DictSymbol* Dict_NewExternRoutine(const char* name);

#endif
