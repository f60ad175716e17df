/* The common-base phase on hand-built flow graphs (one load of a shared
 * base in a loop's preheader, again in the next loop's, loads at the first occurrence on each path that
 * has not loaded it yet, separate bases for candidates that may not merge,
 * an argument that keeps its register, and the dump), and its pieces: operand paths (made and followed again,
 * through fixed operands and list elements), the short-displacement limits,
 * and the candidate list's order. */
#include "KXLOPT/ALLOC/tests/ra_func_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "ANALYZE/CFLOW/tests/cflow_fixture.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/analyze_mgr.h"
#include "BackMain/hash_mgr.h"
#include "KXLOPT/ALLOC/common_base.h"

namespace {

using namespace ra_func_fixture;

struct CommonBase : FuncWork {
    void SetUp() override
    {
        FuncWork::SetUp();
        initializeAllocate();
    }
    void TearDown() override
    {
        for (MemSection** s : {&RA_MemAddr, &RA_MemStore, &RA_MemPair})
            if (*s) {
                DeleteMemSection(*s);
                *s = nullptr;
            }
        freeMemSection();
        FuncWork::TearDown();
    }
};

TEST_F(CommonBase, OperandPathsLeadBackToTheirNode)
{
    /* R1 = LOAD(R2 + R3, 8); STORE(R4, 0) = R5 inside a COMBINE of two */
    ILNode* base = reg("R3");
    ILNode* load = op(IL_LOAD, op(IL_INT_ADD, reg("R2"), base), imm(8));
    ILNode* s1 = set(reg("R1"), load);
    append(pro, s1);
    ILNode* value = reg("R5");
    ILNode* inner = set(op(IL_STORE, reg("R4"), imm(0)), value);
    ILNode* combine = IL_NewNode(IL_COMBINE);
    ILNode* first = set(reg("R6"), op(IL_INT_ADD, reg("R6"), imm(4)));
    IL_ListAppend(combine, first);
    IL_ListAppend(combine, inner);
    append(pro, combine);

    struct Case {
        ILNode* node;
        uint32_t path;
    } cases[] = {
        {IL_Op(s1, 1), 0x11000000u},             /* head -> statement -> destination */
        {base, 0x21210000u},                     /* source, address, second operand */
        {IL_Op(load, 2), 0x22100000u},           /* the displacement */
        {value, 0x22100000u},                    /* second element, its source */
        {IL_Op(IL_Op(inner, 1), 1), 0x11210000u} /* second element, its store's base */
    };
    for (const Case& c : cases) {
        uint32_t path = 0;
        ASSERT_TRUE(operandPathOfNode(c.node, &path));
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(nodeAtOperandPath(IL_GetStmtHead(c.node), path), c.node);
    }
}

TEST_F(CommonBase, ShortDisplacementLimitsFollowTheAccessSize)
{
    struct Case {
        int32_t offset, attr, cpu;
        bool fits;
    } cases[] = {
        {15, ATTR_SIGNED_INT_1, 1, true},   {16, ATTR_UNSIGNED_INT_1, 1, false}, {30, ATTR_SIGNED_INT_2, 1, true},
        {31, ATTR_UNSIGNED_INT_2, 1, false}, {60, ATTR_POINTER, 1, true},         {64, ATTR_SIGNED_INT_4, 1, false},
        {-4, ATTR_SIGNED_INT_4, 1, false},  {8, ATTR_FLOAT_4, 1, true},          {8, ATTR_FLOAT_4, 3, false},
        {0, ATTR_FLOAT_4, 3, true},         {4, ATTR_FLOAT_8, 1, false},         {4, ATTR_STRUCTURE, 1, false},
    };
    for (const Case& c : cases) {
        opt_back_kx_cpu = (uint32_t)c.cpu;
        EXPECT_EQ(fitsShortDisplacement(c.offset, c.attr), c.fits) << c.offset << " " << c.attr << " " << c.cpu;
    }
}

TEST_F(CommonBase, CandidatesAreReadInTheOrderNoted)
{
    ILNode* a = set(reg("R1"), op(IL_INT_COPY, reg("R2")));
    ILNode* b = set(reg("R3"), op(IL_INT_COPY, reg("R2")));
    ILNode* c = set(reg("R4"), op(IL_INT_COPY, reg("R2")));
    initCommonBaseCandidates();
    EXPECT_EQ(RA_CommonBaseCandidates, nullptr);
    addCommonBaseCandidate(a, nullptr, 0, 0, 1);
    addCommonBaseCandidate(b, nullptr, 4, 8, 3);
    addCommonBaseCandidate(c, nullptr, 0, 0, 0);
    const CommonBaseCandidate* l = RA_CommonBaseCandidates;
    ASSERT_TRUE(l && l->next && l->next->next);
    EXPECT_EQ(l->statement, a);
    EXPECT_EQ(l->next->statement, b);
    EXPECT_EQ(l->next->may_merge, 1u); /* reduced to its lowest bit */
    EXPECT_EQ(l->next->offset, 4);
    EXPECT_EQ(l->next->next->statement, c);
    EXPECT_EQ(l->next->next->may_merge, 0u);
    EXPECT_EQ(l->next->next->next, nullptr);
    IL_FreeTree(a);
    IL_FreeTree(b);
    IL_FreeTree(c);
}

/* Address loads "t<n> = base" and their accesses on a flow graph of the
 * control-flow fixture, given to the phase as the spill code notes them. */
struct BasePhase : CflowFixture {
    HashTable* saved_temp_hash = nullptr;
    bool low_analysis = false;
    void SetUp() override
    {
        CflowFixture::SetUp();
        lilResetUtilityState();
        CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
        saved_temp_hash = Dflow_TempHash;
        Dflow_TempHash = HashCreate(8, RA_MemFunction);
        opt_back_kx_cpu = 1;
        opt_lopt_alloc_dump = 0;
        opt_lopt_search_outermost_loop_for_load_opt = 1;
    }
    void TearDown() override
    {
        for (MemSection** s : {&RA_MemAddr, &RA_MemStore, &RA_MemPair})
            if (*s) {
                DeleteMemSection(*s);
                *s = nullptr;
            }
        freeMemSection();
        if (low_analysis) {
            TerminateAnalyzeForLow();
            current_scope = nullptr;
            current_scope_no = 0;
        }
        opt_lopt_alloc_dump = 0;
        Dflow_TempHash = saved_temp_hash;
        DeleteMemSection(RA_MemFunction);
        RA_MemFunction = nullptr;
        regTableForget();
        CflowFixture::TearDown();
    }
    /* Control flow of the graph, then the allocator's block records. */
    void prepare(const std::string& edges)
    {
        graph(edges);
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
        current_scope = func.FirstScope;
        current_scope_no = current_scope->ScopeNumber;
        InitAnalyzeForLow();
        low_analysis = true;
        Analyze_RefPointsActive = 0;
        regTableBuild();
        RA_AllocPass = 0;
        initializeAllocate();
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next)
            RA_NewBBlock(b);
        initCommonBaseCandidates();
    }
    static ILNode* temp(int n)
    {
        ILNode* t = IL_NewNode(IL_LIL_TEMP);
        lilSetNodeAttr(t, ATTR_POINTER);
        IL_SetWord32(t, IL_WORD_LIL_TEMP, 100 + n);
        return t;
    }
    /* t<n> = LOAD_CONSTANT(base), noted as a candidate, then an access through it. */
    void access(char block_name, int n, int64_t base, int64_t disp, bool store, uint32_t may_merge = 1)
    {
        BBlock* b = block(block_name);
        ILNode* load = op(IL_LOAD_CONSTANT, imm(base));
        lilSetNodeAttr(load, ATTR_POINTER);
        ILNode* a = set(temp(n), load);
        append(b, a);
        ILNode* mem = op(store ? IL_STORE : IL_LOAD, temp(n), imm(disp));
        append(b, store ? set(mem, reg("R5")) : set(reg("R1"), mem));
        addCommonBaseCandidate(a, nullptr, 0, 0, (int32_t)may_merge);
    }
    std::string code_of_block(char block_name) const
    {
        std::string s;
        for (const std::string& line : FuncWork::code(named.at(block_name)))
            s += (s.empty() ? "" : " | ") + line;
        return s;
    }
    /* The Objects of the base temporaries, in statement order. */
    std::vector<const Object*> base_objects() const
    {
        std::vector<const Object*> out;
        for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
            for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
                collect(IL_Op(h, 1), out);
        return out;
    }
    static void collect(const ILNode* n, std::vector<const Object*>& out)
    {
        if (!n)
            return;
        if (IL_Kind(n) == IL_LIL_OPT_TEMP) {
            out.push_back(Get_Object_Of_Node(n));
            return;
        }
        const int shape = IL_Shape(n);
        for (int i = 1; shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY && i <= shape - IL_SHAPE_LEAF; ++i)
            collect(IL_Op(n, i), out);
    }
    static ILNode* reg(const char* name) { return FuncWork::reg(name); }
    static ILNode* imm(int64_t v) { return FuncWork::imm(v); }
    static ILNode* op(int kind, ILNode* a, ILNode* b = nullptr) { return FuncWork::op(kind, a, b); }
    static ILNode* set(ILNode* d, ILNode* s) { return FuncWork::set(d, s); }
    static void append(BBlock* b, ILNode* s) { FuncWork::append(b, s); }
};

