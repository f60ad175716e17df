#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>

#include "IPS_Parallelize/ips_prepara.h"
#include "IPS_Parallelize/ips_queries.h"
#include "Parallelize/par_cost.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IPS_Parallelize/tests/ips_fixture.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "Dict/dict_mgr.h"

namespace {

/* A reference point of the object in a block of the loop, with the block
 * records it hangs from; the reference's flags are given whole. */
struct RefInLoop {
    ExtendedBBlock ext{};
    BBlock b{};
    RefBlock rb{};
    RefPoint point{};
    RefInLoop(Loop* l, Object* o, uint32_t flags)
    {
        ext.BelongingLoop = l;
        b.Ext = &ext;
        rb.BBlock = &b;
        rb.Object = o;
        point.Object = o;
        point.RefBlock = &rb;
        point.RefFlagWord = flags;
    }
    RefInLoop(const RefInLoop&) = delete;
    RefInLoop& operator=(const RefInLoop&) = delete;
};

/* The procedure "proc" of the fixture calls procedures of the framework's
 * call graph through call sites the lookups find by the CALL node. */
struct IpsPreparaTest : IpsFixture {
    std::string dir;
    std::list<DictSymbol> routines;

    void SetUp() override
    {
        IpsFixture::SetUp();
        char pattern[] = "/tmp/ipsprepXXXXXX";
        dir = mkdtemp(pattern);
        setenv("IP_INFO_DIR", dir.c_str(), 1);
        FW_Initialize();
        IPD_Current_Proc = &node;
    }
    void TearDown() override
    {
        FW_TermCommonSection();
        FW_Finalize();
        unsetenv("IP_INFO_DIR");
        std::string cmd = "rm -rf " + dir;
        (void)std::system(cmd.c_str());
        IpsFixture::TearDown();
    }
    /* A callee with a ParProc of the flags, prepared or not, and weight
     * (prepared < 0: no ParProc at all). */
    CG_Node* callee(const char* name, int prepared, uint32_t flags = 0, double weight = 0.0)
    {
        CG_Node* c = FW_CreateCGNode(nullptr, name, nullptr);
        c->type = OPT_PROC;
        if (prepared >= 0) {
            ParProc* p = IPS_GetParProcTable(c);
            p->flags = flags;
            p->IPS_ProcWeight = weight;
            p->prepared_flags = prepared ? IPS_ProcIsPrepared : 0u;
        }
        return c;
    }
    /* A CALL of the callee through a call site of the procedure. */
    ILNode* call(CG_Node* to)
    {
        ILNode* c = binary(IL_CALL, IL_NewNode(IL_ARG_LIST), leaf(IL_ID));
        CGEdge* e = FW_AddEdge(&node, to);
        CGCallSite* s = FW_CreateCallSite(nullptr, e, 1);
        FW_LinkCallSite(s, e);
        s->Mil = c;
        FW_Hash_Enter_CallSite(s);
        return c;
    }
    ILNode* lib_call(const char* name)
    {
        DictSymbol& routine = routines.emplace_back();
        routine.Ident = Dict_NewIdent(name);
        ILNode* id = IL_NewNode(IL_ID);
        IL_SetWord(id, IL_WORD_SYMBOL, (uintptr_t)&routine);
        return binary(IL_LIB_CALL, IL_NewNode(IL_ARG_LIST), id);
    }
};

/* The weight a caller's cost test gives a call: 100.0 for an unknown
 * callee and for a prepared one of weight 0.0; the callee's no-parallel
 * statement is reported, the other flag never written. */
TEST_F(IpsPreparaTest, CalleeWeightsForACallersCost)
{
    const struct {
        const char* name;
        int prepared;
        uint32_t flags;
        double weight, expected;
        int no_parallel;
    } cases[] = {
        {"unknown", -1, 0, 0.0, 100.0, 0},
        {"prepared_zero", 1, 0, 0.0, 100.0, 0},
        {"unprepared_zero", 0, 0, 0.0, 0.0, 0},
        {"weighed", 1, 0, 37.5, 37.5, 0},
        {"blocking", 1, ParProc::no_parallel_stmt, 12.0, 12.0, 1},
        {"all_blocking", 1, ParProc::all_no_parallel_stmt, 8.0, 8.0, 0},
    };
    for (const auto& t : cases) {
        ILNode* c = call(callee(t.name, t.prepared, t.flags, t.weight));
        int no_parallel = 0, all_no_parallel = 7;
        EXPECT_DOUBLE_EQ(IPS_CalleeWeight(c, &no_parallel, &all_no_parallel), t.expected) << t.name;
        EXPECT_EQ(no_parallel, t.no_parallel) << t.name;
        EXPECT_EQ(all_no_parallel, 7) << t.name;
    }
    int a = 0, b = 0;
    ILNode* c = call(callee("checked", 1));
    EXPECT_EXIT(IPS_CalleeWeight(nullptr, &a, &b), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_CalleeWeight(c, nullptr, &b), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_CalleeWeight(c, &a, nullptr), ::testing::ExitedWithCode(11), "");
}

/* Which trees forbid running the procedure in a parallel loop (first
 * search), and which forbid it for every loop around it (second search). */
TEST_F(IpsPreparaTest, NoParallelStatementsByTheirTrees)
{
    struct Case {
        const char* name;
        ILNode* tree;
        bool no_parallel, all_no_parallel;
    };
    const Case cases[] = {
        {"call of an unknown callee", call(callee("u", -1)), true, true},
        {"call of a clean callee", call(callee("c", 1)), false, false},
        {"call of a callee with a no-parallel statement", call(callee("n", 1, ParProc::no_parallel_stmt)), true,
         false},
        {"call of an all-no-parallel callee", call(callee("a", 1, ParProc::all_no_parallel_stmt)), false, true},
        {"known intrinsic", lib_call("_tk_sqrt"), false, false},
        {"unknown library routine", lib_call("_tk_fio"), true, false},
        {"structure constructor below an operand",
         binary(IL_ASSIGN, leaf(IL_TEMP), binary(IL_ADD, leaf(IL_TEMP), leaf(IL_STRUCT_CONSTRUCT))), true, false},
        {"unknown call as an operand", binary(IL_ASSIGN, leaf(IL_TEMP), call(callee("v", -1))), true, true},
        {"plain arithmetic", binary(IL_ASSIGN, leaf(IL_TEMP), binary(IL_MUL, leaf(IL_TEMP), leaf(IL_TEMP))), false,
         false},
    };
    for (const Case& t : cases) {
        EXPECT_EQ(IPS_IsNoParallelExpr(t.tree), t.no_parallel) << t.name;
        EXPECT_EQ(IPS_IsAllNoParallelExpr(t.tree), t.all_no_parallel) << t.name;
    }
    /* a CALL without a call site (through a pointer) has no callee to ask:
     * it is unknown */
    ILNode* loose = binary(IL_CALL, IL_NewNode(IL_ARG_LIST), leaf(IL_ID));
    EXPECT_EQ(IPS_CalleeOfCall(loose), nullptr);
    EXPECT_TRUE(IPS_IsNoParallelExpr(loose));
    EXPECT_TRUE(IPS_IsAllNoParallelExpr(loose));
    EXPECT_EXIT(IPS_CalleeOfCall(leaf(IL_TEMP)), ::testing::ExitedWithCode(11), "");
}

/* In a loop the interprocedural parallelization decides, a call costs its
 * callee's weight and blocks the loop only when its callee does; a callee
 * outside the program blocks as a call does when the loop is tested by
 * itself.  A callee of the program counts as optimizable. */
TEST_F(IpsPreparaTest, CallsCostTheirCalleesAndBlockOnlyWhenTheyDo)
{
    const struct {
        const char* name;
        int prepared;
        uint32_t flags;
        double weight, cost;
        uint32_t blocks;
    } cases[] = {
        {"unknown", -1, 0, 0.0, 100.0, PAR_STMT_BLOCKS | PAR_STMT_BLOCKS_ALL},
        {"clean", 1, 0, 37.5, 37.5, 0},
        {"no-parallel statement", 1, ParProc::no_parallel_stmt, 12.0, 12.0, PAR_STMT_BLOCKS | PAR_STMT_BLOCKS_ALL},
        {"all-no-parallel statement", 1, ParProc::all_no_parallel_stmt, 8.0, 8.0,
         PAR_STMT_BLOCKS | PAR_STMT_BLOCKS_ALL},
    };
    int32_t number = 1;
    for (const auto& t : cases) {
        Loop* r = root();
        Loop* l = cfs_loop(r, number, number * 10);
        ++number;
        IPS_BuildLoopTables(r);
        ILNode* c = call(callee(t.name, t.prepared, t.flags, t.weight));
        uint32_t kinds = 0, flags = 0;
        EXPECT_DOUBLE_EQ(Par_StmtCost(c, l, &kinds, &flags), t.cost) << t.name;
        EXPECT_EQ(flags, t.blocks) << t.name;
        EXPECT_EQ(kinds, (uint32_t)PAR_STMT_CALL) << t.name;
        EXPECT_TRUE(IPS_CalleeIsOptimizable(c)) << t.name;
        /* the same call in a loop tested by itself blocks, at the fixed cost */
        Par_LoopInfo(l)->flags |= IntraParLoopInfo::tested_locally;
        flags = 0;
        EXPECT_DOUBLE_EQ(Par_StmtCost(c, l, &kinds, &flags), 100.0) << t.name;
        EXPECT_EQ(flags, (uint32_t)(PAR_STMT_BLOCKS | PAR_STMT_BLOCKS_ALL)) << t.name;
    }
    CG_Node* outside = callee("outside", 1);
    outside->type = NO_OPT_PROC;
    EXPECT_FALSE(IPS_CalleeIsOptimizable(call(outside)));
    EXPECT_FALSE(IPS_CalleeIsOptimizable(lib_call("_tk_sqrt")));
    EXPECT_FALSE(IPS_CalleeIsOptimizable(binary(IL_CALL, IL_NewNode(IL_ARG_LIST), leaf(IL_ID)))) << "through a pointer";
}

/* A reduction across calls: a call whose callee is unknown, outside the
 * program or blocking keeps the variable from being one, and the blocking
 * callee marks the loop; a variable no call reaches keeps the loop's own
 * kind.
 * The answer is 0 with kind 0, or 1 with the common kind. */
TEST_F(IpsPreparaTest, CallsShareTheVariablesReductionKind)
{
    struct Case {
        const char* name;
        int prepared; /* -1: a call through a pointer, -2: a library call */
        uint32_t flags;
        bool passed; /* the variable is an argument of the call */
        int32_t own_kind;
        int answer;
        int32_t kind;
        uint32_t loop_marks, var_marks;
    };
    const uint32_t loop_marks = IPS_CalleeNotAnalysed | IPS_CalleeNoParallelStmt | IPS_CalleeAllNoParallelStmt |
                                IPS_CallNonReductionRef;
    const uint32_t var_marks = IPS_ParVarInfo::IPS_NonReductionRefInCallee;
    const Case cases[] = {
        {"not passed", 1, 0, false, REDUCTION_SUM, 1, REDUCTION_SUM, 0, 0},
        {"through a pointer", -1, 0, true, REDUCTION_SUM, 0, 0, 0, 0},
        {"blocking callee", 1, ParProc::no_parallel_stmt, true, REDUCTION_SUM, 0, 0, IPS_CalleeNoParallelStmt, 0},
        {"library call", -2, 0, true, REDUCTION_SUM, 0, 0, 0, 0},
        {"blocking callee, not a reduction of the loop", 1, ParProc::all_no_parallel_stmt, true, SERIAL, 0, 0,
         IPS_CalleeAllNoParallelStmt, 0},
    };
    int32_t number = 1;
    for (const Case& t : cases) {
        Loop* r = root();
        Loop* l = cfs_loop(r, number, number * 10);
        ++number;
        IPS_BuildLoopTables(r);
        static IP_Object ip;
        ip = IP_Object{};
        ip.Key.Location = IPD_LOC_STACK;
        ip.Key.Scope = IPD_SCOPE_PROC;
        Object o{};
        o.Kind = OBJ_SCALAR;
        o.IP_Object = &ip;
        ParVarInfo v{};
        v.object = &o;
        v.var_type = t.own_kind;
        IPS_ParVarInfo* V = IPS_AddParVarInfo(l, &v);
        ASSERT_NE(V, nullptr) << t.name;
        RefInLoop in_loop(l, &o, (uint32_t)REF_DEFINE_AND_USE | ((uint32_t)DUMMY_REF << RF_TypeShift));
        RefBlock& rb = in_loop.rb;
        RefPoint& point = in_loop.point;
        ILNode* c = t.prepared == -1   ? binary(IL_CALL, IL_NewNode(IL_ARG_LIST), leaf(IL_ID))
                    : t.prepared == -2 ? lib_call("_tk_sqrt")
                                       : call(callee(t.name, t.prepared, t.flags, 10.0));
        /* the call stands in the loop's block */
        ILNode* stmts = IL_NewNode(IL_STMT_LIST);
        IL_SetWordPtr(stmts, IL_WORD_BBLOCK, &in_loop.b);
        IL_SetParent(c, stmts);
        ILNode* dummy = IL_NewNode(IL_OPT_ID);
        IL_SetWordPtr(dummy, IL_WORD_REFPOINT, &point);
        IL_SetOp(c, 3, dummy);
        IL_SetParent(dummy, c);
        if (t.passed) {
            rb.FirstRefPoint = rb.LastRefPoint = dummy;
            o.RefBlocks = &rb;
        }
        int32_t kind = t.own_kind;
        EXPECT_EQ(IPS_CallReductionKind(&v, l, &kind), t.answer) << t.name;
        EXPECT_EQ(kind, t.kind) << t.name;
        EXPECT_EQ(IPS_GetParLoop(l)->flags & loop_marks, t.loop_marks) << t.name;
        EXPECT_EQ(V->flags & var_marks, t.var_marks) << t.name;
    }
}

/* The callee blocks the loop, and the loop's record says why: only the
 * first reason that applies. */
TEST_F(IpsPreparaTest, BlockingCalleesMarkTheLoop)
{
    const struct {
        const char* name;
        int prepared;
        uint32_t flags;
        bool blocks;
        uint32_t reason;
    } cases[] = {
        {"unknown", -1, 0, true, IPS_CalleeNotAnalysed},
        {"both", 1, ParProc::no_parallel_stmt | ParProc::all_no_parallel_stmt, true, IPS_CalleeNoParallelStmt},
        {"all", 1, ParProc::all_no_parallel_stmt, true, IPS_CalleeAllNoParallelStmt},
        {"clean", 1, 0, false, 0},
    };
    int32_t number = 1;
    for (const auto& t : cases) {
        Loop* r = root();
        Loop* l = cfs_loop(r, number, number * 10);
        ++number;
        IPS_BuildLoopTables(r);
        ILNode* c = call(callee(t.name, t.prepared, t.flags));
        EXPECT_EQ(IPS_CheckCalleeBlocks(c, l), t.blocks) << t.name;
        const uint32_t reasons = IPS_CalleeNotAnalysed | IPS_CalleeNoParallelStmt | IPS_CalleeAllNoParallelStmt;
        EXPECT_EQ(IPS_GetParLoop(l)->flags & reasons, t.reason) << t.name;
    }
}

/* A SAVE variable is a static of procedure scope. */
TEST_F(IpsPreparaTest, SaveVariablesAreStaticsOfAProcedure)
{
    const struct {
        int32_t location, scope;
        bool save;
    } cases[] = {
        {IPD_LOC_STATIC, IPD_SCOPE_PROC, true},
        {IPD_LOC_STATIC, IPD_SCOPE_FILE, false},
        {IPD_LOC_STATIC, IPD_SCOPE_PROGRAM, false},
        {IPD_LOC_STACK, IPD_SCOPE_PROC, false},
    };
    for (const auto& t : cases) {
        IP_Object o{};
        o.Key.Location = t.location;
        o.Key.Scope = t.scope;
        EXPECT_EQ(IPS_IsSaveVariable(&o), t.save) << t.location << " " << t.scope;
    }
    EXPECT_EXIT(IPS_IsSaveVariable(nullptr), ::testing::ExitedWithCode(11), "");
}

/* A new summary joins the one it overlaps when the kinds agree; two kinds
 * for one variable make both sets one non-reduction entry. */
TEST_F(IpsPreparaTest, ReductionSummariesMergeByKind)
{
    IP_Object x{}, y{}, z{};
    auto list = [](std::initializer_list<IP_Object*> objects) {
        IPD_List* l = IPD_New_List(IPS_ListSection());
        for (IP_Object* o : objects)
            IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(o));
        return l;
    };
    auto summary = [](IPD_List* objects, int32_t kind) {
        auto* s = static_cast<IPS_ReductionSummary*>(AllocSectionMemZero(IPS_InCoreSection(), (int32_t)sizeof(IPS_ReductionSummary)));
        s->objects = objects;
        s->kind = kind;
        s->made = 1;
        return s;
    };
    ParProc proc{};
    IPS_ReductionSummary* sum = summary(list({&x}), REDUCTION_SUM);
    IPS_MergeReductionSummary(&proc, sum, nullptr);
    ASSERT_EQ(proc.reduction_summaries, sum) << "no overlap: pushed";
    IPS_ReductionSummary* max = summary(list({&z}), REDUCTION_MAX);
    IPS_MergeReductionSummary(&proc, max, nullptr);
    ASSERT_EQ(proc.reduction_summaries, max);
    ASSERT_EQ(max->next, sum);

