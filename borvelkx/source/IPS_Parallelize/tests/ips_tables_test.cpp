#include <gtest/gtest.h>

#include <vector>

#include "ips_fixture.h"
#include "BackMain/function_record.h"
#include <cstdio>
#include <string>

#include "Dict/dict_mgr.h"
#include "IPS_Parallelize/ips_decision.h"
#include "IPS_Parallelize/ips_dump.h"
#include "IPS_Parallelize/ips_entry.h"
#include "IPS_Parallelize/ips_ppt.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "IPS_Parallelize/ips_queries.h"

namespace {

struct IpsTablesTest : IpsFixture {
    /* The classes of the loop's groups in list order, and each group's
     * variables by their parallelizer records. */
    static std::vector<int32_t> classes(const IPS_ParLoop* r)
    {
        std::vector<int32_t> out;
        for (const IPS_ParVarGroup* g = r->IPS_ParObjectList; g; g = g->next)
            out.push_back(g->var_type);
        return out;
    }
    static std::vector<const ParVarInfo*> members(const IPS_ParLoop* r, int32_t var_type)
    {
        std::vector<const ParVarInfo*> out;
        for (const IPS_ParVarGroup* g = r->IPS_ParObjectList; g; g = g->next)
            if (g->var_type == var_type)
                for (const IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType)
                    out.push_back(v->Par_Object);
        return out;
    }
    /* A loop of its own with its tables built and the variables added to
     * its record in order. */
    template <size_t N> Loop* loop_with(ParVarInfo (&vars)[N])
    {
        Loop* r = root();
        Loop* a = cfs_loop(r, 1, 3);
        IPS_BuildLoopTables(r);
        for (ParVarInfo& p : vars)
            IPS_AddParVarInfo(a, &p);
        return a;
    }
};

/* The procedure loop comes first and counts every record made before it;
 * loop records take the loop's number and are chained in creation order;
 * the scope root hangs under the procedure loop. */
TEST_F(IpsTablesTest, LoopTablesAreNumberedAndChained)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 5);
    Loop* b = cfs_loop(a, 2, 7);
    Loop* c = cfs_loop(r, 3, 9);
    node.is_main = 1;
    IPS_BuildLoopTables(r);
    const ParProc* proc = IPS_CurrentParProc();
    ASSERT_NE(proc, nullptr);
    IPS_ParLoop* pl = proc->IPS_ProcLoop;
    ASSERT_NE(pl, nullptr);
    EXPECT_EQ(pl->IPS_ParLoopNumber, 1);
    EXPECT_EQ(pl->IPS_LineNumber, -1);
    EXPECT_EQ(pl->SourceLineNumber, -1);
    EXPECT_EQ(pl->IPS_CFS_Serial_No_In_DFN, -1);
    EXPECT_EQ(pl->flags, (uint32_t)IPS_IsInMain);

    const struct {
        Loop* loop;
        int32_t number, line, serial;
        uint32_t flags;
    } cases[] = {{r, 0, 0, -1, IPS_IsInMain | IPS_IsDummyLoop},
                 {a, 1, 5, 10, IPS_IsInMain},
                 {b, 2, 7, 20, IPS_IsInMain},
                 {c, 3, 9, 30, IPS_IsInMain}};
    IPS_ParLoop* expected_prev = pl;
    for (const auto& t : cases) {
        IPS_ParLoop* rec = IPS_GetParLoop(t.loop);
        ASSERT_NE(rec, nullptr) << t.number;
        EXPECT_EQ(rec, Par_LoopInfo(t.loop)->ips_loop) << t.number;
        EXPECT_EQ(rec->Loop_, t.loop);
        EXPECT_EQ(rec->IPS_ParLoopNumber, t.number);
        EXPECT_EQ(rec->IPS_LineNumber, t.line);
        EXPECT_EQ(rec->IPS_CFS_Serial_No_In_DFN, t.serial) << t.number;
        EXPECT_EQ(rec->flags, t.flags) << t.number;
        EXPECT_EQ(rec->IPS_CG_node, &node);
        EXPECT_EQ(expected_prev->IPS_NextLoopInFunc, rec) << "pre-order creation chain at loop " << t.number;
        if (rec->CFS_LoopTable) {
            EXPECT_EQ(rec->CFS_LoopTable->ips_loop, rec);
        }
        expected_prev = rec;
    }
    EXPECT_EQ(pl->IPS_DummyLoopChain, IPS_GetParLoop(r));
    EXPECT_EQ(IPS_GetParLoop(r)->IPS_NextDummyLoop, nullptr);

    /* a second procedure's procedure loop counts the five records before it */
    CG_Node other{};
    char other_name[] = "g";
    enter(&other, other_name);
    IPS_ParLoop* second = IPS_NewParLoop(nullptr, IPS_GetParProcTable(&other), 1);
    EXPECT_EQ(second->IPS_ParLoopNumber, 6);
    EXPECT_EQ(second->flags, 0u);
    EXPECT_EQ(IPS_NewParLoop(nullptr, IPS_GetParProcTable(&other), 1), second) << "made once";
    EXPECT_EQ(expected_prev->IPS_NextLoopInFunc, nullptr) << "another procedure starts its own chain";
}

