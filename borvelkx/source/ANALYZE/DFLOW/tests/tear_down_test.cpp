/* A scope's tear-down of its references: which dummy references of a call a
 * middle-level scope frees, what either level leaves on the dangling lists,
 * and the damaged states the low level's checks stop on. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"
#include <gmock/gmock.h>

namespace {

/* A call in A, beside the definitions of the temporaries it is given
 * dummy references of. */
struct ScopeTearDown : DflowFixture {
    ILNode* anchor = nullptr;
    int32_t keep_test = 0, keep_exec = 0;
    void SetUp() override
    {
        DflowFixture::SetUp();
        keep_test = opt_dflow_test;
        keep_exec = opt_ip_dflow_exec;
        graph("A>X");
        code('A', "x=a d=a e=a g=a h=a k=a y=a z=a");
        ILNode* c = call('F');
        statement_tree('A', c);
        analyse();
        anchor = IL_Op(c, 3);
        ASSERT_TRUE(anchor && Dflow_IsSideEffectRef(anchor));
    }
    void TearDown() override
    {
        opt_dflow_test = keep_test;
        opt_ip_dflow_exec = keep_exec;
        DflowFixture::TearDown();
    }
    ILNode* dummy(char c)
    {
        ILNode* d = Make_Ref_Node_Of_Object(obj(c), REF_USE);
        Set_Alias_RefPoint(anchor, d, 1);
        Register_Alias_RefPoints(anchor);
        return d;
    }
    /* the types of the references dangling on c's Object: T true, A alias, D dummy */
    static std::string dangling(char c)
    {
        std::string s;
        for (const ILNode* n = obj(c)->DanglingRefPoints; n; n = RP(n)->NextRef)
            s += "TPAD"[RP_Type(RP(n))];
        std::sort(s.begin(), s.end());
        return s;
    }
};

} // namespace

/* A compiler temporary's dummy goes when one of its implicit aliases is on
 * the call's chain already, and only then. */