    IPS_ReductionSummary* more = summary(list({&x, &y}), REDUCTION_SUM);
    EXPECT_TRUE(IPS_ListsIntersect(more->objects, sum->objects));
    IPS_MergeReductionSummary(&proc, more, sum);
    EXPECT_EQ(sum->objects->count, 2) << "same kind: the sets join";
    EXPECT_EQ(more->objects, nullptr) << "the new summary is cleared";
    EXPECT_EQ(proc.non_reduction_refs, nullptr);

    IPS_ReductionSummary* product = summary(list({&y}), REDUCTION_PRODUCT);
    IPS_MergeReductionSummary(&proc, product, sum);
    ASSERT_NE(proc.non_reduction_refs, nullptr) << "another kind: a non-reduction entry";
    const IPD_List* both = proc.non_reduction_refs->objects;
    EXPECT_EQ(both->count, 2);
    EXPECT_TRUE(IPD_List_Member(both, reinterpret_cast<uintptr_t>(&x)));
    EXPECT_TRUE(IPD_List_Member(both, reinterpret_cast<uintptr_t>(&y)));
    ASSERT_EQ(proc.reduction_summaries, max) << "the old summary is unlinked";
    EXPECT_EQ(max->next, nullptr);
    EXPECT_EQ(product->objects, nullptr);

