/* Level 2's alias classes on MIL built by hand.  p holds the address of C;
 * q is a copy of the pointer parameter Q, so it may point to any global.  D
 * is a named variable whose address is taken: the classes part *p from *q
 * and D, and *q from D unless D's address leaves the function (here through
 * an integer).  Below the MIL they leave every alias as it was. */
#include <memory>
#include <vector>

#include "ANALYZE/DFLOW/alias_level2_classes.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Option/kx_option.h"

namespace {

struct ClassesFixture : DflowFixture {
    static ILNode* typed(ILNode* n, int32_t code, uint32_t extra = 0)
    {
        uint32_t a = 0;
        const uint32_t tc = (uint32_t)Attr_FromAttrCode(&a, code);
        IL_SetNodeType(n, a, tc | extra);
        return n;
    }
    static ILNode* ptr(char c) { return typed(var(c), ATTR_POINTER, TYPECODE_IS_POINTER); }
    static Object* behind(char p)
    {
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->Kind == OBJ_INDIRECT && o->PointedBy == obj(p))
                return o;
        return nullptr;
    }
    void build(bool escape)
    {
        graph("A>X");
        statement_tree('A', binary(IL_ASSIGN, ptr('p'), unary(IL_ADDRESS, id('C'))));
        if (escape)
            statement_tree('A', binary(IL_ASSIGN, typed(var('n'), ATTR_SIGNED_INT_4),
                                       typed(unary(IL_ADDRESS, id('D')), ATTR_POINTER, TYPECODE_IS_POINTER)));
        statement_tree('A', binary(IL_ASSIGN, typed(indirect(ptr('p')), ATTR_SIGNED_INT_4), var('a')));
        statement_tree('A', binary(IL_ASSIGN, typed(indirect(ptr('q')), ATTR_SIGNED_INT_4), var('b')));
        statement_tree('A', binary(IL_ASSIGN, id('D'), var('c')));
        ILNode* parameter = typed(id('Q', KIND_PARAMETER), ATTR_POINTER, TYPECODE_IS_POINTER);
        statement_tree('A', binary(IL_ASSIGN, ptr('q'), parameter));
        /* a C pointer parameter: passed by value, its address never taken */
        Sym_SetDeclaredType(symbol('Q'), DT_POINTER);
        symbol('Q')->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
        symbol('Q')->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        analyse();
    }
};

} // namespace

/* The classes run after level 0, which gave every access through a pointer
 * every other one and every address-taken variable. */
void check_classes(ClassesFixture& f, bool escape)
{
    f.build(escape);
    Object* p = ClassesFixture::behind('p');
    Object* q = ClassesFixture::behind('q');
    Object* c = f.named_obj('C');
    Object* d = f.named_obj('D');
    ASSERT_TRUE(p && q && c && d);
    ASSERT_NE(Find_Alias_Entry(p, d), nullptr);
    ASSERT_NE(Find_Alias_Entry(q, d), nullptr);
    ASSERT_NE(Find_Alias_Entry(p, q), nullptr);
    EXPECT_GT(Alias_Level2_Classes(nullptr), 0);
    EXPECT_NE(Find_Alias_Entry(p, c), nullptr);
    EXPECT_EQ(Find_Alias_Entry(p, d), nullptr);
    EXPECT_EQ(Find_Alias_Entry(p, q), nullptr);
    EXPECT_EQ(Find_Alias_Entry(q, d) != nullptr, escape);
    EXPECT_NE(q->LocationFlags & OLF_IsAliasWithGlobal, 0u); /* q may point to any global */
    EXPECT_EQ(p->LocationFlags & (OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect), 0u);
}

TEST_F(ClassesFixture, AddressKeptInTheFunction) { check_classes(*this, false); }
TEST_F(ClassesFixture, AddressLeavesThroughAnInteger) { check_classes(*this, true); }

TEST_F(ClassesFixture, BelowTheMilNothingChanges)
{
    build(false);
    Object* p = behind('p');
    Object* d = named_obj('D');
    ASSERT_TRUE(p && d);
    Dflow_IsMilLevel = 0;
    EXPECT_EQ(Alias_Level2_Classes(nullptr), -1);
    Dflow_IsMilLevel = 1;
    EXPECT_NE(Find_Alias_Entry(p, d), nullptr);
}

/* The names of the element Objects the tree keeps after the scalars, as
 * levels 1 and 2 read them: a subscript is an element, an access through
 * one (its member named by an ID) is passed over, any other name ends the
 * compile; and the level writes static and may aliases, no other kind. */
TEST_F(ClassesFixture, ElementNamesAndAliasKinds)
{
    std::vector<std::unique_ptr<Object>> store;
    auto named = [&store](ILNode* name, bool symbol) {
        store.push_back(std::make_unique<Object>());
        Object* o = store.back().get();
        o->Kind = OBJ_ARRAY;
        o->ObjectName = name;
        if (symbol) {
            DictSymbol templ{};
            o->Symbol = Dict_NewSymbol(&templ);
        }
        return o;
    };
    graph("A>X");
    analyse();
    EXPECT_TRUE(level2::check_Element_Name(named(binary(IL_SUBSCRIPT_INDEX, var('a'), var('i')), false)));
    EXPECT_FALSE(level2::check_Element_Name(named(binary(IL_MEMBER, var('a'), id('M')), true)));
    EXPECT_FALSE(level2::check_Element_Name(named(unary(IL_INDIRECT, var('a')), false)));
    EXPECT_DEATH(level2::check_Element_Name(named(binary(IL_MEMBER, var('a'), IL_NewNode(IL_CONST)), true)),
                 "not ID");
    /* (Shift-JIS; one of its bytes is "\") */
    EXPECT_DEATH(level2::check_Element_Name(named(binary(IL_ADD, var('a'), var('i')), false)),
                 "\x94z\x97\xf1\x97v\x91" "f\x8eQ\x8f\xc6\x82\xcc\x83I\x83u\x83W\x83" "F\x83N\x83g\x96\xbc\x82\xaa\x97\\\\");
    Object* x = named(nullptr, false);
    Object* o = named(nullptr, false);
    EXPECT_DEATH(level2::add_Alias_Entry(x, o, 3), "ALIAS_MUST,ALIAS_IMPLICIT\x82\xcd\x8c\xbb");
    EXPECT_DEATH(level2::add_Alias_Entry(x, o, 2), "ALIAS_MUST,ALIAS_IMPLICIT");
}