TEST_F(ScopeTearDown, ADummyOfACompilerTemporaryGoesWhenItsAliasStandsForIt)
{
    struct Case {
        const char* name;
        void (*change)(Object* d, ILNode* ref);
        bool removed;
    } const cases[] = {
        {"an implicit alias on the chain", [](Object*, ILNode*) {}, true},
        {"a definition", [](Object*, ILNode* r) { RP_SetKind(RP(r), REF_DEFINE); }, false},
        {"not the compiler's", [](Object* d, ILNode*) { d->CompilerGenNo = -1; }, false},
        {"an external one", [](Object* d, ILNode*) { d->LocationFlags |= OLF_IsExternal; }, false},
        {"a may alias only", [](Object* d, ILNode*) { d->AliasObjects->AliasFlags2 = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* d = obj('d');
        d->AliasObjects = nullptr;
        obj('e')->AliasObjects = nullptr;
        Add_Alias_Of_Object(d, obj('e'), 3);
        d->CompilerGenNo = 1;
        d->LocationFlags &= ~OLF_IsExternal;
        ILNode* r = dummy('d');
        dummy('e');
        c.change(d, r);
        EXPECT_EQ(Dflow_Is_Dummy_Ref_To_Remove(r), c.removed);
        if (c.removed)
            EXPECT_DEATH(Dflow_Is_Kept_Dummy_Ref(r), ::testing::HasSubstr(Plat_ToShiftJis("暗黙の参照でないことは検査済みのはず")));
        else
            EXPECT_FALSE(Dflow_Is_Kept_Dummy_Ref(r));
    }
    ILNode* x = obj('x')->RefBlocks->FirstRefPoint;
    EXPECT_DEATH(Dflow_Is_Dummy_Ref_To_Remove(x), ::testing::HasSubstr(Plat_ToShiftJis("ダミー参照テーブルでない")));
}

/* The middle level frees the alias references and a global's dummy, keeps
 * an argument's dummy and the call's anchor; the low level frees every alias
 * and dummy reference but the anchor.  True references dangle, in no
 * RefBlock and without dependences. */
TEST_F(ScopeTearDown, EachLevelLeavesTheTrueReferencesDangling)
{
    for (bool mil : {true, false}) {
        SCOPED_TRACE(mil ? "middle level" : "low level");
        if (!mil) {
            TearDown();
            named.clear();
            SetUp();
        }
        ILNode* x = obj('x')->RefBlocks->FirstRefPoint;
        ILNode* alias = Make_Ref_Node_Of_Object(obj('y'), REF_DEFINE);
        Set_Alias_RefPoint(x, alias, 1);
        Register_Alias_RefPoints(x);
        obj('g')->ObjectFlags |= OF_IsGlobalObject;
        dummy('g');
        obj('h')->ObjectFlags |= OF_IsGlobalObject;
        RP(dummy('h'))->RefFlagWord |= RF_IsDummyForArg;
        dummy('k');
        opt_dflow_test = 1;
        opt_ip_dflow_exec = 0;
        Dflow_Release_Scope_References(Dflow_ScopeObjects(), mil);
        EXPECT_EQ(dangling('x'), "T");
        EXPECT_EQ(RP(x)->RefBlock, nullptr);
        EXPECT_EQ(RP(x)->DependenceList, nullptr);
        EXPECT_EQ(dangling('y'), "T");
        EXPECT_EQ(dangling('g'), "T");
        EXPECT_EQ(dangling('h'), mil ? "DT" : "T");
        EXPECT_EQ(dangling('k'), mil ? "DT" : "T");
        EXPECT_TRUE(RP(anchor)) << "the anchor stays";
        EXPECT_EQ(RP(anchor)->Object, Dflow_SideEffectObject());
    }
}

/* Under dflow,test the low level stops on what a tear-down left behind (an
 * alias or dummy reference of the scope's, a dependence list); a reference
 * that names a RefBlock after it always stops it.  The sound tear-down frees
 * the chains of its RefBlocks' references and leaves those of a copy held
 * out of the IL. */
TEST_F(ScopeTearDown, TheLowLevelStopsOnWhatWasLeftBehind)
{
    opt_dflow_test = 1;
    struct Case {
        const char* name;
        void (*damage)(void);
        const char* message;
    } const cases[] = {
        {"an alias reference of the scope that no RefBlock took",
         [] { Set_Alias_RefPoint(obj('x')->RefBlocks->FirstRefPoint, Make_Ref_Node_Of_Object(obj('y'), REF_USE), 1); },
         "参照テーブルの消し忘れ"},
        {"a dummy reference of the scope that no RefBlock took",
         [] {
             ILNode* d = Make_Ref_Node_Of_Object(obj('y'), REF_USE);
             Set_Alias_RefPoint(obj('x')->RefBlocks->FirstRefPoint, d, 1);
             RP_SetType(RP(d), DUMMY_REF);
         },
         "参照テーブルの消し忘れ"},
        {"a dependence list the clearing does not know",
         [] {
             static Dependence stray{};
             RP(Make_Ref_Node_Of_Object(obj('y'), REF_USE))->DependenceList = &stray;
         },
         "依存チェインの消し忘れ"},
        {"a dangling reference that names a RefBlock",
         [] { RP(Make_Ref_Node_Of_Object(obj('x'), REF_USE))->RefBlock = obj('x')->RefBlocks; }, "参照ブロックから外れていない"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                c.damage();
                Dflow_Release_Scope_References(Dflow_ScopeObjects(), false);
            },
            ::testing::HasSubstr(Plat_ToShiftJis(c.message)));
    }
    /* the scope's own alias references, a copy's held out of the IL */
    ILNode* x = obj('x')->RefBlocks->FirstRefPoint;
    Set_Alias_RefPoint(x, Make_Ref_Node_Of_Object(obj('y'), REF_USE), 1);
    Register_Alias_RefPoints(x);
    ILNode* held = Make_Ref_Node_Of_Object(obj('z'), REF_USE);
    Set_Alias_RefPoint(held, Make_Ref_Node_Of_Object(obj('y'), REF_USE), 1);
    Dflow_Release_Scope_References(Dflow_ScopeObjects(), false);
    EXPECT_EQ(dangling('x'), "T");
    EXPECT_EQ(dangling('y'), "AT");
    EXPECT_EQ(RP(x)->AliasChain, nullptr);
}

/* An access of memory without its reference at operand 3: the function's
 * set-up walk stops on every kind with the text of its group, a later
 * registration on a load or a store only. */
TEST_F(ScopeTearDown, AnAccessWithoutItsReferenceStopsTheRegistration)
{
    struct Case {
        int32_t kind;
        int32_t set_up_walk;
        const char* message; /* none: registered */
    } const cases[] = {
        {IL_LOAD, 1, "参照テーブルのないLD/ST/LIL_MEM"},
        {IL_STORE, 1, "参照テーブルのないLD/ST/LIL_MEM"},
        {IL_LIL_MEM, 1, "参照テーブルのないLD/ST/LIL_MEM"},
        {IL_MEM_DIRECT, 1, "参照テーブルのないMEM_DIRECT/LIL_MAC/SYS_CODE"},
        {IL_LIL_MAC, 1, "参照テーブルのないMEM_DIRECT/LIL_MAC/SYS_CODE"},
        {IL_SYS_CODE, 1, "参照テーブルのないMEM_DIRECT/LIL_MAC/SYS_CODE"},
        {IL_LOAD, 0, "参照テーブルのないLD/ST"},
        {IL_STORE, 0, "参照テーブルのないLD/ST"},
        {IL_LIL_MEM, 0, nullptr},
        {IL_SYS_CODE, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " set-up walk " << c.set_up_walk);
        ILNode* access = binary(c.kind, var('p'), var('q'));
        Dflow_InSetUpWalk = c.set_up_walk;
        if (c.message)
            EXPECT_DEATH(Register_RefPoints_Of_Tree(access), ::testing::HasSubstr(Plat_ToShiftJis(c.message)));
        else
            Register_RefPoints_Of_Tree(access);
        Dflow_InSetUpWalk = 0;
    }
}

/* A dummy reference of a parallel fork or barrier: its true reference hangs
 * on a FORK or BARRIER node, or is the anchor of a call of one of the three
 * routines of the simulator's parallel run. */
TEST_F(ScopeTearDown, ADummyOfAParallelSynchronization)
{
    struct Case {
        const char* name;
        int32_t kind;
        const char* callee; /* for a LIB_CALL */
        bool sync;
    } const cases[] = {
        {"a fork", IL_FORK, nullptr, true},
        {"a barrier", IL_BARRIER, nullptr, true},
        {"_psim_fork", IL_LIB_CALL, "_psim_fork", true},
        {"_psim_fork_ppc", IL_LIB_CALL, "_psim_fork_ppc", true},
        {"_psim_barrier", IL_LIB_CALL, "_psim_barrier", true},
        {"another routine", IL_LIB_CALL, "_psim_join", false},
        {"a plain call", IL_CALL, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ILNode* t = Make_Ref_Node_Of_Object(obj('x'), REF_USE);
        ILNode* holder = IL_NewNode(c.kind);
        const int at = IL_Shape(holder) == IL_SHAPE_TERNARY ? 3 : 1;
        IL_SetOp(holder, at, t);
        IL_SetParent(t, holder);
        if (c.callee) {
            ILNode* callee = id('f', KIND_FUNCTION);
            IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL)->Ident = Dict_NewIdent(c.callee);
            IL_SetOp(holder, 2, callee);
            IL_SetParent(callee, holder);
            symbols.erase('f');
        }
        ILNode* d = Make_Ref_Node_Of_Object(obj('y'), REF_USE);
        Set_Alias_RefPoint(t, d, 1);
        EXPECT_EQ(Is_Dummy_Ref_Of_Parallel_Sync(d), c.sync);
    }
    ILNode* loose = Make_Ref_Node_Of_Object(obj('y'), REF_USE);
    Set_Alias_RefPoint(Make_Ref_Node_Of_Object(obj('x'), REF_USE), loose, 1);
    EXPECT_FALSE(Is_Dummy_Ref_Of_Parallel_Sync(loose)) << "a true reference without a parent";
}

/* Under dflow,convert_to_noopt_node_when_scope_terminate the low level turns
 * what it keeps into plain leaves, each Object marked for it, and drops the
 * call's anchor; the middle level and the option off leave them dangling. */
TEST_F(ScopeTearDown, TheLowLevelTurnsReferencesBackToLeaves)
{
    const int32_t keep = opt_dflow_convert_to_noopt_node_when_scope_terminate;
    struct Case {
        const char* name;
        bool option, mil, leaves;
    } const cases[] = {
        {"low level with the option", true, false, true},
        {"middle level with the option", true, true, false},
        {"low level without it", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        opt_dflow_convert_to_noopt_node_when_scope_terminate = c.option;
        ILNode* x = obj('x')->RefBlocks->FirstRefPoint;
        ILNode* holder = IL_Parent(x);
        const int32_t kind = IL_Kind(x);
        const TypePair type = IL_GetNodeType(x);
        ILNode* call = IL_Parent(anchor);
        dummy('k');
        Dflow_Release_Scope_References(Dflow_ScopeObjects(), c.mil);
        EXPECT_EQ((obj('x')->LocationFlags & OLF_TurnedBackToLeaf) != 0, c.leaves);
        EXPECT_EQ((obj('k')->LocationFlags & OLF_TurnedBackToLeaf) != 0, c.leaves);
        EXPECT_EQ(dangling('x'), c.leaves ? "" : "T");
        EXPECT_EQ(dangling('k'), c.leaves ? "" : c.mil ? "DT" : "T");
        if (!c.leaves) {
            EXPECT_EQ(IL_Kind(x), kind);
            continue;
        }
        bool found = false;
        for (int i = 1; i <= 3 && !found; ++i)
            if (ILNode* leaf = IL_Op(holder, i); leaf && IL_Kind(leaf) == IL_TEMP) {
                found = IL_Word32(leaf, IL_WORD_TEMP) == 1000 + 'x';
                if (found) {
                    EXPECT_EQ(IL_GetNodeType(leaf).Attribute, type.Attribute);
                    EXPECT_EQ(IL_Parent(leaf), holder);
                }
            }
        EXPECT_TRUE(found) << "x's reference became its TEMP leaf";
        EXPECT_FALSE(IL_Op(call, 3) && Dflow_IsRefNode(IL_Op(call, 3))) << "the anchor is dropped";
    }
    opt_dflow_convert_to_noopt_node_when_scope_terminate = keep;
    EXPECT_DEATH(Dflow_Convert_To_Noopt_Node(IL_NewNode(IL_ADD)), ::testing::HasSubstr(Plat_ToShiftJis("参照点ノードでない")));
}
