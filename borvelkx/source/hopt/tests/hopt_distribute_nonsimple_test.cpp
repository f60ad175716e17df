/* Distribution of loops with IF structures: the preload count of a piece
 * (reals 1, complex 2, integers and assigned elements nothing, an element
 * counted once per piece) and the body read as statements and whole IF
 * regions on the loop "A>B A>X B>C B>D C>E D>E E>A"; a branch straight
 * back to the loop's test leaves no join and the body unread; a body behind
 * one test read inside it, and when the guard may be tested again. */
#include <algorithm>
#include <map>
#include <string>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ConstFold/calculate.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "hopt/hopt_distribute_nonsimple.h"

namespace {

struct NonSimple : CflowFixture, MoptTreeBuilders {
    std::map<std::string, DictSymbol*> arrays;
    DictSymbol* array(const std::string& name)
    {
        if (DictSymbol* s = arrays[name])
            return s;
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name.c_str());
        return arrays[name] = s;
    }
    ILNode* elem(const std::string& name, int32_t code = ATTR_FLOAT_8)
    {
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        IL_ListAppend(list, t('i'));
        ILNode* base = typed(IL_ARRAY_BASE, ATTR_POINTER);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, array(name));
        ILNode* s = typed(IL_SUBSCRIPT_INDEX, code);
        IL_SetOp(s, 1, base);
        IL_SetParent(base, s);
        IL_SetOp(s, 2, list);
        IL_SetParent(list, s);
        return s;
    }
    ILNode* assign(ILNode* target, ILNode* value) { return IrFixture::binary(IL_ASSIGN, target, value); }
    void put(char b, ILNode* s) { BBlock_InsertStmt(nullptr, s, block(b), 0); }
    Loop* loop_of(const std::string& edges)
    {
        graph(edges);
        put('A', test(t('i'), COND_LT, k(100)));
        put('B', assign(elem("f"), op(IL_ADD, elem("a"), elem("b"), ATTR_FLOAT_8)));
        put('B', test(t('j'), COND_LT, k(0)));
        put('C', assign(elem("g"), elem("c")));
        put('D', assign(elem("g"), elem("d")));
        put('E', assign(elem("h"), elem("a")));
        put('E', set('i', op(IL_ADD, t('i'), k(1))));
        analyse();
        return current_scope->RootLoop->FirstChildLoop;
    }
};

