/* The work-array allocation calls on hand-built loops "A>B B>C B>X C>B":
 * the element count of constant, falling and variable loops, and the shape
 * and flags of the allocating and releasing calls over three arrays, and
 * the tests of their pointers in front of the loop. */
#include <map>
#include <string>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "hopt/hopt_autoalloc.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/loop_nest.h"

namespace {

struct WorkArrayCalls : CflowFixture, MoptTreeBuilders {
    std::map<char, DictSymbol*> arrays;
    /* a one-dimensional array of 1000 elements of the size */
    DictSymbol* array(char c, int32_t element = 8)
    {
        if (DictSymbol* s = arrays[c])
            return s;
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(std::string(1, c).c_str());
        auto* a = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(ArrayDict)));
        a->NumOfDims = 1;
        a->Dims[0].Multiplier = element;
        a->Dims[0].UpperBound = 999;
        a->Dims[0].ExtentSize = 1000;
        s->Array = a;
        s->TypeInfo |= TI_IS_ARRAY;
        Sym_SetKind(s, KIND_OBJECT);
        /* the pointer the allocating call fills */
        DictSymbol* base = Dict_NewSymbol(&templ);
        base->Ident = Dict_NewIdent((std::string("p") + c).c_str());
        Sym_SetKind(base, KIND_OBJECT);
        s->BaseSymbol = base;
        s->StorageFlags |= SYM_HAS_BASE_SYMBOL;
        return arrays[c] = s;
    }
    ILNode* elem(char c, int32_t element)
    {
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        IL_ListAppend(list, t('i'));
        ILNode* base = typed(IL_ARRAY_BASE, ATTR_POINTER);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, array(c, element));
        ILNode* s = typed(IL_SUBSCRIPT_INDEX, element == 8 ? ATTR_FLOAT_8 : ATTR_SIGNED_INT_4);
        IL_SetOp(s, 1, base);
        IL_SetParent(base, s);
        IL_SetOp(s, 2, list);
        IL_SetParent(list, s);
        return s;
    }
    void statement_tree(char b, ILNode* tree) { BBlock_InsertStmt(nullptr, tree, block(b), 0); }
    /* i = from; while (i cond to) { a[i] = b[i]; c[i] = 0; i += step } */
    Loop* loop(ILNode* from, int32_t condition, ILNode* to, int64_t step)
    {
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', from));
        statement_tree('B', test(t('i'), condition, to));
        statement_tree('C', IrFixture::binary(IL_ASSIGN, elem('a', 8), elem('b', 4)));
        statement_tree('C', IrFixture::binary(IL_ASSIGN, elem('c', 8), f(0.0, ATTR_FLOAT_8)));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(step))));
        analyse();
        Hopt_ComputeAllLoopInfo();
        return current_scope->RootLoop->FirstChildLoop;
    }
    static int64_t int_of(const ILNode* n)
    {
        int64_t v = -1;
        EXPECT_TRUE(Hopt_GetIntConstValue(n, &v));
        return v;
    }
};

TEST_F(WorkArrayCalls, ConstantCounts)
{
    struct Case {
        const char* name;
        int64_t from;
        int32_t condition;
        int64_t to, step, count;
    } const cases[] = {
        {"rising 0 .. 99", 0, COND_LT, 100, 1, 100},
        {"rising 1 .. 100 inclusive", 1, COND_LE, 100, 1, 100},
        {"falling 100 .. 1", 100, COND_GE, 1, -1, 100},
    };
    for (const Case& c : cases) {
        TearDown();
        named.clear();
        arrays.clear();
        SetUp();
        Loop* l = loop(k(c.from), c.condition, k(c.to), c.step);
        ASSERT_TRUE(Hopt_IsDoFormLoop(l)) << c.name;
        Hopt_PrepareWorkArrays(l);
        int64_t count = 0;
        EXPECT_TRUE(Hopt_WorkArrayConstCount(&count)) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        EXPECT_EQ(Hopt_WorkArrayCountTemp(), nullptr) << c.name;
        EXPECT_EQ(Hopt_WorkArrayPlacementLoop(), l) << c.name;
        Hopt_ClearWorkArrays();
    }
}