/* Without the link through IntraParLoopInfo the record is found in the CFS by
 * statement and loop number, the first in CFS order winning. */
TEST_F(IpsTablesTest, LoopRecordsAreFoundAgainByStatementAndNumber)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 4, 11);
    Loop* b = cfs_loop(r, 4, 11);
    IPS_BuildLoopTables(r);
    IPS_ParLoop* first = IPS_GetParLoop(a);
    Par_LoopInfo(a)->ips_loop = nullptr;
    Par_LoopInfo(b)->ips_loop = nullptr;
    EXPECT_EQ(IPS_GetParLoop(a), first);
    EXPECT_EQ(IPS_GetParLoop(b), first);
    Loop* stranger = loop(r);
    stranger->LoopNumber = 5;
    stranger->StatementNum = 11;
    EXPECT_EXIT(IPS_GetParLoop(stranger), ::testing::ExitedWithCode(11), "") << "no record";
    Par_LoopInfo(r)->ips_loop = nullptr;
    EXPECT_EQ(IPS_GetParLoop(r), IPS_CurrentParProc()->IPS_ProcLoop->IPS_DummyLoopChain);
}

/* Broken preconditions of the constructors and lookups end the compilation. */
TEST_F(IpsTablesTest, BadRequestsAreInternalErrors)
{
    Loop* r = root();
    Loop* uncharted = loop(r);
    ParProc* proc = IPS_CurrentParProc();
    EXPECT_EXIT(IPS_GetParProcTable(nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_NewParLoop(r, proc, 1), ::testing::ExitedWithCode(11), "") << "procedure loop with a loop";
    EXPECT_EXIT(IPS_NewParLoop(nullptr, nullptr, 1), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_NewParLoop(r, proc, 0), ::testing::ExitedWithCode(11), "") << "loop record with a ParProc";
    IPS_NewParLoop(nullptr, proc, 1);
    EXPECT_EXIT(IPS_NewParLoop(uncharted, nullptr, 0), ::testing::ExitedWithCode(11), "") << "no CFS loop record";
    EXPECT_EXIT(IPS_NewParVarGroup(nullptr, SHARED), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_GetCFSInfo(&node, "IPA"), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_GetCFSInfo(&node, nullptr), ::testing::ExitedWithCode(11), "");
    proc->IPS_CFSInfo = nullptr;
    Par_IpsPass = PAR_IPS_PPT;
    EXPECT_EXIT(IPS_GetCFSInfo(&node, "IPS"), ::testing::ExitedWithCode(11), "") << "made outside the first pass";
    IPS_MappedObjectTable m{};
    m.IP_Object_UNION = IPD_New_List(IPS_InCoreSection());
    EXPECT_EXIT(IPS_DeleteMappedObjectTable(&m), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_DeleteMappedObjectTable(nullptr), ::testing::ExitedWithCode(11), "");
    IPS_CallSiteListTable s{};
    s.objects = &m;
    EXPECT_EXIT(IPS_DeleteCallSiteListTable(&s), ::testing::ExitedWithCode(11), "");
    node.type = NO_OPT_PROC;
    EXPECT_EXIT(IPS_CurrentCGNode(&node), ::testing::ExitedWithCode(11), "");
}

/* A variable of a loop is found in the loop's own procedure directly, and
 * from a callee through the objects that the call maps reach (intersection
 * or union), only under the loop that made the map. */
TEST_F(IpsTablesTest, VariablesAreFoundThroughTheCallMaps)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);
    IP_Object own{}, narrow{}, wide{};
    Object object{};
    object.IP_Object = &own;
    ParVarInfo v{};
    v.object = &object;
    v.var_type = PRIVATE;
    IPS_ParVarInfo* iv = IPS_AddParVarInfo(a, &v);
    IPS_ParLoop* rec = IPS_GetParLoop(a);
    int32_t t = -1;
    EXPECT_EQ(IPS_FindParVarInfoThroughCalls(rec, &own, &node, &t), iv);
    EXPECT_EQ(t, PRIVATE);
    EXPECT_EQ(IPS_FindParVarInfoThroughCalls(rec, &narrow, &node, &t), nullptr);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(IPS_GetParVarInfoOfObject(a, &object), iv);

    node.dfn = 1;
    CG_Node callee{};
    char callee_name[] = "callee";
    callee.dfn = 2;
    enter(&callee, callee_name);
    IPD_List* inter = IPD_New_List(IPS_InCoreSection());
    IPD_List* uni = IPD_New_List(IPS_InCoreSection());
    IPD_List_Insert_Sorted(inter, (uintptr_t)&narrow);
    IPD_List_Insert_Sorted(uni, (uintptr_t)&narrow);
    IPD_List_Insert_Sorted(uni, (uintptr_t)&wide);
    IPS_MappedObjectTable map{nullptr, &own, inter, uni, 0};
    IPS_CallSiteListTable site{nullptr, nullptr, &map};
    IPS_ParLoop other_loop{};
    IPS_CallerLoop under_other{nullptr, &other_loop, &site};
    IPS_CallerLoop under_rec{&under_other, rec, &site};
    IPS_GetParProcTable(&callee)->IPS_CallerLoopList = &under_other;
    EXPECT_EQ(IPS_FindParVarInfoThroughCalls(rec, &narrow, &callee, &t), nullptr) << "mapped under another loop";
    IPS_GetParProcTable(&callee)->IPS_CallerLoopList = &under_rec;
    const struct {
        IP_Object* object;
        bool by_intersection, by_union;
    } cases[] = {{&narrow, true, true}, {&wide, false, true}, {&own, false, false}};
    for (const auto& c : cases) {
        t = -1;
        EXPECT_EQ(IPS_FindParVarInfoThroughCalls(rec, c.object, &callee, &t) == iv, c.by_intersection);
        EXPECT_EQ(t, c.by_intersection ? PRIVATE : 0);
        EXPECT_EQ(IPS_FindParVarTypeByUnion(rec, c.object, &callee, &t), c.by_union);
    }
    callee.dfn = 1;
    EXPECT_EXIT(IPS_FindParVarInfoThroughCalls(rec, &narrow, &callee, &t), ::testing::ExitedWithCode(11), "")
        << "a caller numbered after its callee";
    EXPECT_EXIT(IPS_FindParVarInfoThroughCalls(rec, nullptr, &callee, &t), ::testing::ExitedWithCode(11), "");
}

