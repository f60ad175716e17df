/* Division of large statements on hand-built float elements in the loop
 * "A>B B>C B>X C>B" (body in C): the preload count, the division of a sum
 * of thirty loads into parts under the limit, and the cases left alone. */
#include <functional>
#include <map>
#include <string>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ConstFold/calculate.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "hopt/hopt_divide.h"
#include "ANALYZE/LOOP/loop_edges.h"

namespace {

// Builds array-element expressions by hand, counts the loads they need, and checks how a statement
// with too many of them is cut in two. The counting cases work on bare trees; the division cases
// first put the statement into a loop and analyse it. A division is judged by the load counts of
// its two halves and by the number of statements in the body. The limits and switches are global
// options, so a test sets those it depends on before it calls the code.
struct Divide : CflowFixture, MoptTreeBuilders {
    std::map<char, DictSymbol*> arrays;
    DictSymbol* array(char c)
    {
        // One symbol per letter is kept, because two elements count as the same load only if they
        // name the same array; the lookup leaves a null entry for a new letter, which is filled
        // below.
        if (DictSymbol* s = arrays[c])
            return s;
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(std::string(1, c).c_str());
        return arrays[c] = s;
    }
    /* c[sub] of the type */
    ILNode* elem(char c, ILNode* sub, int32_t code = ATTR_FLOAT_4)
    {
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        IL_ListAppend(list, sub);
        ILNode* base = typed(IL_ARRAY_BASE, ATTR_POINTER);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, array(c));
        ILNode* s = typed(IL_SUBSCRIPT_INDEX, code);
        // Each operand is linked in both directions, down from the element and up from the
        // operand.
        IL_SetOp(s, 1, base);
        IL_SetParent(base, s);
        IL_SetOp(s, 2, list);
        IL_SetParent(list, s);
        return s;
    }
    /* x1[i] + x2[i] + ... + xn[i], left-associated, arrays 'A' onwards */
    ILNode* long_sum(int n)
    {
        // The letters run on past 'Z': thirty terms end at '^', still below the lower-case
        // letters, so no term is the array 'z' that the tests assign to. From 58 terms on they
        // would meet.
        ILNode* sum = elem('A', t('i'));
        for (int k = 1; k < n; ++k)
            sum = op(IL_ADD, sum, elem((char)('A' + k), t('i')), ATTR_FLOAT_4);
        return sum;
    }
    /* the loop with lhs = rhs before the update */
    Loop* loop_with(ILNode* statement)
    {
        // The graph comes first because the statements are put into its blocks, and the analysis
        // last because it has to see them. The body then holds two statements, the given one and
        // the update of i.
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('B', test(t('i'), COND_LT, k(100)));
        statement_tree('C', statement);
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(1))));
        analyse();
        return current_scope->RootLoop->FirstChildLoop;
    }
    ILNode* assign(ILNode* lhs, ILNode* rhs) { return IrFixture::binary(IL_ASSIGN, lhs, rhs); }
    void statement_tree(char b, ILNode* tree) { BBlock_InsertStmt(nullptr, tree, block(b), 0); }
};

TEST_F(Divide, PreloadsAreDistinctFloatElements)
{
    // A complex element counts as two loads and an int element as none. In the last case b[i] and
    // a[i] are two distinct elements, yet the result is 3, as the second a[i] is not recognised
    // when the limit is 2.
    struct Case {
        const char* name;
        int32_t max_preload;
        std::function<ILNode*(Divide&)> tree;
        int32_t reads, all;
    } const cases[] = {
        {"one element twice", 24, [](Divide& f) { return op(IL_ADD, f.elem('a', t('i')), f.elem('a', t('i'))); }, 1, 1},
        {"two arrays", 24, [](Divide& f) { return op(IL_ADD, f.elem('a', t('i')), f.elem('b', t('i'))); }, 2, 2},
        {"two elements of one array", 24,
         [](Divide& f) { return op(IL_ADD, f.elem('a', t('i')), f.elem('a', op(IL_ADD, t('i'), k(1)))); }, 2, 2},
        {"a complex element", 24, [](Divide& f) { return f.elem('c', t('i'), ATTR_COMPLEX_8); }, 2, 2},
        {"an int element", 24, [](Divide& f) { return f.elem('n', t('i'), ATTR_SIGNED_INT_4); }, 0, 0},
        {"the assigned element counts only among all", 24,
         [](Divide& f) { return f.assign(f.elem('x', t('i')), op(IL_ADD, f.elem('a', t('i')), f.elem('b', t('i')))); },
         2, 3},
        {"beyond the table's room an element counts again", 2,
         [](Divide& f) {
             return op(IL_ADD, op(IL_ADD, f.elem('b', t('i')), f.elem('a', t('i'))), f.elem('a', t('i')));
         },
         3, 3},
    };
    for (const Case& c : cases) {
        opt_hopt_max_preload = c.max_preload;
        ILNode* tree = c.tree(*this);
        EXPECT_EQ(Hopt_CountStmtPreloads(tree), c.reads) << c.name;
        EXPECT_EQ(Hopt_CountAllPreloads(tree), c.all) << c.name;
    }
}

