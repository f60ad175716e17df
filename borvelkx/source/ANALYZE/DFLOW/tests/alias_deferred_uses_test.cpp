/* The alias references of reads wait while nothing in the scope may define
 * what they name, and are made once something may; the references made at
 * a scope's set-up stand complete, and a re-analysis makes again only those
 * of Objects whose references or aliases changed. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Option/kx_option.h"

namespace {

struct DeferredFixture : DflowFixture {
    /* three named variables A, B and C that may alias each other, read in
     * blocks A and B; `extra` 'D' also writes C in block B, 'A' takes A's
     * address there */
    void build(char extra, bool listed = false)
    {
        graph("A>B B>X");
        statement_tree('A', binary(IL_ASSIGN, var('a'), id('A')));
        statement_tree('A', binary(IL_ASSIGN, var('b'), id('B')));
        statement_tree('B', binary(IL_ASSIGN, var('c'), id('C')));
        if (extra == 'D')
            statement_tree('B', binary(IL_ASSIGN, id('C'), var('d')));
        if (extra == 'A')
            statement_tree('B', binary(IL_ASSIGN, var('d'), unary(IL_ADDRESS, id('A'))));
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
        Object* a = named_obj('A');
        Object* b = named_obj('B');
        Object* c = named_obj('C');
        Add_Alias_Of_Object(a, b, 1);
        if (listed) {
            /* A meets C through the any-indirect list alone, and nothing
             * else meets C */
            a->LocationFlags |= OLF_IsAliasWithIndirect;
            Dflow_AnyIndirectList = New_Alias_Entry();
            *Dflow_AnyIndirectList = AliasEntry{nullptr, ALIAS_MAY, c, 0};
        } else {
            Add_Alias_Of_Object(a, c, 1);
            Add_Alias_Of_Object(b, c, 1);
        }
        current_scope = func.FirstScope;
        current_scope_no = current_scope->ScopeNumber;
        Analyze_RefPointsActive = current_scope_no;
        InitAnalyzeForMiddle();
    }
    /* the alias references of x on the true references of o by kind, "D",
     * "U" or "A" each, in block order */
    static std::string carried(const Object* o, const Object* x)
    {
        std::string s;
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                if (RP(r)->TrueRefPoint)
                    continue;
                for (const ILNode* a = RP(r)->AliasChain; a; a = RP(a)->AliasChain)
                    if (RP(a)->Object == x && RP(a)->TrueRefPoint == r) {
                        s += RP_IsDef(RP(a)) ? "D" : RP_Kind(RP(a)) == REF_ADDRESS ? "A" : "U";
                        EXPECT_EQ(RP(a)->RefBlock ? RP(a)->RefBlock->BBlock : nullptr, rb->BBlock);
                    }
            }
        return s;
    }
    /* every true reference of o keeps the marks of a may alias */
    static bool marked(const Object* o)
    {
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
                if (!RP(r)->TrueRefPoint && (!RP_Is(RP(r), RF_HasAlias) || !RP_Is(RP(r), RF_HasMayAlias)))
                    return false;
        return Obj_Is(o, OF_HasAlias);
    }
    static const ILNode* first_alias(const Object* o)
    {
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
                if (!RP(r)->TrueRefPoint && RP(r)->AliasChain)
                    return RP(r)->AliasChain;
        return nullptr;
    }
};

} // namespace

/* What the reads of A, B and C carry of each other, with and without a
 * definition of one of them in the scope. */