/* A new record has only IPS_Has_ParVarInfo, no regions, mask number -1,
 * and joins the group of its class at the end. */
TEST_F(IpsTablesTest, VariablesJoinTheGroupOfTheirClass)
{
    ParVarInfo v[3]{};
    v[0].var_type = SHARED;
    v[1].var_type = PRIVATE;
    v[2].var_type = SHARED;
    Loop* a = loop_with(v);
    IPS_ParLoop* rec = IPS_GetParLoop(a);
    EXPECT_EQ(classes(rec), (std::vector<int32_t>{SHARED, PRIVATE}));
    EXPECT_EQ(members(rec, SHARED), (std::vector<const ParVarInfo*>{&v[0], &v[2]}));
    const IPS_ParVarInfo* first = rec->IPS_ParObjectList->first;
    EXPECT_EQ(first->flags, (uint32_t)IPS_ParVarInfo::IPS_Has_ParVarInfo);
    EXPECT_EQ(first->ResultMaskSymbolNo, -1);
    EXPECT_EQ(first->ParLoop, rec);
    EXPECT_EQ(first->IPS_Exposed_Array_Region, nullptr);
    EXPECT_EQ(first->PrivCom, nullptr);
    Par_IpsPass = PAR_IPS_PPT;
    EXPECT_EQ(IPS_AddParVarInfo(a, &v[0]), nullptr) << "made in the first pass only";
    Par_IpsPass = PAR_IPS_RDFN;
    EXPECT_EXIT(IPS_AddParVarInfo(a, nullptr), ::testing::ExitedWithCode(11), "");
}