TEST_F(BasePhase, LoadsInALoopShareOneBaseLoadedInThePreheader)
{
    prepare("A>B B>B B>C C>X");
    access('B', 1, 0x1000, 0, false);
    access('B', 2, 0x1000, 4, true);
    access('C', 3, 0x1000, 8, false);
    commonBase();
    EXPECT_TRUE(commonBaseMade());
    EXPECT_EQ(code_of_block('A'), "LIL_OPT_TEMP=LOAD_CONSTANT(4096)");
    EXPECT_EQ(code_of_block('B'), "R1=LOAD(LIL_OPT_TEMP,0) | STORE(LIL_OPT_TEMP,4)=R5");
    EXPECT_EQ(code_of_block('C'), "R1=LOAD(LIL_OPT_TEMP,8)");
    const std::vector<const Object*> objects = base_objects();
    ASSERT_EQ(objects.size(), 4u);
    for (const Object* o : objects)
        EXPECT_EQ(o, objects[0]);
}

TEST_F(BasePhase, AnArgumentKeepsItsRegisterWhenItsAddressLeavesTheLoop)
{
    /* an address the first pass loads right before a call that takes it in
     * R4 (a temporary that held it over the loop and found no register):
     * loaded in the preheader now, its use in the call must still be read
     * from R4, or the second pass may put it anywhere and the callee reads
     * whatever R4 holds */
    prepare("A>B B>B B>X");
    ILNode* load = op(IL_LOAD_CONSTANT, imm(0x1000));
    lilSetNodeAttr(load, ATTR_POINTER);
    ILNode* a = set(reg("R4"), load);
    append(block('B'), a);
    ILNode* arg = op(IL_ARG_REG, reg("R4"));
    ILNode* args = IL_NewNode(IL_ARG_REG_LIST);
    IL_ListAppend(args, arg);
    ILNode* call = op(IL_MACHINE_CALL, args);
    append(block('B'), call);
    addCommonBaseCandidate(a, nullptr, 0, 0, 0);
    commonBase();
    EXPECT_EQ(code_of_block('A'), "LIL_OPT_TEMP=LOAD_CONSTANT(4096)");
    const ILNode* used = IL_Op(IL_ListFirst(IL_Op(call, 1)), 1);
    ASSERT_EQ(IL_Kind(used), IL_LIL_OPT_TEMP);
    int32_t code = 0;
    EXPECT_TRUE(lilRegOfLeaf(used, &code, nullptr));
    EXPECT_EQ(code, KXREG_R4);
}