TEST_F(WorkArrayCalls, VariableCountGoesToATemporaryInThePreheader)
{
    Loop* l = loop(k(1), COND_LE, t('n'), 1);
    ASSERT_TRUE(Hopt_IsDoFormLoop(l));
    const int32_t before = Hopt_CountStmtsInBBlock(l->LoopPreheader);
    Hopt_PrepareWorkArrays(l);
    EXPECT_FALSE(Hopt_WorkArrayConstCount(nullptr));
    Object* temp = Hopt_WorkArrayCountTemp();
    ASSERT_NE(temp, nullptr);
    ASSERT_EQ(Hopt_CountStmtsInBBlock(l->LoopPreheader), before + 1);
    const ILNode* last = BBlock_GetEndStmt(l->LoopPreheader, 0);
    ILNode* lhs = nullptr;
    ILNode* rhs = nullptr;
    ASSERT_TRUE(Hopt_GetAssignOperands(last, &lhs, &rhs));
    EXPECT_TRUE(Hopt_IsRefOfObject(lhs, temp));
    ASSERT_EQ(IL_Kind(rhs), IL_MAX);
    EXPECT_EQ(int_of(IL_Op(rhs, 2)), 0);
    EXPECT_FALSE(Hopt_IsPerfectlyNestedInParent(l));
    /* the count n - 1 + 1 */
    EXPECT_FALSE(Hopt_GetIntConstValue(IL_Op(rhs, 1), nullptr));
    EXPECT_EQ(IL_Kind(IL_Op(rhs, 1)), IL_ADD);
    EXPECT_TRUE(IL_AnyNode(IL_Op(rhs, 1), [](const ILNode* n) { return Hopt_IsOptVarNode(n); }));
    Hopt_ClearWorkArrays();
}

TEST_F(WorkArrayCalls, AnOuterLoopOfSeveralBlocksIsNotAPlacement)
{
    /* for (i = 0; i < 10; i++) for (j = 0; j < m; j++) a[j] = b[j]: the
     * outer loop's bounds stay, but its body is more than one block */
    graph("A>B B>C B>X C>D D>E D>F E>D F>B");
    statement_tree('A', set('i', k(0)));
    statement_tree('B', test(t('i'), COND_LT, k(10)));
    statement_tree('C', set('j', k(0)));
    statement_tree('D', test(t('j'), COND_LT, t('m')));
    statement_tree('E', IrFixture::binary(IL_ASSIGN, elem('a', 8), elem('b', 4)));
    statement_tree('E', set('j', op(IL_ADD, t('j'), k(1))));
    statement_tree('F', set('i', op(IL_ADD, t('i'), k(1))));
    analyse();
    Hopt_ComputeAllLoopInfo();
    Loop* outer = current_scope->RootLoop->FirstChildLoop;
    ASSERT_NE(outer, nullptr);
    Loop* inner = outer->FirstChildLoop;
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(Hopt_IsDoFormLoop(inner));
    const int32_t before = Hopt_CountStmtsInBBlock(inner->LoopPreheader);
    Hopt_PrepareWorkArrays(inner);
    EXPECT_EQ(Hopt_WorkArrayPlacementLoop(), inner);
    ASSERT_NE(Hopt_WorkArrayCountTemp(), nullptr) << "m - 1 + 1 elements";
    EXPECT_EQ(Hopt_CountStmtsInBBlock(inner->LoopPreheader), before + 1) << "the count set in front of the inner loop";
    EXPECT_FALSE(Hopt_IsPerfectlyNestedInParent(inner));
    Hopt_ClearWorkArrays();
}

TEST_F(WorkArrayCalls, CallsOverThreeArraysTakeSevenArguments)
{
    Loop* l = loop(k(0), COND_LT, k(100), 1);
    Hopt_PrepareWorkArrays(l);
    const char order[] = {'a', 'b', 'c'};
    for (char c : order)
        Hopt_RegisterWorkArray(Get_Object_Of_Symbol(array(c)));
    EXPECT_EQ(Hopt_WorkArrayCount(), 3);
    for (int32_t allocate = 1; allocate >= 0; --allocate) {
        const std::string what = allocate ? "allocate" : "free";
        ILNode* call = Hopt_MakeAutoAllocCall(allocate);
        ASSERT_EQ(IL_Kind(call), IL_LIB_CALL) << what;
        const ILNode* id = IL_Op(call, 2);
        const DictSymbol* routine = IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL);
        ASSERT_NE(routine, nullptr);
        EXPECT_EQ(std::string(routine->Ident->text, (size_t)routine->Ident->length),
                  allocate ? "_tk_autoalloc" : "_tk_autofree");
        const ILNode* list = IL_Op(call, 1);
        ASSERT_EQ(Hopt_CountListElements(list), 7) << what;
        int position = 0;
        for (const ILNode* a = IL_ListFirst(list); a; a = IL_NextElement(a), ++position) {
            const bool is_array = position % 2 == 1;
            EXPECT_EQ(Arg_Flags(a), allocate && is_array ? 7u : 2u) << what << " argument " << position;
            const ILNode* value = IL_Op(a, 1);
            if (position == 0) {
                EXPECT_EQ(int_of(value), 3) << what;
            } else if (is_array) {
                /* newest first: c, b, a */
                const char expected = order[2 - (position - 1) / 2];
                EXPECT_EQ(RP(value)->Object, Get_Object_Of_Symbol(array(expected)->BaseSymbol)) << what << " " << position;
            } else {
                const char expected = order[2 - (position - 2) / 2];
                EXPECT_EQ(int_of(value), 100 * (expected == 'b' ? 4 : 8)) << what << " " << position;
            }
        }
    }
    Hopt_ClearWorkArrays();
}

