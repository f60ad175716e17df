/* Data flow of MIL built by hand: RefBlock summaries, reaching definitions,
 * dependences and liveness of small flow graphs, against hand-worked answers.
 * Variables are temporaries t<n>; a block's statements are written
 * "a=b c=a+d", where the left side is defined and the right side used. */
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Option/kx_option.h"

#include <optional>
#include <random>
#include <set>
#include <tuple>

namespace {

struct FlowCase {
    const char* title;
    const char* edges;
    std::vector<std::pair<char, const char*>> code;
    char variable;
    const char* refblocks;
    const char* flow;
    char at;               /* block whose entry is asked */
    const char* reaching;  /* blocks whose definitions reach it */
    const char* live_out;  /* blocks at whose exit the variable is live */
};

const FlowCase kCases[] = {
    {"straight line", "A>B B>C C>X", {{'A', "x=a"}, {'B', "y=x"}, {'C', "x=b y=x"}}, 'x', "A:D B:U C:DU", "A>B C>C",
     'B', "A", "A"},
    {"use before def in one block", "A>X", {{'A', "y=x x=a z=x"}}, 'x', "A:UD", "A>A", 'A', "", ""},
    {"if/else", "A>B A>C B>D C>D D>X", {{'B', "x=a"}, {'C', "x=b"}, {'D', "y=x"}}, 'x', "B:D C:D D:U", "B>D C>D",
     'D', "BC", "BC"},
    {"one arm defines", "A>B A>C B>D C>D D>X", {{'A', "x=a"}, {'B', "x=b"}, {'D', "y=x"}}, 'x', "A:D B:D D:U",
     "A>D B>D", 'D', "AB", "ABC"},
    /* the loop body redefines i from itself: the header's use sees both */
    {"loop", "A>B B>C B>D C>B D>X", {{'A', "i=z"}, {'B', "w=i"}, {'C', "i=i+z"}}, 'i', "A:D B:U C:UD",
     "A>B A>C C>B C>C", 'B', "AC", "ABC"},
    {"loop-carried use", "A>B B>C B>D C>B D>X", {{'A', "s=z"}, {'C', "s=s+z"}, {'D', "y=s"}}, 's', "A:D C:UD D:U",
     "A>C A>D C>C C>D", 'C', "AC", "ABC"},
};

} // namespace

TEST_F(DflowFixture, FlowTable)
{
    for (const FlowCase& c : kCases) {
        SCOPED_TRACE(c.title);
        TearDown();
        named.clear();
        SetUp();
        graph(c.edges);
        for (const auto& [b, s] : c.code)
            code(b, s);
        analyse();
        ASSERT_NE(obj(c.variable), nullptr);
        EXPECT_EQ(refblocks(c.variable), c.refblocks);
        EXPECT_EQ(flow_deps(c.variable), c.flow);
        EXPECT_EQ(reaching(c.at, c.variable), c.reaching);
        EXPECT_EQ(live_out(c.variable), c.live_out);
    }
    named.clear();
}

/* The walk of the register Objects alone goes in chain order, whatever order
 * the registers were made in and with other Objects made between them, and
 * meets a register made during the walk; under dflow,test each step is also
 * checked against the walk of the chain. */
TEST_F(DflowFixture, RegisterObjectsInChainOrder)
{
    graph("A>X");
    code('A', "x=a y=x");
    analyse();
    const int saved_test = opt_dflow_test;
    opt_dflow_test = 1;
    const auto walked = [] {
        std::vector<Object*> v;
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->Kind == OBJ_REGISTER)
                v.push_back(o);
        return v;
    };
    const auto jumped = [] {
        std::vector<Object*> v;
        for (Object* o = Dflow_NextRegisterObject(nullptr); o; o = Dflow_NextRegisterObject(o))
            v.push_back(o);
        return v;
    };
    const size_t before = jumped().size();
    Get_Object_Of_Register(9, DFLOW_WHOLE_REGISTER);
    Object* t = New_Object();
    t->Kind = OBJ_TEMPORARY;
    Link_Object(t);
    Get_Object_Of_Register(3, 1); /* a part: its whole register comes first */
    Get_Object_Of_Register(12, DFLOW_WHOLE_REGISTER);
    EXPECT_EQ(jumped(), walked());
    EXPECT_EQ(jumped().size(), before + 4);
    std::vector<Object*> seen;
    for (Object* o = Dflow_NextRegisterObject(nullptr); o; o = Dflow_NextRegisterObject(o)) {
        if (seen.empty())
            Get_Object_Of_Register(20, DFLOW_WHOLE_REGISTER);
        seen.push_back(o);
    }
    EXPECT_EQ(seen, walked());
    EXPECT_EQ(seen.size(), before + 5);
    opt_dflow_test = saved_test;
}

/* y = x; x = 1 and x = 1; y = x give the two mixed RefBlock kinds with their flags. */
TEST_F(DflowFixture, RefBlockFlags)
{
    graph("A>B B>X");
    code('A', "x=a y=x");
    code('B', "y=x x=a");
    analyse();
    const RefBlock* a = Get_RefBlock_In_BBlock(block('A'), obj('x'));
    const RefBlock* b = Get_RefBlock_In_BBlock(block('B'), obj('x'));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(RB_Kind(a), DEF_THEN_USE);
    EXPECT_TRUE(RB_Is(a, RBF_KillOtherRefs) && RB_Is(a, RBF_DefAtExit) && RB_Is(a, RBF_UseAtExit) && RB_Is(a, RBF_HasUse));
    EXPECT_FALSE(RB_Is(a, RBF_UseAtEntry));
    EXPECT_EQ(RB_Kind(b), USE_THEN_DEF);
    EXPECT_TRUE(RB_Is(b, RBF_UseAtEntry) && RB_Is(b, RBF_KillOtherRefs));
    EXPECT_FALSE(RB_Is(b, RBF_UseAtExit));
    /* the use in B is reached by A's definition */
    EXPECT_EQ(flow_deps('x'), "A>A A>B");
}