/* Regrouping after a new test: every class that appears anew gets its
 * group at the end in the order 0,1,2,4,5,8,9,6,7,10,11,12,3; a group that
 * loses all its variables stays, empty; order within a group is kept. */
TEST_F(IpsTablesTest, RegroupingAppendsNewClassesInTheirOrder)
{
    ParVarInfo v[14]{};
    for (ParVarInfo& p : v)
        p.var_type = PRIVATE;
    Loop* a = loop_with(v);
    IPS_ParLoop* rec = IPS_GetParLoop(a);
    /* every class once, written from the highest down, the last two both SERIAL */
    for (int i = 0; i <= 12; ++i)
        v[i].var_type = 12 - i;
    v[13].var_type = SERIAL;
    IPS_RegroupParVarInfo(a);
    EXPECT_EQ(classes(rec), (std::vector<int32_t>{PRIVATE, 0, 1, 4, 5, 8, 9, 6, 7, 10, 11, 12, 3}));
    EXPECT_EQ(members(rec, PRIVATE), (std::vector<const ParVarInfo*>{&v[10]}));
    EXPECT_EQ(members(rec, SERIAL), (std::vector<const ParVarInfo*>{&v[12], &v[13]})) << "walk order kept";
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(members(rec, 12 - i), (std::vector<const ParVarInfo*>{&v[i]})) << "class " << 12 - i;

    /* nothing moves: same groups, same order, none made */
    IPS_RegroupParVarInfo(a);
    EXPECT_EQ(classes(rec).size(), 13u);
    EXPECT_EQ(members(rec, SERIAL), (std::vector<const ParVarInfo*>{&v[12], &v[13]}));

    /* the private one turns serial: its group stays, empty */
    v[10].var_type = SERIAL;
    IPS_RegroupParVarInfo(a);
    EXPECT_EQ(classes(rec).size(), 13u);
    EXPECT_TRUE(members(rec, PRIVATE).empty());
    EXPECT_EQ(members(rec, SERIAL), (std::vector<const ParVarInfo*>{&v[10], &v[12], &v[13]}));

    v[0].var_type = 13;
    EXPECT_EXIT(IPS_RegroupParVarInfo(a), ::testing::ExitedWithCode(11), "") << "class out of range";
}

/* Regrouping copies the loop's verdict and the value needs, and takes the
 * carried dependence of a serial scalar, leaving an array's alone. */
TEST_F(IpsTablesTest, RegroupingRefreshesTheFlags)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);
    Object scalar{}, array{};
    scalar.Kind = OBJ_SCALAR;
    array.Kind = OBJ_ARRAY;
    IP_Object ip_scalar{}, ip_array{};
    scalar.IP_Object = &ip_scalar;
    array.IP_Object = &ip_array;
    ParVarInfo s{}, arr{};
    s.object = &scalar;
    arr.object = &array;
    IPS_ParVarInfo* is = IPS_AddParVarInfo(a, &s);
    IPS_ParVarInfo* ia = IPS_AddParVarInfo(a, &arr);
    EXPECT_EQ(is->IPObject, &ip_scalar);
    ia->flags |= IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep;
    s.flags = ParVarInfo::need_init_value | ParVarInfo::need_conditional_final_value | ParVarInfo::has_carried_dep;
    arr.flags = ParVarInfo::need_final_value;
    Par_LoopInfo(a)->flags |= IntraParLoopInfo::is_parallelizable;
    IPS_RegroupParVarInfo(a);
    IPS_ParLoop* rec = IPS_GetParLoop(a);
    EXPECT_TRUE(rec->flags & IPS_IsParallelizable);
    EXPECT_EQ(is->flags, IPS_ParVarInfo::IPS_Has_ParVarInfo | IPS_ParVarInfo::IPS_NeedInitValue |
                             IPS_ParVarInfo::IPS_NeedConditionalFinalValue |
                             IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep);
    EXPECT_EQ(ia->flags, IPS_ParVarInfo::IPS_Has_ParVarInfo | IPS_ParVarInfo::IPS_NeedFinalValue |
                             IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep)
        << "an array keeps its carried dependence";
    s.flags = 0;
    s.var_type = SHARED;
    is->flags |= IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep;
    Par_LoopInfo(a)->flags &= ~IntraParLoopInfo::is_parallelizable;
    IPS_RegroupParVarInfo(a);
    EXPECT_FALSE(rec->flags & IPS_IsParallelizable);
    EXPECT_EQ(is->flags, IPS_ParVarInfo::IPS_Has_ParVarInfo | IPS_ParVarInfo::IPS_Has_Loop_Carried_Flow_Dep)
        << "only a serial scalar takes the dependence";
    s.var_type = SERIAL;
    IPS_RegroupParVarInfo(a);
    EXPECT_EQ(is->flags, (uint32_t)IPS_ParVarInfo::IPS_Has_ParVarInfo);
}

} // namespace

