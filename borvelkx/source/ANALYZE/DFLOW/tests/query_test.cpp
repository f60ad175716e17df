/* The optimizers' questions on MIL built by hand: definitions and uses
 * between nodes and blocks, loop queries and single dependence chains. */
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/phg.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"
#include <gmock/gmock.h>

namespace {

struct QueryFixture : DflowFixture {
    /* the tree of statement i (from 0) of a block */
    ILNode* stmt(char b, int i)
    {
        ILNode* h = IL_ListFirst(block(b)->Stmt);
        for (; i > 0 && h; --i)
            h = IL_NextElement(h);
        return h ? IL_Op(h, 1) : nullptr;
    }
    ILNode* def(char b, int i) { return IL_Op(stmt(b, i), 1); }
    ILNode* use(char b, int i) { return IL_Op(stmt(b, i), 2); }
    void restart()
    {
        TearDown();
        named.clear();
        SetUp();
    }
};

} // namespace

/* One block "x=a y=b x=c z=d": statement numbers decide, a definition in A's
 * own statement counts and one in B's does not; B before A is always true. */
TEST_F(QueryFixture, DefinitionsBetweenNodesOfOneBlock)
{
    graph("A>X");
    code('A', "x=a y=b x=c z=d w=x");
    analyse();
    const struct {
        int a, b;
        int def, use;
    } cases[] = {
        {1, 3, 1, 0}, /* x=c lies between */
        {1, 2, 0, 0}, /* the definition in B's own statement does not count */
        {0, 1, 1, 0}, /* the one in A's own statement does */
        {3, 1, 1, 1}, /* B before A */
        {3, 4, 0, 0}, /* the use in w=x is B's own statement */
        {3, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b));
        ILNode* a = stmt('A', c.a);
        ILNode* b = stmt('A', c.b > 4 ? 4 : c.b);
        EXPECT_EQ(Def_Exists_Between_Nodes(obj('x'), a, b), c.def);
        EXPECT_EQ(Use_Exists_Between_Nodes(obj('x'), a, b), c.use);
    }
    EXPECT_DEATH(Def_Exists_Between_Nodes(obj('x'), nullptr, stmt('A', 0)), "");
}

/* Across blocks: a block on a path between counts; a definition in E counts
 * for the node-and-block test only; one after E does not count. */
TEST_F(QueryFixture, DefinitionsOnPathsBetweenBlocks)
{
    graph("A>B A>C B>D C>D D>E E>X");
    code('A', "y=a");
    code('B', "x=b");
    code('C', "y=c");
    code('D', "y=d x=y");
    code('E', "x=e");
    analyse();
    ILNode* in_a = stmt('A', 0);
    ILNode* in_d = stmt('D', 0);
    EXPECT_TRUE(Def_Exists_Between_Nodes(obj('x'), in_a, in_d));       /* through B */
    EXPECT_TRUE(Def_Exists_On_Path_Between_BBlocks(obj('x'), block('A'), block('D')));
    EXPECT_FALSE(Def_Exists_On_Path_Between_BBlocks(obj('x'), block('D'), block('E')));
    /* from A's own statement on: D's x=y counts */
    EXPECT_TRUE(Def_Exists_Between_Nodes(obj('x'), stmt('D', 1), stmt('E', 0)));
    EXPECT_FALSE(Def_Exists_Between_Nodes(obj('y'), stmt('D', 1), stmt('E', 0)));
    /* the whole of E counts for the node-and-block test, only E's part before
     * B for the between-nodes test */
    EXPECT_FALSE(Def_Exists_Between_Nodes(obj('x'), stmt('C', 0), stmt('D', 0)));
    EXPECT_TRUE(Def_Exists_Between_Node_And_BBlock(obj('x'), stmt('C', 0), block('D')));
    EXPECT_FALSE(Def_Exists_Between_Node_And_BBlock(obj('y'), stmt('D', 1), block('E')));
    EXPECT_TRUE(Use_Exists_Between_Node_And_BBlock(obj('y'), in_a, block('D')));
    EXPECT_DEATH(Def_Exists_On_Path_Between_BBlocks(obj('x'), block('A'), block('A')), "");
}

