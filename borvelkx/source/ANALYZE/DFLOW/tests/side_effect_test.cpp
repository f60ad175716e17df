/* Which Objects a call touches: the referenced globals for a call with side
 * effects, nothing for one without, every referenced local for an inline
 * barrier builtin; Objects never referenced or not optimizable get no dummy. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Option/kx_option.h"

namespace {

struct SideEffects : DflowFixture {
    ILNode* the_call = nullptr;
    /* G is stored in A and read after the call in C; the temporary a is read
     * in A; H is a global the function never references. */
    void build(const std::string& callee, uint32_t call_flags = 0)
    {
        graph("A>B B>C C>X");
        statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
        the_call = IL_NewNode(IL_CALL);
        DictSymbol* f = Dict_NewSymbol(&templ);
        f->Ident = Dict_NewIdent(callee.c_str());
        Sym_SetKind(f, KIND_FUNCTION);
        ILNode* callee_id = IL_NewNode(IL_ID);
        IL_SetWordPtr(callee_id, IL_WORD_SYMBOL, f);
        IL_SetOp(the_call, 2, callee_id);
        IL_SetParent(callee_id, the_call);
        IL_SetWord32(the_call, 3, (int32_t)call_flags);
        statement_tree('B', the_call);
        statement_tree('C', binary(IL_ASSIGN, var('y'), id('G')));
        symbol('H');
        analyse();
    }
    /* the Objects of the call's dummy references, by their names */
    std::string touched() const
    {
        std::string s;
        for (ILNode* d = RP(IL_Op(the_call, 3))->AliasChain; d; d = RP(d)->AliasChain) {
            const Object* o = RP(d)->Object;
            EXPECT_EQ(RP_Type(RP(d)), DUMMY_REF);
            EXPECT_EQ(RP_Kind(RP(d)), REF_DEFINE_AND_USE);
            s += o->Symbol ? std::string(o->Symbol->Ident->text) : "t" + std::string(1, (char)(o->TempNo - 1000));
        }
        return s;
    }
    DictSymbol templ{};
};

} // namespace

TEST_F(SideEffects, CallTouchesReferencedGlobalsOnly)
{
    build("f");
    EXPECT_EQ(touched(), "G");
    EXPECT_FALSE(Obj_Ref(Get_Object_Of_Symbol(symbol('H')), ORF_HasDummyRef));
    EXPECT_EQ(RP_Kind(RP(IL_Op(the_call, 3))), REF_DEFINE_AND_USE);
}

TEST_F(SideEffects, CallWithoutSideEffectsTouchesNothing)
{
    opt_dflow_no_side_effect = 1;
    build("f");
    EXPECT_EQ(RP_Kind(RP(IL_Op(the_call, 3))), REF_USE);
    EXPECT_EQ(touched(), "");
    EXPECT_EQ(flow_deps('a'), "");
}

/* An inline barrier builtin makes every referenced local defined and used at
 * the call; the same name called normally does not. */
TEST_F(SideEffects, InlineBarrierBuiltinTouchesLocals)
{
    build("_builtin_set_gbr", 1u << 4);
    const std::string inline_touched = touched();
    EXPECT_NE(inline_touched.find("ta"), std::string::npos) << inline_touched;
    EXPECT_NE(inline_touched.find("ty"), std::string::npos) << inline_touched;
    EXPECT_NE(inline_touched.find('G'), std::string::npos) << inline_touched;
}

TEST_F(SideEffects, OrdinaryCallOfBuiltinNameLeavesLocals)
{
    build("_builtin_set_gbr");
    EXPECT_EQ(touched(), "G");
}