/* The first pass's walk reaches every loop of the scope: each sibling of a
 * list and the loops nested in each; a scope root and a loop the candidate
 * test rejects are marked not parallel without a test. */
TEST_F(IpsTablesTest, TheLoopListWalkMarksEverySiblingAndNestedLoop)
{
    Loop* r = root();
    Loop* a = loop(r);
    Loop* b = loop(r);
    Loop* c = loop(b);
    Loop* d = loop(c);
    Loop* e = loop(r);
    const struct {
        const char* name;
        Loop* loop;
    } cases[] = {{"the root", r}, {"first", a}, {"second", b}, {"nested", c},
                 {"nested twice", d}, {"third", e}};
    for (const auto& t : cases)
        if (t.loop != r)
            t.loop->LoopFlags |= LOOP_IS_NONOPTIMIZABLE_LOOP;
    IPS_AnalyzeLoopList(r);
    for (const auto& t : cases)
        EXPECT_TRUE(Par_LoopInfo(t.loop)->flags & IntraParLoopInfo::no_parallel) << t.name;
    EXPECT_EQ(IPS_AnalyzeLoop(a), b) << "the next sibling";
    EXPECT_EQ(IPS_AnalyzeLoop(e), nullptr) << "the last";
}

/* The simulator asks whether the procedure runs inside a loop a caller runs
 * in parallel: only with the interprocedural parallelization on and a
 * governing loop set on the procedure loop. */
TEST_F(IpsTablesTest, CalledInAParallelLoopOnlyUnderAGoverningLoop)
{
    Loop* r = root();
    IPS_BuildLoopTables(r);
    ParProc* proc = IPS_CurrentParProc();
    ASSERT_NE(proc->IPS_ProcLoop, nullptr);
    IPS_ParLoop caller_loop{};
    FunctionRecord f{};
    const struct {
        const char* name;
        int32_t pass;
        IPS_ParLoop* governing;
        bool called_in_par_loop;
    } cases[] = {
        {"analysis pass, no governing loop", PAR_IPS_RDFN, nullptr, false},
        {"transformation pass, no governing loop", PAR_IPS_PPT, nullptr, false},
        {"transformation pass, governed", PAR_IPS_PPT, &caller_loop, true},
        {"analysis pass, governed", PAR_IPS_RDFN, &caller_loop, true},
        {"off, governed", PAR_IPS_NONE, &caller_loop, false},
    };
    for (const auto& t : cases) {
        Par_IpsPass = t.pass;
        proc->IPS_ProcLoop->IPS_ParallelizedLoopInfo = t.governing;
        EXPECT_EQ(IPS_IsCalledInParLoop(&f), t.called_in_par_loop) << t.name;
    }
    Par_IpsPass = PAR_IPS_PPT;
    EXPECT_EXIT(IPS_IsCalledInParLoop(nullptr), ::testing::ExitedWithCode(11), "");
}

