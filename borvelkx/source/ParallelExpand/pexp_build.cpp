/*
 * The parallel expansion's node builders: one node each, operands linked
 * both ways.
 */
#include "ParallelExpand/pexp_build.h"

#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"

namespace {

void set_code(ILNode* n, int32_t code)
{
    const TypePair t = Par_TypePairOfAttr(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
}

ILNode* binary(int32_t kind, ILNode* a, ILNode* b) { return Par_NewBinaryNode(kind, a, b); }

ILNode* integer(int32_t kind, ILNode* a, ILNode* b)
{
    ILNode* n = binary(kind, a, b);
    set_code(n, Pexp_IntAttrCode());
    return n;
}

} // namespace

int32_t Pexp_IntAttrCode(void) { return opt_pexp_mode64bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

ILNode* Pexp_NewIntConst(int32_t value)
{
    /* a negative value of the 8-byte type keeps its sign in the high word */
    const int32_t code = Pexp_IntAttrCode();
    const uint32_t high = code == ATTR_SIGNED_INT_8 && value < 0 ? 0xFFFFFFFFu : 0u;
    ILNode* n = MakeConstNodeOfCsym(Dict_LookupIntConst(code, (uint32_t)value, high), code);
    set_code(n, code);
    return n;
}

ILNode* Pexp_NewTempNode(int32_t attr)
{
    ILNode* n = IL_NewNode(IL_TEMP);
    set_code(n, attr);
    return n;
}

ILNode* Pexp_NewAdd(ILNode* a, ILNode* b) { return integer(IL_ADD, a, b); }
ILNode* Pexp_NewSub(ILNode* a, ILNode* b) { return integer(IL_SUB, a, b); }
ILNode* Pexp_NewMul(ILNode* a, ILNode* b) { return integer(IL_MUL, a, b); }

ILNode* Pexp_NewIf(ILNode* a, ILNode* b, int32_t cmp)
{
    ILNode* comp = integer(IL_COMP, a, b);
    IL_SetWord32(comp, 3, (uint32_t)(cmp & 0xF));
    return Par_NewUnaryNode(IL_IF, comp);
}

ILNode* Pexp_NewAssign(ILNode* target, ILNode* value) { return binary(IL_ASSIGN, target, value); }
ILNode* Pexp_NewStrAssign(ILNode* target, ILNode* value) { return binary(IL_STR_ASSIGN, target, value); }

ILNode* Pexp_NewSubscriptIndex(int32_t attr, ILNode* base, ILNode* subscripts)
{
    ILNode* n = binary(IL_SUBSCRIPT_INDEX, base, subscripts);
    set_code(n, attr);
    return n;
}

ILNode* Pexp_NewArg(ILNode* e)
{
    ILNode* n = Par_NewUnaryNode(IL_ARG, e);
    set_code(n, Pexp_IntAttrCode());
    return n;
}

ILNode* Pexp_NewArgList(ILNode* e)
{
    ILNode* n = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(n, e);
    return n;
}

DictSymbol* Pexp_SymbolOfNode(const ILNode* node)
{
    if (!node || (IL_Kind(node) != IL_ID && IL_Kind(node) != IL_ARRAY_BASE))
        return nullptr;
    return IL_WordPtr<DictSymbol>(node, IL_WORD_SYMBOL);
}