TEST_F(BasePhase, EachLoopLoadsTheBaseInItsOwnPreheader)
{
    /* two loops one after the other: the second loads the base again before
     * it rather than keep the first one's value live through C */
    prepare("A>B B>B B>C C>D D>D D>E E>X");
    access('B', 1, 0x1000, 0, false);
    access('D', 2, 0x1000, 4, true);
    commonBase();
    EXPECT_EQ(code_of_block('A'), "LIL_OPT_TEMP=LOAD_CONSTANT(4096)");
    EXPECT_EQ(code_of_block('B'), "R1=LOAD(LIL_OPT_TEMP,0)");
    EXPECT_EQ(code_of_block('C'), "LIL_OPT_TEMP=LOAD_CONSTANT(4096)");
    EXPECT_EQ(code_of_block('D'), "STORE(LIL_OPT_TEMP,4)=R5");
}

TEST_F(BasePhase, EachPathLoadsWhereItHasNotLoadedYet)
{
    /* no loop: B uses the base, C does not, D is reached through both */
    prepare("A>B A>C B>D C>D D>X");
    access('B', 1, 0x2000, 0, false);
    access('D', 2, 0x2000, 4, false);
    access('D', 3, 0x2000, 8, true);
    commonBase();
    EXPECT_EQ(code_of_block('B'), "LIL_OPT_TEMP=LOAD_CONSTANT(8192) | R1=LOAD(LIL_OPT_TEMP,0)");
    EXPECT_EQ(code_of_block('D'),
              "LIL_OPT_TEMP=LOAD_CONSTANT(8192) | R1=LOAD(LIL_OPT_TEMP,4) | STORE(LIL_OPT_TEMP,8)=R5");
    EXPECT_EQ(code_of_block('C'), "");
}