namespace {

/* What a printer writes, read back from a scratch file. */
template <class F> std::string printed(F print)
{
    FILE* f = std::tmpfile();
    print(f);
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;)
        out += (char)c;
    std::fclose(f);
    return out;
}

} // namespace

/* The dumps' name printers: the item in the analysis and transformation
 * passes, a placeholder for a missing item and in every other pass. */
TEST_F(IpsTablesTest, DumpPrintersGivePlaceholdersOutsideTheirPasses)
{
    DictSymbol named{};
    named.Ident = Dict_NewIdent("count");
    DictSymbol unnamed{};
    Object object{};
    object.Symbol = &named;
    const struct {
        const char* name;
        int32_t pass;
        bool with_items;
        const char *func, *symbol, *object, *loop;
    } cases[] = {
        {"analysis pass", PAR_IPS_RDFN, true, "proc", "count", "count", nullptr},
        {"transformation pass", PAR_IPS_PPT, true, "proc", "count", "count", nullptr},
        {"decision pass", PAR_IPS_PPD, true, "** no current func **", "** no name **", "** no object name **",
         "** no cflow loop **"},
        {"off", PAR_IPS_NONE, true, "** no current func **", "** no name **", "** no object name **",
         "** no cflow loop **"},
        {"missing items", PAR_IPS_RDFN, false, "proc", "** no name **", "** no object name **", "** no cflow loop **"},
    };
    Loop* l = cfs_loop(root(), 1, 3);
    for (const auto& t : cases) {
        Par_IpsPass = t.pass;
        EXPECT_EQ(printed([](FILE* f) { IPS_PrintCurrentFuncName(f); }), t.func) << t.name;
        EXPECT_EQ(printed([&](FILE* f) { IPS_PrintSymbolName(f, t.with_items ? &named : nullptr); }), t.symbol)
            << t.name;
        EXPECT_EQ(printed([&](FILE* f) { IPS_PrintObjectName(f, t.with_items ? &object : nullptr); }), t.object)
            << t.name;
        if (t.loop)
            EXPECT_EQ(printed([&](FILE* f) { IPS_PrintLoopLine(f, t.with_items ? l : nullptr); }), t.loop) << t.name;
        else
            EXPECT_EQ(printed([&](FILE* f) { IPS_PrintLoopLine(f, l); }), std::to_string(Hopt_LoopSourceLine(l)))
                << t.name;
    }
    Par_IpsPass = PAR_IPS_RDFN;
    EXPECT_EQ(printed([&](FILE* f) { IPS_PrintSymbolName(f, &unnamed); }), "** no name **") << "a symbol without name";
}

/* The decision's questions about a callee's variable: whether the caller
 * loop's own record of it needs a conditional final value, and whether it
 * is a common member. */
TEST_F(IpsTablesTest, ConditionalFinalValueIsAskedOfTheLoopsOwnRecord)
{
    IP_Object* a = reinterpret_cast<IP_Object*>(0x1000);
    IP_Object* b = reinterpret_cast<IP_Object*>(0x2000);
    ParVarInfo needs{}, plain{};
    needs.flags = ParVarInfo::need_conditional_final_value;
    IPS_ParVarInfo own_a{}, own_b{};
    own_a.IPObject = a;
    own_a.Par_Object = &needs;
    own_b.IPObject = b;
    own_b.Par_Object = &plain;
    own_a.IPS_NextParVarOfSameType = &own_b;
    IPS_ParVarGroup g{};
    g.var_type = PRIVATE;
    g.first = &own_a;
    IPS_ParLoop P{};
    P.IPS_ParObjectList = &g;
    IPD_Current_Proc = nullptr;
    IPS_ParVarInfo in_callee{};
    const struct {
        const char* name;
        IP_Object* object;
        uint32_t flags;
        bool needs_cond, common;
    } cases[] = {
        {"the loop's record needs one", a, 0, true, false},
        {"the loop's record does not", b, IPS_ParVarInfo::IsCommon, false, true},
        {"the loop has no record", reinterpret_cast<IP_Object*>(0x3000), 0, false, false},
        {"no object", nullptr, IPS_ParVarInfo::IsCommon, false, true},
    };
    for (const auto& t : cases) {
        in_callee.IPObject = t.object;
        in_callee.flags = t.flags;
        EXPECT_EQ(IPS_NeedsCondFinalValue(&P, &in_callee), t.needs_cond) << t.name;
        EXPECT_EQ(IPS_IsCommonParVar(&in_callee), t.common) << t.name;
    }
    EXPECT_EXIT(IPS_NeedsCondFinalValue(nullptr, &in_callee), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_NeedsCondFinalValue(&P, nullptr), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IPS_IsCommonParVar(nullptr), ::testing::ExitedWithCode(11), "");
}