/* Anti and output chains with dflow,depend=2. */
TEST_F(DflowFixture, AntiAndOutputDependences)
{
    opt_dflow_depend = 2;
    graph("A>B B>X");
    code('A', "x=a y=x");
    code('B', "x=b");
    analyse();
    int anti = 0, output = 0;
    for (RefBlock* rb = obj('x')->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
            for (Dependence* d = RP(n)->DependenceList; d; d = d->Next) {
                anti += Dep_Kind(d) == ANTI_DEPENDENCE;
                output += Dep_Kind(d) == OUTPUT_DEPENDENCE;
                EXPECT_EQ(RP(d->Rvs->OppositeSide), RP(n));
                EXPECT_EQ(Dep_Kind(d->Rvs), Dep_ReverseKind(Dep_Kind(d)));
            }
    EXPECT_EQ(anti, 1);   /* the use in A before B's definition */
    EXPECT_EQ(output, 1); /* A's definition before B's */
    opt_dflow_depend = 1;
}

/* Windows of a few bits give the same dependences as one window. */
TEST_F(DflowFixture, WindowsGiveSameChains)
{
    std::string with_windows;
    for (int vl : {480, 2}) {
        TearDown();
        named.clear();
        SetUp();
        opt_dflow_vector_length = vl;
        graph("A>B A>C B>D C>D D>X");
        code('A', "x=a");
        code('B', "x=b");
        code('C', "x=c");
        code('D', "y=x");
        analyse();
        if (vl == 480)
            with_windows = flow_deps('x');
        else
            EXPECT_EQ(flow_deps('x'), with_windows);
    }
    EXPECT_EQ(with_windows, "B>D C>D");
    opt_dflow_vector_length = 480;
    named.clear();
}

/* Records: dependences in pairs, list concatenation, the side-effect Object. */
TEST_F(DflowFixture, DependencePairsAndLists)
{
    graph("A>X");
    code('A', "x=a y=x");
    analyse();
    RefBlock* rb = Get_RefBlock_In_BBlock(block('A'), obj('x'));
    ILNode* def = rb->FirstRefPoint;
    ILNode* use = RP(def)->NextRef;
    EXPECT_TRUE(Dependence_Exists(def, use, FLOW_DEPENDENCE));
    EXPECT_FALSE(Dependence_Exists(use, def, FLOW_DEPENDENCE));
    EXPECT_TRUE(Dependence_Exists(use, def, REVERSE_FLOW_DEPENDENCE));
    Dependence* again = Add_Dependence(def, use, FLOW_DEPENDENCE);
    EXPECT_EQ(again, RP(def)->DependenceList);
    Delete_Dependences_Of_Node(use);
    EXPECT_EQ(RP(def)->DependenceList, nullptr);
    EXPECT_EQ(RP(use)->DependenceList, nullptr);

    RefPointList *a = nullptr, *b = nullptr;
    Alloc_RefPoint_List(&a);
    Alloc_RefPoint_List(&b);
    Add_To_RefPoint_List(def, a);
    Add_To_RefPoint_List(use, b);
    Add_To_RefPoint_List(def, b);
    RefPointList* c = Concat_RefPoint_List(&a, &b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(c->Count, 3);
    EXPECT_EQ(c->Last->RefNode, def);
    Free_RefPoint_List(&b);
    EXPECT_EQ(b, nullptr);
    /* the first real Object follows the nine sentinels */
    EXPECT_STREQ(Dflow_ObjectName(Dflow_SideEffectObject()), "side effect");
    EXPECT_EQ(Dflow_SideEffectObject()->ObjectNo, 6);
    Object* r = Get_Object_Of_Register(1, 0);
    EXPECT_EQ(Obj_RegPart(r), 0);
    EXPECT_EQ(r->Parent, Get_Object_Of_Register(1, 4));
    EXPECT_NE(Find_Alias_Entry(r, r->Parent), nullptr);
}

/* A call may define and use every Object visible outside the function: its
 * dummy reference of G is reached by the definition before the call and reaches
 * the use after it, without killing the first definition. */
TEST_F(DflowFixture, CallsTouchGlobalObjects)
{
    graph("A>B B>C C>X");
    statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
    statement_tree('B', call('F'));
    statement_tree('C', binary(IL_ASSIGN, var('y'), id('G')));
    analyse();
    Object* g = named_obj('G');
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(Obj_Ref(g, ORF_HasDummyRef));
    EXPECT_EQ(deps_of(g), "A>B? A>C B>C?");
    RefPointList* l = ReachingDefs_At_BBlock_Entry(block('C'), g);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Count, 2); /* the assignment and the call's dummy definition */
    Free_RefPoint_List(&l);
    /* a temporary is untouched by the call */
    EXPECT_FALSE(Obj_Ref(obj('a'), ORF_HasDummyRef));
}

/* At the default alias level a store through a pointer may define every
 * address-taken variable: it reaches the later use of X, uncertainly, and does
 * not kill the earlier definition. */
TEST_F(DflowFixture, StoreThroughPointerMayDefineAddressTakenVariable)
{
    graph("A>B B>C C>X");
    statement_tree('A', binary(IL_ASSIGN, id('X'), var('a')));
    statement_tree('B', binary(IL_ASSIGN, indirect(var('p')), var('b')));
    statement_tree('C', binary(IL_ASSIGN, var('y'), id('X')));
    analyse();
    Object* x = named_obj('X');
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(Obj_Is(x, OF_HasAlias));
    EXPECT_EQ(deps_of(x), "A>C B>C?");
    const RefBlock* b = Get_RefBlock_In_BBlock(block('B'), x);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(RB_Kind(b), DEF_ONLY);
    EXPECT_FALSE(RB_Is(b, RBF_KillOtherRefs));
    EXPECT_TRUE(RP_Is(RP(b->FirstRefPoint), RF_IsMayAlias));
}

/* A statement added during a deferred update is connected at once; the batch
 * re-analysis of the Objects it touched gives it its flow dependence. */
TEST_F(DflowFixture, AddedStatementIsReanalyzed)
{
    graph("A>B B>X");
    code('A', "x=a");
    code('B', "y=b");
    analyse();
    EXPECT_EQ(flow_deps('x'), "");
    Dflow_Begin_Deferred_Update();
    assign('B', "z=x");
    Dflow_End_Deferred_Update();
    EXPECT_TRUE(Obj_Is(obj('x'), OF_IsInvalid));
    Reanalyze_Registered_Objects();
    EXPECT_FALSE(Obj_Is(obj('x'), OF_IsInvalid));
    EXPECT_EQ(flow_deps('x'), "A>B");
    EXPECT_EQ(refblocks('x'), "A:D B:U");
}

/* A temporary that calls may now touch: the Object becomes global and gets one
 * dummy definition at each of the two calls, chained behind the calls'
 * side-effect references. */
TEST_F(DflowFixture, SideEffectRefsOfNewObject)
{
    graph("A>B B>C C>X");
    code('A', "x=a");
    statement_tree('B', call('F'));
    statement_tree('C', call('G'));
    analyse();
    Object* q = obj('x');
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(Obj_Is(q, OF_IsGlobalObject));
    Add_Side_Effect_Refs_Of_Object(q);
    EXPECT_TRUE(Obj_Is(q, OF_IsGlobalObject));
    EXPECT_TRUE(Obj_Ref(q, ORF_HasDummyRef));
    std::string blocks;
    for (RefBlock* rb = q->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
            const RefPoint* r = RP(n);
            if (RP_Type(r) == TRUE_REF)
                continue; /* the assignment in A */
            EXPECT_EQ(RP_Type(r), DUMMY_REF);
            EXPECT_EQ(RP_Kind(r), REF_DEFINE);
            ASSERT_NE(r->TrueRefPoint, nullptr);
            EXPECT_TRUE(Dflow_IsSideEffectRef(r->TrueRefPoint));
            blocks += name(rb->BBlock);
        }
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(blocks, "BC");
    /* the small services beside it */
    EXPECT_TRUE(Is_Stack_Pointer_Register(16));
    EXPECT_FALSE(Is_Stack_Pointer_Register(15));
    Object* r = Get_Object_Of_Register(1, 0);
    EXPECT_TRUE(Is_In_Object_List(r->Parent, r->AliasObjects));
    EXPECT_FALSE(Is_In_Object_List(q, r->AliasObjects));
}

/* Reaching definitions of all Objects solved together, in one window or in
 * windows that cut the Objects apart: each RefBlock keeps one bit per
 * definition RefBlock of its own Object, and the queries read them right.
 *   A: x=a y=a X=a   A>B A>C
 *   B: x=b           B>D
 *   C: y=c z=x       C>D
 *   D: w=x+y y=w v=X D>E
 *   E: x=y z=z *p=e  E>D E>X
 * The store through p may define X, so E's definition of X does not kill A's. */
TEST_F(DflowFixture, ReachingDefsOfAllObjectsStayPerObject)
{
    const struct {
        char at, variable;
        const char* entry; /* blocks whose definitions reach the entry of at */
    } entries[] = {
        {'B', 'x', "A"},  {'C', 'x', "A"},   {'D', 'x', "ABE"}, {'E', 'x', "ABE"}, {'A', 'y', ""},
        {'C', 'y', "A"},  {'D', 'y', "ACD"}, {'E', 'y', "D"},   {'C', 'z', ""},    {'E', 'z', "CE"},
        {'D', 'w', "D"},
    };
    for (int vl : {480, 1, 2}) {
        SCOPED_TRACE(vl);
        TearDown();
        named.clear();
        SetUp();
        opt_dflow_vector_length = vl;
        graph("A>B A>C B>D C>D D>E E>D E>X");
        code('A', "x=a y=a");
        statement_tree('A', binary(IL_ASSIGN, id('X'), var('a')));
        code('B', "x=b");
        code('C', "y=c z=x");
        code('D', "w=x+y y=w");
        statement_tree('D', binary(IL_ASSIGN, var('v'), id('X')));
        code('E', "x=y z=z");
        statement_tree('E', binary(IL_ASSIGN, indirect(var('p')), var('e')));
        analyse();
        Analyze_ReachingDefs_For_All_Objects();
        /* every RefBlock's set is as wide as its Object's definitions */
        for (char c : {'x', 'y', 'z', 'w'}) {
            uint32_t defs = 0;
            for (const RefBlock* rb = obj(c)->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
                defs += RB_IsDefinition(rb) ? 1 : 0;
            for (const RefBlock* rb = obj(c)->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
                ASSERT_NE(rb->ReachingDefs, nullptr);
                EXPECT_EQ(BitSet_Size(rb->ReachingDefs), defs) << c;
            }
        }
        for (const auto& e : entries) {
            SCOPED_TRACE(std::string(1, e.variable) + " at " + e.at);
            ASSERT_NE(Get_RefBlock_In_BBlock(block(e.at), obj(e.variable)), nullptr);
            EXPECT_TRUE(Obj_Ref(obj(e.variable), ORF_ReachingDefsAreValid));
            EXPECT_EQ(reaching(e.at, e.variable), e.entry);
        }
        Object* x = named_obj('X');
        ASSERT_NE(x, nullptr);
        const auto blocks_of = [this](RefPointList* l) {
            std::string s;
            for (RefPointListCell* cell = l ? l->First : nullptr; cell; cell = cell->NextCell)
                s += name(IL_GetBBlockOfNode(RP(cell->RefNode)->TrueRefPoint ? RP(cell->RefNode)->TrueRefPoint
                                                                             : cell->RefNode));
            if (l)
                Free_RefPoint_List(&l);
            std::sort(s.begin(), s.end());
            return s;
        };
        EXPECT_EQ(blocks_of(ReachingDefs_At_BBlock_Entry(block('D'), x)), "AE");
        /* E's own definition reaches E round the loop: it is listed once */
        EXPECT_EQ(blocks_of(ReachingDefs_At_BBlock_Exit(block('E'), x)), "AE");
        EXPECT_EQ(blocks_of(ReachingDefs_At_BBlock_Exit(block('D'), obj('y'))), "D");
        EXPECT_EQ(blocks_of(ReachingDefs_At_BBlock_Exit(block('C'), obj('x'))), "A");
    }
    opt_dflow_vector_length = 480;
    named.clear();
}

/* References joined inside a deferred-summary scope leave their RefBlock's
 * summary as it was until the outermost scope ends, when it was not current
 * before; then it is the summary an immediate update gives.  A current one
 * is kept current at each join. */
TEST_F(DflowFixture, DeferredSummariesAreMadeAtTheEnd)
{
    graph("A>X");
    code('A', "x=a y=x");
    analyse();
    RefBlock* rb = Get_RefBlock_In_BBlock(block('A'), obj('x'));
    ASSERT_NE(rb, nullptr);
    const uint32_t whole = rb->RefBlockFlags & ~(uint32_t)RBF_IsChanged;
    ILNode* def = rb->FirstRefPoint;
    Detach_RefPoint_From_RefBlock(def, 1);
    ASSERT_EQ(RB_Kind(rb), USE_ONLY);
    const uint32_t use_only = rb->RefBlockFlags & ~(uint32_t)RBF_IsChanged;
    {
        const Dflow_DeferredSummaryScope current;
        Connect_RefPoint_To_RefBlock(def, rb);
        EXPECT_EQ(rb->RefBlockFlags & ~(uint32_t)RBF_IsChanged, whole);
        Detach_RefPoint_From_RefBlock(def, 1);
    }
    ASSERT_EQ(rb->RefBlockFlags & ~(uint32_t)RBF_IsChanged, use_only);
    /* a summary bit edited (and put back): the RefBlock waits for the walk */
    Set_RefPoint_Kind_Only(rb->FirstRefPoint, REF_ADDRESS);
    Set_RefPoint_Kind_Only(rb->FirstRefPoint, REF_USE);
    {
        const Dflow_DeferredSummaryScope outer;
        {
            const Dflow_DeferredSummaryScope inner;
            Connect_RefPoint_To_RefBlock(def, rb);
        }
        /* the inner scope ends inside the outer one: still waiting */
        EXPECT_EQ(rb->FirstRefPoint, def);
        EXPECT_EQ(rb->RefBlockFlags & ~(uint32_t)RBF_IsChanged, use_only);
    }
    EXPECT_EQ(RB_Kind(rb), DEF_THEN_USE);
    EXPECT_EQ(rb->RefBlockFlags & ~(uint32_t)RBF_IsChanged, whole);
}

/* The end of a scope empties every dependence list it made, as the walk over
 * all references did: also when more lists were made than the notes of their
 * records are kept before they are compacted, and after lists were emptied
 * and made again. */
TEST_F(DflowFixture, ClearingDependencesEmptiesEveryList)
{
    std::string block_a;
    for (int i = 0; i < 400; ++i)
        block_a += "x=a y=x ";
    graph("A>B B>X");
    code('A', block_a);
    code('B', block_a + "z=x y=z");
    analyse();
    std::vector<ILNode*> refs;
    /* the references of the scope and those of the scope after it */
    for (char c : {'x', 'y', 'z', 'a'}) {
        for (RefBlock* rb = obj(c)->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                refs.push_back(n);
        for (ILNode* n = obj(c)->DanglingRefPoints; n; n = RP(n)->NextRef)
            refs.push_back(n);
    }
    ASSERT_GT(refs.size(), 1500u);
    auto all_empty = [&] {
        for (ILNode* n : refs)
            if (RP(n)->DependenceList)
                return false;
        return true;
    };
    ASSERT_FALSE(all_empty());
    Dflow_ClearDependenceLists();
    ASSERT_TRUE(all_empty());
    /* a chain through every reference: each gets its first list in turn */
    for (size_t i = 0; i + 1 < refs.size(); ++i)
        ASSERT_NE(Add_Dependence(refs[i], refs[i + 1], FLOW_DEPENDENCE), nullptr);
    const size_t noted = Dflow_DependenceHolderCount();
    EXPECT_EQ(noted, refs.size());
    /* lists emptied and made again, as a re-analysis does: each record is
     * noted once */
    for (int i = 0; i < 3000; ++i) {
        Delete_Dependences_Of_Node(refs[1]);
        ASSERT_NE(Add_Dependence(refs[1], refs[2], FLOW_DEPENDENCE), nullptr);
        Delete_Dependences_Of_Node(refs[i % 700]);
        ASSERT_NE(Add_Dependence(refs[i % 700], refs[i % 700 + 1], FLOW_DEPENDENCE), nullptr);
    }
    EXPECT_LE(Dflow_DependenceHolderCount(), noted);
    Dflow_ClearDependenceLists();
    EXPECT_TRUE(all_empty());
    EXPECT_EQ(Dflow_DependenceHolderCount(), 0u);
}

namespace {

/* The summary a walk over the RefBlock's references gives. */
uint32_t walked_summary(RefBlock* rb)
{
    const uint32_t kept = rb->RefBlockFlags;
    rb->SummaryIsCurrent = false;
    Update_RefBlock_Fully(rb);
    const uint32_t walked = rb->RefBlockFlags;
    rb->RefBlockFlags = kept;
    return walked & ~(uint32_t)RBF_IsChanged;
}

} // namespace

/* Every edit of a summary bit of a RefPoint (its kind, type, killing,
 * predication, dependence from or to outside) marks its RefBlock changed,
 * through the flag word itself; other bits do not; the next update walks a
 * changed RefBlock and makes it current again.  A RefBlock whose flags were
 * set by other means is not current either. */
TEST_F(DflowFixture, SummaryEditsMarkTheirRefBlock)
{
    graph("A>X");
    code('A', "x=a y=x");
    analyse();
    RefBlock* rb = Get_RefBlock_In_BBlock(block('A'), obj('x'));
    ASSERT_NE(rb, nullptr);
    ASSERT_TRUE(RefBlock_Summary_Is_Current(rb));
    ILNode* use = rb->LastRefPoint;
    ASSERT_EQ(RP_Kind(RP(use)), REF_USE);

    RP(use)->RefFlagWord |= RF_OptimizerMark | RF_AflowMark;
    RP(use)->RefFlagWord &= ~(RF_OptimizerMark | RF_AflowMark);
    EXPECT_TRUE(RefBlock_Summary_Is_Current(rb)) << "a bit the summary does not read";

    const struct {
        const char* what;
        void (*edit)(ILNode*);
    } edits[] = {
        {"kind only", [](ILNode* n) { Set_RefPoint_Kind_Only(n, REF_ADDRESS); }},
        {"type", [](ILNode* n) { RP_SetType(RP(n), DUMMY_REF); }},
        {"dependence from outside", [](ILNode* n) { RP(n)->RefFlagWord |= RF_HasDependenceFromOutside; }},
        {"predicated", [](ILNode* n) { RP(n)->RefFlagWord ^= RF_IsPredicated; }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        const uint32_t word = RP(use)->RefFlagWord;
        e.edit(use);
        EXPECT_FALSE(RefBlock_Summary_Is_Current(rb));
        Update_RefBlock_Fully(rb);
        EXPECT_TRUE(RefBlock_Summary_Is_Current(rb));
        RP(use)->RefFlagWord = word;
        Update_RefBlock_Fully(rb);
    }
    /* the kind edit that the summary sees after the update */
    Set_RefPoint_Kind_Only(use, REF_ADDRESS);
    Update_RefBlock_Fully(rb);
    EXPECT_EQ(RB_Kind(rb), DEF_ONLY);
    Set_RefPoint_Kind_Only(use, REF_USE);
    Update_RefBlock_Fully(rb);
    EXPECT_EQ(RB_Kind(rb), DEF_THEN_USE);

    rb->RefBlockFlags |= RBF_HasDependenceToOutside;
    EXPECT_FALSE(RefBlock_Summary_Is_Current(rb)) << "flags set by hand";
    Update_RefBlock_Fully(rb);
    EXPECT_FALSE(RB_Is(rb, RBF_HasDependenceToOutside));
}

/* A reference joining or leaving a RefBlock updates its summary from the
 * references around it; each step gives what a walk over the whole RefBlock
 * gives, wherever the killing definitions and the uses stand. */
TEST_F(DflowFixture, OneReferenceChangesTheSummaryAsAWalkDoes)
{
    const char* blocks[] = {
        "x=a y=x",             "y=x x=a",         "y=x z=x w=x x=a",     "x=a y=x x=b z=x",
        "y=x x=a z=x x=b w=x", "x=x+a x=x+b y=x", "y=x x=x+a x=b x=c z=x", "x=a x=b x=c",
    };
    for (const char* code_of_block : blocks) {
        SCOPED_TRACE(code_of_block);
        TearDown();
        named.clear();
        SetUp();
        graph("A>X");
        code('A', code_of_block);
        analyse();
        RefBlock* rb = Get_RefBlock_In_BBlock(block('A'), obj('x'));
        ASSERT_NE(rb, nullptr);
        std::vector<ILNode*> refs;
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
            refs.push_back(n);
        ASSERT_GE(refs.size(), 2u);
        for (size_t i = 0; i < refs.size(); ++i) {
            SCOPED_TRACE(i);
            Detach_RefPoint_From_RefBlock(refs[i], 1);
            ASSERT_TRUE(RefBlock_Summary_Is_Current(rb));
            EXPECT_EQ(rb->RefBlockFlags & ~(uint32_t)RBF_IsChanged, walked_summary(rb)) << "leaving";
            Connect_RefPoint_To_RefBlock(refs[i], rb);
            ASSERT_TRUE(RefBlock_Summary_Is_Current(rb));
            EXPECT_EQ(rb->RefBlockFlags & ~(uint32_t)RBF_IsChanged, walked_summary(rb)) << "joining";
        }
        if (refs.size() < 3)
            continue;
        /* two leave, then join again in the other order */
        Detach_RefPoint_From_RefBlock(refs.front(), 1);
        Detach_RefPoint_From_RefBlock(refs.back(), 1);
        EXPECT_EQ(rb->RefBlockFlags & ~(uint32_t)RBF_IsChanged, walked_summary(rb));
        Connect_RefPoint_To_RefBlock(refs.back(), rb);
        Connect_RefPoint_To_RefBlock(refs.front(), rb);
        EXPECT_EQ(rb->RefBlockFlags & ~(uint32_t)RBF_IsChanged, walked_summary(rb));
    }
    named.clear();
}

namespace {

/* Switches the data-flow self-checks on for one test: each search through
 * an index is checked against the walk it replaces. */
struct SelfChecks {
    int saved = opt_dflow_test;
    SelfChecks() { opt_dflow_test = 1; }
    ~SelfChecks() { opt_dflow_test = saved; }
};

std::vector<ILNode*> chain_of(const RefBlock* rb)
{
    std::vector<ILNode*> v;
    for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
        v.push_back(n);
    return v;
}

} // namespace

/* The uses of one long statement join their RefBlock in any order, with or
 * without a placement index, where the walk from the last RefPoint places
 * them: the chain comes out in evaluation order.  Under the index, RefPoints
 * that leave and join again keep it current. */
TEST_F(DflowFixture, LongStatementJoinsWhereTheWalkPlacesIt)
{
    const SelfChecks checks;
    constexpr int kUses = 48;
    graph("A>X");
    code('A', "x=a");
    ILNode* sum = var('x');
    for (int i = 1; i < kUses; ++i)
        sum = binary(IL_ADD, sum, var('x'));
    statement_tree('A', binary(IL_ASSIGN, var('y'), sum));
    code('A', "z=x");
    analyse();
    RefBlock* rb = Get_RefBlock_In_BBlock(block('A'), obj('x'));
    ASSERT_NE(rb, nullptr);
    const std::vector<ILNode*> original = chain_of(rb);
    ASSERT_EQ(original.size(), (size_t)kUses + 2);
    /* the uses of the long statement, in chain order */
    const std::vector<ILNode*> uses(original.begin() + 1, original.end() - 1);

    std::vector<ILNode*> scrambled = uses;
    std::shuffle(scrambled.begin(), scrambled.end(), std::mt19937(90));
    std::vector<ILNode*> odd_even;
    for (int start : {1, 0})
        for (size_t i = (size_t)start; i < uses.size(); i += 2)
            odd_even.push_back(uses[i]);
    const struct {
        const char* title;
        std::vector<ILNode*> order;
    } cases[] = {
        {"chain order", uses},
        {"last first", std::vector<ILNode*>(uses.rbegin(), uses.rend())},
        {"odd then even", odd_even},
        {"scrambled", scrambled},
    };
    for (const auto& c : cases)
        for (bool indexed : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + (indexed ? ", indexed" : ", walked"));
            for (ILNode* n : uses)
                Detach_RefPoint_From_RefBlock(n, 1);
            std::optional<Dflow_PlacementIndexScope> scope;
            if (indexed)
                scope.emplace();
            for (ILNode* n : c.order)
                Connect_RefPoint_To_RefBlock(n, rb);
            EXPECT_EQ(chain_of(rb), original);
            /* every third leaves and joins again, last one first */
            std::vector<ILNode*> again;
            for (size_t i = 0; i < c.order.size(); i += 3)
                again.push_back(c.order[i]);
            for (ILNode* n : again)
                Detach_RefPoint_From_RefBlock(n, 1);
            for (auto n = again.rbegin(); n != again.rend(); ++n)
                Connect_RefPoint_To_RefBlock(*n, rb);
            EXPECT_EQ(chain_of(rb), original);
            /* each leaves and joins again at once, where it left; then
             * pairs at growing distances leave and join in turn, the
             * other one first */
            for (ILNode* n : c.order) {
                Detach_RefPoint_From_RefBlock(n, 1);
                Connect_RefPoint_To_RefBlock(n, rb);
            }
            EXPECT_EQ(chain_of(rb), original);
            for (size_t gap : {1, 2, 5, 17})
                for (size_t i = 0; i + gap < c.order.size(); i += 7) {
                    Detach_RefPoint_From_RefBlock(c.order[i], 1);
                    Detach_RefPoint_From_RefBlock(c.order[i + gap], 1);
                    Connect_RefPoint_To_RefBlock(c.order[i], rb);
                    Connect_RefPoint_To_RefBlock(c.order[i + gap], rb);
                }
            EXPECT_EQ(chain_of(rb), original);
            /* the first and the last of the chain leave after one from
             * the middle, and join again */
            for (ILNode* end : {original.front(), original.back()}) {
                Detach_RefPoint_From_RefBlock(uses[uses.size() / 2], 1);
                Connect_RefPoint_To_RefBlock(uses[uses.size() / 2], rb);
                Detach_RefPoint_From_RefBlock(end, 1);
                Connect_RefPoint_To_RefBlock(end, rb);
            }
            EXPECT_EQ(chain_of(rb), original);
            EXPECT_EQ(rb->RefBlockFlags & ~(uint32_t)RBF_IsChanged, walked_summary(rb));
        }
    named.clear();
}

/* Dependences added and taken away at random between a few references, so
 * that some lists grow past the length from which they are indexed and
 * shrink again: each query answers as a model of the pairs does, an added
 * pair that exists gives its record back, and every list holds exactly the
 * model's records. */
TEST_F(DflowFixture, DependenceSearchAnswersAsTheLists)
{
    /* without the self-checks, which take a pair added twice for a fault */
    graph("A>X");
    code('A', "x=a y=x x=b y=x x=c y=x x=d y=x z=y w=z");
    analyse();
    std::vector<ILNode*> refs;
    for (char c : {'x', 'y', 'z', 'w', 'a'})
        for (RefBlock* rb = obj(c)->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                refs.push_back(n);
    ASSERT_GE(refs.size(), 16u);
    Dflow_ClearDependenceLists();
    const int32_t kinds[] = {FLOW_DEPENDENCE, ANTI_DEPENDENCE, OUTPUT_DEPENDENCE};
    std::set<std::tuple<ILNode*, ILNode*, int32_t>> model;
    auto count_of = [&](ILNode* n) {
        size_t k = 0;
        for (const auto& [a, b, kind] : model)
            k += (a == n) + (b == n);
        return k;
    };
    std::mt19937 random(92);
    auto pick = [&](size_t n) { return (size_t)(random() % n); };
    for (int step = 0; step < 6000; ++step) {
        SCOPED_TRACE(step);
        /* the first three references hold most: their lists grow long */
        ILNode* a = refs[pick(4) == 0 ? pick(refs.size()) : pick(3)];
        ILNode* b = refs[pick(refs.size())];
        const int32_t kind = kinds[pick(3)];
        switch (pick(10)) {
        case 0:
            Delete_Dependences_Of_Node(a);
            std::erase_if(model, [&](const auto& e) { return std::get<0>(e) == a || std::get<1>(e) == a; });
            break;
        case 1:
        case 2:
        case 3:
            Delete_Dependence(a, b, kind);
            model.erase({a, b, kind});
            break;
        default: {
            Dependence* before = model.count({a, b, kind}) ? RP(a)->DependenceList : nullptr;
            for (; before && !(before->OppositeSide == b && Dep_Kind(before) == kind); before = before->Next) {
            }
            Dependence* d = Add_Dependence(a, b, kind);
            ASSERT_NE(d, nullptr);
            if (before) {
                EXPECT_EQ(d, before) << "a pair added twice";
            }
            model.insert({a, b, kind});
        }
        }
        for (int q = 0; q < 4; ++q) {
            ILNode* x = refs[pick(refs.size())];
            ILNode* y = refs[pick(refs.size())];
            const int32_t k = kinds[pick(3)];
            ASSERT_EQ(Dependence_Exists(x, y, k) != 0, model.count({x, y, k}) != 0);
            ASSERT_EQ(Dependence_Exists(y, x, Dep_ReverseKind(k)) != 0, model.count({x, y, k}) != 0);
        }
    }
    for (ILNode* n : refs) {
        size_t listed = 0;
        for (const Dependence* d = RP(n)->DependenceList; d; d = d->Next)
            ++listed;
        EXPECT_EQ(listed, count_of(n));
    }
    Dflow_ClearDependenceLists();
    for (ILNode* n : refs)
        EXPECT_FALSE(Dependence_Exists(n, refs[0], FLOW_DEPENDENCE));
    named.clear();
}

/* A function cut into scopes of a few references each: the dangling
 * references that a scope's reference set hands out are those that the walk
 * of every dangling list with a climb to each one's block finds in the
 * scope, in the walk's order, and setting the scope up (with its checks on)
 * connects exactly them; also once the stamps have reached the end of their
 * range. */
TEST_F(DflowFixture, ScopeDanglingReferencesAreThoseTheWalkFinds)
{
    /* the stamps from their first, and near the end of their range, where
     * they stop and the set walks the lists instead */
    for (const uint32_t first_stamp : {0u, UINT32_MAX - 20})
    for (int32_t maxrefs : {0, 2, 3, 5}) {
        SCOPED_TRACE("cflow,maxrefs " + std::to_string(maxrefs) + ", stamps from " + std::to_string(first_stamp));
        TearDown();
        named.clear();
        SetUp();
        Dflow_RefPointSerial = first_stamp;
        const SelfChecks checks;
        graph("A>B B>C C>D D>X");
        code('A', "x=a y=x");
        code('B', "a=x z=y x=z");
        code('C', "y=a w=x");
        code('D', "x=w a=y+x");
        opt_cflow_maxrefs = maxrefs;
        analyse();
        int scopes = 0;
        size_t later = 0; /* references connected by the later scopes */
        for (Scope* s = func.FirstScope; s; s = s->NextScope) {
            ++scopes;
            if (s != current_scope) {
                TerminateAnalyzeForMiddle();
                current_scope = s;
                current_scope_no = s->ScopeNumber;
                Analyze_RefPointsActive = current_scope_no;
                /* every reference dangles between two scopes: the walk first */
                std::vector<ILNode*> walked;
                for (Object* o = Dflow_FirstObject(); o; o = o->Next)
                    for (ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef) {
                        const ILNode* t = RP(n)->TrueRefPoint ? RP(n)->TrueRefPoint : n;
                        const BBlock* b = IL_GetBBlockOfNode(t);
                        if (b && b->Ext && b->Ext->BelongingScope == s)
                            walked.push_back(n);
                    }
                std::vector<ILNode*> visited;
                const Dflow_ScopeRefs refs(s);
                refs.ForEachDangling([](Object*) {}, [&](ILNode* n, BBlock* b) {
                    EXPECT_EQ(b, IL_GetBBlockOfNode(n));
                    visited.push_back(n);
                }, [](Object*) {});
                EXPECT_EQ(visited, walked);
                later += walked.size();
                InitAnalyzeForMiddle();
                for (ILNode* n : walked)
                    EXPECT_NE(RP(n)->RefBlock, nullptr);
            }
            /* a reference of another scope stays dangling */
            for (Object* o = Dflow_FirstObject(); o; o = o->Next)
                for (ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef) {
                    const BBlock* b = IL_GetBBlockOfNode(n);
                    EXPECT_TRUE(!b || !b->Ext || b->Ext->BelongingScope != s);
                }
        }
        EXPECT_EQ(scopes > 1, maxrefs != 0);
        EXPECT_EQ(later > 0, maxrefs != 0);
    }
    Dflow_RefPointSerial = 0;
    named.clear();
}

/* The held answers of the scope's live cells equal the walk of the cells:
 * cells of different sizes (Objects made after a cell), a cell with no set,
 * a global Object past a small cell, and a bit that a later cell holds past
 * an earlier small one (the walk stops at the small one). */
TEST_F(DflowFixture, HeldLiveCellsAnswerAsTheWalk)
{
    graph("A>B B>X");
    code('A', "a=b c=d");
    code('B', "e=a+c f=e");
    analyse();
    MemSection* section = nullptr;
    CreateMemSection(&section, "&live_cells_test");
    std::vector<Object*> objects;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY)
            objects.push_back(o);
    ASSERT_GE(objects.size(), 6u);
    uint32_t highest = 0;
    for (const Object* o : objects)
        highest = std::max(highest, (uint32_t)o->ObjectNo);
    /* each cell: its size (0: no set) and the Objects (by index) it holds */
    struct Cell {
        uint32_t size;
        std::vector<size_t> holds;
    };
    const struct {
        const char* name;
        std::vector<Cell> cells;
    } cases[] = {
        {"full cells", {{highest + 1, {0}}, {highest + 1, {2, 4}}}},
        {"a cell with no set first", {{0, {}}, {highest + 1, {1}}}},
        {"a small first cell", {{1, {}}, {highest + 1, {0, 1, 2, 3, 4, 5}}}},
        {"a cut in the middle", {{highest + 1, {5}}, {(highest + 1) / 2, {}}, {highest + 1, {0, 1, 2, 3, 4, 5}}}},
        {"no cells", {}},
    };
    BBlockListNode* const saved_exits = current_scope->ExitList;
    BBlockListNode* const saved_entries = current_scope->EntryList;
    for (const auto& c : cases) {
        std::vector<BBlockListNode> cells(c.cells.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i] = BBlockListNode{};
            cells[i].next = i + 1 < cells.size() ? &cells[i + 1] : nullptr;
            cells[i].block = current_scope->DFN_FirstBB;
            if (c.cells[i].size > 0) {
                cells[i].LiveSet = BitSet_New(c.cells[i].size, section);
                for (size_t k : c.cells[i].holds)
                    if ((uint32_t)objects[k]->ObjectNo < c.cells[i].size)
                        BitSet_Add(cells[i].LiveSet, (uint32_t)objects[k]->ObjectNo);
            }
        }
        current_scope->ExitList = current_scope->EntryList = cells.empty() ? nullptr : &cells[0];
        for (bool global : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (global ? ", global" : ""));
            for (Object* o : objects)
                o->ObjectFlags = global ? (o->ObjectFlags | OF_IsGlobalObject) : (o->ObjectFlags & ~OF_IsGlobalObject);
            std::vector<int> walked;
            for (const Object* o : objects)
                walked.push_back(Is_Object_Live_At_Scope_Exit(o) * 2 + Is_Object_Live_At_Scope_Entry(o));
            const Dflow_LiveCellsHold hold;
            for (size_t i = 0; i < objects.size(); ++i)
                EXPECT_EQ(Is_Object_Live_At_Scope_Exit(objects[i]) * 2 + Is_Object_Live_At_Scope_Entry(objects[i]),
                          walked[i])
                    << "Object " << objects[i]->ObjectNo;
        }
        for (Object* o : objects)
            o->ObjectFlags &= ~OF_IsGlobalObject;
    }
    current_scope->ExitList = saved_exits;
    current_scope->EntryList = saved_entries;
    DeleteMemSection(section);
}

/* Under dflow,reduce_objectlist a scope's any-lists hold the Objects it
 * references, in the reverse order.  An Object that gains its first
 * reference joins the lists it is on; a piece made while they are cut goes
 * on the function's list; the closure of a set, which stands for references
 * made later, still reaches what the scope does not reference; the scope's
 * end puts the function's lists back, and without the option nothing is cut. */
TEST_F(DflowFixture, ScopeListsCutToReferencedObjects)
{
    graph("A>X");
    statement_tree('A', binary(IL_ASSIGN, id('A'), id('B')));
    analyse();
    EXPECT_TRUE(Dflow_Object_Lists_Are_Reduced());
    Dflow_Restore_Object_Lists();
    Object* a = named_obj('A');
    Object* b = named_obj('B');
    Object* g = Get_Object_Of_Symbol(symbol('G'));
    Object* h = Get_Object_Of_Symbol(symbol('H'));
    ASSERT_TRUE(a && b && g && h);
    ASSERT_TRUE(a->RefBlocks && b->RefBlocks && !g->RefBlocks && !h->RefBlocks);
    auto entry = [](Object* o, AliasEntry* next) {
        AliasEntry* e = New_Alias_Entry();
        e->Object = o;
        e->AliasFlags = ALIAS_MAY;
        e->Next = next;
        return e;
    };
    auto names = [](const AliasEntry* e) {
        std::string s;
        for (; e; e = e->Next)
            s += (s.empty() ? "" : " ") + std::string(e->Object->Symbol->Ident->text) +
                 ((e->AliasFlags & ALIAS_MAY) ? "" : "!");
        return s;
    };
    Dflow_AnyObjectList = entry(a, entry(g, entry(b, entry(h, nullptr))));
    Dflow_AnyGlobalList = entry(h, entry(b, nullptr));
    Dflow_AnyIndirectList = entry(g, nullptr);
    Dflow_Reduce_Object_Lists();
    EXPECT_EQ(names(Dflow_AnyObjectList), "B A");
    EXPECT_EQ(names(Dflow_AnyGlobalList), "B");
    EXPECT_EQ(names(Dflow_AnyIndirectList), "");
    EXPECT_EQ(names(Dflow_Whole_Any_List(1)), "A G B H");

    Object* p = Get_Object_Of_Symbol(symbol('P'));
    p->LocationFlags |= OLF_IsAliasWithAny;
    BitSet* set = BitSet_New((uint32_t)Dflow_NumOfObjects, DflowMemSectionForScope);
    BitSet_Add(set, (uint32_t)p->ObjectNo);
    Add_Aliases_To_Object_Set(set);
    EXPECT_TRUE(BitSet_Contains(set, (uint32_t)h->ObjectNo));
    p->LocationFlags &= ~OLF_IsAliasWithAny;

    Object* n = Get_Object_Of_Symbol(symbol('N'));
    Inherit_Alias_Of_Object(g, n);
    EXPECT_EQ(names(Dflow_AnyObjectList), "B A");
    EXPECT_EQ(names(Dflow_AnyIndirectList), "");
    EXPECT_EQ(names(Dflow_Whole_Any_List(1)), "N A G B H");
    EXPECT_EQ(names(Dflow_Whole_Any_List(3)), "N G");

    statement_tree('A', binary(IL_ASSIGN, id('G'), id('A')));
    ASSERT_NE(g->RefBlocks, nullptr);
    EXPECT_EQ(names(Dflow_AnyObjectList), "G B A");
    EXPECT_EQ(names(Dflow_AnyIndirectList), "G");

    Terminate_Dflow_For_Scope_On_Middle();
    EXPECT_FALSE(Dflow_Object_Lists_Are_Reduced());
    EXPECT_EQ(names(Dflow_AnyObjectList), "N A G B H");
    EXPECT_EQ(names(Dflow_AnyIndirectList), "N G");
    opt_dflow_reduce_objectlist = 0;
    Init_Dflow_For_Scope_On_Middle();
    EXPECT_FALSE(Dflow_Object_Lists_Are_Reduced());
    Terminate_Dflow_For_Scope_On_Middle();
    opt_dflow_reduce_objectlist = 1;
    Init_Dflow_For_Scope_On_Middle();
    EXPECT_TRUE(Dflow_Object_Lists_Are_Reduced());
    /* N is referenced now: the alias references of G's aliases */
    EXPECT_EQ(names(Dflow_AnyObjectList), "B G A N");
    Terminate_Dflow_For_Scope_On_Middle();
    Dflow_AnyObjectList = Dflow_AnyGlobalList = Dflow_AnyIndirectList = nullptr;
}

TEST_F(DflowFixture, MiddleScopeEndIsDumpedInTheCodeGenerationPassOnly)
{
    struct PassCase {
        int32_t ipo, pass;
        bool dumped;
    };
    const PassCase cases[] = {
        {0, 0, true},                         /* an ordinary compilation generates code */
        {1, IPA_PASS_CODE_GENERATION, true},  /* the code-generation pass of an interprocedural run */
        {1, IPA_PASS_DFLOW_UNITS, false},     /* its analysis passes walk the scope too */
        {1, IPA_PASS_SCALAR_REGION, false},
        {1, IPA_PASS_PARALLEL_DFLOW, false},
    };
    graph("A>X");
    code('A', "x=a");
    analyse();
    const int32_t saved[] = {opt_dflow_dump, opt_dflow_dump_all_mil_end, opt_back_ipo_available, ipa_pass};
    FILE* const saved_file = Dflow_DumpFile;
    for (const PassCase& c : cases) {
        SCOPED_TRACE("ipo " + std::to_string(c.ipo) + ", pass " + std::to_string(c.pass));
        char* text = nullptr;
        size_t size = 0;
        Dflow_DumpFile = open_memstream(&text, &size);
        opt_dflow_dump = 1;
        opt_dflow_dump_all_mil_end = 1;
        opt_back_ipo_available = c.ipo;
        ipa_pass = c.pass;
        Terminate_Dflow_For_Scope_On_Middle();
        std::fclose(Dflow_DumpFile);
        EXPECT_EQ(std::string(text).find("(after OPT, Pass ") != std::string::npos, c.dumped) << text;
        std::free(text);
        Dflow_DumpFile = nullptr;
        Init_Dflow_For_Scope_On_Middle();
    }
    Dflow_DumpFile = saved_file;
    opt_dflow_dump = saved[0];
    opt_dflow_dump_all_mil_end = saved[1];
    opt_back_ipo_available = saved[2];
    ipa_pass = saved[3];
}