/* A loop B-C whose body C defines i: defined, used, changed and unique in the
 * loop; the exit block's variable is not. */
TEST_F(QueryFixture, LoopQueries)
{
    graph("A>B B>C B>D C>B D>X");
    code('A', "i=z s=z");
    code('B', "w=i");
    code('C', "i=i+z");
    code('D', "y=s");
    analyse();
    CflowUpdateScope(16);
    Loop* loop = block('C')->Ext->BelongingLoop;
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(Is_Object_Defined_In_Loop(obj('i'), loop));
    EXPECT_TRUE(Is_Object_Used_In_Loop(obj('i'), loop));
    EXPECT_TRUE(Is_Object_Changed_In_Loop(obj('i'), loop));
    EXPECT_TRUE(Is_Object_Truly_Defined_In_Loop(obj('i'), loop));
    EXPECT_TRUE(Is_Unique_Def_Of_Object_In_Loop(def('C', 0), loop));
    EXPECT_FALSE(Is_Object_Defined_In_Loop(obj('s'), loop));
    EXPECT_FALSE(Is_Object_Used_In_Loop(obj('s'), loop));
    EXPECT_FALSE(Is_Object_Changed_In_Loop(obj('s'), loop));
    EXPECT_FALSE(Is_Object_Defined_In_Inner_Loops(obj('i'), loop));
    EXPECT_TRUE(Is_Unique_Def_In_Inner_Loops(def('C', 0), loop));
    EXPECT_FALSE(Is_Alias_Truly_Defined_In_Loop(obj('i'), loop));
}

/* A use reached by one certain definition has its chain; by two, none; by
 * none, an empty chain outside the allocation and none inside it. */
TEST_F(QueryFixture, SingleFlowDependenceChains)
{
    graph("A>B A>C B>D C>D D>X");
    code('A', "x=a");
    code('B', "y=x x=b");
    code('C', "x=c");
    code('D', "y=x z=q");
    analyse();
    ILNode* d = nullptr;
    EXPECT_TRUE(Get_Flow_Dep_Chain(use('B', 0), &d));
    EXPECT_EQ(d, def('A', 0));
    EXPECT_FALSE(Get_Flow_Dep_Chain(use('D', 0), &d));
    EXPECT_EQ(d, nullptr);
    /* q is defined nowhere: its value comes from outside the scope */
    ILNode* q = use('D', 1);
    EXPECT_TRUE(RP_Is(RP(q), RF_HasDependenceFromOutside));
    EXPECT_FALSE(Get_Flow_Dep_Chain(q, &d));
    /* a use that nothing reaches has an empty chain, except in the allocation */
    RP(q)->RefFlagWord &= ~RF_HasDependenceFromOutside;
    EXPECT_TRUE(Get_Flow_Dep_Chain(q, &d));
    EXPECT_EQ(d, nullptr);
    Dflow_RegisterAllocationPhase = 1;
    EXPECT_FALSE(Get_Flow_Dep_Chain(q, &d));
    Dflow_RegisterAllocationPhase = 0;
    ILNode* u = nullptr;
    EXPECT_TRUE(Get_Flow_Dep_Chain_Rev(def('B', 1), &u)); /* only the use in D */
    EXPECT_EQ(u, use('D', 0));
    EXPECT_TRUE(Get_Flow_Dep_Chain_Rev(def('A', 0), &u));
    EXPECT_EQ(u, use('B', 0));
    obj('x')->ObjectFlags |= OF_IsInvalid;
    EXPECT_DEATH(Get_Flow_Dep_Chain(use('B', 0), &d), "");
    obj('x')->ObjectFlags &= ~OF_IsInvalid;
}

/* At the default alias level a store through a pointer may change an
 * address-taken variable: it is an aliasing access between the nodes around
 * it, and an alias reference in its block. */