    EXPECT_FALSE(IPS_ListsIntersect(list({&x}), list({&z})));
    EXPECT_FALSE(IPS_ListsIntersect(list({}), list({&z})));
}

} // namespace

/* A variable counts as only passed to the calls of a loop nest when each of
 * its references is a call's dummy reference, an argument or a subscript
 * inside an argument; an assignment anywhere in the nest, or an alias
 * reference through a may, must or static alias, says no. */
TEST_F(IpsPreparaTest, OnlyArgumentReferencesCountAsPassedToTheCalls)
{
    enum Parent { ARGUMENT, SUBSCRIPT_IN_ARGUMENT, ASSIGNMENT, NO_PARENT };
    const struct {
        const char* name;
        int32_t type;
        Parent parent;
        uint32_t alias_flags; /* of the Object an alias reference's chain reaches; ~0: no chain */
        bool inner;           /* the reference lies in the inner loop */
        bool only_arguments;
    } cases[] = {
        {"an argument", TRUE_REF, ARGUMENT, ~0u, false, true},
        {"a subscript inside an argument", TRUE_REF, SUBSCRIPT_IN_ARGUMENT, ~0u, false, true},
        {"assigned", TRUE_REF, ASSIGNMENT, ~0u, false, false},
        {"assigned in the inner loop", TRUE_REF, ASSIGNMENT, ~0u, true, false},
        {"an argument in the inner loop", TRUE_REF, ARGUMENT, ~0u, true, true},
        {"a call's dummy reference", DUMMY_REF, ASSIGNMENT, ~0u, false, true},
        {"a reference without a parent", TRUE_REF, NO_PARENT, ~0u, false, true},
        {"alias reference through a may alias", ALIAS_REF, ARGUMENT, ALIAS_MAY, false, false},
        {"alias reference through a must alias", ALIAS_REF, ARGUMENT, ALIAS_MUST, false, false},
        {"alias reference through a static alias", ALIAS_REF, ARGUMENT, ALIAS_STATIC, false, false},
        {"alias reference through another alias", ALIAS_REF, ARGUMENT, 0, false, true},
    };
    for (const auto& t : cases) {
        Loop* l = loop();
        Loop* inner = loop(l);
        Object o{};
        RefInLoop in_loop(t.inner ? inner : l, &o, (uint32_t)REF_USE | ((uint32_t)t.type << RF_TypeShift));
        RefBlock& rb = in_loop.rb;
        RefPoint& point = in_loop.point;
        ILNode* ref = IL_NewNode(IL_OPT_ID);
        IL_SetWordPtr(ref, IL_WORD_REFPOINT, &point);
        ILNode* arg = IL_NewNode(IL_ARG);
        if (t.parent == ARGUMENT) {
            IL_SetParent(ref, arg);
        } else if (t.parent == SUBSCRIPT_IN_ARGUMENT) {
            ILNode* sub = IL_NewNode(IL_SUBSCRIPT_INDEX);
            IL_SetParent(sub, arg);
            IL_SetParent(ref, sub);
        } else if (t.parent == ASSIGNMENT) {
            IL_SetParent(ref, IL_NewNode(IL_ASSIGN));
        }
        /* the alias reference's chain: another Object's reference, and round */
        Object other{};
        AliasEntry first_alias{};
        RefPoint other_point{};
        ILNode* other_ref = IL_NewNode(IL_OPT_ID);
        if (t.alias_flags != ~0u) {
            first_alias.AliasFlags = t.alias_flags;
            first_alias.AliasFlags2 = t.alias_flags ? 0 : ALIAS_IMPLICIT;
            other.AliasObjects = &first_alias;
            other_point.Object = &other;
            IL_SetWordPtr(other_ref, IL_WORD_REFPOINT, &other_point);
            point.AliasChain = other_ref;
            other_point.AliasChain = ref;
        }
        rb.FirstRefPoint = rb.LastRefPoint = ref;
        o.RefBlocks = &rb;
        EXPECT_EQ(IPS_RefsOnlyAsArguments(l, &o), t.only_arguments) << t.name;
        EXPECT_EQ(IPS_IsFlaggedAliasRef(ref), t.type == ALIAS_REF && t.alias_flags != 0) << t.name;
    }
}
