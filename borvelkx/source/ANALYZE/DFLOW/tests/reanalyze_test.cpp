/* The re-analysis chain: which Objects a registration brings along (the parts
 * of a register, the aliases before allocation), the state an Object is left
 * in by marking only, and which registrations the chain mark lets through. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"
#include <gmock/gmock.h>

namespace {

struct ReanalyzeFixture : DflowFixture {
    int32_t keep_before = 0, keep_after = 0, keep_improve = 0, keep_ppc = 0, keep_save = 0, keep_gra = 0;
    void SetUp() override
    {
        DflowFixture::SetUp();
        keep_before = opt_dflow_register_alias_object_before_alloc;
        keep_after = opt_dflow_register_alias_object_after_alloc;
        keep_improve = opt_dflow_improve_register_all_objects_to_reanalyze;
        keep_ppc = opt_dflow_ppc;
        keep_save = opt_dflow_save_memory_at_register_object_to_reanalyze;
        keep_gra = Lopt_AfterGRA;
        graph("A>X");
        code('A', "x=a y=x");
        analyse();
    }
    void TearDown() override
    {
        Dflow_ResetReanalyzeChain();
        opt_dflow_register_alias_object_before_alloc = keep_before;
        opt_dflow_register_alias_object_after_alloc = keep_after;
        opt_dflow_improve_register_all_objects_to_reanalyze = keep_improve;
        opt_dflow_ppc = keep_ppc;
        opt_dflow_save_memory_at_register_object_to_reanalyze = keep_save;
        Lopt_AfterGRA = keep_gra;
        DflowFixture::TearDown();
    }
    static bool on_chain(const Object* o)
    {
        for (const Object* c = Dflow_ReanalyzeChainHead(); c; c = c->NextInvald)
            if (c == o)
                return true;
        return false;
    }
    static int32_t chain_length(void)
    {
        int32_t n = 0;
        for (const Object* c = Dflow_ReanalyzeChainHead(); c; c = c->NextInvald)
            ++n;
        return n;
    }
};

} // namespace

/* A register with parts brings every part and its whole along, under the
 * option only; a register without parts brings nothing. */
TEST_F(ReanalyzeFixture, RegisterPartsComeAlongAfterAllocation)
{
    struct Case {
        int32_t reg, part, option;
        std::vector<int32_t> also; /* parts expected on the chain besides the one registered */
    };
    const Case cases[] = {
        {60, DFLOW_WHOLE_REGISTER, 1, {0, 1}}, /* DR0: its two halves */
        {60, 0, 1, {1, DFLOW_WHOLE_REGISTER}},
        {75, 1, 1, {0, DFLOW_WHOLE_REGISTER}}, /* an FR */
        {18, 2, 1, {0, 1, 3, DFLOW_WHOLE_REGISTER}}, /* SR: all four */
        {60, DFLOW_WHOLE_REGISTER, 0, {}},
        {5, DFLOW_WHOLE_REGISTER, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "register " << c.reg << " part " << c.part << " option " << c.option);
        Dflow_ResetReanalyzeChain();
        opt_dflow_register_alias_object_after_alloc = c.option;
        for (int32_t part : {0, 1, 2, 3, (int32_t)DFLOW_WHOLE_REGISTER})
            if (c.reg == 18 || part == DFLOW_WHOLE_REGISTER || (c.reg >= 60 && part < 2))
                Get_Object_Of_Register(c.reg, part);
        Dflow_ResetReanalyzeChain();
        RegisterObjectToReanalyze(Get_Object_Of_Register(c.reg, c.part));
        EXPECT_EQ(chain_length(), 1 + (int32_t)c.also.size());
        for (int32_t part : c.also)
            EXPECT_TRUE(on_chain(Get_Object_Of_Register(c.reg, part))) << "part " << part;
    }
}

/* The parts join in the order the Object chain holds them, each bringing
 * the rest along as it joins: made as the whole, the second half and the
 * first, the first half registered brings the whole, which brings the second
 * half. */
TEST_F(ReanalyzeFixture, RegisterPartsJoinInTheObjectChainsOrder)
{
    for (Object* o : Dflow_RegisterObjects[70])
        ASSERT_EQ(o, nullptr);
    opt_dflow_register_alias_object_after_alloc = 1;
    Object* second = Get_Object_Of_Register(70, 1);
    Object* first = Get_Object_Of_Register(70, 0);
    Object* whole = Get_Object_Of_Register(70, DFLOW_WHOLE_REGISTER);
    Dflow_ResetReanalyzeChain();
    RegisterObjectToReanalyze(first);
    std::vector<const Object*> chain;
    for (const Object* c = Dflow_ReanalyzeChainHead(); c; c = c->NextInvald)
        chain.push_back(c);
    EXPECT_EQ(chain, (std::vector<const Object*>{second, whole, first}));
}

/* Before allocation an Object's aliases join it on the chain (with the
 * option), in either work section; after allocation they do not. */