TEST_F(DeferredFixture, ReadsWaitUntilSomethingMayDefine)
{
    const struct {
        char extra;
        const char *ab, *ba, *ac, *ca, *bc;
    } cases[] = {
        /* reads alone: nothing waits to be met */
        {' ', "", "", "", "", ""},
        /* C written: every read carries the others, the write carries A and
         * B as definitions */
        {'D', "U", "U", "U", "UD", "U"},
        /* A's address taken: that reference carries its aliases, the reads
         * still wait */
        {'A', "A", "", "A", "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.extra);
        if (&k != cases) {
            TearDown();
            named.clear();
            SetUp();
        }
        build(k.extra);
        Object* a = named_obj('A');
        Object* b = named_obj('B');
        Object* c = named_obj('C');
        EXPECT_EQ(carried(a, b), k.ab);
        EXPECT_EQ(carried(b, a), k.ba);
        EXPECT_EQ(carried(a, c), k.ac);
        EXPECT_EQ(carried(c, a), k.ca);
        EXPECT_EQ(carried(b, c), k.bc);
        EXPECT_TRUE(marked(a) && marked(b) && marked(c));
        EXPECT_FALSE(Dflow_Alias_Uses_Due(a) || Dflow_Alias_Uses_Due(c));
    }
}

/* A definition that appears after the set-up: the Objects it may reach
 * owe their reads' alias references, which the next re-analysis makes. */
TEST_F(DeferredFixture, DefinitionAfterSetUpMakesThem)
{
    struct SelfChecks {
        int saved = opt_dflow_test;
        SelfChecks() { opt_dflow_test = 1; }
        ~SelfChecks() { opt_dflow_test = saved; }
    } checks;
    build(' ');
    Object* a = named_obj('A');
    Object* b = named_obj('B');
    Object* c = named_obj('C');
    ASSERT_EQ(carried(a, c), "");
    /* a definition of B alone: A and C alias B, so all three are due */
    ILNode* d = Make_Ref_Node_Of_Object(b, REF_DEFINE);
    EXPECT_TRUE(Dflow_Alias_Uses_Due(a));
    EXPECT_TRUE(Dflow_Alias_Uses_Due(b));
    EXPECT_TRUE(Dflow_Alias_Uses_Due(c));
    Reanalyze_Registered_Objects();
    EXPECT_EQ(carried(a, b), "U");
    EXPECT_EQ(carried(a, c), "U");
    EXPECT_EQ(carried(b, a), "U");
    EXPECT_EQ(carried(c, a), "U");
    EXPECT_EQ(carried(c, b), "U");
    EXPECT_FALSE(Dflow_Alias_Uses_Due(a) || Dflow_Alias_Uses_Due(b) || Dflow_Alias_Uses_Due(c));
    /* made once: another re-analysis doubles nothing */
    RegisterObjectToReanalyze(a);
    Reanalyze_Registered_Objects();
    EXPECT_EQ(carried(a, b), "U");
    EXPECT_EQ(carried(b, a), "U");
    IL_FreeNode(d);
}

/* The set-up's references stand complete: a re-analysis of an unchanged
 * Object keeps them; a new true reference, or an alias gone, has them made
 * again. */
TEST_F(DeferredFixture, ReanalysisRemakesOnlyWhatChanged)
{
    build('D');
    Object* a = named_obj('A');
    Object* b = named_obj('B');
    Object* c = named_obj('C');
    EXPECT_TRUE(Obj_Ref(a, ORF_IsAliasFree));
    const ILNode* kept = first_alias(a);
    ASSERT_TRUE(kept);
    RegisterObjectToReanalyze(a);
    Reanalyze_Registered_Objects();
    EXPECT_EQ(first_alias(a), kept);
    EXPECT_EQ(carried(a, b), "U");
    /* the alias of A and B goes: both lose their references of each other */
    ASSERT_TRUE(Remove_Alias_Of_Object(a, b));
    EXPECT_FALSE(Obj_Ref(a, ORF_IsAliasFree) || Obj_Ref(b, ORF_IsAliasFree));
    RegisterObjectToReanalyze(a);
    RegisterObjectToReanalyze(b);
    Reanalyze_Registered_Objects();
    EXPECT_EQ(carried(a, b), "");
    EXPECT_EQ(carried(b, a), "");
    EXPECT_EQ(carried(a, c), "U");
    EXPECT_EQ(carried(c, a), "UD");
    /* an alias reference taken away alone is made again */
    IL_FreeNode(const_cast<ILNode*>(first_alias(a)));
    EXPECT_EQ(carried(a, c), "");
    EXPECT_FALSE(Obj_Ref(a, ORF_IsAliasFree));
    RegisterObjectToReanalyze(a);
    Reanalyze_Registered_Objects();
    EXPECT_EQ(carried(a, c), "U");
    /* a new read of A joins block B without alias references */
    EXPECT_TRUE(Obj_Ref(a, ORF_IsAliasFree));
    ILNode* read = id('A');
    statement_tree('B', binary(IL_ASSIGN, var('e'), read));
    Register_RefPoints_Of_Tree(IL_Parent(read));
    EXPECT_FALSE(Obj_Ref(a, ORF_IsAliasFree));
    RegisterObjectToReanalyze(a);
    Reanalyze_Registered_Objects();
    EXPECT_EQ(carried(a, c), "UU");
}

/* A read that meets an Object through an any-list owes that alias
 * reference too, and a definition of the Object after the set-up has it
 * made. */
TEST_F(DeferredFixture, ReadThroughAnAnyListOwesItsAlias)
{
    build(' ', true);
    Object* a = named_obj('A');
    Object* c = named_obj('C');
    EXPECT_EQ(carried(a, c), "");
    EXPECT_TRUE(RP_Is(RP(a->RefBlocks->FirstRefPoint), RF_HasMayAlias));
    ILNode* d = Make_Ref_Node_Of_Object(c, REF_DEFINE);
    EXPECT_TRUE(Dflow_Alias_Uses_Due(a));
    Reanalyze_Registered_Objects();
    EXPECT_EQ(carried(a, c), "U");
    IL_FreeNode(d);
    Dflow_AnyIndirectList = nullptr;
}