TEST_F(NonSimple, PreloadCountPerPiece)
{
    const int32_t saved = opt_hopt_max_preload;
    struct Case {
        const char* name;
        ILNode* tree;
        int32_t expected;
    };
    PiecePreloads table;
    const Case cases[] = {
        {"two reals", op(IL_ADD, elem("a"), elem("b"), ATTR_FLOAT_8), 2},
        {"a real again", elem("a"), 0},
        {"a complex", elem("z", ATTR_COMPLEX_16), 2},
        {"a float", elem("s", ATTR_FLOAT_4), 1},
        {"an integer", elem("n", ATTR_SIGNED_INT_4), 0},
        {"an assigned element", assign(elem("w"), elem("b")), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hopt_CountPiecePreloads(c.tree, &table), c.expected) << c.name;
    table.seen.clear();
    EXPECT_EQ(Hopt_CountPiecePreloads(elem("a"), &table), 1) << "a new piece counts again";
    /* the table keeps max_preload - 1 entries: later repeats count again */
    opt_hopt_max_preload = 2;
    PiecePreloads small;
    EXPECT_EQ(Hopt_CountPiecePreloads(op(IL_ADD, elem("a"), elem("b"), ATTR_FLOAT_8), &small), 2);
    EXPECT_EQ(Hopt_CountPiecePreloads(elem("a"), &small), 0);
    EXPECT_EQ(Hopt_CountPiecePreloads(elem("b"), &small), 1);
    opt_hopt_max_preload = saved;
}

TEST_F(NonSimple, BodyReadAsStatementsAndRegions)
{
    Loop* loop = loop_of("A>B A>X B>C B>D C>E D>E E>A");
    ASSERT_TRUE(loop);
    std::vector<NonSimpleElement> elements;
    ASSERT_TRUE(Hopt_GetNonSimpleElements(loop, &elements));
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(name(elements[0].block), "B");
    EXPECT_FALSE(elements[0].join) << "the statement of B";
    EXPECT_EQ(IL_Kind(elements[1].stmt), IL_IF);
    EXPECT_EQ(name(elements[1].join), "E") << "the region joins at E";
    std::string region;
    for (BBlock* b : elements[1].region)
        region += name(b);
    std::sort(region.begin(), region.end());
    EXPECT_EQ(region, "CD");
    EXPECT_EQ(name(elements[2].block), "E") << "E's statement, the update left out";
    EXPECT_FALSE(elements[2].join);
}

TEST_F(NonSimple, BranchBackToTheHeaderIsRefused)
{
    /* B's branch goes straight back to the test: no join inside the loop */
    Loop* loop = loop_of("A>B A>X B>C B>A C>E E>A");
    if (!loop)
        GTEST_SKIP() << "no loop";
    std::vector<NonSimpleElement> elements;
    EXPECT_FALSE(Hopt_GetNonSimpleElements(loop, &elements));
}

/* A body behind one test: B holds only the test, D (the latch) only the
 * update.  The guarded statements, from C, are read as the body's
 * elements; without the guard flag the whole test is one region. */
TEST_F(NonSimple, GuardedBodyReadInsideItsTest)
{
    graph("A>B A>X B>C B>D C>D D>A");
    put('A', test(t('i'), COND_LT, k(100)));
    put('B', test(t('j'), COND_LT, k(0)));
    put('C', assign(elem("f"), op(IL_ADD, elem("a"), elem("b"), ATTR_FLOAT_8)));
    put('C', assign(elem("g"), elem("c")));
    put('D', set('i', op(IL_ADD, t('i'), k(1))));
    analyse();
    Loop* loop = current_scope->RootLoop->FirstChildLoop;
    ASSERT_TRUE(loop);
    EXPECT_EQ(name(Hopt_GuardedBodyStart(loop)), "C");
    std::vector<NonSimpleElement> elements;
    ASSERT_TRUE(Hopt_GetNonSimpleElements(loop, &elements, true));
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_FALSE(elements[0].join);
    EXPECT_EQ(name(elements[1].block), "C");
    ASSERT_TRUE(Hopt_GetNonSimpleElements(loop, &elements));
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(name(elements[0].join), "D");
}

TEST_F(NonSimple, StatementBesideTheTestIsNoGuard)
{
    graph("A>B A>X B>C B>D C>D D>A");
    put('A', test(t('i'), COND_LT, k(100)));
    put('B', assign(elem("h"), elem("a")));
    put('B', test(t('j'), COND_LT, k(0)));
    put('C', assign(elem("f"), elem("b")));
    put('D', set('i', op(IL_ADD, t('i'), k(1))));
    analyse();
    Loop* loop = current_scope->RootLoop->FirstChildLoop;
    ASSERT_TRUE(loop);
    EXPECT_FALSE(Hopt_GuardedBodyStart(loop));
}

TEST(NonSimpleGuard, GuardReadsNothingTheBodyWrites)
{
    Object x{}, y{}, p{}, q{};
    p.ObjectFlags = q.ObjectFlags = OF_HasAlias;
    const struct {
        const char* name;
        std::vector<const Object*> reads, writes;
        bool may;
    } cases[] = {
        {"disjoint", {&x}, {&y}, true},
        {"the body writes what the guard reads", {&x}, {&y, &x}, false},
        {"two objects that may alias", {&p}, {&q}, false},
        {"an aliased read, a write of a plain object", {&p}, {&y}, true},
        {"nothing written", {&x, &p}, {}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hopt_GuardReadsNoneWritten(c.reads, c.writes), c.may) << c.name;
}

} // namespace
