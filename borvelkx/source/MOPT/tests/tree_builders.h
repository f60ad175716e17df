/* Trees built by hand for the middle optimizer's tests: typed nodes, integer
 * and floating constants, and one- or two-operand nodes over them. */
#ifndef BORVELKX_MOPT_TESTS_TREE_BUILDERS_H
#define BORVELKX_MOPT_TESTS_TREE_BUILDERS_H

#include <cstdint>

#include "BBlock/tests/ir_fixture.h"

struct MoptTreeBuilders {
    /* A node of the kind typed by the attribute code (a pointer for ATTR_POINTER). */
    static ILNode* typed(int kind, int32_t code)
    {
        ILNode* n = IL_NewNode(kind);
        TypePair t { 0, 0 };
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code);
        if (code == ATTR_POINTER) t.TypeCode |= TYPECODE_IS_POINTER;
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    static ILNode* k(int64_t v, int32_t code = ATTR_SIGNED_INT_4)
    {
        ILNode* n = typed(IL_CONST, code);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(code, (uint32_t)v, (uint32_t)((uint64_t)v >> 32)));
        return n;
    }
    static ILNode* f(double v, int32_t code)
    {
        ILNode* n = typed(IL_CONST, code);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupFloatConst(code, v));
        return n;
    }
    /* kind(a) or kind(a, b) */
    static ILNode* op(int kind, ILNode* a, ILNode* b = nullptr, int32_t code = ATTR_SIGNED_INT_4)
    {
        ILNode* n = typed(kind, code);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        if (b) {
            IL_SetOp(n, 2, b);
            IL_SetParent(b, n);
        }
        return n;
    }
    /* the int temporary named c, an assignment to it, and IF(a condition b) */
    static ILNode* t(char c)
    {
        ILNode* n = typed(IL_TEMP, ATTR_SIGNED_INT_4);
        IL_SetWord32(n, IL_WORD_TEMP, 1000 + c);
        return n;
    }
    static ILNode* set(char c, ILNode* value) { return IrFixture::binary(IL_ASSIGN, t(c), value); }
    static ILNode* test(ILNode* a, int32_t condition, ILNode* b)
    {
        ILNode* comp = op(IL_COMP, a, b);
        IL_SetWord32(comp, 3, condition);
        return IrFixture::unary(IL_IF, comp);
    }
};

#endif