/* The private members of one offset not yet global private: all become
 * global private with the entry's length theirs, or, when the lengths at
 * the offset differ, all local private and no longer common.  Members
 * already global and members not private are left as they are. */
TEST_F(IpsTablesTest, PrivateCommonMembersBecomeLocalOrGlobalTogether)
{
    const struct {
        const char* name;
        bool mismatch;
        uint32_t new_member_flag, entry_flag;
        int32_t entry_length;
        bool common_kept;
    } cases[] = {
        {"same lengths", false, IPS_PrivComMember::GlobalPrivate, IPS_PC_GlobalPrivate, 12, true},
        {"lengths differ", true, IPS_PrivComMember::LocalPrivate, IPS_PC_LocalPrivate, 4, false},
    };
    for (const auto& t : cases) {
        IPS_ParVarInfo va{}, vb{};
        va.flags = vb.flags = IPS_ParVarInfo::IsCommon;
        IPS_PrivComMember global{}, a{}, shared{}, b{};
        global.flags = IPS_PrivComMember::IsPrivate | IPS_PrivComMember::GlobalPrivate;
        global.length = 8;
        a.flags = b.flags = IPS_PrivComMember::IsPrivate;
        a.ips_ParVar = &va;
        b.ips_ParVar = &vb;
        a.length = 16;
        b.length = 12;
        shared.length = 20;
        global.sameoffset_next = &a;
        a.sameoffset_next = &shared;
        shared.sameoffset_next = &b;
        IPS_PrivComOffset e{};
        e.priv_com = &global;
        e.orig_length = 4;
        IPS_PrivComBlock blk{};
        IPS_SetPrivComLocalGlobal(&blk, &e, t.mismatch);
        EXPECT_EQ(a.flags, IPS_PrivComMember::IsPrivate | t.new_member_flag) << t.name;
        EXPECT_EQ(b.flags, IPS_PrivComMember::IsPrivate | t.new_member_flag) << t.name;
        EXPECT_EQ(global.flags, IPS_PrivComMember::IsPrivate | IPS_PrivComMember::GlobalPrivate) << t.name;
        EXPECT_EQ(shared.flags, 0u) << t.name;
        EXPECT_EQ(e.flags, t.entry_flag) << t.name;
        EXPECT_EQ(blk.flags, t.entry_flag) << t.name;
        EXPECT_EQ(e.orig_length, t.entry_length) << t.name << ": the last member's length";
        EXPECT_EQ((va.flags & IPS_ParVarInfo::IsCommon) != 0, t.common_kept) << t.name;
        EXPECT_EQ((vb.flags & IPS_ParVarInfo::IsCommon) != 0, t.common_kept) << t.name;
    }
}

/* The transformation pass starts each loop with none of its record's
 * variables matched, in every group. */
TEST_F(IpsTablesTest, TheMatchedMarkIsClearedInEveryGroup)
{
    ParVarInfo p[3]{};
    p[0].var_type = PRIVATE;
    p[1].var_type = PRIVATE;
    p[2].var_type = SHARED;
    Loop* a = loop_with(p);
    IPS_ParLoop* rec = IPS_GetParLoop(a);
    int marked = 0;
    for (IPS_ParVarGroup* g = rec->IPS_ParObjectList; g; g = g->next)
        for (IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType, ++marked)
            v->flags |= IPS_ParVarInfo::IPS_Has_ParVarInfo | IPS_ParVarInfo::IsCommon;
    ASSERT_EQ(marked, 3);
    IPS_ClearHasParVarInfo(a);
    for (IPS_ParVarGroup* g = rec->IPS_ParObjectList; g; g = g->next)
        for (IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType)
            EXPECT_EQ(v->flags, IPS_ParVarInfo::IsCommon) << "class " << g->var_type;
}