TEST_F(QueryFixture, AliasAccessBetweenNodes)
{
    graph("A>X");
    statement_tree('A', binary(IL_ASSIGN, id('X'), var('a')));
    statement_tree('A', binary(IL_ASSIGN, indirect(var('p')), var('b')));
    statement_tree('A', binary(IL_ASSIGN, var('y'), id('X')));
    analyse();
    Object* x = named_obj('X');
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(Alias_Access_Between_Nodes(x, stmt('A', 0), stmt('A', 2)));
    EXPECT_TRUE(Alias_Ref_Between_Nodes(x, stmt('A', 1), stmt('A', 1)));
    EXPECT_FALSE(Alias_Ref_Between_Nodes(x, stmt('A', 2), stmt('A', 2)));
    EXPECT_TRUE(Alias_Ref_In_BBlock(x, block('A')));
    EXPECT_FALSE(Alias_Access_Between_Nodes(obj('y'), stmt('A', 0), stmt('A', 2)));
}

/* A subtree moved to another statement keeps its reference records: they wait
 * outside every RefBlock and join the new block when the tree is registered
 * there. */
TEST_F(QueryFixture, MovedSubtreeKeepsItsReferences)
{
    graph("A>B B>X");
    code('A', "x=a+b");
    code('B', "y=c");
    analyse();
    ILNode* sum = use('A', 0);
    ILNode* ref_a = IL_Op(sum, 1);
    ASSERT_TRUE(Dflow_IsRefNode(ref_a));
    ASSERT_NE(Get_RefBlock_In_BBlock(block('A'), obj('a')), nullptr);
    IL_DetachNode(sum);
    ASSERT_NE(RP(ref_a), nullptr);
    EXPECT_EQ(RP(ref_a)->Object, obj('a'));
    EXPECT_EQ(RP(ref_a)->RefBlock, nullptr);
    EXPECT_EQ(Get_RefBlock_In_BBlock(block('A'), obj('a')), nullptr);
    /* put where c was used in B */
    ILNode* c = use('B', 0);
    ILNode* b_stmt = stmt('B', 0);
    IL_SetOp(b_stmt, 2, sum);
    IL_SetParent(sum, b_stmt);
    IL_SetParent(c, nullptr);
    IL_FreeTree(c);
    Register_RefPoints_Of_Tree(b_stmt);
    const RefBlock* moved = Get_RefBlock_In_BBlock(block('B'), obj('a'));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->FirstRefPoint, ref_a);
    EXPECT_EQ(RP(ref_a)->RefBlock, moved);
}

/* A long block answers from a chain order kept across the joins and leaves
 * of its references: after each edit the first reference from every
 * statement number, and every definition test between two of the block's
 * statements, agree with a walk of the chain. */
TEST_F(QueryFixture, LongBlockSearchAgreesWithTheWalkAfterEdits)
{
    graph("A>X");
    const char* forms[] = {"x=a", "y=x", "z=b", "x=y+z", "w=c", "y=w"};
    std::string code_a;
    for (int i = 0; i < 60; ++i)
        code_a += std::string(forms[i % 6]) + " ";
    code('A', code_a);
    analyse();
    const int n = 60;
    auto check = [&](const std::string& step) {
        SCOPED_TRACE(step);
        const RefBlock* rb = Get_RefBlock_In_BBlock(block('A'), obj('x'));
        ASSERT_NE(rb, nullptr);
        std::vector<int32_t> numbers = {0, RP_StmtNo(rb->LastRefPoint) + 1};
        for (int i = 0; i < n; ++i)
            for (int d : {-1, 0, 1})
                numbers.push_back(Get_StmtNo_Of_Node(stmt('A', i)) + d);
        for (int32_t s : numbers) {
            ILNode* w = rb->FirstRefPoint;
            while (w && RP_StmtNo(w) < s)
                w = RP(w)->NextRef;
            ASSERT_EQ(Dflow_First_RefPoint_From_Stmt(rb, s), w) << "statement number " << s;
        }
        for (int i = 0; i < n; i += 3)
            for (int j = i; j < n; j += 5) {
                const int32_t si = Get_StmtNo_Of_Node(stmt('A', i)), sj = Get_StmtNo_Of_Node(stmt('A', j));
                int def = 0;
                for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
                    if (RP_StmtNo(r) >= si && RP_StmtNo(r) < sj && RP_Kind(RP(r)) != REF_USE)
                        def = 1;
                ASSERT_EQ(Def_Exists_Between_Nodes(obj('x'), stmt('A', i), stmt('A', j)), def) << i << ".." << j;
            }
    };
    check("as analysed");
    /* leaves at the end, the start and the middle, then joins back in
     * between the references that stayed */
    const int edits[] = {57, 0, 31, 30, 45, 3};
    for (int k : edits) {
        Detach_RefPoints_Of_Tree(stmt('A', k));
        check("statement " + std::to_string(k) + " left");
    }
    for (int k : edits) {
        Register_RefPoints_Of_Tree(stmt('A', k));
        check("statement " + std::to_string(k) + " joined");
    }
}

