/*
 * Small builders on the dictionary that the readers, the expansions and the
 * profile feedback share: the type of an ATTR code, the nodes of a static
 * initializer, an argument node, an external routine and a new name.  A static initializer lives as long as the
 * unit, so its nodes come from the static node section.
 */
#include "Dict/dict_builders.h"

#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/mil_fields.h"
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

ILNode* PE_NewArg(ILNode* value, uint32_t flags)
{
    ILNode* a = IL_NewNode(IL_ARG);
    const TypePair t = IL_GetNodeType(value);
    IL_SetNodeType(a, t.Attribute, t.TypeCode);
    IL_SetWord32(a, PE_WORD_ARG_FLAGS, (int32_t)flags);
    IL_SetOp(a, 1, value);
    IL_SetParent(value, a);
    return a;
}

DictSymbol* Dict_NewExternRoutine(const char* name)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->Ident = Dict_NewIdent(name);
    Sym_SetKind(s, KIND_FUNCTION);
    Sym_SetClass(s, CLASS_EXTERN_DECL);
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, ATTR_VOID));
    Sym_SetDeclaredType(s, DT_OTHER);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    if (unit_root) {
        s->Next = unit_root->ExternSymbolList;
        unit_root->ExternSymbolList = s;
    }
    return s;
}

DictIdent* Dict_NewName(const char* text) { return Dict_NewIdent(text); }
