/* Which Objects a call touches: the referenced globals for a call with side
 * effects, nothing for one without, every referenced local for an inline
 * barrier builtin; Objects never referenced or not optimizable get no dummy. */
#include <algorithm>
#include <functional>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Dict/attr_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "MD/gra_reg_effect.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"
#include <gmock/gmock.h>

namespace {

struct SideEffects : DflowFixture {
    ILNode* the_call = nullptr;
    /* a call node of `kind` whose callee is the function `callee` */
    ILNode* call_node(int32_t kind, const char* callee)
    {
        ILNode* c = IL_NewNode(kind);
        DictSymbol* f = Dict_NewSymbol(&templ);
        f->Ident = Dict_NewIdent(callee);
        Sym_SetKind(f, KIND_FUNCTION);
        ILNode* callee_id = IL_NewNode(IL_ID);
        IL_SetWordPtr(callee_id, IL_WORD_SYMBOL, f);
        IL_SetOp(c, 2, callee_id);
        IL_SetParent(callee_id, c);
        return c;
    }
    /* G is stored in A and read after the call in C; the temporary a is read
     * in A; H is a global the function never references. */
    void build(const std::string& callee, uint32_t call_flags = 0)
    {
        graph("A>B B>C C>X");
        statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
        the_call = call_node(IL_CALL, callee.c_str());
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

/* the update of one call takes the three call kinds only */
TEST_F(SideEffects, AnUpdateOfANodeThatIsNoCallStops)
{
    build("f");
    Update_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(touched(), "G");
    /* a library or machine call not registered yet is left to its registration */
    for (int32_t kind : {IL_LIB_CALL, IL_MACHINE_CALL})
        Update_Side_Effects_Of_Call(call_node(kind, "g"));
    for (int32_t kind : {IL_ADD, IL_SET_BARRIER, IL_FORK}) {
        SCOPED_TRACE(IL_KindName(kind));
        EXPECT_DEATH(Update_Side_Effects_Of_Call(IL_NewNode(kind)),
                     ::testing::HasSubstr(Plat_ToShiftJis("関数呼び出しではない")));
    }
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

/* A variable named by the first symbol table of a loop directive is not
 * among the default side effects of a call inside that loop. */
TEST_F(SideEffects, LoopDirectiveKeepsItsVariablesFromCalls)
{
    graph("A>B B>C C>B C>X");
    statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
    statement_tree('B', binary(IL_ASSIGN, var('y'), id('G')));
    analyse();
    Loop* loop = CflowBelongingLoop(block('C'));
    ASSERT_NE(loop, nullptr);
    ASSERT_FALSE(CflowIsDummyLoop(loop));
    LoopOptimizeOptions options{};
    options.option_set[0] = HashCreate(4, DflowMemSectionForFunction);
    HashInsert(options.option_set[0], (HashWord)symbol('G'), (HashWord)symbol('G'));
    LoopOptimizeOptions* saved = loop->LoopOptimizeOptions_;
    auto new_call = [&] {
        the_call = call_node(IL_CALL, "f");
        statement_tree('C', the_call);
        Register_RefPoints_Of_Tree(the_call);
    };
    loop->LoopOptimizeOptions_ = &options;
    new_call();
    EXPECT_EQ(touched(), "");
    loop->LoopOptimizeOptions_ = saved;
    new_call();
    EXPECT_EQ(touched(), "G");
}

namespace {

/* A call of f(&G, &L) with arguments passed by reference: G a global, L a
 * local whose address is taken only for the call. */
struct ByReference : SideEffects {
    enum { BY_REF = 1, USED = 2, DEFD = 4 };
    ILNode* arg(char c, uint32_t flags)
    {
        ILNode* a = IL_NewNode(IL_ARG);
        ILNode* x = id(c);
        IL_SetOp(a, 1, x);
        IL_SetParent(x, a);
        IL_SetWord32(a, 3, (int32_t)flags);
        return a;
    }
    void build_call(const std::string& callee, int32_t kind = IL_CALL)
    {
        graph("A>B B>X");
        statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
        statement_tree('A', binary(IL_ASSIGN, id('L'), var('b')));
        symbol('L')->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        the_call = call_node(kind, callee.c_str());
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        IL_ListAppend(list, arg('G', BY_REF | USED | DEFD));
        IL_ListAppend(list, arg('L', BY_REF | USED));
        IL_SetOp(the_call, 1, list);
        IL_SetParent(list, the_call);
        statement_tree('B', the_call);
        analyse();
    }
    std::string chain() const { return dummy_chain(the_call); }
};

} // namespace

/* Each argument passed by reference gets a dummy of its kind linked with the
 * argument; a global also gets the call's own side effect on it, since the
 * callee may reach it through its parameters too, unless parameters are said
 * not to overlap or calls are in library-call mode (the default). */
TEST_F(ByReference, ArgumentDummiesAndGlobals)
{
    opt_dflow_no_side_effect_at_libcall = 0;
    build_call("f");
    EXPECT_EQ(chain(), "G:DU G:DU:arg L:U:arg");
    const Object* l = named_obj('L');
    EXPECT_TRUE(Obj_Ref(l, ORF_HasDummyRef));
}

TEST_F(ByReference, ParametersThatDoNotOverlap)
{
    opt_dflow_no_side_effect_at_libcall = 0;
    opt_dflow_no_params_overlap = 1;
    build_call("f");
    EXPECT_EQ(chain(), "G:DU:arg L:U:arg");
}

/* A library call is free of side effects but still touches what its
 * arguments pass by reference; in library-call mode a global argument needs
 * no second dummy. */
TEST_F(ByReference, LibraryCall)
{
    build_call("memcpy", IL_LIB_CALL);
    EXPECT_EQ(RP_Kind(RP(IL_Op(the_call, 3))), REF_USE);
    EXPECT_EQ(chain(), "G:DU:arg L:U:arg");
}

/* A synchronization routine drops its by-reference arguments and keeps only
 * unlinked dummies of them. */
TEST_F(ByReference, SynchronizationRoutineDropsItsArguments)
{
    build_call("_tk_lock");
    EXPECT_EQ(IL_ListFirst(IL_Op(the_call, 1)), nullptr);
    EXPECT_EQ(chain(), "G:DU L:U");
}

namespace {

/* memset(&L) where L may alias M, a local the function stores into; the
 * call is registered once the scope's data flow is set up. */
struct ArgumentReach : ByReference {
    void build_reach()
    {
        graph("A>B B>X");
        statement_tree('A', binary(IL_ASSIGN, id('M'), var('a')));
        statement_tree('A', binary(IL_ASSIGN, id('L'), var('b')));
        for (char c : {'L', 'M'})
            symbol(c)->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        analyse();
        Add_Alias_Of_Object(named_obj('L'), named_obj('M'), 1);
        the_call = call_node(IL_LIB_CALL, "memset");
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        IL_ListAppend(list, arg('L', BY_REF | DEFD));
        IL_SetOp(the_call, 1, list);
        IL_SetParent(list, the_call);
        statement_tree('B', the_call);
        Register_RefPoints_Of_Tree(the_call);
    }
};

} // namespace

/* What a by-reference argument may alias is touched too, even by a call
 * without side effects: through reach sets made for the update and through
 * the alias closure alike. */
TEST_F(ArgumentReach, ThroughReachSets)
{
    opt_dflow_improve_update_side_effect_objects = 1;
    build_reach();
    EXPECT_EQ(RP_Kind(RP(IL_Op(the_call, 3))), REF_USE);
    EXPECT_EQ(chain(), "L:D:arg M:DU");
}

TEST_F(ArgumentReach, ThroughAliasClosure)
{
    build_reach();
    EXPECT_EQ(RP_Kind(RP(IL_Op(the_call, 3))), REF_USE);
    EXPECT_EQ(chain(), "L:D:arg M:DU");
}

namespace {

/* A LIL function: temporaries bound to registers by their required
 * register, a call between a definition and a use. */
struct LilSideEffects : SideEffects {
    static ILNode* lil_temp(char c, int32_t reg)
    {
        ILNode* t = IL_NewNode(IL_LIL_TEMP);
        IL_SetWord32(t, IL_WORD_LIL_TEMP, 1000 + c);
        IL_SetWord32(t, 5, reg);
        return t;
    }
    /* the LIL statements come from LIL generation, between the updates
     * before and after it */
    void build_lil()
    {
        graph("A>B B>C C>X");
        code('A', "x=y");
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
        Update_Dflow_Before_LilGen();
        statement_tree('A', binary(IL_ASSIGN, lil_temp('s', 18), lil_temp('a', 0)));
        statement_tree('A', binary(IL_ASSIGN, lil_temp('u', 0), lil_temp('a', 0)));
        the_call = call_node(IL_CALL, "f");
        statement_tree('B', the_call);
        statement_tree('C', binary(IL_ASSIGN, lil_temp('a', 0), binary(IL_ADD, lil_temp('s', 18), lil_temp('u', 0))));
        Update_Dflow_After_LilGen();
        current_scope = func.FirstScope;
        current_scope_no = current_scope->ScopeNumber;
        Analyze_RefPointsActive = current_scope_no;
        InitAnalyzeForLow();
    }
    void TearDown() override
    {
        if (function_analysis_active && current_scope) {
            TerminateAnalyzeForLow();
            current_scope = nullptr;
            current_scope_no = 0;
        }
        SideEffects::TearDown();
    }
};

} // namespace

/* A call changes the T bit: a temporary that must live in the status register
 * is defined and used at every call; one in any other register is not. */
TEST_F(LilSideEffects, StatusRegisterTemporaryIsTouchedByCalls)
{
    build_lil();
    Object* o = obj('s');
    ASSERT_NE(o, nullptr);
    /* the reference keeps the register its leaf was bound to */
    RefBlock* in_a = Get_RefBlock_In_BBlock(block('A'), o);
    ASSERT_NE(in_a, nullptr);
    EXPECT_EQ(IL_Kind(in_a->FirstRefPoint), IL_LIL_OPT_TEMP);
    EXPECT_EQ(RP(in_a->FirstRefPoint)->SymbolWord & 0x3FF, 18u);
    EXPECT_EQ(touched(), "ts");
}

namespace {

/* Two calls in block B between a store of the global G in A and its use in
 * C, with dflow,save_memory. */
struct SavedMemory : SideEffects {
    ILNode* second = nullptr;
    ILNode* a_call()
    {
        return call_node(IL_CALL, "f");
    }
    void build_saved()
    {
        opt_dflow_save_memory = 1;
        graph("A>B B>C C>X");
        statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
        the_call = a_call();
        second = a_call();
        statement_tree('B', the_call);
        statement_tree('B', second);
        statement_tree('C', binary(IL_ASSIGN, var('y'), id('G')));
        analyse();
    }
    static int dummies_of(const ILNode* call, const Object* o)
    {
        int n = 0;
        for (ILNode* d = RP(IL_Op(call, 3))->AliasChain; d; d = RP(d)->AliasChain)
            n += RP(d)->Object == o;
        return n;
    }
};

} // namespace

/* The calls of a block share one omitted RefBlock of the global, which the
 * analyses read as a use and a definition that kills nothing; restoring it
 * gives each call its own dummy. */
TEST_F(SavedMemory, CallsOfABlockShareAnOmittedRefBlock)
{
    build_saved();
    Object* g = named_obj('G');
    EXPECT_EQ(dummies_of(the_call, g), 0);
    EXPECT_EQ(dummies_of(second, g), 0);
    RefBlock* rb = Get_RefBlock_In_BBlock(block('B'), g);
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(RB_Is(rb, RBF_RefPointIsOmitted));
    EXPECT_EQ(RB_Kind(rb), USE_THEN_DEF);
    EXPECT_FALSE(RB_Is(rb, RBF_KillOtherRefs));
    ASSERT_NE(rb->RefBlockOfDummy, nullptr);
    EXPECT_EQ(rb->RefBlockOfDummy->Object, Dflow_SideEffectObject());
    EXPECT_EQ(rb->FirstRefPoint, nullptr);
    EXPECT_TRUE(Is_Object_Live_At_BBlock_Exit(block('A'), g));
    /* the store in A still reaches C past the calls */
    RefPointList* l = ReachingDefs_At_BBlock_Entry(block('C'), g);
    bool from_a = false;
    for (RefPointListCell* c = l ? l->First : nullptr; c; c = c->NextCell)
        from_a = from_a || IL_GetBBlockOfNode(c->RefNode) == block('A');
    if (l)
        Free_RefPoint_List(&l);
    EXPECT_TRUE(from_a);

    Restore_Omitted_Dummy_Refs_Of_RefBlock(rb);
    EXPECT_FALSE(RB_Is(rb, RBF_RefPointIsOmitted));
    EXPECT_EQ(rb->RefBlockOfDummy, nullptr);
    EXPECT_EQ(dummies_of(the_call, g), 1);
    EXPECT_EQ(dummies_of(second, g), 1);
    int refs = 0;
    for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
        ++refs;
        EXPECT_EQ(RP_Kind(RP(n)), REF_DEFINE_AND_USE);
        EXPECT_EQ(RP_Type(RP(n)), DUMMY_REF);
    }
    EXPECT_EQ(refs, 2);
    EXPECT_EQ(RB_Kind(rb), USE_THEN_DEF);
    /* a second restore finds nothing omitted */
    Restore_Omitted_Dummy_Refs_Of_RefBlock(rb);
    EXPECT_EQ(dummies_of(the_call, g), 1);
}

/* One call gets the dummies its block's omitted RefBlocks stand for; without
 * the option nothing is ever omitted, and a restore is an internal error. */
TEST_F(SavedMemory, RestoreOfOneCall)
{
    build_saved();
    Object* g = named_obj('G');
    Restore_Omitted_Dummy_Refs_Of_Call(second);
    EXPECT_EQ(dummies_of(second, g), 1);
    EXPECT_EQ(dummies_of(the_call, g), 0);
    opt_dflow_save_memory = 0;
    EXPECT_DEATH(Restore_Omitted_Dummy_Refs_Of_Call(the_call), "");
}

/* Connecting references under dflow,save_memory: a call's DEFINE_AND_USE
 * dummy of an Object with no reference in the block makes its RefBlock
 * omitted and is not kept, nor is a later one of another call; any other
 * reference there makes the omitted dummies real first, one on each call. */
TEST_F(SavedMemory, ConnectingOmitsAndRestores)
{
    build_saved();
    Object* y = obj('y');
    ASSERT_EQ(Get_RefBlock_In_BBlock(block('B'), y), nullptr);
    Make_Dummy_Ref_Node_For_Call(second, y, REF_DEFINE_AND_USE);
    Register_Alias_RefPoints(IL_Op(second, 3));
    RefBlock* rb = Get_RefBlock_In_BBlock(block('B'), y);
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(RB_Is(rb, RBF_RefPointIsOmitted));
    EXPECT_EQ(rb->RefBlockOfDummy, RP(IL_Op(second, 3))->RefBlock);
    EXPECT_EQ(RB_Kind(rb), USE_THEN_DEF);
    EXPECT_EQ(rb->FirstRefPoint, nullptr);
    EXPECT_EQ(dummies_of(second, y), 0);
    Make_Dummy_Ref_Node_For_Call(the_call, y, REF_DEFINE_AND_USE);
    Register_Alias_RefPoints(IL_Op(the_call, 3));
    EXPECT_EQ(dummies_of(the_call, y), 0);
    EXPECT_TRUE(RB_Is(rb, RBF_RefPointIsOmitted));
    EXPECT_TRUE(Is_Object_Live_At_BBlock_Exit(block('A'), y)) << "the calls use y";

    /* a USE of G on the first call: G's omitted dummies come back first,
     * the first call's too, as its USE does not stand for the definition */
    Object* g = named_obj('G');
    RefBlock* grb = Get_RefBlock_In_BBlock(block('B'), g);
    ASSERT_TRUE(grb && RB_Is(grb, RBF_RefPointIsOmitted));
    ILNode* use = Make_Dummy_Ref_Node_For_Call(the_call, g, REF_USE);
    Register_Alias_RefPoints(IL_Op(the_call, 3));
    EXPECT_FALSE(RB_Is(grb, RBF_RefPointIsOmitted));
    EXPECT_EQ(grb->RefBlockOfDummy, nullptr);
    EXPECT_EQ(dummies_of(the_call, g), 2);
    EXPECT_EQ(dummies_of(second, g), 1);
    std::string kinds;
    for (ILNode* n = grb->FirstRefPoint; n; n = RP(n)->NextRef) {
        EXPECT_EQ(RP(n)->RefBlock, grb);
        kinds += n == use ? "U" : RP_Kind(RP(n)) == REF_DEFINE_AND_USE ? "D" : "?";
    }
    EXPECT_EQ(kinds.size(), 3u) << kinds;
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'D'), 2) << kinds;
    EXPECT_EQ(RB_Kind(grb), USE_THEN_DEF);
}

/* A call leaving its block's RefBlocks takes the dummies the omitted
 * RefBlocks there stand for along; the other call keeps none. */
TEST_F(SavedMemory, DetachedCallTakesItsOmittedDummies)
{
    build_saved();
    Object* g = named_obj('G');
    Detach_Ref_Node_And_Aliases(IL_Op(second, 3));
    EXPECT_EQ(RP(IL_Op(second, 3))->RefBlock, nullptr);
    EXPECT_EQ(dummies_of(second, g), 1);
    EXPECT_EQ(dummies_of(the_call, g), 0);
    for (ILNode* d = RP(IL_Op(second, 3))->AliasChain; d; d = RP(d)->AliasChain)
        EXPECT_EQ(RP(d)->RefBlock, nullptr);
    RefBlock* rb = Get_RefBlock_In_BBlock(block('B'), g);
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(RB_Is(rb, RBF_RefPointIsOmitted)) << "it still stands for the first call";
}

namespace {

/* Holders other than calls: the parallelizer's barriers and FORKs carry a
 * side-effect reference of their own (a barrier as its operand, a FORK as
 * its second, whose chain names what its region touches).  G is stored in
 * A and read in C; the holders sit in B. */
struct Holders : SideEffects {
    std::vector<ILNode*> holders;
    ILNode* holder(int32_t kind, uint32_t type = 0)
    {
        ILNode* h = IL_NewNode(kind);
        IL_SetHeader(h, (IL_Header(h) & ~(7u << 10)) | (type << 10));
        statement_tree('B', h);
        holders.push_back(h);
        return h;
    }
    /* the side-effect references are made once the Objects exist, and the
     * scope's set-up gives the holders their side effects */
    void analyse_holders(const std::function<void()>& before_scope = {})
    {
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
        for (ILNode* h : holders)
            Make_Dummy_Ref_Node_For_Call(h, Dflow_SideEffectObject(), REF_DEFINE_AND_USE);
        if (before_scope)
            before_scope();
        current_scope = func.FirstScope;
        current_scope_no = current_scope->ScopeNumber;
        Analyze_RefPointsActive = current_scope_no;
        InitAnalyzeForMiddle();
    }
    static ILNode* anchor_of(const ILNode* h) { return IL_Op(h, IL_Kind(h) == IL_FORK ? 2 : 1); }
    /* "name:kind" of each dummy on the holder's chain, sorted */
    static std::string chain_of(const ILNode* h)
    {
        static const char* kinds[] = {"?", "D", "U", "DU", "A"};
        std::vector<std::string> v;
        for (ILNode* d = RP(anchor_of(h))->AliasChain; d; d = RP(d)->AliasChain) {
            const Object* o = RP(d)->Object;
            v.push_back((o->Symbol ? std::string(o->Symbol->Ident->text)
                                   : "t" + std::string(1, (char)(o->TempNo - 1000))) +
                        ":" + kinds[RP_Kind(RP(d))]);
        }
        std::sort(v.begin(), v.end());
        std::string out;
        for (auto& x : v)
            out += (out.empty() ? "" : " ") + x;
        return out;
    }
    void build_barriers()
    {
        graph("A>B B>C C>X");
        statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
        holder(IL_BARRIER);
        holder(IL_SET_BARRIER, 2);
        holder(IL_SET_BARRIER, 3);
        holder(IL_WAIT_BARRIER, 2);
        holder(IL_WAIT_BARRIER, 3);
        holder(IL_WAIT_BARRIER, 1);
        statement_tree('C', binary(IL_ASSIGN, var('y'), id('G')));
    }
};

} // namespace

/* The scope's set-up finds the holders through the side-effect Object's
 * RefBlocks and treats barriers like calls; with
 * dflow,reduce_dummy_ref_for_barrier a BARRIER, a SET_BARRIER of type 2 and
 * a WAIT_BARRIER of type 2 or 3 get none. */
TEST_F(Holders, BarriersAreTreatedLikeCalls)
{
    build_barriers();
    analyse_holders();
    for (ILNode* h : holders)
        EXPECT_EQ(chain_of(h), "G:DU") << IL_Kind(h);
    EXPECT_EQ(flow_deps('a'), "") << "a is a temporary no barrier touches";
}

TEST_F(Holders, ReducedRuleForBarriers)
{
    opt_dflow_reduce_dummy_ref_for_barrier = 1;
    build_barriers();
    analyse_holders();
    std::string got;
    for (ILNode* h : holders)
        got += "[" + chain_of(h) + "]";
    EXPECT_EQ(got, "[][][G:DU][][][G:DU]");
}

/* In a function whose record carries its first flag, the Objects aliasing a
 * complex variable of full dependence that a FORK's region touches are
 * touched as the variable is: w, an alias of the complex z that the region
 * only reads, is read by the FORK; without the flag the ordinary side
 * effects make it defined and used. */
std::string Holders_fork_chain(Holders& t, uint32_t flag)
{
    t.graph("A>B B>C C>X");
    t.statement_tree('A', t.binary(IL_ASSIGN, t.var('z'), t.var('a')));
    t.statement_tree('A', t.binary(IL_ASSIGN, t.var('w'), t.var('b')));
    ILNode* fork = t.holder(IL_FORK);
    t.statement_tree('C', t.binary(IL_ASSIGN, t.var('y'), t.var('w')));
    t.func.Flags1 = (t.func.Flags1 & ~1u) | flag;
    t.analyse_holders([&] {
        Object* z = Holders::obj('z');
        Object* w = Holders::obj('w');
        uint32_t attribute = 0;
        const int32_t kind = Attr_FromAttrCode(&attribute, ATTR_COMPLEX_8);
        z->Type = TypePair{attribute, (z->Type.TypeCode & ~0x1Fu) | (uint32_t)kind};
        ASSERT_EQ(Attr_CodeOfType(z->Type), ATTR_COMPLEX_8);
        z->AnalysisLevel = FULL_DEPENDENCE;
        Add_Alias_Of_Object(z, w, 1);
        Make_Dummy_Ref_Node_For_Call(fork, z, REF_USE);
    });
    return Holders::chain_of(fork);
}

TEST_F(Holders, ForkTouchesAliasesOfComplexVariables) { EXPECT_EQ(Holders_fork_chain(*this, 1), "tw:U tz:U"); }

TEST_F(Holders, ForkOfAnOrdinaryFunction) { EXPECT_EQ(Holders_fork_chain(*this, 0), "tw:DU tz:U"); }

/* Registering a FORK again once the scope's data flow is active gives it the
 * aliases its complex variables have gained since. */
TEST_F(Holders, RegisteredForkTouchesNewAliases)
{
    statement_tree('C', binary(IL_ASSIGN, var('x'), var('v')));
    ASSERT_EQ(Holders_fork_chain(*this, 1), "tw:U tz:U");
    Add_Alias_Of_Object(obj('z'), obj('v'), 1);
    Register_RefPoints_Of_Tree(holders.back());
    EXPECT_EQ(chain_of(holders.back()), "tv:U tw:U tz:U");
}

/* A call that names a call site takes its side effects from the callee's
 * summary in interprocedural mode.  A site without a callee gives no
 * summary, so a referenced global keeps the conservative DEFINE_AND_USE; the
 * call's own dummies decide what an Object the interprocedural data flow
 * knows becomes: L, which the call defines through its alias G, is defined
 * and used.  A missing call site is an internal error. */
TEST_F(ByReference, SummaryOfACallSite)
{
    opt_dflow_no_side_effect_at_libcall = 0;
    opt_dflow_interproc_info = 1;
    build_call("f");
    ILNode* anchor = IL_Op(the_call, 3);
    EXPECT_EQ(chain(), "G:DU G:DU:arg L:U:arg") << "no call site: the conservative rule";
    static CGCallSite site{};
    static int record;
    RP(anchor)->CG_CallSite = &site;
    /* a known Object whose USE dummy the call's own dummies define too */
    Object* l = named_obj('L');
    l->IP_Object = &record;
    Add_Alias_Of_Object(named_obj('G'), l, 1);
    Make_Side_Effects_From_Summary(the_call);
    EXPECT_EQ(chain(), "G:DU G:DU:arg L:DU:arg");
    l->IP_Object = nullptr;
    RP(anchor)->CG_CallSite = nullptr;
    EXPECT_DEATH(Make_Side_Effects_From_Summary(the_call), "");
}

/* A call registered again after its site was recorded keeps what any call
 * may touch: H, a variable the function shares with its callees that the
 * interprocedural data flow knows and whose dummy the call lost, gets the
 * cautious DEFINE_AND_USE again when nothing narrows it (no summary, no
 * known reach); a, a temporary the call cannot reach, gets nothing. */
TEST_F(ByReference, RecordedSiteKeepsWhatAnyCallTouches)
{
    opt_dflow_no_side_effect_at_libcall = 0;
    opt_dflow_interproc_info = 1;
    graph("A>B B>X");
    statement_tree('A', binary(IL_ASSIGN, id('H'), var('a')));
    the_call = call_node(IL_CALL, "f");
    statement_tree('B', the_call);
    statement_tree('B', binary(IL_ASSIGN, var('c'), var('a')));
    analyse();
    ILNode* anchor = IL_Op(the_call, 3);
    ASSERT_EQ(chain(), "H:DU");
    static CGCallSite site{};
    static int record;
    Object* h = named_obj('H');
    h->IP_Object = &record;
    obj('a')->IP_Object = &record;
    /* the call loses its dummy of H */
    RP(anchor)->AliasChain = nullptr;
    RP(anchor)->CG_CallSite = &site;
    Make_Side_Effects_From_Summary(the_call);
    EXPECT_EQ(chain(), "H:DU");
    h->IP_Object = nullptr;
    obj('a')->IP_Object = nullptr;
    RP(anchor)->CG_CallSite = nullptr;
}

/* While registers are tracked a call reads and writes the registers of its
 * register effect, every part in use with the whole register, once until its
 * mark is cleared; a register named only in the third set is an internal
 * error. */
TEST_F(SideEffects, RegisterEffectsOfACall)
{
    build("f");
    Object* r5 = Get_Object_Of_Register(5, DFLOW_WHOLE_REGISTER);
    Object* r5low = Get_Object_Of_Register(5, 1);
    Object* r6 = Get_Object_Of_Register(6, DFLOW_WHOLE_REGISTER);
    Object* r7 = Get_Object_Of_Register(7, DFLOW_WHOLE_REGISTER);
    for (Object* o : {r5, r5low, r6, r7})
        Make_Ref_Node_Of_Object(o, REF_USE); /* referenced in the function */
    GraRegEffect* effect = graGetCallRegEffect(the_call);
    BitSet_Add(effect->Read, 5);
    BitSet_Add(effect->Written, 6);
    BitSet_Add(effect->Read, 7);
    BitSet_Add(effect->Written, 7);
    auto register_dummies = [&] {
        int n = 0;
        for (ILNode* d = RP(IL_Op(the_call, 3))->AliasChain; d; d = RP(d)->AliasChain)
            n += RP(d)->Object->Kind == OBJ_REGISTER;
        return n;
    };
    Make_Register_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(register_dummies(), 0) << "registers are not tracked";
    Dflow_RegistersTracked = 1;
    Make_Register_Side_Effects_Of_Call(the_call);
    std::map<const Object*, int32_t> kinds;
    for (ILNode* d = RP(IL_Op(the_call, 3))->AliasChain; d; d = RP(d)->AliasChain)
        if (RP(d)->Object->Kind == OBJ_REGISTER)
            kinds[RP(d)->Object] = RP_Kind(RP(d));
    EXPECT_EQ(kinds.size(), 4u);
    EXPECT_EQ(kinds[r5], REF_USE);
    EXPECT_EQ(kinds[r5low], REF_USE);
    EXPECT_EQ(kinds[r6], REF_DEFINE);
    EXPECT_EQ(kinds[r7], REF_DEFINE_AND_USE);
    EXPECT_TRUE(RP_Is(RP(IL_Op(the_call, 3)), RF_CallRegisterMark));
    Make_Register_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(register_dummies(), 4) << "a second time makes nothing";
    RP(IL_Op(the_call, 3))->RefFlagWord &= ~RF_CallRegisterMark;
    BitSet_Add(effect->Third, 9);
    EXPECT_DEATH(Make_Register_Side_Effects_Of_Call(the_call), "");
    for (BitSet* set : {effect->Read, effect->Written, effect->Third})
        BitSet_Clear(set);
    Dflow_RegistersTracked = 0;
}

/* After allocation a call's register effect names the registers it was given:
 * the calls' register dummies are made again, the mark that kept the old set
 * cleared first. */
TEST_F(SideEffects, RegisterEffectsAreMadeAgainAfterAllocation)
{
    build("f");
    Object* r5 = Get_Object_Of_Register(5, DFLOW_WHOLE_REGISTER);
    Object* r8 = Get_Object_Of_Register(8, DFLOW_WHOLE_REGISTER);
    for (Object* o : {r5, r8})
        Make_Ref_Node_Of_Object(o, REF_USE);
    GraRegEffect* effect = graGetCallRegEffect(the_call);
    BitSet_Add(effect->Read, 5);
    Dflow_RegistersTracked = 1;
    Make_Register_Side_Effects_Of_Call(the_call);
    auto kinds = [&] {
        std::map<const Object*, int32_t> k;
        for (ILNode* d = RP(IL_Op(the_call, 3))->AliasChain; d; d = RP(d)->AliasChain)
            if (RP(d)->Object->Kind == OBJ_REGISTER)
                k[RP(d)->Object] = RP_Kind(RP(d));
        return k;
    };
    EXPECT_EQ(kinds().size(), 1u);
    BitSet_Add(effect->Written, 8);
    Make_Register_Side_Effects_Of_Call(the_call);
    EXPECT_EQ(kinds().count(r8), 0u) << "the mark keeps the first set";
    Remake_Register_Side_Effects_Of_Calls();
    auto now = kinds();
    EXPECT_EQ(now[r5], REF_USE);
    EXPECT_EQ(now[r8], REF_DEFINE);
    EXPECT_TRUE(RP_Is(RP(IL_Op(the_call, 3)), RF_CallRegisterMark));
    for (BitSet* set : {effect->Read, effect->Written, effect->Third})
        BitSet_Clear(set);
    Dflow_RegistersTracked = 0;
}
