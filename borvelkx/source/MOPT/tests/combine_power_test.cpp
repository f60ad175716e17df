/* Power commonning on MIL built by hand (C has no power operation): in a
 * loop block pow(x, n) and pow(x, n + 2) become t = pow(x, n) and t * x * x;
 * exponents out of range, of opposite sign, with n assigned in between, or
 * outside loops stay. */
#include <string>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ConstFold/calculate.h"
#include "Dict/attr_mgr.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"

namespace {

struct Powers : DflowFixture {
    static ILNode* typed(ILNode* n, int32_t code)
    {
        TypePair t{0, 0};
        t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    static ILNode* d(char c) { return typed(var(c), ATTR_FLOAT_8); }
    static ILNode* i(char c) { return typed(var(c), ATTR_SIGNED_INT_4); }
    static ILNode* k(int32_t v) { return MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, v); }
    static ILNode* pow(ILNode* base, ILNode* exponent) { return typed(binary(IL_POW, base, exponent), ATTR_FLOAT_8); }
    static ILNode* plus(ILNode* v, int32_t c) { return typed(binary(IL_ADD, v, k(c)), ATTR_SIGNED_INT_4); }
    /* per statement of the block: P for a power left, M for a product, = for a copy */
    std::string shape(char b)
    {
        std::string s;
        for (ILNode* h = IL_ListFirst(block(b)->Stmt); h; h = IL_NextElement(h)) {
            const ILNode* st = IL_Op(h, 1);
            const ILNode* v = IL_Kind(st) == IL_ASSIGN ? IL_Op(st, 2) : st;
            int muls = 0;
            while (IL_Kind(v) == IL_MUL) {
                ++muls;
                v = IL_Op(v, 1);
            }
            s += (s.empty() ? "" : " ") +
                 std::string(IL_Kind(v) == IL_POW ? "P" : IL_Kind(v) == IL_OPT_TEMP ? "t" : IL_KindName(IL_Kind(v))) +
                 std::string((size_t)muls, '*');
        }
        return s;
    }
};

} // namespace

TEST_F(Powers, PowersOfOneBaseShareTheSmallest)
{
    struct Case {
        const char* name;
        const char* graph_text;
        char where;
        int32_t second_constant;
        bool assign_between;
        bool negate_second;
        const char* after;
    };
    const Case cases[] = {
        {"n and n + 2 in a loop", "A>B B>B B>C C>X", 'B', 2, false, false, "P t t**"},
        {"n and n + 0 in a loop", "A>B B>B B>C C>X", 'B', 0, false, false, "P t t"},
        {"n + 4 out of range", "A>B B>B B>C C>X", 'B', 4, false, false, "P P"},
        {"n assigned between", "A>B B>B B>C C>X", 'B', 2, true, false, "P t P"},
        {"-n against n", "A>B B>B B>C C>X", 'B', 0, false, true, "P P"},
        {"outside loops", "A>X", 'A', 2, false, false, "P P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        graph(c.graph_text);
        statement_tree(c.where, binary(IL_ASSIGN, d('y'), pow(d('x'), i('n'))));
        if (c.assign_between)
            statement_tree(c.where, binary(IL_ASSIGN, i('n'), i('m')));
        ILNode* e = c.negate_second ? typed(unary(IL_MINUS, i('n')), ATTR_SIGNED_INT_4) : plus(i('n'), c.second_constant);
        statement_tree(c.where, binary(IL_ASSIGN, d('z'), pow(d('x'), e)));
        analyse();
        Commonning_for_POW_in_Scope();
        EXPECT_EQ(shape(c.where), c.after);
    }
}
