// The post-pass alias step of a scope: an alias learnt after the function's
// analysis (as from a global summary's static aliases) reaches every true
// reference of both variables once, and each Object of the scope is marked.
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "IP_DFLOW/ipd_alias.h"

namespace {

struct IpdAliasScopeFixture : DflowFixture {
    /* how many true references of o carry an alias reference of x */
    static int carrying(const Object* o, const Object* x)
    {
        int n = 0;
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                if (RP(r)->TrueRefPoint) continue;
                for (const ILNode* a = RP(r)->AliasChain; a; a = RP(a)->AliasChain)
                    n += RP(a)->Object == x && RP(a)->TrueRefPoint == r;
            }
        return n;
    }
};

} // namespace

TEST_F(IpdAliasScopeFixture, AliasReferencesOfALateAlias)
{
    graph("A>B B>X");
    statement_tree('A', binary(IL_ASSIGN, id('A'), var('a')));
    statement_tree('B', binary(IL_ASSIGN, var('b'), id('B')));
    statement_tree('B', binary(IL_ASSIGN, var('c'), id('A')));
    analyse();
    Object* a = named_obj('A');
    Object* b = named_obj('B');
    ASSERT_TRUE(a && b);
    ASSERT_EQ(carrying(a, b), 0);
    Add_Alias_Of_Object(a, b, 0);
    IPD_Alias_Analysis_For_Scope();
    EXPECT_EQ(carrying(a, b), 2) << "both references of A";
    EXPECT_EQ(carrying(b, a), 1) << "the reference of B";
    /* a second run adds nothing */
    IPD_Alias_Analysis_For_Scope();
    EXPECT_EQ(carrying(a, b), 2);
    EXPECT_EQ(carrying(b, a), 1);
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next)
        EXPECT_TRUE(Obj_Is(o, OF_AliasRefsMadeByIPD)) << "Object " << o->ObjectNo;
}