TEST_F(WorkArrayCalls, TheReleaseStandsWhereOnlyTheLoopLeads)
{
    struct Case {
        const char* name;
        const char* graph;
    } const cases[] = {
        {"the loop's own exit block", "A>E E>B B>C B>D C>B D>X"},
        /* D is also reached when the IF skips the loop: the release goes
         * to the block the analysis puts on the loop's own exit edge, not
         * to D, which would give back a block never taken */
        {"an exit block shared with a path around the loop", "A>E A>D E>B B>C B>D C>B D>X"},
    };
    for (const Case& c : cases) {
        TearDown();
        named.clear();
        arrays.clear();
        SetUp();
        graph(c.graph);
        if (BBlock_NumSucc(block('A')) == 2)
            statement_tree('A', test(t('n'), COND_GT, k(0)));
        statement_tree('E', set('i', k(0)));
        statement_tree('B', test(t('i'), COND_LT, t('n')));
        statement_tree('C', IrFixture::binary(IL_ASSIGN, elem('a', 8), elem('b', 4)));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(1))));
        analyse();
        Hopt_ComputeAllLoopInfo();
        Loop* l = current_scope->RootLoop->FirstChildLoop;
        ASSERT_NE(l, nullptr) << c.name;
        ASSERT_TRUE(Hopt_CanPlaceAutoAllocCalls(l)) << c.name;
        Hopt_PrepareWorkArrays(l);
        Hopt_RegisterWorkArray(Get_Object_Of_Symbol(array('a')));
        Hopt_InsertAutoAllocCalls(l);
        BBlock* exit = Hopt_GetLoopExitBBlock(l);
        ASSERT_EQ(BBlock_NumPred(exit), 1) << c.name;
        EXPECT_EQ(exit->HeadPredList->BBlock_, l->LoopHeader) << c.name;
        EXPECT_EQ(IL_Kind(BBlock_GetEndStmt(exit, 1)), IL_LIB_CALL) << c.name;
        EXPECT_EQ(BBlock_NumSucc(l->LoopPreheader), 1) << c.name;
        EXPECT_EQ(IL_Kind(BBlock_GetEndStmt(l->LoopPreheader, 0)), IL_LIB_CALL) << c.name;
        Hopt_ClearWorkArrays();
    }
}

TEST_F(WorkArrayCalls, CallsStandInThePreheaderAndAtTheExit)
{
    Loop* l = loop(k(1), COND_LE, t('n'), 1);
    Hopt_PrepareWorkArrays(l);
    Hopt_RegisterWorkArray(Get_Object_Of_Symbol(array('a')));
    BBlock* exit = Hopt_GetLoopExitBBlock(l);
    ASSERT_NE(exit, nullptr);
    /* the release goes ahead of what follows the loop */
    Hopt_AppendStmtToBBlock(set('z', k(0)), exit);
    const int32_t at_exit = Hopt_CountStmtsInBBlock(exit);
    Hopt_InsertAutoAllocCalls(l);
    const ILNode* alloc = BBlock_GetEndStmt(l->LoopPreheader, 0);
    const ILNode* release = BBlock_GetEndStmt(exit, 1);
    ASSERT_EQ(IL_Kind(alloc), IL_LIB_CALL);
    ASSERT_EQ(IL_Kind(release), IL_LIB_CALL);
    auto name = [](const ILNode* call) {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL);
        return std::string(s->Ident->text, (size_t)s->Ident->length);
    };
    EXPECT_EQ(name(alloc), "_tk_autoalloc");
    EXPECT_EQ(name(release), "_tk_autofree");
    EXPECT_EQ(Hopt_CountStmtsInBBlock(exit), at_exit + 1);
    Hopt_ClearWorkArrays();
}

