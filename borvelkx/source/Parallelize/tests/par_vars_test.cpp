#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/hash_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "ANALYZE/LOOP/par_const.h"
#include "IPS_Parallelize/ips_queries.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "Parallelize/par_log.h"
#include "platform/mbcs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "Parallelize/par_message.h"
#include "Parallelize/par_vars.h"
#include "Parallelize/tests/par_fixture.h"

namespace {

struct ParVarsTest : ParFixture {
    ParallelDirective directive{};
    DictSymbol x{}, y{}, z{};

    static ILNode* id(DictSymbol* s)
    {
        ILNode* n = IL_NewNode(IL_ID);
        IL_SetWord(n, IL_WORD_SYMBOL, (uintptr_t)s);
        return n;
    }
    static HashTable* set_of(std::initializer_list<DictSymbol*> symbols)
    {
        HashTable* t = HashCreate(8, PAR_MemSection);
        for (DictSymbol* s : symbols)
            HashInsert(t, (HashWord)s, (HashWord)s);
        return t;
    }
};

TEST_F(ParVarsTest, DirectiveKindsLookUpTheirClauseAndPrindMatchesEvenPositionsOnly)
{
    Loop* l = loop();
    EXPECT_FALSE(Par_IsVarInDirective(l, &x, PAR_DIRECTIVE_TLOCAL, nullptr)) << "no directive";
    l->ParallelDirective_ = &directive;
    directive.Tlocal = set_of({&x});
    directive.Psum = set_of({&x, &y});
    directive.IndepSet = set_of({&z});
    /* prind (x 5 y z): x steps by 5, y by z; z itself stands at an odd place */
    ILNode* five = leaf(IL_CONST);
    directive.PrindList = IL_NewNode(IL_PRAGMA);
    for (ILNode* e : {id(&x), five, id(&y), id(&z)})
        IL_ListAppend(directive.PrindList, e);

    const struct {
        DictSymbol* symbol;
        int32_t kind;
        bool named;
    } cases[] = {
        {&x, PAR_DIRECTIVE_TLOCAL, true},  {&y, PAR_DIRECTIVE_TLOCAL, false}, {&y, PAR_DIRECTIVE_PSUM, true},
        {&z, PAR_DIRECTIVE_PSUM, false},   {&z, PAR_DIRECTIVE_INDEP, true},   {&x, PAR_DIRECTIVE_PROD, false},
        {&x, PAR_DIRECTIVE_PRIND, true},   {&y, PAR_DIRECTIVE_PRIND, true},   {&z, PAR_DIRECTIVE_PRIND, false},
        {nullptr, PAR_DIRECTIVE_TLOCAL, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Par_IsVarInDirective(l, c.symbol, c.kind, nullptr), c.named) << "kind " << c.kind;

    void* value = nullptr;
    ASSERT_TRUE(Par_IsVarInDirective(l, &x, PAR_DIRECTIVE_PRIND, &value));
    EXPECT_EQ(value, five);

    /* The message search tries TLOCAL before the reductions, PRIND last. */
    int32_t kind = -1;
    ASSERT_TRUE(Par_FindVariableDirective(l, &x, &kind));
    EXPECT_EQ(kind, PRIVATE);
    ASSERT_TRUE(Par_FindVariableDirective(l, &y, &kind));
    EXPECT_EQ(kind, REDUCTION_SUM);
    EXPECT_FALSE(Par_FindVariableDirective(l, &z, &kind)) << "indep is no class of the messages";
    l->ParallelDirective_ = nullptr;
}

/* A PARALLEL directive forces the variables still SERIAL: scalars and
 * temporaries become SHARED, arrays too unless a dependence of theirs is
 * certain; other kinds stay SERIAL, and so does the loop then.  Without the
 * directive nothing is forced. */
TEST_F(ParVarsTest, ParallelDirectiveForcesTheSerialVariables)
{
    const struct {
        const char* name;
        int32_t kind;
        uint32_t flags;
        int32_t forced;
    } cases[] = {
        {"scalar", OBJ_SCALAR, 0, SHARED},
        {"temporary", OBJ_TEMPORARY, 0, SHARED},
        {"array", OBJ_ARRAY, ParVarInfo::has_carried_dep, SHARED},
        {"array with a certain dependence", OBJ_ARRAY, ParVarInfo::has_carried_dep | ParVarInfo::has_certain_dep, SERIAL},
        {"member", OBJ_MEMBER, 0, SERIAL},
    };
    for (const auto& c : cases) {
        for (int32_t type : {0, 2}) {
            Loop* l = loop();
            directive.ParallelDirectiveType = type;
            l->ParallelDirective_ = &directive;
            Object o{};
            o.Kind = c.kind;
            ParVarInfo* v = Par_NewVarInfo(&o, l);
            v->var_type = SERIAL;
            v->flags = c.flags;
            const bool parallelizable = Par_IsParallelizable(l);
            const int32_t expected = type == 2 ? c.forced : SERIAL;
            EXPECT_EQ(v->var_type, expected) << c.name << " directive " << type;
            EXPECT_EQ(parallelizable, expected != SERIAL) << c.name << " directive " << type;
            l->ParallelDirective_ = nullptr;
        }
    }
}

/* ---- arrays named in a directive, and copies allocated when the loop starts */

struct ParArrayDirectiveTest : ParVarsTest {
    /* one dimension; the upper bound in a variable when adjustable */
    struct OneDim {
        ArrayDict dict{};
    };
    OneDim fixed_dims, adjustable_dims;
    DictSymbol a{}, n{};
    Object array{};
    int32_t saved_dynamic = 0, saved_by_decl = 0;

    void SetUp() override
    {
        ParVarsTest::SetUp();
        saved_dynamic = opt_par_dynamic_alloc;
        saved_by_decl = opt_par_dynamic_alloc_reduction_array_by_decl;
        fixed_dims.dict.NumOfDims = 1;
        fixed_dims.dict.Dims[0].ExtentSize = 100;
        adjustable_dims.dict.NumOfDims = 1;
        adjustable_dims.dict.Flags = 1;
        adjustable_dims.dict.Dims[0].Flags = 2;
        adjustable_dims.dict.Dims[0].UpperBound = (intptr_t)&n;
        a.TypeInfo |= TI_IS_ARRAY;
        array.Kind = OBJ_ARRAY;
        array.Symbol = &a;
    }
    void TearDown() override
    {
        opt_par_dynamic_alloc = saved_dynamic;
        opt_par_dynamic_alloc_reduction_array_by_decl = saved_by_decl;
        ParVarsTest::TearDown();
    }
    static ILNode* c(int64_t v) { return Par_MakeIntConstNode(v, ATTR_SIGNED_INT_4); }
    static ILNode* triplet(ILNode* lo, ILNode* hi, ILNode* step)
    {
        ILNode* t = IL_NewNode(IL_TRIPLET);
        ILNode* ops[] = {lo, hi, step};
        for (int32_t k = 0; k < 3; ++k) {
            IL_SetOp(t, k + 1, ops[k]);
            IL_SetParent(ops[k], t);
        }
        return t;
    }
    /* a[sub...] as a directive argument */
    ILNode* section(std::initializer_list<ILNode*> subs)
    {
        ILNode* list = IL_NewNode(IL_PRAGMA);
        for (ILNode* e : subs)
            IL_ListAppend(list, e);
        ILNode* s = IL_NewNode(IL_SUBSCRIPT_INDEX);
        IL_SetOp(s, 1, id(&a));
        IL_SetOp(s, 2, list);
        return s;
    }
    static HashTable* named(DictSymbol* s, const void* value)
    {
        HashTable* t = HashCreate(8, PAR_MemSection);
        HashInsert(t, (HashWord)s, (HashWord)value);
        return t;
    }
    static int64_t bound(const Triplet_Array* r, int32_t d, int32_t k)
    {
        int64_t v = -1;
        EXPECT_TRUE(Hopt_GetIntConstValue(IL_Op(r->Slot[d], k), &v));
        return v;
    }
};

/* A section argument becomes one section of the region: a triplet as
 * written, a plain subscript as its one element; anything else, or a triplet
 * that lacks a part, is the unknown region. */
TEST_F(ParArrayDirectiveTest, DirectiveSectionsBecomeOneSection)
{
    Triplet_Array* r = Par_RegionOfDirectiveSection(section({triplet(c(1), c(9), c(2)), c(4)}));
    ASSERT_NE(r, Triplet_Array_Unknown);
    ASSERT_EQ(r->Count, 2);
    EXPECT_EQ(r->Next, nullptr);
    EXPECT_EQ(bound(r, 0, 1), 1);
    EXPECT_EQ(bound(r, 0, 2), 9);
    EXPECT_EQ(bound(r, 0, 3), 2);
    EXPECT_EQ(bound(r, 1, 1), 4);
    EXPECT_EQ(bound(r, 1, 2), 4);
    EXPECT_EQ(bound(r, 1, 3), 1);
    EXPECT_TRUE(Par_IsSingleElementRegion(Par_RegionOfDirectiveSection(section({c(3)}))));
    Free_Triplet_Arrays(r);

    EXPECT_EQ(Par_RegionOfDirectiveSection(nullptr), Triplet_Array_Unknown);
    EXPECT_EQ(Par_RegionOfDirectiveSection(id(&a)), Triplet_Array_Unknown) << "a name without a section";
    ILNode* partial = IL_NewNode(IL_TRIPLET);
    IL_SetOp(partial, 1, c(0));
    EXPECT_EQ(Par_RegionOfDirectiveSection(section({partial})), Triplet_Array_Unknown) << "a triplet without bounds";
}

/* A copy allocated when the loop starts needs the option, a parameter array
 * whose first lower bound is known, no exposed-use region and one known
 * section written.  A reduction array's copy of the declared size needs a
 * parameter array whose variable bounds all have their variables. */
TEST_F(ParArrayDirectiveTest, DynamicAllocationAndAllocationByDeclaration)
{
    Triplet_Array* one = Par_RegionOfDirectiveSection(section({triplet(c(0), id(&n), c(1))}));
    Triplet_Array* two = Par_RegionOfDirectiveSection(section({c(1)}));
    Triplet_Array* first = Par_RegionOfDirectiveSection(section({c(0)}));
    first->Next = two;
    OneDim no_lower;
    no_lower.dict = adjustable_dims.dict;
    no_lower.dict.Dims[0].Flags |= 4;
    OneDim no_upper;
    no_upper.dict = adjustable_dims.dict;
    no_upper.dict.Dims[0].UpperBound = 0;
    const struct {
        const char* name;
        bool option;
        int32_t kind;
        ArrayDict* dims;
        const void* exposed;
        const Triplet_Array* defined;
        bool dynamic, by_declaration;
    } cases[] = {
        {"parameter", true, 3, &adjustable_dims.dict, nullptr, one, true, true},
        {"without the option", false, 3, &adjustable_dims.dict, nullptr, one, false, true},
        {"a local array", true, 2, &adjustable_dims.dict, nullptr, one, false, false},
        {"no dimension record", true, 3, nullptr, nullptr, one, false, false},
        {"an initial value", true, 3, &adjustable_dims.dict, Triplet_Array_Unknown, one, false, true},
        {"unknown region", true, 3, &adjustable_dims.dict, nullptr, Triplet_Array_Unknown, false, true},
        {"two sections", true, 3, &adjustable_dims.dict, nullptr, first, false, true},
        {"lower bound without its variable", true, 3, &no_lower.dict, nullptr, one, false, false},
        {"upper bound without its variable", true, 3, &no_upper.dict, nullptr, one, true, false},
    };
    for (const auto& t : cases) {
        opt_par_dynamic_alloc = t.option;
        Sym_SetKind(&a, t.kind);
        a.Array = t.dims;
        EXPECT_EQ(Par_CanAllocateDynamically(&a, t.exposed, t.defined), t.dynamic) << t.name;
        EXPECT_EQ(Par_CanAllocateByDeclaration(&a), t.by_declaration) << t.name;
    }
    EXPECT_FALSE(Par_CanAllocateDynamically(nullptr, nullptr, one));
    Free_Triplet_Arrays(one);
    Free_Triplet_Arrays(first);
}

/* The directive classes of an array, tried in the order tlocal, psum, prod,
 * all, any, max, min, before any dependence is looked at. */
TEST_F(ParArrayDirectiveTest, ArraysNamedInADirective)
{
    enum Clause { TLOCAL, TLOCAL_SECTION, TLOCAL_VARIABLE_SECTION, PSUM_SECTION, MAX, NONE };
    const struct {
        const char* name;
        Clause clause;
        bool fixed, parameter, init, lasfv, lasfv_section, psum_too, dynamic;
        int32_t type;
        uint32_t flags;
        bool would_be, shape, defined_known, exposed;
    } cases[] = {
        {"tlocal, fixed size", TLOCAL, true, false, false, false, false, false, false, PRIVATE, 0, false, false, false, false},
        {"tlocal, no size", TLOCAL, false, false, false, false, false, false, false, SERIAL, 0, true, false, false, false},
        {"tlocal of a constant section", TLOCAL_SECTION, false, false, false, false, false, false, false, PRIVATE, 0,
         false, true, false, false},
        {"tlocal of a variable section", TLOCAL_VARIABLE_SECTION, true, false, false, false, false, false, false,
         PRIVATE, ParVarInfo::is_allocatable_array, false, true, false, false},
        {"tlocal with init and lasfv", TLOCAL_SECTION, true, false, true, true, false, false, false, PRIVATE,
         ParVarInfo::need_init_value | ParVarInfo::need_final_value, false, true, true, true},
        {"tlocal of a parameter, lasfv section, allocated", TLOCAL, false, true, false, true, true, false, true,
         PRIVATE, ParVarInfo::need_final_value | ParVarInfo::is_allocatable_array, false, false, true, false},
        {"tlocal of a parameter, no option", TLOCAL, false, true, false, true, true, false, false, SERIAL, 0, true,
         false, false, false},
        {"tlocal before psum", TLOCAL, true, false, false, false, false, true, false, PRIVATE, 0, false, false, false,
         false},
        {"psum of a section", PSUM_SECTION, false, false, false, false, false, false, false, REDUCTION_SUM, 0, false,
         true, false, false},
        {"max, fixed size", MAX, true, false, false, false, false, false, false, REDUCTION_MAX, 0, false, false, false,
         false},
    };
    for (const auto& t : cases) {
        Loop* l = loop();
        directive = ParallelDirective{};
        l->ParallelDirective_ = &directive;
        opt_par_dynamic_alloc = t.dynamic;
        Sym_SetKind(&a, t.parameter ? 3 : 2);
        a.Array = t.fixed ? &fixed_dims.dict : &adjustable_dims.dict;
        switch (t.clause) {
        case TLOCAL: directive.Tlocal = named(&a, &a); break;
        case TLOCAL_SECTION: directive.Tlocal = named(&a, section({triplet(c(0), c(9), c(1))})); break;
        case TLOCAL_VARIABLE_SECTION: directive.Tlocal = named(&a, section({triplet(c(0), id(&n), c(1))})); break;
        case PSUM_SECTION: directive.Psum = named(&a, section({triplet(c(0), c(9), c(1))})); break;
        case MAX: directive.Max = named(&a, &a); break;
        case NONE: break;
        }
        if (t.psum_too)
            directive.Psum = named(&a, &a);
        if (t.init)
            directive.InitSet = named(&a, &a);
        if (t.lasfv)
            directive.LasfvSet = named(&a, t.lasfv_section ? section({triplet(c(2), c(5), c(1))}) : (void*)&a);
        ParVarInfo* v = Par_NewVarInfo(&array, l);
        v->flags = ParVarInfo::has_def | ParVarInfo::has_use;
        v->var_type = SERIAL;
        Par_ClassifyArray(v, l);
        EXPECT_EQ(v->var_type, t.type) << t.name;
        EXPECT_EQ(v->flags & ~(ParVarInfo::has_def | ParVarInfo::has_use), t.flags) << t.name;
        EXPECT_EQ((v->would_be_flags & PAR_WOULD_BE_RECORDED) != 0, t.would_be) << t.name;
        if (t.would_be) {
            EXPECT_EQ(v->would_be_type, PRIVATE) << t.name;
        }
        EXPECT_EQ(v->array_shape != nullptr && v->array_shape != Triplet_Array_Unknown, t.shape) << t.name;
        if (t.type != SERIAL) {
            EXPECT_EQ(v->def_region != Triplet_Array_Unknown, t.defined_known) << t.name;
            EXPECT_EQ(v->exposed_use_region != nullptr && v->exposed_use_region != Triplet_Array_Unknown, t.exposed)
                << t.name;
        }
        if (t.lasfv_section && t.type == PRIVATE) {
            const auto* d = static_cast<const Triplet_Array*>(v->def_region);
            EXPECT_EQ(bound(d, 0, 1), 2) << "the lasfv section, not the tlocal one";
            EXPECT_EQ(bound(d, 0, 2), 5);
        }
        l->ParallelDirective_ = nullptr;
    }
}

/* An array no clause names is left to the dependences: without a directive,
 * and with one that names it only for its final value. */
TEST_F(ParArrayDirectiveTest, ClausesWithoutAClassLeaveTheArrayToItsDependences)
{
    for (bool with_directive : {false, true}) {
        Loop* l = loop();
        directive = ParallelDirective{};
        directive.LasfvSet = named(&a, &a);
        l->ParallelDirective_ = with_directive ? &directive : nullptr;
        ParVarInfo* v = Par_NewVarInfo(&array, l);
        v->flags = ParVarInfo::has_def;
        EXPECT_FALSE(Par_ClassifyArrayByDirective(v, l));
        Par_ClassifyArray(v, l);
        EXPECT_EQ(v->var_type, SHARED) << "no dependence: shared";
        EXPECT_EQ(v->flags & ParVarInfo::need_final_value, 0u);
        l->ParallelDirective_ = nullptr;
    }
}

/* The log writes a region a section a line, each dimension as
 * lower:upper:stride; the unknown region as such, the empty one not at all. */
TEST_F(ParArrayDirectiveTest, RangeListsOfTheLog)
{
    Triplet_Array* r = Par_RegionOfDirectiveSection(section({triplet(c(1), c(9), c(2)), c(4)}));
    r->Next = Par_RegionOfDirectiveSection(section({c(7)}));
    auto logged = [](const Triplet_Array* list) {
        std::FILE* f = std::tmpfile();
        FILE* saved = Par_LogStream;
        Par_LogStream = f;
        Par_LogRangeList(list);
        Par_LogStream = saved;
        std::fflush(f);
        std::rewind(f);
        std::string text;
        for (int ch; (ch = std::fgetc(f)) != EOF;)
            text += (char)ch;
        std::fclose(f);
        return text;
    };
    EXPECT_EQ(logged(r), "1:9:2,4:4:1\n7:7:1\n");
    EXPECT_EQ(logged(Triplet_Array_Unknown), Plat_ToShiftJis("範囲不明\n"));
    EXPECT_EQ(logged(Triplet_Array_Empty), "");
    Free_Triplet_Arrays(r);
}

/* While the procedures are parallelized across calls, the loop details
 * show the interprocedural record of a loop not tested by itself: its named
 * flags, what stopped it across calls, and the restriction; outside that
 * pass, or for a loop tested by itself, nothing of it. */
TEST_F(ParVarsTest, LoopDetailsShowTheInterproceduralRecord)
{
    auto details = [](const Loop* l) {
        std::FILE* f = std::tmpfile();
        FILE* saved = Par_LogStream;
        Par_LogStream = f;
        Par_LogLoopDetails(l);
        Par_LogStream = saved;
        std::fflush(f);
        std::rewind(f);
        std::string text;
        for (int ch; (ch = std::fgetc(f)) != EOF;)
            text += (char)ch;
        std::fclose(f);
        return text;
    };
    Loop* l = loop();
    IPS_ParLoop record{};
    record.flags = IPS_IsInMain | IPS_Has_Call_In_Loop | IPS_CalleeNotAnalysed | IPS_CalleeNoParallelStmt;
    record.restriction = 2;
    Par_LoopInfo(l)->ips_loop = &record;
    Par_LoopInfo(l)->flags |= IntraParLoopInfo::parallelize_in_caller;
    const std::string expected[] = {
        "parallelize_in_caller : TRUE\n",
        "IPS_IsInMain : TRUE\nIPS_Has_Call_In_Loop : TRUE\n",
        Plat_ToShiftJis("コンパイル時にcalleeのソースプログラムが\n   ないので並列化不能\n"),
        Plat_ToShiftJis("手続き間並列化制限事項で並列化抑止\n   2. REDUCTION_MAX_MIN_LOCのコード生成が未対応\n"),
        Plat_ToShiftJis("呼出先手続きに構造的ループ並列化阻害要因あり\n"),
    };
    Par_IpsPass = PAR_IPS_PPT;
    const std::string shown = details(l);
    for (const std::string& e : expected)
        EXPECT_NE(shown.find(e), std::string::npos) << e;
    EXPECT_EQ(shown.find("IPS_IsDummyLoop"), std::string::npos);
    EXPECT_EQ(shown.find(Plat_ToShiftJis("データフロー的")), std::string::npos);

    Par_LoopInfo(l)->flags |= IntraParLoopInfo::tested_locally;
    EXPECT_EQ(details(l).find("IPS_IsInMain"), std::string::npos) << "tested by itself";
    Par_LoopInfo(l)->flags &= ~IntraParLoopInfo::tested_locally;
    Par_IpsPass = PAR_IPS_NONE;
    EXPECT_EQ(details(l).find("parallelize_in_caller"), std::string::npos) << "outside the pass";

    Par_IpsPass = PAR_IPS_PPT;
    record.restriction = 4;
    EXPECT_EXIT(details(l), ::testing::ExitedWithCode(11), "") << "no such restriction";
    Par_IpsPass = PAR_IPS_NONE;
}

/* What the log writes of a loop or a variable, as text. */
template <class F> std::string logged_by(F write)
{
    std::FILE* f = std::tmpfile();
    FILE* saved = Par_LogStream;
    Par_LogStream = f;
    write();
    Par_LogStream = saved;
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        text += (char)ch;
    std::fclose(f);
    return text;
}

/* During the PPT pass the scope's root pseudo-loop opens the log with what
 * the interprocedural side decided for the procedure, and ends there: called
 * inside a parallel loop of a caller (that loop's procedure and line), the
 * main program, or not parallelized in its callers (with the SAVE variables
 * that have exposed uses; none listed gives an empty line).  A real loop
 * parallelized in its caller gets a line of its own before its entry. */
TEST_F(ParVarsTest, TheRootPseudoLoopOpensTheLogWithTheProcedureDecision)
{
    Loop* root = loop();
    root->LoopFlags |= LOOP_IS_DUMMY_LOOP;
    Loop* inner = loop(root);
    char caller_name[] = "caller";
    CG_Node caller{}, self{};
    caller.name = caller_name;
    IPS_ParLoop around{}, record{};
    around.IPS_CG_node = &caller;
    around.SourceLineNumber = 12;
    record.IPS_ParallelizedLoopInfo = &around;
    Par_LoopInfo(root)->ips_loop = &record;
    ParProc proc{};
    IPD_List saved{};
    self.ParProcTable = &proc;
    IPD_Current_Proc = &self;
    Par_IpsPass = PAR_IPS_PPT;

    Par_LoopInfo(root)->flags |= IntraParLoopInfo::parallelize_in_caller;
    EXPECT_EQ(logged_by([&] { Par_LogLoop(root); }),
              Plat_ToShiftJis("★★ 本手続きは手続き間並列化されたループ中から呼ばれる ★★\n"
                              "         手続き間並列ループのある手続き名 : caller\n"
                              "         手続き間並列ループ行番号          : 12\n"));
    Par_LoopInfo(root)->flags &= ~IntraParLoopInfo::parallelize_in_caller;
    self.is_main = 1;
    EXPECT_EQ(logged_by([&] { Par_LogLoop(root); }), Plat_ToShiftJis("--- MAIN手続き ---\n"));
    self.is_main = 0;
    EXPECT_EQ(logged_by([&] { Par_LogLoop(root); }), Plat_ToShiftJis("--- 呼び出し元で並列化されていない(; ;) ---\n"));
    proc.IPS_SavedExposedObjects = &saved;
    EXPECT_EQ(logged_by([&] { Par_LogLoop(root); }), Plat_ToShiftJis("--- 呼び出し元で並列化されていない(; ;) ---\n\n"));

    Par_LoopInfo(inner)->flags |= IntraParLoopInfo::parallelize_in_caller | IntraParLoopInfo::tested_locally;
    EXPECT_EQ(logged_by([&] { Par_LogLoop(inner); }).rfind(Plat_ToShiftJis("--- 呼び出し元で並列化されている ---\n<ループ No"), 0),
              0u);
    IPD_Current_Proc = nullptr;
}

/* During the PPT pass a common-block member is marked as such and, when it
 * is shared or private, with its kind of private common and the first thing
 * wrong with it; a member both global and local private is an internal
 * error. */
TEST_F(ParVarsTest, CommonMembersShowTheirPrivateCommon)
{
    Loop* l = loop();
    IPS_PrivComMember member{};
    ParVarInfo v{};
    v.var_type = SHARED;
    v.flags = ParVarInfo::is_common;
    v.priv_com = &member;
    const struct {
        const char* name;
        int32_t var_type;
        uint32_t member_flags, var_flags;
        const char* mark;
    } cases[] = {
        {"global, equivalenced", SHARED, IPS_PrivComMember::GlobalPrivate | IPS_PrivComMember::HasEquiv, 0,
         " : コモン(GPC)(Equivalenceを持つ) : 共有変数"},
        {"local, lengths differ", PRIVATE, IPS_PrivComMember::LocalPrivate | IPS_PrivComMember::DifferentLengthFound, 0,
         " : コモン(LPC)(GPC Length が異なる) : プライベート変数"},
        {"overlap before mixed", SHARED, IPS_PrivComMember::GlobalPrivate | IPS_PrivComMember::OverlapFound,
         ParVarInfo::mixed_private, " : コモン(GPC)(GPCとGPCは重なる) : 共有変数"},
        {"mixed attributes", SHARED, 0, ParVarInfo::mixed_private, " : コモン(プライベート属性が混在) : 共有変数"},
        {"a reduction: the word alone", REDUCTION_SUM, IPS_PrivComMember::GlobalPrivate, 0,
         " : コモン : リダクション変数(SUM)"},
    };
    Par_IpsPass = PAR_IPS_PPT;
    for (const auto& c : cases) {
        v.var_type = c.var_type;
        member.flags = c.member_flags;
        v.flags = ParVarInfo::is_common | c.var_flags;
        EXPECT_EQ(logged_by([&] { Par_LogVariable(&v, l); }), Plat_ToShiftJis(std::string("   <ダミー変数>") + c.mark + "\n"))
            << c.name;
    }
    Par_IpsPass = PAR_IPS_NONE;
    v.var_type = SHARED;
    EXPECT_EQ(logged_by([&] { Par_LogVariable(&v, l); }).find(Plat_ToShiftJis("コモン")), std::string::npos)
        << "outside the pass";
    /* a compiler-generated variable is marked after its name */
    Object made{};
    DictSymbol made_symbol{};
    made_symbol.TypeInfo = TI_IS_COMPILER_GENERATED;
    made.Symbol = &made_symbol;
    made.Kind = OBJ_SCALAR;
    v.object = &made;
    EXPECT_NE(logged_by([&] { Par_LogVariable(&v, l); }).find(Plat_ToShiftJis("<コンパイラ生成変数> : 共有変数\n")),
              std::string::npos);
    v.object = nullptr;
    Par_IpsPass = PAR_IPS_PPT;
    member.flags = IPS_PrivComMember::GlobalPrivate | IPS_PrivComMember::LocalPrivate;
    EXPECT_EXIT(logged_by([&] { Par_LogVariable(&v, l); }), ::testing::ExitedWithCode(11), "") << "GPC && LPC";
    Par_IpsPass = PAR_IPS_NONE;
}

/* ---- helpers of the generator and of the walks ---------------------------- */

/* The first-child chain below a loop: the first and the last loop of it that
 * runs in parallel; a second child is not on the chain. */
TEST_F(ParVarsTest, ParallelLoopsOfTheFirstChildChain)
{
    Loop* root = loop();
    Loop* a = loop(root);
    Loop* b = loop(a);
    Loop* c = loop(b);
    Loop* side = loop(a); /* b's next sibling */
    const struct {
        const char* name;
        std::vector<Loop*> parallel;
        Loop *first, *innermost;
    } cases[] = {
        {"none", {}, nullptr, nullptr},
        {"one", {b}, b, b},
        {"outer and inner", {a, c}, a, c},
        {"all", {a, b, c}, a, c},
        {"only the sibling", {side}, nullptr, nullptr},
    };
    for (const auto& t : cases) {
        for (Loop* l : {a, b, c, side})
            Par_LoopInfo(l)->flags &= ~IntraParLoopInfo::is_parallel;
        for (Loop* l : t.parallel)
            Par_LoopInfo(l)->flags |= IntraParLoopInfo::is_parallel;
        EXPECT_EQ(Par_FirstParallelChild(root), t.first) << t.name;
        EXPECT_EQ(Par_InnermostParallelChild(root), t.innermost) << t.name;
    }
    EXPECT_EQ(Par_FirstParallelChild(c), nullptr) << "no child";
    EXPECT_EQ(Par_InnermostParallelChild(nullptr), nullptr);
}

/* The distance at the loop's own level decides; a vector without an element
 * there has none, a dependence without a vector may have one. */
TEST_F(ParVarsTest, NonzeroDistanceAtTheLoopsLevel)
{
    Loop* outer = loop();
    Loop* inner = loop(outer);
    Loop* other = loop();
    struct {
        DEP_Vector v;
        DEP_Vector_Element second;
    } two{};
    two.v.Dimension = 2;
    two.v.Element[0].Loop = outer;
    two.second.Loop = inner;
    const struct {
        int32_t outer_min, outer_max, inner_min, inner_max;
        const Loop* at;
        bool nonzero;
    } cases[] = {
        {1, 1, 0, 0, outer, true},   {1, 1, 0, 0, inner, false},  {0, 0, -1, 2, inner, true},
        {0, 0, 0, 3, inner, true},   {0, 0, -2, 0, inner, true},  {1, 1, 1, 1, other, false},
    };
    for (const auto& t : cases) {
        two.v.Element[0].Min_Distance = t.outer_min;
        two.v.Element[0].Max_Distance = t.outer_max;
        two.second.Min_Distance = t.inner_min;
        two.second.Max_Distance = t.inner_max;
        ASSERT_EQ(&two.v.Element[1], &two.second);
        EXPECT_EQ(Par_HasNonzeroDistanceAtLoop(&two.v, t.at), t.nonzero)
            << t.outer_min << ".." << t.outer_max << " " << t.inner_min << ".." << t.inner_max;
        Dependence d{};
        d.AflowVector = &two.v;
        EXPECT_EQ(Par_HasNonzeroDistanceAtLoop(&d, t.at), t.nonzero);
    }
    Dependence bare{};
    EXPECT_TRUE(Par_HasNonzeroDistanceAtLoop(&bare, inner)) << "no vector";
}

/* The visit marks of the loop's blocks and of its inner loops' are cleared;
 * other marks of the blocks, and blocks outside, keep theirs. */
TEST_F(ParVarsTest, VisitMarksOfTheNestAreCleared)
{
    Loop* outer = loop();
    Loop* inner = loop(outer);
    ExtendedBBlock ext[3]{};
    BBlock blocks[3]{};
    BBlockListNode cells[2]{};
    for (int i = 0; i < 3; ++i) {
        blocks[i].Ext = &ext[i];
        ext[i].BlockFlags = EXT_BB_VISITED | EXT_BB_LOOP_EXIT;
    }
    cells[0].block = &blocks[0];
    cells[1].block = &blocks[1];
    outer->BBlockList = &cells[0];
    inner->BBlockList = &cells[1];
    Par_ClearVisitMarks(outer);
    EXPECT_EQ(ext[0].BlockFlags, (uint32_t)EXT_BB_LOOP_EXIT);
    EXPECT_EQ(ext[1].BlockFlags, (uint32_t)EXT_BB_LOOP_EXIT) << "the inner loop's block";
    EXPECT_EQ(ext[2].BlockFlags, (uint32_t)(EXT_BB_VISITED | EXT_BB_LOOP_EXIT)) << "outside the nest";
    outer->BBlockList = inner->BBlockList = nullptr;
}

} // namespace