/* A predicated definition kills, within its block, the earlier definitions
 * under a predicate its own includes, when dflow,predicate and
 * predicate_for_dependence both hold: "x=a x=b y=x" with the first under p
 * and the second under q, p under a condition guarded by q; the use then
 * depends on the second alone.  Otherwise a predicated definition kills
 * nothing and the use depends on both. */
TEST_F(QueryFixture, PredicatedDefinitionKillsWhatItsPredicateIncludes)
{
    PHGNode root{}, qcond{}, q{}, pcond{}, p{};
    PHGNodeList q_parent{nullptr, &qcond}, p_parent{nullptr, &pcond};
    root.Type = PHG_ROOT;
    qcond.Type = PHG_COND;
    qcond.Parent = &root;
    q.Type = PHG_PRED;
    q.Parents = &q_parent;
    pcond.Type = PHG_COND;
    pcond.Parent = &q;
    p.Type = PHG_PRED;
    p.Parents = &p_parent;
    PHGNode* const keep_root = PHG_CurrentRoot;
    PHG_CurrentRoot = &root;
    const int32_t keep_predicate = opt_dflow_predicate, keep_dependence = opt_dflow_predicate_for_dependence;
    const struct {
        int32_t predicate, for_dependence, deps;
    } cases[] = {{1, 1, 1}, {0, 1, 2}, {1, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "predicate " << c.predicate << " for_dependence " << c.for_dependence);
        restart();
        graph("A>X");
        code('A', "x=a x=b y=x");
        analyse();
        RefPoint* first = RP(def('A', 0));
        RefPoint* second = RP(def('A', 1));
        ASSERT_TRUE(RP_Is(second, RF_IsKillingDef));
        first->RefFlagWord |= RF_IsPredicated;
        first->Predicate = &p;
        second->RefFlagWord |= RF_IsPredicated;
        second->Predicate = &q;
        opt_dflow_predicate = c.predicate;
        opt_dflow_predicate_for_dependence = c.for_dependence;
        Reanalyze_Object_Now(obj('x'));
        int32_t deps = 0;
        for (const Dependence* d = RP(use('A', 2))->DependenceList; d; d = d->Next)
            deps += Dep_Kind(d) == REVERSE_FLOW_DEPENDENCE;
        EXPECT_EQ(deps, c.deps);
    }
    opt_dflow_predicate = keep_predicate;
    opt_dflow_predicate_for_dependence = keep_dependence;
    PHG_CurrentRoot = keep_root;
}

/* Under dflow,directive the definitions that reach the entry of a loop with
 * a parallel directive are kept from elimination, for the variables its
 * expressions name (prind, condition, cyclic), at the loop's entry only:
 * N's definition before the loop and the one in its header round the back
 * edge, not the one after the loop, and not M's, which no expression
 * names.  (At the inner block C only the header's would reach.) */
