// The parallel simulator's rewrites: a fork of a parallel function becomes
// _psim_fork (function, file, forking function, line), the barriers of a
// parallel function become _psim_barrier (one more at its epilogue's start),
// _tk_dsp becomes _psim_dsp; in a procedure prepared per processor the
// direct references of _tk_process_no become _psim_process_no calls
// under psim,psim_ppc; the routine symbols are made once per unit; the
// banners and dump0.psim only with a dump asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../../BBlock/tests/ir_fixture.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "IPS_Parallelize/ips_records.h"
#include "Parallelize/par_callee.h"
#include "Parallelize/par_records.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "MilGen/cif_unit.h"
#include "ParallelSimulator/psim_entry.h"

namespace {

// Gives each test a function func with one block, body, between its prologue and epilogue, placed
// in a unit whose compile chain starts at root. A test adds statements to body, picks the role of
// func with make_forking or make_parallel, runs ParallelSimulator and reads the blocks back. The
// simulator takes its input from globals, so SetUp points them at the fixture's members and
// TearDown resets them.
struct Psim : IrFixture {
    FunctionRecord root{};
    FunctionRecord child{};
    BBlock* body = nullptr;
    DictSymbol* part = nullptr;
    const char* saved_source = nullptr;

    void SetUp() override
    {
        IrFixture::SetUp();
        body = BBlock_New();
        // The direct edge from prologue to epilogue gives way to a path through body. The Sequence
        // links are set both ways as well, because at scope 0 the simulator visits the sequence
        // blocks of the function and not the flow edges.
        BBlock_DeleteEdge(pro, epi);
        BBlock_Connect(pro, body, EDGE_UNCOND);
        BBlock_Connect(body, epi, EDGE_UNCOND);
        pro->Sequence = body;
        body->BackSequence = pro;
        body->Sequence = epi;
        epi->BackSequence = body;
        func.Symbol = function_symbol("main");
        part = function_symbol("_parallel_func_1_main");
        child.Symbol = part;
        // Psim_HasGeneratedChild starts its search at root.NextCompile, so root is only the head
        // of the chain and is not itself examined.
        root.NextCompile = &func;
        unit_root = &root;
        saved_source = UnitSourceName;
        UnitSourceName = "t.c";
        // Scope 0 selects the whole-function walk and skips the reanalysis of objects after a
        // rewrite, so these tests need no data-flow analysis.
        current_scope_no = 0;
        opt_psim_exec = 1;
    }
    void TearDown() override
    {
        opt_psim_exec = opt_psim_predump = opt_psim_postdump = opt_psim_psim_ppc = 0;
        // The dump streams are static and outlive the fixture; closing them keeps one test's open
        // dump from serving the next.
        Psim_CloseDumps();
        UnitSourceName = saved_source;
        // root is a member of this fixture, so the global must not keep pointing at it.
        unit_root = nullptr;
        IrFixture::TearDown();
    }
    static DictSymbol* function_symbol(const char* name)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name);
        Sym_SetKind(s, KIND_FUNCTION);
        return s;
    }
    /* func forks the parallel function child, generated from it */
    void make_forking()
    {
        // Psim_HasGeneratedChild needs all three settings: the child must be flagged parallel,
        // name func as its parent, and be reachable along NextCompile.
        child.IsParallelFunction = 1;
        child.ParallelParent = &func;
        func.NextCompile = &child;
    }
    /* func is itself a parallel function */
    void make_parallel() { func.IsParallelFunction = 1; }
    static ILNode* id_of(DictSymbol* s)
    {
        ILNode* id = IL_NewNode(IL_ID);
        const TypePair t = PE_TypeOfCode(ATTR_POINTER);
        IL_SetNodeType(id, t.Attribute, t.TypeCode);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
        return id;
    }
    // With a last argument of 0 the statement goes to the end of the block, so the order of the
    // add calls is the order in which stmts returns them. Psim_RewriteBarriers passes 1 to insert
    // at the front.
    ILNode* add(BBlock* b, ILNode* s)
    {
        BBlock_InsertStmt(nullptr, s, b, 0);
        return s;
    }
    // Operand 1 holds the forked function, which Psim_NewForkCall detaches and makes the first
    // argument of the new call.
    ILNode* fork() { return add(body, unary(IL_FORK, id_of(part))); }
    // Builds the operand layout that the rewrite reads: arguments in operand 1, null for none, and
    // the callee in operand 2. The parent links are set by hand because IL_SetOp is used here in
    // place of IL_SetOperand.
    ILNode* lib_call(const char* name, ILNode* args)
    {
        ILNode* call = IL_NewNode(IL_LIB_CALL);
        IL_SetOp(call, 1, args);
        if (args)
            IL_SetParent(args, call);
        // Each call gets a new symbol for its callee; that is enough because Psim_RewriteDspCall
        // compares names, not symbols.
        ILNode* callee = id_of(function_symbol(name));
        IL_SetOp(call, 2, callee);
        IL_SetParent(callee, call);
        return add(body, call);
    }
    static std::vector<ILNode*> stmts(const BBlock* b)
    {
        std::vector<ILNode*> v;
        // The list yields statement heads; the statement itself is operand 1 of its head.
        for (ILNode* h : IL_Stmts(b))
            v.push_back(IL_Op(h, 1));
        return v;
    }
    static const char* callee_name(const ILNode* call)
    {
        const ILNode* id = IL_Op(call, 2);
        const DictSymbol* s = id ? IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL) : nullptr;
        return s && s->Ident ? s->Ident->text : "";
    }
    static std::vector<const ILNode*> args(const ILNode* call)
    {
        std::vector<const ILNode*> v;
        // A call without arguments has no list node at all, as with _psim_barrier, and gives an
        // empty vector.
        if (IL_Op(call, 1))
            for (const ILNode* a : IL_Elements(IL_Op(call, 1)))
                v.push_back(a);
        return v;
    }
    // Unwraps the argument, its address node and the string constant in turn. A wrong node kind
    // returns a marker text, so the failed comparison shows which layer was wrong. The bytes can
    // be read as a C string because Psim_NewStringConst copies the terminating zero too.
    static std::string string_arg(const ILNode* arg)
    {
        const ILNode* address = IL_Op(arg, 1);
        if (IL_Kind(address) != IL_ADDRESS)
            return "<not an address>";
        const ILNode* c = IL_Op(address, 1);
        if (IL_Kind(c) != IL_CONST)
            return "<not a constant>";
        return reinterpret_cast<const char*>(IL_WordPtr<Csym>(c, IL_WORD_SYMBOL)->ConstValue);
    }
};