TEST_F(BasePhase, DifferentBasesAndUnmergeableCandidatesStaySeparate)
{
    prepare("A>B B>X");
    access('B', 1, 0x1000, 0, false);
    access('B', 2, 0x3000, 0, false);
    access('B', 3, 0x1000, 4, false, 0);
    opt_lopt_alloc_dump = 1;
    std::snprintf(RA_FunctionScopeName, sizeof RA_FunctionScopeName, "cbtest_%d", (int)getpid());
    commonBase();
    /* three bases, each loaded at its only occurrence */
    EXPECT_EQ(code_of_block('B'), "LIL_OPT_TEMP=LOAD_CONSTANT(4096) | R1=LOAD(LIL_OPT_TEMP,0) | "
                                  "LIL_OPT_TEMP=LOAD_CONSTANT(12288) | R1=LOAD(LIL_OPT_TEMP,0) | "
                                  "LIL_OPT_TEMP=LOAD_CONSTANT(4096) | R1=LOAD(LIL_OPT_TEMP,4)");
    const std::vector<const Object*> objects = base_objects();
    ASSERT_EQ(objects.size(), 6u);
    EXPECT_NE(objects[0], objects[2]);
    EXPECT_NE(objects[0], objects[4]);
    const std::string name = std::string("BASE_") + RA_FunctionScopeName;
    std::ifstream in(name);
    std::stringstream dump;
    dump << in.rdbuf();
    std::remove(name.c_str());
    const std::string text = dump.str();
    EXPECT_NE(text.find("==================== [No.2] Information ===================="), std::string::npos) << text;
    EXPECT_NE(text.find("\tIsCommon  : FALSE\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t[Def:##]: "), std::string::npos) << text;
    EXPECT_NE(text.find("\t       [pos]: 12100000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("---------- SPRIT ----------"), std::string::npos) << text;
}

} /* namespace */