TEST_F(WorkArrayCalls, EveryPointerIsTestedBeforeTheLoop)
{
    /* a null pointer from the runtime, whichever array it is, must lead to
     * the copy: one test per array, chained on their taken edges, the
     * others to one block that enters the copy */
    Loop* l = loop(k(0), COND_LT, t('n'), 1);
    BBlock* h = l->LoopHeader;
    BBlock* pre = l->LoopPreheader;
    BBlock* exit = Hopt_GetLoopExitBBlock(l);
    BBlock* copy = Hopt_CopyLoopWithoutWorkArrays(l);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, h);
    EXPECT_TRUE(BBlock_HasEdge(copy, exit)) << "the copy leaves for the loop's exit";
    Hopt_PrepareWorkArrays(l);
    const char order[] = {'a', 'b', 'c'};
    for (char c : order)
        Hopt_RegisterWorkArray(Get_Object_Of_Symbol(array(c)));
    Hopt_InsertAutoAllocCalls(l);
    Hopt_GuardWorkArrayLoop(l, copy);
    EXPECT_EQ(IL_Kind(BBlock_GetEndStmt(pre, 0)), IL_LIB_CALL) << "the allocation comes before the tests";
    ASSERT_EQ(BBlock_NumSucc(pre), 1);
    BBlock* test_block = pre->HeadSuccList->BBlock_;
    BBlock* other = nullptr;
    for (int position = 0; position < 3; ++position) {
        ASSERT_EQ(BBlock_NumSucc(test_block), 2) << "test " << position;
        const ILNode* cond = BBlock_GetEndStmt(test_block, 0);
        ASSERT_EQ(IL_Kind(cond), IL_IF) << "test " << position;
        const ILNode* comp = IL_Op(cond, 1);
        ASSERT_EQ(IL_Kind(comp), IL_COMP) << "test " << position;
        EXPECT_EQ(IL_Word32(comp, 3), 2) << "test " << position << " is pointer != 0";
        /* newest first: c, b, a */
        EXPECT_EQ(RP(IL_Op(comp, 1))->Object, Get_Object_Of_Symbol(array(order[2 - position])->BaseSymbol))
            << "test " << position;
        EXPECT_EQ(int_of(IL_Op(comp, 2)), 0) << "test " << position;
        BBlock* taken = nullptr;
        BBlock* not_taken = nullptr;
        for (const BBlockEdge* e = test_block->HeadSuccList; e; e = e->Next)
            (e->Kind == EDGE_TAKEN ? taken : not_taken) = e->BBlock_;
        ASSERT_NE(taken, nullptr) << "test " << position;
        ASSERT_NE(not_taken, nullptr) << "test " << position;
        if (!other)
            other = not_taken;
        EXPECT_EQ(not_taken, other) << "test " << position << ": one way into the copy";
        if (position < 2)
            EXPECT_NE(taken, h) << "test " << position << " leads to the next test";
        else
            EXPECT_EQ(taken, h) << "the last test leads into the loop";
        test_block = taken;
    }
    ASSERT_EQ(BBlock_NumSucc(other), 1);
    EXPECT_EQ(other->HeadSuccList->BBlock_, copy);
    Hopt_ClearWorkArrays();
}

TEST_F(WorkArrayCalls, ANewDictionaryInTheOldOnesPlaceMakesTheRoutinesAnew)
{
    /* the memory layer gives the next unit's dictionary the header of the
     * one deleted before it: the routines of the first unit must not be
     * taken for the second's, whose declarations would then lack them */
    struct KeepRoot {
        FunctionRecord* const saved = unit_root;
        ~KeepRoot() { unit_root = saved; }
    } keep_root;
    FunctionRecord first{}, second{};
    auto routine_of = [](const ILNode* call) { return IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL); };
    Hopt_ClearWorkArrays();
    unit_root = &first;
    const DictSymbol* alloc = routine_of(Hopt_MakeAutoAllocCall(1));
    EXPECT_EQ(first.ExternSymbolList, alloc);
    EXPECT_EQ(routine_of(Hopt_MakeAutoAllocCall(1)), alloc) << "once per dictionary";

    const MemSection* const old = DictMemSection;
    arrays.clear();
    DeleteMemSection(DictMemSection);
    Dict_ResetState();
    CreateMemSection(&DictMemSection, "&DictMemSection");
    ASSERT_EQ(DictMemSection, old) << "the case needs the header used again";
    /* the unit record may lie where the last one did, too */
    unit = UnitDict{};
    Dict_CurrentUnit = &unit;
    unit_root = &second;
    const DictSymbol* again = routine_of(Hopt_MakeAutoAllocCall(1));
    EXPECT_EQ(second.ExternSymbolList, again) << "the second unit declares its own routine";
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again->Ident->text, (size_t)again->Ident->length), "_tk_autoalloc");
}

} // namespace