TEST_F(ReanalyzeFixture, AliasesComeAlongBeforeAllocation)
{
    struct Case {
        int32_t option, after_gra, save_memory;
        bool alias_on_chain;
    };
    const Case cases[] = {{1, 0, 0, true}, {1, 0, 1, true}, {1, 1, 0, false}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << " after " << c.after_gra << " save " << c.save_memory);
        DictSymbol* p = symbol('P');
        DictSymbol* q = symbol('Q');
        Object* a = Get_Object_Of_Symbol(p);
        Object* b = Get_Object_Of_Symbol(q);
        Add_Alias_Of_Object(a, b, ALIAS_MAY);
        Dflow_ResetReanalyzeChain();
        opt_dflow_register_alias_object_before_alloc = c.option;
        opt_dflow_save_memory_at_register_object_to_reanalyze = c.save_memory;
        Lopt_AfterGRA = c.after_gra;
        RegisterObjectToReanalyze(a);
        EXPECT_TRUE(on_chain(a));
        EXPECT_EQ(on_chain(b), c.alias_on_chain);
    }
}

/* Marking every Object leaves each one invalid but the chain empty; a later
 * registration of a marked Object is refused unless membership goes by the
 * chain mark, and then joins the chain. */
TEST_F(ReanalyzeFixture, MarkedObjectsWaitOffTheChain)
{
    Register_All_Objects_To_Be_Invalid_But_Not_Reanalyze();
    EXPECT_EQ(Dflow_ReanalyzeChainHead(), nullptr);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY) {
            EXPECT_TRUE(Obj_Is(o, OF_IsInvalid));
            EXPECT_FALSE(Obj_Is(o, OF_LiveOutIsValid));
            EXPECT_FALSE(Obj_Ref(o, ORF_ReachingDefsAreValid));
            EXPECT_FALSE(o->LocationFlags & OLF_IsOnReanalyzeChain);
        }
    opt_dflow_ppc = 0;
    EXPECT_DEATH(RegisterObjectToReanalyze(obj('x')), "");
    opt_dflow_ppc = 1;
    RegisterObjectToReanalyze(obj('x'));
    RegisterObjectToReanalyze(obj('x'));
    EXPECT_EQ(Dflow_ReanalyzeChainHead(), obj('x'));
    EXPECT_EQ(chain_length(), 1);
    /* a marked Object is taken back without touching the chain */
    Remove_Object_From_Reanalyze_Chain(obj('y'));
    EXPECT_FALSE(Obj_Is(obj('y'), OF_IsInvalid));
    EXPECT_EQ(chain_length(), 1);
    Reanalyze_Registered_Objects();
    EXPECT_EQ(Dflow_ReanalyzeChainHead(), nullptr);
    EXPECT_FALSE(Obj_Is(obj('x'), OF_IsInvalid));
}

/* Registering every Object with the improvement on walks no related ones,
 * and puts both options back. */
TEST_F(ReanalyzeFixture, RegisterAllPutsTheOptionsBack)
{
    for (int32_t improve : {0, 1}) {
        SCOPED_TRACE(improve);
        Dflow_ResetReanalyzeChain();
        opt_dflow_improve_register_all_objects_to_reanalyze = improve;
        opt_dflow_register_alias_object_before_alloc = 1;
        opt_dflow_register_alias_object_after_alloc = 1;
        Register_All_Objects_To_Reanalyze();
        int32_t objects = 0;
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->Kind != OBJ_DUMMY) {
                ++objects;
                EXPECT_TRUE(on_chain(o));
            }
        EXPECT_EQ(chain_length(), objects);
        EXPECT_EQ(opt_dflow_register_alias_object_before_alloc, 1);
        EXPECT_EQ(opt_dflow_register_alias_object_after_alloc, 1);
    }
}

/* Under dflow,test a batch first checks that every invalid Object is on the
 * chain and that no reference out of the IL keeps a dependence; a sound batch passes and leaves what it re-analysed valid and off
 * the chain. */
TEST_F(ReanalyzeFixture, TheBatchChecksTheChainUnderTheTestOption)
{
    const int32_t keep_test = opt_dflow_test;
    opt_dflow_test = 1;
    RegisterObjectToReanalyze(obj('x'));
    Reanalyze_Registered_Objects();
    EXPECT_FALSE(Obj_Is(obj('x'), OF_IsInvalid));
    EXPECT_EQ(Dflow_ReanalyzeChainHead(), nullptr);
    struct Case {
        const char* name;
        void (*breakit)(Object* x);
        const char* message;
    } const cases[] = {
        {"an invalid Object off the chain", [](Object* x) { x->ObjectFlags |= OF_IsInvalid; },
         "再解析対象チェインに入っていない"},
        /* a use out of the IL that a definition still reaches */
        {"a dangling reference with a dependence",
         [](Object* x) {
             ILNode* def = x->RefBlocks->FirstRefPoint;
             Add_Dependence(def, Make_Ref_Node_Of_Object(x, REF_USE), FLOW_DEPENDENCE);
         },
         "ILに継っていないのに依存がある"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                c.breakit(obj('x'));
                Reanalyze_Registered_Objects();
            },
            ::testing::HasSubstr(Plat_ToShiftJis(c.message)));
    }
    /* two Objects on the chain, the head and the one linked behind it, are
     * sound */
    RegisterObjectToReanalyze(obj('x'));
    RegisterObjectToReanalyze(obj('y'));
    EXPECT_EQ(chain_length(), 2);
    Reanalyze_Registered_Objects();
    EXPECT_FALSE(Obj_Is(obj('x'), OF_IsInvalid));
    EXPECT_FALSE(Obj_Is(obj('y'), OF_IsInvalid));
    opt_dflow_test = keep_test;
}