TEST_F(Psim, WithoutExecNothingChanges)
{
    make_forking();
    opt_psim_exec = 0;
    // A dump is asked for so that the empty stderr proves something: the banner would appear if
    // Psim_Start ran before the test of opt_psim_exec.
    opt_psim_postdump = 1;
    ILNode* f = fork();
    testing::internal::CaptureStderr();
    ParallelSimulator();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no banner either";
    ASSERT_EQ(stmts(body).size(), 1u);
    // Compares the node pointer, so even replacing the fork by an equal copy would fail.
    EXPECT_EQ(stmts(body)[0], f);
    EXPECT_EQ(IL_Kind(f), IL_FORK);
}

TEST_F(Psim, ForkBecomesACallWithFunctionFileNameAndLine)
{
    make_forking();
    ILNode* effects = IL_NewNode(IL_TEMP);
    ILNode* f = fork();
    // Only the first fork gets a data-flow operand; the second covers the path where
    // Psim_NewForkCall finds none.
    IL_SetOp(f, 2, effects);
    IL_SetParent(effects, f);
    fork();
    ParallelSimulator();
    const std::vector<ILNode*> s = stmts(body);
    ASSERT_EQ(s.size(), 2u);
    for (ILNode* call : s) {
        ASSERT_EQ(IL_Kind(call), IL_LIB_CALL);
        EXPECT_STREQ(callee_name(call), "_psim_fork");
        const std::vector<const ILNode*> a = args(call);
        ASSERT_EQ(a.size(), 4u);
        for (const ILNode* arg : a) {
            EXPECT_EQ(IL_Kind(arg), IL_ARG);
            EXPECT_EQ(IL_Word32(arg, PE_WORD_ARG_FLAGS), (int32_t)ARG_IS_USED);
        }
        const ILNode* function = IL_Op(a[0], 1);
        ASSERT_EQ(IL_Kind(function), IL_ID);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(function, IL_WORD_SYMBOL), part);
        EXPECT_EQ(string_arg(a[1]), "t.c");
        EXPECT_EQ(string_arg(a[2]), "main");
        ASSERT_EQ(IL_Kind(IL_Op(a[3], 1)), IL_CONST);
        // Checks the type of the line argument, not its value.
        EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(IL_Op(a[3], 1))), ATTR_SIGNED_INT_4);
    }
    EXPECT_EQ(IL_Op(s[0], 3), effects) << "the fork's data-flow operand goes with the call";
    /* both calls name the one symbol, the unit's only one of that name */
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(s[0], 2), IL_WORD_SYMBOL),
              IL_WordPtr<DictSymbol>(IL_Op(s[1], 2), IL_WORD_SYMBOL));
    // Counts the symbols by name in the unit's external list: two forks must leave 1, not 2.
    int named = 0;
    for (DictSymbol* x = root.ExternSymbolList; x; x = x->Next)
        named += x->Ident && std::string(x->Ident->text) == "_psim_fork";
    EXPECT_EQ(named, 1);
    /* a second function of the unit reuses it */
    ILNode* again = fork();
    // The two earlier calls are now IL_LIB_CALL statements with a callee other than _tk_dsp, so
    // this run leaves them alone and the new fork is found at index 2.
    ParallelSimulator();
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(stmts(body)[2], 2), IL_WORD_SYMBOL), Psim_RoutineSymbol("_psim_fork"));
    (void)again;
}