TEST_F(QueryFixture, DefinitionsReachingADirectiveLoopAreProtected)
{
    graph("A>B B>C C>B C>D D>X");
    statement_tree('A', binary(IL_ASSIGN, id('N'), var('z')));
    statement_tree('A', binary(IL_ASSIGN, id('M'), var('z')));
    code('B', "w=z");
    statement_tree('B', binary(IL_ASSIGN, id('N'), var('w')));
    code('C', "v=w");
    statement_tree('D', binary(IL_ASSIGN, id('N'), var('w')));
    analyse();
    CflowUpdateScope(16);
    Loop* loop = block('C')->Ext->BelongingLoop;
    ASSERT_NE(loop, nullptr);
    const auto protected_defs = [&]() {
        std::string s;
        for (char b : std::string("ABCD"))
            for (ILNode* h : IL_Stmts(block(b)))
                if (ILNode* d = IL_Op(IL_Op(h, 1), 1); RP(d) && RP(d)->Object->Symbol &&
                                                       (RP(d)->RefFlagWord & RF_EliminationIsProhibited))
                    s += std::string(1, b) + RP(d)->Object->Symbol->Ident->text + " ";
        return s;
    };
    ParallelDirective par{};
    loop->ParallelDirective_ = &par;
    const int32_t keep = opt_dflow_directive;
    struct Case {
        const char* name;
        int32_t option;
        ILNode* ParallelDirective::*field;
        const char* expect;
    } const cases[] = {
        {"option off", 0, &ParallelDirective::Condition, ""},
        {"no expression", 1, nullptr, ""},
        {"the prind list", 1, &ParallelDirective::PrindList, "AN BN "},
        {"the condition", 1, &ParallelDirective::Condition, "AN BN "},
        {"the cyclic expression", 1, &ParallelDirective::CyclicExpression, "AN BN "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        par = ParallelDirective{};
        if (c.field)
            par.*c.field = id('N');
        for (char b : std::string("ABCD"))
            for (ILNode* h : IL_Stmts(block(b)))
                if (ILNode* d = IL_Op(IL_Op(h, 1), 1); RP(d))
                    RP(d)->RefFlagWord &= ~RF_EliminationIsProhibited;
        opt_dflow_directive = c.option;
        Protect_Defs_Reaching_Directive_Loops();
        EXPECT_EQ(protected_defs(), c.expect);
    }
    opt_dflow_directive = keep;
    loop->ParallelDirective_ = nullptr;
}

/* A chain run builds the chains of every member of its set: a number that
 * names no Object stops it, where the Objects of the set alone pass. */
TEST_F(QueryFixture, AChainRunStopsOnANumberWithoutAnObject)
{
    graph("A>B B>X");
    code('A', "x=a");
    code('B', "y=x");
    analyse();
    MemSection* section = nullptr;
    CreateMemSection(&section, "&chain_test");
    const uint32_t width = (uint32_t)Dflow_NumOfObjects + 8;
    BitSet* set = BitSet_New(width, section);
    BitSet_Add(set, (uint32_t)obj('x')->ObjectNo);
    Delete_Dependences_Of_Object(obj('x'));
    Make_Dependence_Chains(FLOW_DEPENDENCE, set);
    EXPECT_EQ(flow_deps('x'), "A>B");
    BitSet_Add(set, width - 1);
    EXPECT_DEATH(Make_Dependence_Chains(FLOW_DEPENDENCE, set),
                 ::testing::HasSubstr(Plat_ToShiftJis("変数情報テーブルがハッシュ表にない")));
    EXPECT_DEATH(Make_Dependence_Chains(6, set), ::testing::HasSubstr(Plat_ToShiftJis("依存の種類が変")));
    DeleteMemSection(section);
}

/* The reaching definitions of the RefBlocks are kept in a section of their
 * own, emptied when every Object is registered for re-analysis; a query
 * then makes them again and answers as before. */
TEST_F(QueryFixture, ReachingDefinitionsLiveInTheirOwnSection)
{
    graph("A>B A>C B>D C>D D>X");
    code('A', "x=a");
    code('B', "x=b");
    code('D', "y=x");
    analyse();
    const auto used = [] {
        const MemSection* s = DflowMemSectionForReachingDefs;
        return s ? s->total_size - s->total_unuse_size : -1;
    };
    ASSERT_NE(DflowMemSectionForReachingDefs, nullptr);
    const auto before = used();
    EXPECT_EQ(reaching('D', 'x'), "AB");
    EXPECT_GT(used(), before);
    Register_All_Objects_To_Reanalyze();
    EXPECT_EQ(used(), 0);
    for (RefBlock* rb = obj('x')->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        EXPECT_EQ(rb->ReachingDefs, nullptr);
    Reanalyze_Registered_Objects();
    EXPECT_EQ(reaching('D', 'x'), "AB");
}