TEST_F(Divide, ThirtyLoadsGoInPartsUnderTheLimit)
{
    opt_hopt_divide_large_stmt_for_distribution = 1;
    ILNode* s = assign(elem('z', t('i')), long_sum(30));
    Loop* l = loop_with(s);
    // The result is the new statement holding the first part; s stays in the block as the
    // remainder.
    ILNode* first = Hopt_DivideStmtForNonSimple(s, l);
    ASSERT_NE(first, s);
    /* z[i] = x1 + ... + x24; z[i] = z[i] + x25 + ... + x30 */
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), 3);
    EXPECT_EQ(Hopt_CountStmtPreloads(first), 24);
    // The remainder has the 6 loads left of the 30 and the read of z[i] that carries the partial
    // sum, so the halves add up to 31.
    EXPECT_EQ(Hopt_CountStmtPreloads(s), 7);
    EXPECT_EQ(IL_Kind(IL_Op(first, 1)), IL_SUBSCRIPT_INDEX);
    const ILNode* leftmost = IL_Op(s, 2);
    // The sum leans to the left, so the carried value is found by following first operands down to
    // the first node that is not an addition.
    while (IL_Kind(leftmost) == IL_ADD)
        leftmost = IL_Op(leftmost, 1);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(leftmost, 1), IL_WORD_SYMBOL), array('z')) << "the part read back";
}

TEST_F(Divide, TheOrdinaryDistributionCutsAtItsLimit)
{
    opt_hopt_divide_large_stmt_for_distribution = 1;
    ILNode* s = assign(elem('z', t('i')), long_sum(30));
    Loop* l = loop_with(s);
    ILNode* created = nullptr;
    // The limit of 10 is passed in here instead of taken from the option. One call makes one cut:
    // 10 loads go to the new statement, and s keeps 20 plus the read back of z[i], still above the
    // limit.
    ASSERT_EQ(Hopt_DivideStmtForDistribution(s, l, 10, &created), 1);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Hopt_CountStmtPreloads(created), 10);
    EXPECT_EQ(Hopt_CountStmtPreloads(s), 21);
}

TEST_F(Divide, StatementsLeftAlone)
{
    struct Case {
        const char* name;
        bool option;
        int32_t max_preload;
        bool scalar_target;
    } const cases[] = {
        {"the option off", false, 24, false},
        {"a limit the table cannot hold", true, 600, false},
        {"under the limit", true, 40, false},
        {"a scalar target without scalar expansion", true, 24, true},
    };
    for (const Case& c : cases) {
        // Every case needs a fresh graph, and the cached variables and arrays are cleared with it
        // so that no tree is built on symbols from the previous round.
        TearDown();
        named.clear();
        arrays.clear();
        SetUp();
        opt_hopt_divide_large_stmt_for_distribution = c.option;
        opt_hopt_max_preload = c.max_preload;
        ILNode* s = assign(c.scalar_target ? t('s') : elem('z', t('i')), long_sum(30));
        Loop* l = loop_with(s);
        EXPECT_EQ(Hopt_DivideStmtForNonSimple(s, l), s) << c.name;
        ILNode* created = nullptr;
        // Only the case with limit 40 is cut here: 30 loads are under 40, so the call above left
        // it alone, but they exceed the 10 passed now. The limit of 600 stops this function too,
        // although it has its own limit.
        EXPECT_EQ(Hopt_DivideStmtForDistribution(s, l, 10, &created), c.max_preload == 40 && !c.scalar_target ? 1 : 0)
            << c.name;
        // The case just cut is left out, since its body no longer has only the statement and the
        // update.
        if (c.max_preload != 40 || c.scalar_target) {
            EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), 2) << c.name;
        }
    }
}

} // namespace