TEST_F(Psim, PpcForkCallsTheOtherRoutine)
{
    make_forking();
    opt_psim_psim_ppc = 1;
    fork();
    ParallelSimulator();
    EXPECT_STREQ(callee_name(stmts(body)[0]), "_psim_fork_ppc");
}

TEST_F(Psim, ParallelFunctionBarriersBecomeCallsAndItsEpilogueWaits)
{
    make_parallel();
    add(body, IL_NewNode(IL_BARRIER));
    // An assignment between the barriers shows that other statements keep their place and kind.
    add(body, binary(IL_ASSIGN, leaf(), leaf()));
    add(body, IL_NewNode(IL_BARRIER));
    // With a return already in the epilogue, the test can tell insertion at the start from
    // insertion at the end.
    ILNode* ret = add(epi, IL_NewNode(IL_RETURN));
    ParallelSimulator();
    const std::vector<ILNode*> s = stmts(body);
    ASSERT_EQ(s.size(), 3u);
    for (int i : {0, 2}) {
        ASSERT_EQ(IL_Kind(s[i]), IL_LIB_CALL) << i;
        EXPECT_STREQ(callee_name(s[i]), "_psim_barrier");
        EXPECT_TRUE(args(s[i]).empty());
    }
    EXPECT_EQ(IL_Kind(s[1]), IL_ASSIGN);
    const std::vector<ILNode*> e = stmts(epi);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_STREQ(callee_name(e[0]), "_psim_barrier") << "at the start of the epilogue";
    EXPECT_EQ(e[1], ret);
}

TEST_F(Psim, OnlyTheRightFunctionsAreRewritten)
{
    struct Case {
        const char* what;
        bool forking, parallel;
        const char* name;
        int kind;
    } cases[] = {
        {"ordinary function: its fork-free code stays", false, false, "main", IL_BARRIER},
        {"ordinary function: a fork in it stays", false, false, "main", IL_FORK},
        {"user parallel function", false, true, "_user_parallel_3", IL_BARRIER},
    };
    for (const Case& c : cases) {
        // Each case needs an untouched function and fresh statements, so the loop runs SetUp and
        // TearDown itself. The SetUp after the loop leaves a live fixture for the TearDown that
        // the test framework runs at the end.
        SetUp();
        if (c.parallel)
            make_parallel();
        // The name decides the third case: Psim_IsUserParallel compares the first 14 characters,
        // and "_user_parallel_3" matches although IsParallelFunction is set. In the other two,
        // make_forking is not called, so func has no generated child and its fork stays.
        func.Symbol = function_symbol(c.name);
        ILNode* s = add(body, c.kind == IL_FORK ? unary(IL_FORK, id_of(part)) : IL_NewNode(c.kind));
        ParallelSimulator();
        EXPECT_EQ(stmts(body)[0], s) << c.what;
        // An empty epilogue shows that no closing barrier was added either.
        EXPECT_EQ(stmts(epi).size(), 0u) << c.what;
        TearDown();
    }
    SetUp();
}

