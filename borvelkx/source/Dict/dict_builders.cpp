/*
 * Small builders on the dictionary that the readers, the expansions and the
 * profile feedback share: the type of an ATTR code, the nodes of a static
 * initializer, and a new name.  A static initializer lives as long as the
 * unit, so its nodes come from the static node section.
 */
#include "Dict/dict_builders.h"

#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"

TypePair PE_TypeOfCode(int32_t code)
{
    TypePair t{0, 0};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code) & TYPECODE_KIND_MASK;
    if (code == ATTR_POINTER)
        t.TypeCode |= TYPECODE_IS_POINTER;
    if (code == ATTR_STRUCTURE)
        t.TypeCode |= TYPECODE_IS_STRUCTURE;
    return t;
}

/* A constant of a static initializer: the symbol c in the type of code. */
ILNode* PE_StaticConst(int32_t code, Csym* c)
{
    ILNode* n = IL_NewStaticNode(IL_CONST);
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, c);
    return n;
}

/* An element of a static initializer: value at offset, size bytes. */
ILNode* PE_StaticElement(int32_t kind, int32_t offset, int32_t size, ILNode* value)
{
    ILNode* e = IL_NewStaticNode(kind);
    IL_SetWord32(e, 2, offset);
    IL_SetWord32(e, 3, size);
    IL_SetOp(e, 1, value);
    IL_SetParent(value, e);
    return e;
}

DictIdent* Dict_NewName(const char* text) { return Dict_NewIdent(text); }
