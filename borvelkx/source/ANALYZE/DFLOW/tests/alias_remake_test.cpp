/* The alias references of an Object made again after its aliases changed
 * (both sides of a new alias see each other; a removed one leaves), and the
 * compiler-generated variables taken out of optimization before the
 * low-level scope's alias references. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "BackMain/function_record.h"
#include "Option/kx_option.h"

namespace {

struct RemakeFixture : DflowFixture {
    void SetUp() override
    {
        DflowFixture::SetUp();
        graph("A>B B>X");
        statement_tree('A', binary(IL_ASSIGN, id('A'), var('a')));
        statement_tree('B', binary(IL_ASSIGN, var('b'), id('B')));
        statement_tree('B', binary(IL_ASSIGN, var('c'), id('C')));
        analyse();
    }
    /* how many true references of o carry an alias reference of x */
    static int carrying(const Object* o, const Object* x)
    {
        int n = 0;
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                if (RP(r)->TrueRefPoint)
                    continue;
                for (const ILNode* a = RP(r)->AliasChain; a; a = RP(a)->AliasChain)
                    n += RP(a)->Object == x && RP(a)->TrueRefPoint == r;
            }
        return n;
    }
};

} // namespace

TEST_F(RemakeFixture, BothSidesThenRemoval)
{
    /* with the self-checks: the chains that already hold an alias
     * reference, found from the remade Object's own, against a walk */
    struct SelfChecks {
        int saved = opt_dflow_test;
        SelfChecks() { opt_dflow_test = 1; }
        ~SelfChecks() { opt_dflow_test = saved; }
    } checks;
    Object* a = named_obj('A');
    Object* b = named_obj('B');
    Object* c = named_obj('C');
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(carrying(a, b), 0);
    /* only one direction of the list: the references of b learn of a from
     * a's remake */
    AliasEntry* e = New_Alias_Entry();
    e->Object = b;
    e->AliasFlags = ALIAS_MAY;
    e->Next = a->AliasObjects;
    a->AliasObjects = e;
    a->RefFlags &= ~ORF_IsAliasFree;
    Remake_Alias_RefPoints_Of_Object(a, nullptr);
    EXPECT_EQ(carrying(a, b), 1);
    EXPECT_EQ(carrying(b, a), 1);
    EXPECT_EQ(carrying(c, a), 0);
    EXPECT_TRUE(Obj_Ref(a, ORF_IsAliasFree));
    /* made again: nothing doubles */
    Remake_Alias_RefPoints_Of_Object(a, nullptr);
    EXPECT_EQ(carrying(a, b), 1);
    EXPECT_EQ(carrying(b, a), 1);
    /* the alias goes: with b in the removed set its reference leaves a's */
    a->AliasObjects = e->Next;
    Add_Alias_Of_Object(a, c, 1);
    BitSet* removed = BitSet_New((uint32_t)Dflow_NumOfObjects, DflowMemSectionForScope);
    BitSet_Add(removed, (uint32_t)b->ObjectNo);
    Remake_Alias_RefPoints_Of_Object(a, removed);
    EXPECT_EQ(carrying(a, b), 0);
    EXPECT_EQ(carrying(a, c), 1);
    EXPECT_EQ(carrying(c, a), 1);
    /* an Object without aliases is left as it is */
    c->AliasObjects = nullptr;
    c->RefFlags &= ~ORF_IsAliasFree;
    Remake_Alias_RefPoints_Of_Object(c, nullptr);
    EXPECT_FALSE(Obj_Ref(c, ORF_IsAliasFree));
}

TEST_F(RemakeFixture, CompilerGeneratedVariablesUnoptimized)
{
    Object* a = named_obj('A');
    Object* b = named_obj('B');
    Object* c = named_obj('C');
    ASSERT_TRUE(a && b && c);
    /* A: a compiler-generated automatic variable whose address is taken;
     * B: named by the initializer of a compiler-generated static; C: not
     * compiler-generated */
    symbol('A')->TypeInfo |= TI_IS_COMPILER_GENERATED;
    symbol('B')->TypeInfo |= TI_IS_COMPILER_GENERATED;
    symbol('A')->Next = symbol('C');
    current_function->AutoSymbolList = symbol('A');
    DictSymbol templ{};
    DictSymbol* table = Dict_NewSymbol(&templ);
    table->TypeInfo |= TI_IS_COMPILER_GENERATED | TI_HAS_INIT_VALUE;
    ILNode* init = IL_NewNode(IL_INIT);
    ILNode* address = unary(IL_ADDRESS, id('B'));
    IL_SetOp(init, 1, address);
    IL_SetParent(address, init);
    table->Init_IL_Tree = init;
    current_function->StaticInitSymbolList = table;
    Dflow_CompilerGenAliasPending = 1;
    Unoptimize_Compiler_Gen_Objects();
    EXPECT_EQ(Dflow_CompilerGenAliasPending, 0);
    EXPECT_EQ(a->AnalysisLevel, UNOPTIMIZABLE);
    EXPECT_EQ(b->AnalysisLevel, UNOPTIMIZABLE);
    EXPECT_NE(c->AnalysisLevel, UNOPTIMIZABLE);
    current_function->AutoSymbolList = nullptr;
    current_function->StaticInitSymbolList = nullptr;
}