TEST_F(Psim, DspCallBecomesThePsimDspCallWithItsArguments)
{
    // Calls of _tk_dsp are rewritten only on the path for functions with a generated child, so
    // func has to be a forking one.
    make_forking();
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    ILNode* a = Psim_NewArg(MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, 3));
    IL_ListAppend(list, a);
    lib_call("_tk_dsp", list);
    // The longer name has _tk_dsp as its prefix and guards the comparison of the whole name.
    ILNode* other = lib_call("_tk_dspx", nullptr);
    ParallelSimulator();
    const std::vector<ILNode*> s = stmts(body);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_STREQ(callee_name(s[0]), "_psim_dsp");
    ASSERT_EQ(args(s[0]).size(), 1u);
    // The argument list is moved to the new call, so the very same argument node must turn up
    // there.
    EXPECT_EQ(args(s[0])[0], a);
    EXPECT_EQ(s[1], other) << "only _tk_dsp itself";
    EXPECT_STREQ(callee_name(s[1]), "_tk_dspx");
}

TEST_F(Psim, DumpsGoToDump0WithBanners)
{
    // The dump is opened by a relative name, so the test works in a temporary directory of its
    // own.
    char dir[] = "/tmp/psim_dumpXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir), 0);
    make_forking();
    fork();
    opt_psim_predump = 1;
    opt_psim_postdump = 1;
    testing::internal::CaptureStderr();
    ParallelSimulator();
    const std::string err = testing::internal::GetCapturedStderr();
    // The stream must be closed before the file is read back and removed.
    Psim_CloseDumps();
    std::ifstream in("dump0.psim");
    std::stringstream text;
    text << in.rdbuf();
    // Going back and cleaning up come before the checks on the text, because a failed ASSERT
    // leaves the test at once. The file goes before rmdir, which removes only an empty directory.
    ASSERT_EQ(chdir(old), 0);
    std::free(old);
    std::remove((std::string(dir) + "/dump0.psim").c_str());
    rmdir(dir);
    EXPECT_EQ(err, "*** ParallelSimulator start ***\n*** ParallelSimulator end ***\n");
    const std::string t = text.str();
    // The number is printed with %2d, so function 1 gives two spaces after the equals sign. This
    // is the header used at scope 0.
    const size_t input = t.find("*** input MIL ***\n<< FuncNo =  1 >>\n\n");
    const size_t output = t.find("*** output MIL ***\n<< FuncNo =  1 >>\n\n");
    ASSERT_NE(input, std::string::npos) << t;
    ASSERT_NE(output, std::string::npos) << t;
    EXPECT_LT(input, output);
    // The search starts at the output banner, so the call must appear in the dump taken after the
    // rewrite.
    EXPECT_NE(t.find("_psim_fork", output), std::string::npos) << t;
}

/* A procedure prepared per processor: block A reads _tk_process_no (K),
 * block B assigns it; the unit declares it, and the procedure's
 * interprocedural record says what its preparation did. */
struct PsimProcessNo : DflowFixture {
    FunctionRecord unit{};
    CG_Node node{};
    ParProc proc{};

