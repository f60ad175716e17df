/*
 * The least of the middle-level optimizer's constant folding that the
 * subscript expansion needs: ADD, SUB, MUL and MINUS whose operands are integer
 * constants of at most four bytes fold, bottom-up, into one constant of the
 * node's type, with 32-bit two's-complement wrap-around.  Anything else is
 * left as it is.  The optimizer replaces this with its own folding.
 */
#include "MOPT/constant_folding.h"

#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"

namespace {

bool small_int_const(const ILNode* n, int32_t* value)
{
    if (!n || IL_Kind(n) != IL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    if (!c || Csym_Type(c) != ATTR_KIND_INTEGER || c->ByteSize > 4 || c->ByteSize < 1)
        return false;
    uint32_t v = Csym_Low(c);
    if (c->ByteSize < 4) {
        const int bits = 8 * c->ByteSize;
        const bool is_signed = (c->Attribute & ATTRIB_IS_SIGNED) != 0;
        v &= (1u << bits) - 1;
        if (is_signed && (v >> (bits - 1)) & 1)
            v |= ~((1u << bits) - 1);
    }
    *value = (int32_t)v;
    return true;
}

int32_t node_code(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    return Attr_ToAttrCode((int32_t)(t.TypeCode & TYPECODE_KIND_MASK), t.Attribute);
}

} // namespace

ILNode* ConstantFoldingOfTree(ILNode* tree)
{
    if (!tree)
        return tree;
    const int32_t kind = IL_Kind(tree);
    if (kind != IL_ADD && kind != IL_SUB && kind != IL_MUL && kind != IL_MINUS)
        return tree;
    for (int i = 1; i <= (kind == IL_MINUS ? 1 : 2); ++i)
        if (ILNode* op = IL_Op(tree, i))
            ConstantFoldingOfTree(op);
    const int32_t code = node_code(tree);
    if (code != ATTR_SIGNED_INT_4 && code != 6 && code != ATTR_POINTER)
        return tree;
    int32_t a = 0, b = 0;
    if (!small_int_const(IL_Op(tree, 1), &a) || (kind != IL_MINUS && !small_int_const(IL_Op(tree, 2), &b)))
        return tree;
    const uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
    const uint32_t r = kind == IL_ADD ? ua + ub : kind == IL_SUB ? ua - ub : kind == IL_MUL ? ua * ub : 0u - ua;
    const int32_t const_code = code == ATTR_POINTER ? 6 : code;
    ILNode* c = IL_NewNode(IL_CONST);
    IL_SetWordPtr(c, IL_WORD_SYMBOL, Dict_LookupIntConst(const_code, r, 0));
    const TypePair t = IL_GetNodeType(tree);
    IL_SetNodeType(c, t.Attribute, t.TypeCode & ~(uint32_t)TYPECODE_IS_POINTER);
    IL_SwapNodes(tree, c);
    IL_FreeTree(tree);
    return c;
}