    void build(bool declared)
    {
        /* the blocks of an earlier case went with their function */
        CflowFixture::named.clear();
        CflowFixture::names = {{start, 'S'}, {pro, 'P'}, {epi, 'E'}, {end, 'N'}};
        graph("A>B B>X");
        DictSymbol* k = symbol('K');
        // The simulator finds the variable by its 14-character name in the unit's external list,
        // so the symbol K is renamed before it is linked there.
        k->Ident = Dict_NewIdent("_tk_process_no");
        Sym_SetClass(k, CLASS_EXTERN_DECL);
        k->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        if (declared)
            unit.ExternSymbolList = k;
        // Block A reads the variable and block B has it as the target of an assignment, so both
        // kinds of direct reference are covered.
        statement_tree('A', binary(IL_ASSIGN, var('a'), id('K')));
        statement_tree('B', binary(IL_ASSIGN, id('K'), var('b')));
        // The analysis has to follow the statements: Psim_RewriteProcessNo works from the
        // reference lists of each block, not from a walk of the trees.
        analyse();
        unit_root = &unit;
        // The process-number path needs the interprocedural pass on and a current procedure with a
        // ParProc record; these settings supply both.
        node.ParProcTable = &proc;
        IPD_Current_Proc = &node;
        Par_IpsPass = PAR_IPS_PPT;
        opt_psim_exec = 1;
    }
    void TearDown() override
    {
        // These globals point at members of the fixture or steer later tests, so they are cleared
        // before the base fixture is taken down.
        opt_psim_exec = opt_psim_psim_ppc = 0;
        Par_IpsPass = PAR_IPS_NONE;
        IPD_Current_Proc = nullptr;
        unit_root = nullptr;
        DflowFixture::TearDown();
    }
    /* per block: "call" for a _psim_process_no call, "K" for a reference */
    std::string reads(char b)
    {
        std::string r;
        for (ILNode* h : IL_Stmts(block(b)))
            IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                if (IL_Kind(n) == IL_LIB_CALL) {
                    const DictSymbol* f = IL_WordPtr<DictSymbol>(IL_Op(n, 2), IL_WORD_SYMBOL);
                    EXPECT_EQ(Attr_CodeOfType(IL_GetNodeType(n)), ATTR_SIGNED_INT_4);
                    // Entries are joined by a space, so two calls in a block would read "call
                    // call" and fail against "call". A call of some other routine shows as "?".
                    r += std::string(r.empty() ? "" : " ") + (std::strcmp(f->Ident->text, "_psim_process_no") ? "?" : "call");
                } else if (IL_Kind(n) == IL_OPT_ID && Dflow_IsRefNode(n) && RP_Object(n)->Symbol == symbol('K')) {
                    r += std::string(r.empty() ? "" : " ") + "K";
                }
            });
        return r;
    }
};

TEST_F(PsimProcessNo, DirectReferencesBecomeCallsOnlyInAPreparedProcedureForThePpc)
{
    const struct Case {
        const char* what;
        bool ppc;
        uint32_t prepared, flags;
        // The expected result of reads for block A, followed by that for block B.
        const char* a;
        const char* b;
    } cases[] = {
        {"masks set per processor", true, PAR_PROC_MASKS_MADE, 0, "call", "call"},
        {"private common members rewritten", true, 0, ParProc::privcom_rewritten, "call", "call"},
        {"without psim,psim_ppc", false, PAR_PROC_MASKS_MADE, 0, "K", "K"},
        {"a procedure prepared for nothing per processor", true, 1, 0, "K", "K"},
    };
    for (const Case& c : cases) {
        SetUp();
        // The blocks and the record are built anew for each case, since a rewrite replaces the
        // references in them.
        build(true);
        opt_psim_psim_ppc = c.ppc;
        // Either flag alone is enough, as the first two cases show, but only together with
        // psim_ppc. The last case has a nonzero prepared_flags and still keeps its references.
        proc.prepared_flags = c.prepared;
        proc.flags = c.flags;
        ParallelSimulator();
        EXPECT_EQ(reads('A'), c.a) << c.what;
        EXPECT_EQ(reads('B'), c.b) << c.what << ": an assignment of it";
        TearDown();
    }
    SetUp();
}

TEST_F(PsimProcessNo, UndeclaredProcessNumberStops)
{
    build(false);
    opt_psim_psim_ppc = 1;
    // Without both this flag and the option, the simulator would not look the variable up and
    // would return normally.
    proc.prepared_flags = PAR_PROC_MASKS_MADE;
    // The exit check runs the simulator in a child process, which must end with status 11 once the
    // search of the external list finds nothing and reaches LogicalError.
    EXPECT_EXIT(ParallelSimulator(), ::testing::ExitedWithCode(11), "");
}

} // namespace
