/* The parallel expansion on functions built in memory: regions of sections
 * outlined into functions of their own and forked, the references and
 * temporaries they share, and the task-local copies of their variables. */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../BBlock/tests/ir_fixture.h"
#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "MilGen/cif_unit.h"
#include "ParallelExpand/pexp_build.h"
#include "ParallelExpand/pexp_entry.h"
#include "ParallelExpand/pexp_passes.h"
#include "ParallelExpand/pexp_tables.h"
#include "Parallelize/par_build.h"

namespace {

// A snapshot of the options a test may change. SetUp() fills it by position, so the order of the
// members must match the order of the list there.
struct Options {
    int32_t exec, verbose, message, init, area, dynamic, postdump;
};

// Builds a unit with one function, main, ready for the expansion. The static helpers make symbols
// and trees, put() and region() place them in blocks, and outlined(), body_of() and
// through_param() examine the result. Globals that point into the fixture are saved and restored,
// because the fixture's memory ends with the test.
struct PexpRegionTest : IrFixture {
    FunctionRecord root{};
    FunctionRecord* saved_root = nullptr;
    Options saved{};
    DictSymbol* main_name = nullptr;
    // Two words per statement, so statement n starts at index 2 * n. The first word holds the
    // source line from bit 8 upwards and marks in its low byte.
    uint32_t positions[2 * 32] = {};
    CifFileInfo info{};
    CifFileInfo* saved_info = nullptr;
    uint32_t* saved_positions = nullptr;
    // Numbering starts at 1. With room for 32 pairs, a test can put at most 31 statements.
    int32_t next_stmt = 1;

    void SetUp() override
    {
        IrFixture::SetUp();
        saved = {opt_pexp_exec,          opt_pexp_verbose,
                 opt_pexp_message,       opt_pexp_tlocal_init,
                 opt_pexp_tlocal_data_mapping_area, opt_pexp_dynamic_alloc,
                 opt_pexp_postdump};
        saved_root = unit_root;
        unit_root = &root;
        // The unit's compile list starts with main. The section functions are expected behind it,
        // which is where outlined() looks.
        root.NextCompile = &func;
        root.NextDecl = &func;
        // The name matters: it becomes the end of each section function's name, as in
        // "_user_parallel_func_1_main".
        main_name = var("main");
        Sym_SetKind(main_name, KIND_FUNCTION);
        func.Symbol = main_name;
        saved_info = MilGen_FileInfo;
        saved_positions = StatementPositionTable;
        info.NumOfStmts = 32;
        MilGen_FileInfo = &info;
        StatementPositionTable = positions;
        opt_pexp_exec = 1;
        opt_pexp_verbose = opt_pexp_message = opt_pexp_postdump = 0;
        opt_pexp_tlocal_init = 1;
        opt_pexp_tlocal_data_mapping_area = 0;
        opt_pexp_dynamic_alloc = 0;
        // The base fixture joins FUNC-PRO directly to FUNC-EPI. Without removing that edge, main
        // would keep a second way around the blocks a test connects.
        BBlock_DeleteEdge(pro, epi);
    }
    void TearDown() override
    {
        opt_pexp_exec = saved.exec;
        opt_pexp_verbose = saved.verbose;
        opt_pexp_message = saved.message;
        opt_pexp_tlocal_init = saved.init;
        opt_pexp_tlocal_data_mapping_area = saved.area;
        opt_pexp_dynamic_alloc = saved.dynamic;
        opt_pexp_postdump = saved.postdump;
        unit_root = saved_root;
        MilGen_FileInfo = saved_info;
        StatementPositionTable = saved_positions;
        IrFixture::TearDown();
    }

    // Makes a four-byte automatic object. The symbol is not linked into func.AutoSymbolList; a
    // test that depends on that list links it itself.
    static DictSymbol* var(const char* name, int32_t code = ATTR_SIGNED_INT_4)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name);
        Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, code));
        Sym_SetKind(s, KIND_OBJECT);
        Sym_SetClass(s, CLASS_AUTO);
        s->ByteOrBitSize = 4;
        return s;
    }
    /* An array of one dimension, lower to upper. */
    static DictSymbol* array(const char* name, int32_t lower, int32_t upper)
    {
        DictSymbol* s = var(name);
        s->TypeInfo |= TI_IS_ARRAY;
        // The record comes zeroed, so the flags of the array and its dimension start at 0 and the
        // bounds are plain numbers. The test of the dynamic array sets flags and a bound over
        // this.
        auto* d = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(ArrayDict)));
        d->NumOfDims = 1;
        d->Dims[0].LowerBound = lower;
        d->Dims[0].UpperBound = upper;
        d->Dims[0].Multiplier = 4;
        s->Array = d;
        return s;
    }
    /* A statement at the block's end, numbered, on the line. */
    ILNode* put(BBlock* b, ILNode* s, uint32_t line = 0)
    {
        BBlock_InsertStmt(nullptr, s, b, 0);
        const int32_t no = next_stmt++;
        IL_SetWord32(IL_GetStmtHead(s), IL_WORD_STMT_NO, no);
        positions[2 * no] = line << 8;
        return s;
    }
    // The tree is not attached to a block yet; put() does that and gives it its number.
    static ILNode* set(DictSymbol* target, int32_t value)
    {
        return Pexp_NewAssign(Pexp_NewIDNode(target), Pexp_NewIntConst(value));
    }
    static ILNode* copy(DictSymbol* target, DictSymbol* from)
    {
        return Pexp_NewAssign(Pexp_NewIDNode(target), Pexp_NewIDNode(from));
    }
    static ILNode* pragma(const char* name, std::vector<DictSymbol*> items)
    {
        ILNode* p = IL_NewNode(IL_PRAGMA);
        // The directive's name is kept as a string constant. Its size includes the terminating
        // zero, so "tlocal" takes 7 bytes.
        Csym* c = Dict_NewCsym(ATTR_STRING, (int32_t)std::string(name).size() + 1);
        std::memcpy(c->ConstValue, name, std::string(name).size() + 1);
        IL_SetWordPtr(p, 2, c);
        for (DictSymbol* s : items) {
            ILNode* d = IL_NewNode(IL_DIRECTIVE_ID);
            IL_SetWordPtr(d, 2, s);
            IL_ListAppend(p, d);
        }
        return p;
    }
    static ILNode* call(const char* routine, std::vector<ILNode*> args, int kind = IL_LIB_CALL)
    {
        // A new routine symbol is made at each use, so two calls of the same routine do not share
        // one.
        DictSymbol* r = var(routine);
        Sym_SetKind(r, KIND_FUNCTION);
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        for (ILNode* a : args)
            IL_ListAppend(list, Pexp_NewArg(a));
        // Operand 1 is the argument list and operand 2 the routine, the order in which args() and
        // the tests read a call.
        ILNode* c = Par_NewBinaryNode(kind, list, Pexp_NewIDNode(r));
        return c;
    }
    BBlock* block() { return BBlock_New(); }
    // region() reads the number from a section's first label, so the first block of each section
    // has to come from here.
    BBlock* labelled(int32_t no)
    {
        BBlock* b = block();
        BBlock_AddLabel(label(no), b, 0);
        return b;
    }

    /* A region of sections in the block r: one (processor, first block) per
     * item; join is the block after it. */
    struct Region {
        BBlock* start;
        BBlock* join;
        ILNode* list;
    };
    Region region(std::vector<std::pair<int32_t, BBlock*>> sections, BBlock* r, BBlock* join, int32_t end_label)
    {
        // Word 2 of the list holds the number of items and word 3 the label of the join; each item
        // holds its processor and the label of its first block. For {{3, s1}, {5, s2}} and end
        // label 12 this gives 2, 12 and the items (3, 10) and (5, 11).
        ILNode* sl = IL_NewNode(IL_SECTION_LIST);
        IL_SetWord32(sl, 2, (int32_t)sections.size());
        IL_SetWord32(sl, 3, end_label);
        for (auto& [proc, first] : sections) {
            ILNode* item = IL_NewNode(IL_SECTION_LABEL);
            IL_SetWord32(item, 2, proc);
            IL_SetWord32(item, 3, IL_Word32(IL_ListFirst(first->Label), IL_WORD_LABEL_NO));
            IL_ListAppend(sl, item);
            // The edges from r to the sections are made here. Those from the sections to the join
            // are left to the caller, who decides how a section ends.
            BBlock_Connect(r, first, EDGE_UNCOND);
        }
        put(r, sl);
        BBlock_AddLabel(label(end_label), join, 0);
        return {r, join, sl};
    }

    /* The functions made from main, in compile order. */
    std::vector<FunctionRecord*> outlined() const
    {
        std::vector<FunctionRecord*> v;
        // The walk ends at the first function whose parent is not main, so it relies on the
        // section functions standing directly behind main in the list.
        for (FunctionRecord* f = func.NextCompile; f && f->ParallelParent == &func; f = f->NextCompile)
            v.push_back(f);
        return v;
    }
    static std::string name(const DictSymbol* s)
    {
        // A null symbol and one without a name both give the empty string, so a failed lookup
        // appears as a wrong name and not as a crash. The text is read by its length.
        return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
    }
    static std::vector<ILNode*> stmts(const BBlock* b)
    {
        std::vector<ILNode*> v;
        for (ILNode* h : IL_Stmts(b))
            v.push_back(IL_Op(h, 1));
        return v;
    }
    static std::vector<BBlock*> succs(const BBlock* b)
    {
        std::vector<BBlock*> v;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            v.push_back(e->BBlock_);
        return v;
    }
    // Null when the block has no successor or several. A comparison with the expected block
    // therefore also proves that no other edge leaves.
    static BBlock* only_succ(const BBlock* b)
    {
        const auto v = succs(b);
        return v.size() == 1 ? v[0] : nullptr;
    }
    static DictSymbol* target_of(const ILNode* assign) { return Pexp_SymbolOfNode(IL_Op(assign, 1)); }
    static int32_t code(const ILNode* n) { return Attr_CodeOfType(IL_GetNodeType(n)); }
    static int32_t value(const ILNode* c) { return (int32_t)Csym_Low(IL_WordPtr<Csym>(c, IL_WORD_SYMBOL)); }
    // Gives the argument nodes themselves: the flags are read from them, and the value passed is
    // their operand 1.
    static std::vector<ILNode*> args(const ILNode* call)
    {
        std::vector<ILNode*> v;
        for (ILNode* a : IL_Elements(IL_Op(call, 1)))
            v.push_back(a);
        return v;
    }
    /* The variables the fork passes by address, in the order it passes them. */
    static std::vector<DictSymbol*> passed(const ILNode* fork)
    {
        std::vector<DictSymbol*> v;
        for (ILNode* a : args(fork))
            if (Arg_Flags(a) & 1u)
                v.push_back(Pexp_SymbolOfNode(IL_Op(a, 1)));
        return v;
    }
    /* n is the parent's variable v as the section function f reaches it:
     * through the pointer parameter at v's place among the fork's
     * addresses (an indirection for a scalar, a cast for an array). */
    static ::testing::AssertionResult through_param(const FunctionRecord* f, const ILNode* n, const DictSymbol* v,
                                                    const ILNode* fork)
    {
        const auto p = passed(fork);
        // The place of v among the addresses is also the index of its parameter: if v is the
        // second address, DefParams[1] must be the pointer that reaches it.
        size_t at = 0;
        while (at < p.size() && p[at] != v)
            ++at;
        if (at == p.size())
            return ::testing::AssertionFailure() << name(v) << " is not passed by the fork";
        // The counts are compared before DefParams is indexed, so the place found is within the
        // parameters.
        if ((int32_t)p.size() != f->NumOfParams)
            return ::testing::AssertionFailure() << f->NumOfParams << " parameters for " << p.size() << " addresses";
        DictSymbol* param = f->DefParams[at];
        if (Sym_Kind(param) != KIND_PARAMETER || Attr_CodeOfType(Dict_GetSymbolType(&param->Attribute)) != ATTR_POINTER)
            return ::testing::AssertionFailure() << "parameter " << at << " is no pointer parameter";
        // A plain ID here would mean that the section function names a variable of another
        // function's frame.
        if (!n || (IL_Kind(n) != IL_INDIRECT && IL_Kind(n) != IL_ARRAY_CAST))
            return ::testing::AssertionFailure() << name(v) << " is referred to by name, not through its address";
        if (IL_Kind(IL_Op(n, 1)) != IL_ID || Pexp_SymbolOfNode(IL_Op(n, 1)) != param)
            return ::testing::AssertionFailure() << name(v) << " is not reached through parameter " << at;
        return ::testing::AssertionSuccess();
    }
    /* The chain of a function from its FUNC-PRO to its FUNC-EPI, one
     * successor each. */
    static std::vector<BBlock*> body_of(const FunctionRecord* f)
    {
        std::vector<BBlock*> v;
        BBlock* b = only_succ(f->FirstBBlock);
        // The walk ends at FUNC-EPI, at a block without exactly one successor, or after 50 blocks
        // if the way runs in a circle. The block it stopped at is added last and may be null. PRO,
        // one block and EPI give size 3; at a branch the last element is null.
        while (b && b->Kind != BB_FUNC_EPI && v.size() < 50) {
            v.push_back(b);
            b = only_succ(b);
        }
        v.push_back(b);
        return v;
    }
};

/* START, PRO, R { region: section 10 on processor 3, section 11 on 5 },
 * S1 (label 10) x = 1, S2 (label 11) x = 2 and y = x, J (label 12), then
 * K z = x. */
struct PexpTwoSections : PexpRegionTest {
    // x is defined in both sections and read after the region, y is defined in one section and z
    // is used outside the sections alone. The tests below rest on these differences.
    DictSymbol *x = nullptr, *y = nullptr, *z = nullptr;
    BBlock *r = nullptr, *s1 = nullptr, *s2 = nullptr, *j = nullptr, *k = nullptr;
    ILNode* sl = nullptr;
    void SetUp() override
    {
        PexpRegionTest::SetUp();
        x = var("x");
        y = var("y");
        z = var("z");
        r = block();
        s1 = labelled(10);
        s2 = labelled(11);
        // This block gets its label 12 from region(), not from labelled().
        j = block();
        BBlock_Connect(pro, r, EDGE_UNCOND);
        // The order of the put() calls fixes the statement numbers: z = 0 is 1, the section list
        // 2, x = 1 is 3, x = 2 is 4, y = x is 5 and z = x is 6. The test of the tables looks up
        // statements by these numbers.
        put(r, set(z, 0), 7);
        sl = region({{3, s1}, {5, s2}}, r, j, 12).list;
        put(s1, set(x, 1), 8);
        put(s2, set(x, 2), 9);
        put(s2, copy(y, x), 10);
        BBlock_Connect(s1, j, EDGE_UNCOND);
        BBlock_Connect(s2, j, EDGE_UNCOND);
        /* the join's label block leads to the code after the region */
        k = block();
        BBlock_Connect(j, k, EDGE_UNCOND);
        put(k, copy(z, x), 11);
        BBlock_Connect(k, epi, EDGE_UNCOND);
    }
};

TEST_F(PexpTwoSections, EachSectionBecomesAFunctionAndOneCallForksThem)
{
    // The counter runs on through the whole process, so names are checked relative to its value
    // before this expansion.
    const int32_t before = Pexp_SectionFunctionCounter;
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 2u);
    /* numbered in the order of the directive's items */
    EXPECT_EQ(name(fs[0]->Symbol), "_user_parallel_func_" + std::to_string(before + 1) + "_main");
    EXPECT_EQ(name(fs[1]->Symbol), "_user_parallel_func_" + std::to_string(before + 2) + "_main");
    for (FunctionRecord* f : fs) {
        EXPECT_TRUE(f->IsParallelFunction);
        EXPECT_EQ(f->FirstBBlock->Kind, BB_START);
        EXPECT_EQ(f->LastBBlock->Kind, BB_END);
        EXPECT_EQ(f->Symbol->Func, f);
    }
    /* the region is one block of the fork, between its start and its join */
    BBlock* fork = only_succ(r);
    ASSERT_NE(fork, nullptr);
    EXPECT_EQ(only_succ(fork), j);
    const auto fork_stmts = stmts(fork);
    // The block holds two statements: an assignment to a TEMP and the call that passes this TEMP
    // first.
    ASSERT_EQ(fork_stmts.size(), 2u);
    ILNode* first_set = fork_stmts[0];
    ILNode* call = fork_stmts[1];
    ASSERT_EQ(IL_Kind(call), IL_LIB_CALL);
    EXPECT_EQ(name(Pexp_SymbolOfNode(IL_Op(call, 2))), "_tk_dsp");
    EXPECT_TRUE(IL_GetNodeType(IL_Op(call, 2)).TypeCode & TYPECODE_IS_POINTER);
    const auto a = args(call);
    /* the TEMP, the count, (function, processor) in the reverse order of the
     * items, then x by address: it lives on after the region; then x's
     * address as a value, which the run-time gets when the data flow has
     * taken the argument by address out of the call */
    ASSERT_EQ(a.size(), 8u);
    ASSERT_EQ(IL_Kind(first_set), IL_ASSIGN);
    ASSERT_EQ(IL_Kind(IL_Op(a[0], 1)), IL_TEMP);
    EXPECT_EQ(IL_Word32(IL_Op(first_set, 1), IL_WORD_TEMP), IL_Word32(IL_Op(a[0], 1), IL_WORD_TEMP));
    EXPECT_EQ(value(IL_Op(a[1], 1)), 2);
    EXPECT_EQ(code(a[1]), ATTR_SIGNED_INT_4);
    // The pairs are reversed: the second item's function with processor 5 comes first, then the
    // first item's with processor 3.
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(a[2], 1)), fs[1]->Symbol);
    EXPECT_TRUE(IL_GetNodeType(a[2]).TypeCode & TYPECODE_IS_POINTER);
    EXPECT_EQ(value(IL_Op(a[3], 1)), 5);
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(a[4], 1)), fs[0]->Symbol);
    EXPECT_EQ(value(IL_Op(a[5], 1)), 3);
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(a[6], 1)), x);
    // The flags tell the two forms of x apart: 7 has bit 0 set, for the argument by address, and 2
    // does not, for the address handed over as a value.
    EXPECT_EQ(Arg_Flags(a[6]), 7u);
    ASSERT_EQ(IL_Kind(IL_Op(a[7], 1)), IL_ADDRESS);
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(IL_Op(a[7], 1), 1)), x);
    EXPECT_EQ(Arg_Flags(a[7]), 2u);
    // Since the fork hands out x's address, the symbol has to be marked so that later work on main
    // does not treat x as reached by name alone.
    EXPECT_TRUE(x->TypeInfo & TI_ADDRESS_IS_TAKEN);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Arg_Flags(a[i]), 6u) << i;
    /* the sections' blocks left main */
    for (BBlock* b : IL_SequenceBlocks(&func))
        EXPECT_TRUE(b != s1 && b != s2) << b->Number;
    EXPECT_EQ(stmts(k).size(), 1u);
    EXPECT_EQ(target_of(stmts(k)[0]), z);
    // After the region main still reads x itself, not a task-local copy.
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(stmts(k)[0], 2)), x);
}

TEST_F(PexpTwoSections, AScalarBothSectionsDefineGetsOneTaskLocalCopy)
{
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 2u);
    // The copies are collected from both functions and compared after the loop.
    DictSymbol* copies[2] = {};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        /* PRO, the initial value, the section's block, EPI */
        const auto body = body_of(fs[i]);
        // Four blocks mean that one was added for the initial value; without it there would be
        // three.
        ASSERT_EQ(body.size(), 4u);
        EXPECT_EQ(body[0]->Kind, BB_FUNC_PRO);
        EXPECT_EQ(body[3]->Kind, BB_FUNC_EPI);
        const auto init = stmts(body[1]);
        ASSERT_EQ(init.size(), 1u);
        copies[i] = target_of(init[0]);
        /* the copy starts from the parent's x, reached through its address */
        EXPECT_TRUE(through_param(fs[i], IL_Op(init[0], 2), x, stmts(only_succ(r))[1]));
        ASSERT_NE(copies[i], nullptr);
        EXPECT_EQ(name(copies[i]), "_T_x");
        EXPECT_TRUE(copies[i]->SymbolFlags & SF_IS_TASK_LOCAL);
        /* every reference in the section names the copy */
        EXPECT_EQ(target_of(stmts(body[2])[0]), copies[i]);
        EXPECT_EQ(body[2]->Func, fs[i]);
    }
    /* one copy in the per-task static area serves both sections */
    EXPECT_EQ(copies[0], copies[1]);
    EXPECT_EQ(Sym_Class(copies[0]), CLASS_STATIC);
    /* y, defined in one section only, stays shared */
    const auto second = stmts(body_of(fs[1])[2]);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(target_of(second[1]), y);
}

/* A section may refuse the copy for itself: the other section still
 * gets one. */
TEST_F(PexpTwoSections, ASectionsNotlocalDirectiveKeepsTheVariableSharedThere)
{
    put(s2, pragma("notlocal", {x}));
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 2u);
    const auto first = body_of(fs[0]);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(name(target_of(stmts(first[2])[0])), "_T_x");
    /* PRO, the section's block, EPI: no initial value, x itself defined */
    const auto second = body_of(fs[1]);
    ASSERT_EQ(second.size(), 3u);
    const auto body = stmts(second[1]);
    ASSERT_EQ(body.size(), 2u);
    // Without a copy, the section writes x where it lives, in main's frame, and so through the
    // parameter.
    EXPECT_TRUE(through_param(fs[1], IL_Op(body[0], 1), x, stmts(only_succ(r))[1]));
    EXPECT_EQ(target_of(body[1]), y);
}

TEST_F(PexpTwoSections, OtherAreasGiveEachSectionItsOwnCopy)
{
    for (int32_t area : {1, 2}) {
        SCOPED_TRACE(area);
        // An expansion changes main for good. Each area is therefore tried in a child process that
        // starts from the unexpanded function, and the result comes back as the exit code: 0 when
        // both conditions hold.
        EXPECT_EXIT(
            {
                opt_pexp_tlocal_data_mapping_area = area;
                ParallelExpand();
                const auto fs = outlined();
                DictSymbol* c0 = target_of(stmts(body_of(fs[0])[2])[0]);
                DictSymbol* c1 = target_of(stmts(body_of(fs[1])[2])[0]);
                bool own = c0 != c1 && name(c0) == "_T_x" && name(c1) == "_T_x";
                /* a frame copy lies in its section's own frame */
                bool frames = Sym_Class(c0) == CLASS_AUTO && c0->FuncNo == fs[0]->FuncNo &&
                              fs[0]->AutoSymbolList == c0;
                std::exit(own && frames ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(PexpTwoSections, OnTheStackAStaticsCopyIsAutomatic)
{
    // x's own class is static here, but that must not carry over to its copies: with area 2 they
    // belong to the section functions' frames.
    Sym_SetClass(x, CLASS_STATIC);
    opt_pexp_tlocal_data_mapping_area = 2;
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 2u);
    DictSymbol* c0 = target_of(stmts(body_of(fs[0])[2])[0]);
    DictSymbol* c1 = target_of(stmts(body_of(fs[1])[2])[0]);
    // Each section gets a separate copy, unlike the copy in the static area that serves both.
    EXPECT_NE(c0, c1);
    EXPECT_EQ(Sym_Class(c0), CLASS_AUTO);
    EXPECT_EQ(Sym_Class(c1), CLASS_AUTO);
    EXPECT_EQ(fs[1]->AutoSymbolList, c1);
}

TEST_F(PexpTwoSections, WithoutInitialValuesTheCopyStartsUnset)
{
    opt_pexp_tlocal_init = 0;
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 2u);
    /* PRO, the section's block, EPI */
    EXPECT_EQ(body_of(fs[0]).size(), 3u);
    // No block was added for an initial value, so the section's block directly follows FUNC-PRO at
    // index 1. The copy itself is still made.
    EXPECT_EQ(name(target_of(stmts(body_of(fs[0])[1])[0])), "_T_x");
}

TEST_F(PexpTwoSections, TheOptionOffChangesNothing)
{
    opt_pexp_exec = 0;
    const auto blocks = chain();
    ParallelExpand();
    EXPECT_EQ(chain(), blocks);
    EXPECT_TRUE(outlined().empty());
    // The section list is still the last statement of r, so the region was not taken apart.
    EXPECT_EQ(stmts(r).back(), sl);
}

TEST_F(PexpTwoSections, TablesAfterTheFirstPass)
{
    // The first pass is run alone, because ParallelExpand() releases its tables before it returns.
    // The test has to finalize them itself.
    Pexp_Initialize();
    Pexp_WalkFunction();
    ParallelRegion* reg = ParallelRegionTable;
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->next, nullptr);
    EXPECT_EQ(reg->RegionStartBB, r);
    EXPECT_EQ(reg->RegionEndBB, j);
    EXPECT_EQ(reg->RegionStartLineNo, 7u);
    /* sections run in the reverse order of the items */
    ParallelSection* second = reg->sections;
    ASSERT_NE(second, nullptr);
    ParallelSection* first = second->next;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second->LabelNo, 11u);
    EXPECT_EQ(second->LogicalProcNo, 5u);
    EXPECT_EQ(first->LabelNo, 10u);
    EXPECT_EQ(first->SectionStartBB, s1);
    EXPECT_EQ(first->SectionEndBB, s1);
    EXPECT_EQ(first->SectionStartLineNo, 8u);
    EXPECT_EQ(second->SectionStartLineNo, 9u);
    /* the first statements of the sections and the one after the region */
    EXPECT_EQ(positions[2 * 3] & 0xFF, 8u);
    EXPECT_EQ(positions[2 * 4] & 0xFF, 8u);
    EXPECT_EQ(positions[2 * 5] & 0xFF, 0u);
    EXPECT_EQ(positions[2 * 6] & 0xFF, 16u);
    /* the start labels and the join label are gone */
    EXPECT_EQ(s1->Label, nullptr);
    EXPECT_EQ(j->Label, nullptr);
    TlocalJudge* jx = Pexp_FindJudge(SymTlocalJudgeTable, (uintptr_t)x);
    ASSERT_NE(jx, nullptr);
    // The three references are the targets of x = 1 and x = 2 and the source of y = x. Definition
    // and use together give USE_AND_DEFINE.
    EXPECT_EQ(jx->RefCount, 3u);
    EXPECT_EQ(jx->IsManyParallelRegionAppeared, 0u);
    ASSERT_NE(jx->regions, nullptr);
    EXPECT_EQ(jx->regions->ParallelRefType, (uint32_t)USE_AND_DEFINE);
    EXPECT_EQ(jx->regions->IsManyParallelSectionAppeared, 1u);
    TlocalJudge* jy = Pexp_FindJudge(SymTlocalJudgeTable, (uintptr_t)y);
    ASSERT_NE(jy, nullptr);
    EXPECT_EQ(jy->regions->ParallelRefType, (uint32_t)DEFINE);
    // y has a single reference, in section 11, so neither the kind nor the flag for several
    // sections rises above its first value.
    EXPECT_EQ(jy->regions->IsManyParallelSectionAppeared, 0u);
    /* x is referred to four times in the function, three in sections */
    auto* cx = reinterpret_cast<RefPointCounter*>(HashLookup(SymRefPointHashTable, (HashWord)x));
    ASSERT_NE(cx, nullptr);
    EXPECT_EQ(cx->RefPointCount, 4u);
    /* z is never in a section */
    EXPECT_EQ(Pexp_FindJudge(SymTlocalJudgeTable, (uintptr_t)z), nullptr);
    Pexp_Finalize();
}

TEST_F(PexpRegionTest, TempsSharedBetweenSectionsOrWithTheRestBecomeVariables)
{
    /* t1 set in section 10 and used after the region; t2 only in section
     * 11; t3 set in both sections */
    DictSymbol* z = var("z");
    BBlock* r = block();
    BBlock* s1 = labelled(10);
    BBlock* s2 = labelled(11);
    BBlock* j = block();
    BBlock_Connect(pro, r, EDGE_UNCOND);
    region({{0, s1}, {1, s2}}, r, j, 12);
    // These nodes serve as patterns: each use gets a copy of the tree with the same TEMP number,
    // so that no node stands in two statements.
    ILNode* t1 = Pexp_NewTempNode(ATTR_SIGNED_INT_4);
    ILNode* t2 = Pexp_NewTempNode(ATTR_SIGNED_INT_4);
    ILNode* t3 = Pexp_NewTempNode(ATTR_SIGNED_INT_4);
    put(s1, Pexp_NewAssign(IL_CopyTree(t1), Pexp_NewIntConst(1)));
    put(s1, Pexp_NewAssign(IL_CopyTree(t3), Pexp_NewIntConst(3)));
    put(s2, Pexp_NewAssign(IL_CopyTree(t2), Pexp_NewIntConst(2)));
    put(s2, Pexp_NewAssign(Pexp_NewIDNode(z), IL_CopyTree(t2)));
    put(s2, Pexp_NewAssign(IL_CopyTree(t3), Pexp_NewIntConst(4)));
    put(j, Pexp_NewAssign(Pexp_NewIDNode(z), IL_CopyTree(t1)));
    BBlock_Connect(s1, j, EDGE_UNCOND);
    BBlock_Connect(s2, j, EDGE_UNCOND);
    BBlock_Connect(j, epi, EDGE_UNCOND);
    // The conversion works from the tables the walk has filled, so both passes run in this order,
    // and the tables stay alive for the checks.
    Pexp_Initialize();
    Pexp_WalkFunction();
    Pexp_ConvertSharedTemps();
    const auto in1 = stmts(s1);
    const auto in2 = stmts(s2);
    /* t1: an unnamed local of its type, in the section and after it */
    ILNode* d1 = IL_Op(in1[0], 1);
    ILNode* u1 = IL_Op(stmts(j)[0], 2);
    ASSERT_EQ(IL_Kind(d1), IL_ID);
    ASSERT_EQ(IL_Kind(u1), IL_ID);
    DictSymbol* v1 = Pexp_SymbolOfNode(d1);
    EXPECT_EQ(Pexp_SymbolOfNode(u1), v1);
    EXPECT_EQ(v1->Ident, nullptr);
    EXPECT_EQ(Sym_Class(v1), CLASS_AUTO);
    EXPECT_EQ(code(d1), ATTR_SIGNED_INT_4);
    // The new variable has to be in main's list of automatic symbols to get a place in its frame.
    bool listed = false;
    for (DictSymbol* l = func.AutoSymbolList; l; l = l->Next)
        listed |= l == v1;
    EXPECT_TRUE(listed);
    /* t3, set in two sections, too, with a symbol of its own */
    ILNode* d3a = IL_Op(in1[1], 1);
    // Section 11 holds t2 = 2, z = t2 and t3 = 4, so t3 is the target of its third statement.
    ILNode* d3b = IL_Op(in2[2], 1);
    ASSERT_EQ(IL_Kind(d3a), IL_ID);
    ASSERT_EQ(IL_Kind(d3b), IL_ID);
    EXPECT_EQ(Pexp_SymbolOfNode(d3a), Pexp_SymbolOfNode(d3b));
    EXPECT_NE(Pexp_SymbolOfNode(d3a), v1);
    /* t2 keeps its TEMP form */
    EXPECT_EQ(IL_Kind(IL_Op(in2[0], 1)), IL_TEMP);
    EXPECT_EQ(IL_Kind(IL_Op(in2[1], 2)), IL_TEMP);
    /* the judges moved with their TEMPs; the section lists name the IDs */
    TlocalJudge* j1 = Pexp_FindJudge(SymTlocalJudgeTable, (uintptr_t)v1);
    ASSERT_NE(j1, nullptr);
    // The node is compared by address: the list must point to the ID now in the tree, not to the
    // TEMP it replaced.
    EXPECT_EQ(j1->regions->sections->RefPointList->node, d1);
    // The old key was the TEMP's number. After the move nothing may be found under it, while t2,
    // which was not converted, is still there.
    EXPECT_EQ(Pexp_FindJudge(TempTlocalJudgeTable, (uintptr_t)(uint32_t)IL_Word32(t1, IL_WORD_TEMP)), nullptr);
    EXPECT_NE(Pexp_FindJudge(TempTlocalJudgeTable, (uintptr_t)(uint32_t)IL_Word32(t2, IL_WORD_TEMP)), nullptr);
    Pexp_Finalize();
}

TEST_F(PexpRegionTest, ReferenceKinds)
{
    DictSymbol* a = var("a");
    DictSymbol* b = var("b");
    // One reference with the expected answer: whether it counts as a reference to a variable, and
    // of which kind.
    struct Case {
        const char* what;
        ILNode* ref;
        bool is_ref;
        uint32_t kind;
    };
    std::vector<Case> cases;
    {
        ILNode* t = Pexp_NewIDNode(a);
        ILNode* s = Pexp_NewIDNode(b);
        // The assignment's own node is not kept. The judgement gets the operand alone and has to
        // learn its role from the nodes above it.
        Pexp_NewAssign(t, s);
        cases.push_back({"assignment target", t, true, DEFINE});
        cases.push_back({"assignment source", s, true, USE});
    }
    {
        ILNode* t = Pexp_NewIDNode(a);
        // The address node stands between the variable and the assignment, and it decides the kind
        // although the whole is a source.
        Pexp_NewAssign(Pexp_NewIDNode(b), Par_NewAddressNode(t));
        cases.push_back({"address taken", t, true, ADDRESS_REF});
    }
    // The kind of an argument depends on its flags. 0x23 and 0x27 both have bit 0 set and differ
    // in bit 2 alone, yet the first is a use and the second an address reference.
    for (auto [flags, kind] : {std::pair<uint32_t, uint32_t>{0, USE}, {1, ADDRESS_REF}, {0x23, USE}, {0x27, ADDRESS_REF}}) {
        ILNode* t = Pexp_NewIDNode(a);
        ILNode* arg = Pexp_NewArg(t);
        IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)flags);
        cases.push_back({"argument", t, true, kind});
    }
    {
        /* an element of an array: its base climbs through the subscript */
        ILNode* base = Par_NewArrayBaseNode(a);
        // The subscript lies inside the target of an assignment, but its variable is merely read
        // to find the element.
        ILNode* i = Pexp_NewIDNode(b);
        ILNode* el = Pexp_NewSubscriptIndex(ATTR_SIGNED_INT_4, base, Par_NewSubscriptListNode(i));
        Pexp_NewAssign(el, Pexp_NewIntConst(0));
        cases.push_back({"array element target", base, true, DEFINE});
        cases.push_back({"subscript", i, true, USE});
    }
    {
        ILNode* t = Pexp_NewIDNode(a);
        Par_NewUnaryNode(IL_IF, Par_NewCompNode(t, Pexp_NewIntConst(1), 0));
        cases.push_back({"condition", t, true, USE});
    }
    {
        ILNode* routine = Pexp_NewIDNode(a);
        Par_NewBinaryNode(IL_CALL, IL_NewNode(IL_ARG_LIST), routine);
        cases.push_back({"routine without pointer type", routine, false, UNKNOWN});
    }
    // A node without a parent has no role to judge, so the answer is false with UNKNOWN.
    cases.push_back({"no parent", Pexp_NewIDNode(a), false, UNKNOWN});
    for (const Case& c : cases) {
        // The start value 99 is no expected kind, so the check also proves that a kind is written
        // when the function answers false.
        uint32_t kind = 99;
        EXPECT_EQ(Pexp_JudgeRefType(c.ref, &kind), c.is_ref) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
    }
    /* a reference under a call elsewhere than as its routine */
    ILNode* odd = Pexp_NewIDNode(a);
    // The variable is put where the argument list belongs. Such a tree cannot be judged and has to
    // stop the compilation.
    Par_NewBinaryNode(IL_CALL, odd, Pexp_NewIDNode(b));
    uint32_t kind = 0;
    EXPECT_EXIT(
        {
            Pexp_JudgeRefType(odd, &kind);
            std::exit(0);
        },
        ::testing::ExitedWithCode(11), "");
}

TEST_F(PexpRegionTest, MergingReferenceKinds)
{
    // Use and definition add up to USE_AND_DEFINE in either order, and that value does not fall
    // back. ADDRESS_REF is the weakest: a use or a definition replaces it, and it replaces
    // neither.
    struct Case {
        uint32_t kind, before, after;
    } cases[] = {{USE, UNKNOWN, USE},
                 {USE, ADDRESS_REF, USE},
                 {USE, DEFINE, USE_AND_DEFINE},
                 {USE, USE_AND_DEFINE, USE_AND_DEFINE},
                 {DEFINE, UNKNOWN, DEFINE},
                 {DEFINE, ADDRESS_REF, DEFINE},
                 {DEFINE, USE, USE_AND_DEFINE},
                 {DEFINE, DEFINE, DEFINE},
                 {USE_AND_DEFINE, UNKNOWN, USE_AND_DEFINE},
                 {USE_AND_DEFINE, DEFINE, USE_AND_DEFINE},
                 {ADDRESS_REF, UNKNOWN, ADDRESS_REF},
                 {ADDRESS_REF, USE, USE},
                 {ADDRESS_REF, DEFINE, DEFINE}};
    for (const Case& c : cases) {
        ParallelRegionRef r{};
        r.ParallelRefType = c.before;
        Pexp_MergeRefType(c.kind, &r);
        EXPECT_EQ(r.ParallelRefType, c.after) << c.kind << " on " << c.before;
    }
    // Bad values on both sides: UNKNOWN is accepted as the state before a merge but not as the
    // kind to merge, and 5 and 7 are outside the kinds.
    for (auto [kind, before] : {std::pair<uint32_t, uint32_t>{UNKNOWN, USE}, {5, USE}, {USE, 7}}) {
        ParallelRegionRef r{};
        r.ParallelRefType = before;
        EXPECT_EXIT(
            {
                Pexp_MergeRefType(kind, &r);
                std::exit(0);
            },
            ::testing::ExitedWithCode(11), "")
            << kind << " on " << before;
    }
}

/* A region with one section, its first block holding the statements. */
struct PexpOneSection : PexpRegionTest {
    BBlock *r = nullptr, *s = nullptr, *j = nullptr;
    void build(std::vector<ILNode*> region_pragmas, std::vector<ILNode*> section_stmts, std::vector<ILNode*> after)
    {
        r = block();
        s = labelled(10);
        j = block();
        BBlock_Connect(pro, r, EDGE_UNCOND);
        for (ILNode* p : region_pragmas)
            put(r, p);
        region({{0, s}}, r, j, 11);
        for (ILNode* st : section_stmts)
            put(s, st);
        for (ILNode* st : after)
            put(j, st);
        BBlock_Connect(s, j, EDGE_UNCOND);
        BBlock_Connect(j, epi, EDGE_UNCOND);
    }
    // Valid after the walk and before Pexp_Finalize(), since it reads the global table.
    ParallelSection* section() const { return ParallelRegionTable->sections; }
    // Turns the section's message list into pairs of number and symbols, in list order, so that a
    // test can check which variable got which answer.
    std::vector<std::pair<uint32_t, std::vector<DictSymbol*>>> messages() const
    {
        std::vector<std::pair<uint32_t, std::vector<DictSymbol*>>> v;
        for (ParallelMessage* m = section()->ParallelMessageList; m; m = m->next) {
            std::vector<DictSymbol*> syms;
            for (MessageSymbol* e = m->MessageSymbolList; e; e = e->next)
                syms.push_back(e->symbol);
            v.push_back({m->MessageNo, syms});
        }
        return v;
    }
    // Runs the passes up to the task-local copies and stops before the section becomes a function.
    // The section's block is thus still in main, and its messages can be read; the caller has to
    // finalize.
    void first_passes()
    {
        Pexp_Initialize();
        Pexp_WalkFunction();
        Pexp_ConvertSharedTemps();
        Pexp_TaskLocalize();
    }
};

TEST_F(PexpOneSection, DirectivesLocalizeOrSayWhyNot)
{
    /* w is localized; l is a lock's object, p is passed by address, q is
     * allocated through the run-time and reached through a forwarding name;
     * n is named by "notlocal" too */
    opt_pexp_message = 1;
    DictSymbol* w = var("w");
    DictSymbol* l = var("l");
    DictSymbol* p = var("p");
    DictSymbol* q = var("q");
    DictSymbol* fq = var("fq");
    // The directive names fq, while the statements refer to q. The base symbol is the link between
    // the two, and the message is expected to name fq, as the directive did.
    fq->StorageFlags |= SYM_HAS_BASE_SYMBOL;
    fq->BaseSymbol = q;
    DictSymbol* n = var("n");
    ILNode* by_address = call("g", {Pexp_NewIDNode(p)}, IL_CALL);
    // Flags of 1 make this argument an address reference, as in the test of the reference kinds.
    // That is what keeps p from being copied.
    IL_SetWord32(IL_ListFirst(IL_Op(by_address, 1)), PE_WORD_ARG_FLAGS, 1);
    build({pragma("tlocal", {w, l, p, fq}), pragma("notlocal", {n}), pragma("other", {})},
          {set(w, 1), call("_tk_lock", {Pexp_NewIntConst(0), Pexp_NewIntConst(0), Pexp_NewIDNode(l)}), set(l, 2),
           by_address, set(p, 3), call("_tk_alloc", {Pexp_NewIntConst(0), Pexp_NewIntConst(0), Pexp_NewIntConst(0),
                                                     Pexp_NewIDNode(q)}),
           set(q, 4), pragma("tlocal", {n}), set(n, 5)},
          {});
    first_passes();
    const auto m = messages();
    // Four messages for five variables: n, which "notlocal" names as well, gets none.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].first, 32u);
    EXPECT_EQ(m[0].second, std::vector<DictSymbol*>{w});
    EXPECT_EQ(m[1].first, 33u);
    EXPECT_EQ(m[1].second, std::vector<DictSymbol*>{l});
    EXPECT_EQ(m[2].first, 34u);
    EXPECT_EQ(m[2].second, std::vector<DictSymbol*>{p});
    EXPECT_EQ(m[3].first, 35u);
    EXPECT_EQ(m[3].second, std::vector<DictSymbol*>{fq});
    /* a lock's object is no reference of the section: only l = 2 counts */
    TlocalJudge* jl = Pexp_FindJudge(SymTlocalJudgeTable, (uintptr_t)l);
    ASSERT_NE(jl, nullptr);
    EXPECT_EQ(jl->RefCount, 1u);
    /* the section took the region's items, then its own */
    EXPECT_EQ(IL_ListLength(section()->DirectiveTaskLocalize), 5);
    /* only w's reference was rewritten */
    const auto body = stmts(s);
    EXPECT_EQ(name(target_of(body[0])), "_T_w");
    EXPECT_EQ(target_of(body[2]), l);
    EXPECT_EQ(target_of(body[4]), p);
    EXPECT_EQ(target_of(body[6]), q);
    EXPECT_EQ(target_of(body[8]), n);
    Pexp_FlushStmtDeletes();
    /* every pragma is gone, whatever its name */
    for (BBlock* b : {r, s})
        for (ILNode* st : stmts(b))
            EXPECT_NE(IL_Kind(st), IL_PRAGMA);
    Pexp_Finalize();
}

TEST_F(PexpOneSection, AnArrayCopyIsFilledByACountingLoop)
{
    // The bounds 1 and 4 come back below as the loop's start value and its limit.
    DictSymbol* a = array("a", 1, 4);
    ILNode* el = Pexp_NewSubscriptIndex(ATTR_SIGNED_INT_4, Par_NewArrayBaseNode(a),
                                        Par_NewSubscriptListNode(Pexp_NewIntConst(2)));
    build({pragma("tlocal", {a})}, {Pexp_NewAssign(el, Pexp_NewIntConst(9))}, {});
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 1u);
    /* PRO -> init -> test; test -> body -> incr -> test; test -> exit -> section */
    BBlock* init = only_succ(fs[0]->FirstBBlock->HeadSuccList->BBlock_);
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(stmts(init).size(), 1u);
    ILNode* start = stmts(init)[0];
    EXPECT_EQ(value(IL_Op(start, 2)), 1);
    BBlock* test = only_succ(init);
    ASSERT_NE(test, nullptr);
    ILNode* cond = stmts(test)[0];
    ASSERT_EQ(IL_Kind(cond), IL_IF);
    ILNode* comp = IL_Op(cond, 1);
    EXPECT_EQ(IL_Word32(comp, 3) & 0xF, 5);
    // The test compares with 4, the array's upper bound.
    EXPECT_EQ(value(IL_Op(comp, 2)), 4);
    ASSERT_EQ(succs(test).size(), 2u);
    // The order of the two edges is left open: the taken one leads into the loop and the other one
    // out of it.
    BBlock* body = test->HeadSuccList->Kind == EDGE_TAKEN ? succs(test)[0] : succs(test)[1];
    BBlock* exit = test->HeadSuccList->Kind == EDGE_TAKEN ? succs(test)[1] : succs(test)[0];
    ILNode* fill = stmts(body)[0];
    ASSERT_EQ(IL_Kind(fill), IL_ASSIGN);
    ILNode* to = IL_Op(fill, 1);
    ILNode* from = IL_Op(fill, 2);
    ASSERT_EQ(IL_Kind(to), IL_SUBSCRIPT_INDEX);
    // The copy is on the left and the original on the right, so values flow from a into _T_a
    // before the section runs.
    EXPECT_EQ(name(Pexp_SymbolOfNode(IL_Op(to, 1))), "_T_a");
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(from, 1)), a);
    /* both elements are indexed by the loop's counter */
    const ILNode* i1 = IL_ListFirst(IL_Op(to, 2));
    const ILNode* i2 = IL_ListFirst(IL_Op(from, 2));
    EXPECT_EQ(IL_Word32(i1, IL_WORD_TEMP), IL_Word32(IL_Op(start, 1), IL_WORD_TEMP));
    EXPECT_EQ(IL_Word32(i2, IL_WORD_TEMP), IL_Word32(IL_Op(start, 1), IL_WORD_TEMP));
    BBlock* incr = only_succ(body);
    ASSERT_NE(incr, nullptr);
    // The increment returns to the test and not to the body, so the limit is checked before each
    // further element.
    EXPECT_EQ(only_succ(incr), test);
    BBlock* sect = only_succ(exit);
    ASSERT_NE(sect, nullptr);
    // The section's own statement, the assignment to element 2, must now name the copy as the base
    // of its subscript.
    EXPECT_EQ(name(Pexp_SymbolOfNode(IL_Op(IL_Op(stmts(sect)[0], 1), 1))), "_T_a");
    EXPECT_EQ(only_succ(sect)->Kind, BB_FUNC_EPI);
}

TEST_F(PexpOneSection, AStructureCopyHasCopiesOfItsMembers)
{
    /* with initial values off, a structure's copy still takes the original's */
    opt_pexp_tlocal_init = 0;
    DictSymbol* st = var("st", ATTR_STRUCTURE);
    st->TypeInfo |= TI_IS_STRUCT;
    DictSymbol* m1 = var("m1");
    DictSymbol* m2 = var("m2");
    // The members form a list from MemberList through Next, and each points back to its structure
    // through Parent. The copy has to rebuild these links.
    for (DictSymbol* m : {m1, m2}) {
        m->TypeInfo |= TI_IS_STRUCT_MEMBER;
        m->Parent = st;
    }
    st->MemberList = m1;
    m1->Next = m2;
    // Operand 1 names the member and operand 2 the structure, so a rewritten reference has to
    // change both.
    ILNode* member = Par_NewBinaryNode(IL_MEMBER, Pexp_NewIDNode(m2), Pexp_NewIDNode(st));
    build({pragma("tlocal", {st})}, {Pexp_NewAssign(member, Pexp_NewIntConst(1))}, {});
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 1u);
    const auto body = body_of(fs[0]);
    // PRO, the initial value, the section's block and EPI, although initial values are off.
    ASSERT_EQ(body.size(), 4u);
    ILNode* init = stmts(body[1])[0];
    // The structure is filled by one assignment of the whole, not member by member.
    ASSERT_EQ(IL_Kind(init), IL_STR_ASSIGN);
    DictSymbol* copy = target_of(init);
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(init, 2)), st);
    EXPECT_EQ(name(copy), "_T_st");
    EXPECT_TRUE(copy->TypeInfo & TI_IS_STRUCT);
    /* the members are copied in order, under the copy */
    DictSymbol* c1 = copy->MemberList;
    ASSERT_NE(c1, nullptr);
    DictSymbol* c2 = c1->Next;
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->Next, nullptr);
    EXPECT_TRUE(c1 != m1 && c2 != m2);
    EXPECT_EQ(name(c1), "m1");
    // The copied members must lead back to the copy, while the originals still belong to st.
    EXPECT_EQ(c2->Parent, copy);
    EXPECT_EQ(m1->Parent, st);
    /* the section's member reference names the copies */
    ILNode* target = IL_Op(stmts(body[2])[0], 1);
    // m2 is the second member, so the reference has to move to the second copied member, c2.
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(target, 1)), c2);
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(target, 2)), copy);
}

TEST_F(PexpOneSection, ADynamicArrayIsAllocatedForTheSection)
{
    opt_pexp_dynamic_alloc = 1;
    opt_pexp_tlocal_data_mapping_area = 2;
    DictSymbol* n = var("n");
    // The upper bound 0 is a placeholder that is replaced below.
    DictSymbol* p = array("p", 1, 0);
    Sym_SetKind(p, KIND_PARAMETER);
    p->SymbolFlags |= SF_IS_PASSED_BY_VALUE;
    p->Array->Flags |= 2u;
    p->Array->Dims[0].Flags = 2u;
    // With the flag set on the line above, the bound holds the symbol n instead of a number, so
    // the array's size is known at run time alone.
    p->Array->Dims[0].UpperBound = (intptr_t)n;
    ILNode* el = Pexp_NewSubscriptIndex(ATTR_SIGNED_INT_4, Par_NewArrayBaseNode(p),
                                        Par_NewSubscriptListNode(Pexp_NewIntConst(1)));
    build({pragma("tlocal", {p})}, {Pexp_NewAssign(el, Pexp_NewIntConst(5))}, {});
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 1u);
    /* PRO, the allocation, the copy's loop ... the section, the release, EPI */
    BBlock* alloc = only_succ(fs[0]->FirstBBlock->HeadSuccList->BBlock_);
    ASSERT_NE(alloc, nullptr);
    ILNode* set_ptr = stmts(alloc)[0];
    ASSERT_EQ(IL_Kind(set_ptr), IL_ASSIGN);
    DictSymbol* ptr = target_of(set_ptr);
    EXPECT_EQ(Attr_CodeOfType(Dict_GetSymbolType(&ptr->Attribute)), ATTR_POINTER);
    // The pointer belongs to the section function's own frame, so each section holds its own
    // memory.
    EXPECT_EQ(fs[0]->AutoSymbolList, ptr);
    ILNode* get = IL_Op(set_ptr, 2);
    ASSERT_EQ(IL_Kind(get), IL_LIB_CALL);
    EXPECT_EQ(name(Pexp_SymbolOfNode(IL_Op(get, 2))), "_auto_alloc");
    /* size = (n - 1 + 1) * 4 */
    ILNode* size = IL_Op(IL_ListFirst(IL_Op(get, 1)), 1);
    ASSERT_EQ(IL_Kind(size), IL_MUL);
    EXPECT_EQ(value(IL_Op(size, 2)), 4);
    ILNode* count = IL_Op(size, 1);
    ASSERT_EQ(IL_Kind(count), IL_ADD);
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(IL_Op(count, 1), 1)), n);
    /* the release comes last, with the same size */
    BBlock* epilogue = fs[0]->LastBBlock->HeadPredList->BBlock_;
    ASSERT_EQ(epilogue->Kind, BB_FUNC_EPI);
    BBlock* release = epilogue->HeadPredList->BBlock_;
    ILNode* put_back = stmts(release)[0];
    ASSERT_EQ(IL_Kind(put_back), IL_LIB_CALL);
    EXPECT_EQ(name(Pexp_SymbolOfNode(IL_Op(put_back, 2))), "_auto_free");
    ILNode* freed = IL_Op(IL_ListFirst(IL_Op(put_back, 1)), 1);
    ASSERT_EQ(IL_Kind(freed), IL_MUL);
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(IL_Op(IL_Op(freed, 1), 1), 1)), n);
    /* the section reaches its elements through the pointer */
    BBlock* sect = release->HeadPredList->BBlock_;
    ILNode* element = IL_Op(stmts(sect)[0], 1);
    ASSERT_EQ(IL_Kind(element), IL_SUBSCRIPT_INDEX);
    // The base of the element is a cast: operand 1 is the pointer to the memory, operand 2 the
    // copy's symbol, which supplies the array's shape.
    ILNode* cast = IL_Op(element, 1);
    ASSERT_EQ(IL_Kind(cast), IL_ARRAY_CAST);
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(cast, 1)), ptr);
    EXPECT_TRUE(Pexp_SymbolOfNode(IL_Op(cast, 2))->SymbolFlags & SF_IS_TASK_LOCAL);
}

TEST_F(PexpRegionTest, ASectionReachingTheJoinTwiceEndsAtTheLastBlockMet)
{
    /* section 10: s1 branches to s2 or straight to the join; s2 to the join */
    DictSymbol* x = var("x");
    BBlock* r = block();
    BBlock* s1 = labelled(10);
    BBlock* s2 = block();
    BBlock* j = block();
    BBlock_Connect(pro, r, EDGE_UNCOND);
    region({{0, s1}}, r, j, 11);
    put(s1, Par_NewUnaryNode(IL_IF, Par_NewCompNode(Pexp_NewIDNode(x), Pexp_NewIntConst(0), 0)));
    put(s2, set(x, 1));
    // The edge to s2 is made before the one to the join. The next test connects them the other way
    // round.
    BBlock_Connect(s1, s2, EDGE_TAKEN);
    BBlock_Connect(s1, j, EDGE_NOT_TAKEN);
    BBlock_Connect(s2, j, EDGE_UNCOND);
    BBlock_Connect(j, epi, EDGE_UNCOND);
    Pexp_Initialize();
    Pexp_WalkFunction();
    ParallelSection* sec = ParallelRegionTable->sections;
    EXPECT_EQ(sec->SectionStartBB, s1);
    EXPECT_EQ(sec->SectionEndBB, s1);
    // SectionEndBB is s1 although s2 reaches the join too. The end block thus does not bound the
    // section; membership has to be asked from the pairs of block and section.
    ASSERT_NE(Pexp_FindBlockPair(s2, sec), nullptr);
    EXPECT_EQ(ParallelRegionTable->RegionEndBB, j);
    Pexp_Finalize();
}

TEST_F(PexpRegionTest, BlocksPastAWayToTheJoinStayInTheSection)
{
    /* s1 branches to the join first, then to s2, which joins too */
    DictSymbol* x = var("x");
    BBlock* r = block();
    BBlock* s1 = labelled(10);
    BBlock* s2 = block();
    BBlock* j = block();
    BBlock_Connect(pro, r, EDGE_UNCOND);
    region({{0, s1}}, r, j, 11);
    put(s1, Par_NewUnaryNode(IL_IF, Par_NewCompNode(Pexp_NewIDNode(x), Pexp_NewIntConst(0), 0)));
    put(s2, set(x, 1));
    // A label marked as kept must survive the move. Number 50 is used nowhere else in this test,
    // so it can be searched for in both functions.
    ILNode* kept = label(50);
    BBlock_SetLabelKept(kept);
    BBlock_AddLabel(kept, s2, 0);
    // The join is s1's first successor. A walk that ended the section there would leave s2 behind
    // in main.
    BBlock_Connect(s1, j, EDGE_TAKEN);
    BBlock_Connect(s1, s2, EDGE_NOT_TAKEN);
    BBlock_Connect(s2, j, EDGE_UNCOND);
    BBlock_Connect(j, epi, EDGE_UNCOND);
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 1u);
    /* main keeps no block of the section */
    for (BBlock* b : IL_SequenceBlocks(&func))
        EXPECT_TRUE(b != s1 && b != s2) << b->Number;
    EXPECT_EQ(succs(r).size(), 1u);
    /* in the section's function both ways end in its epilogue, with their kinds */
    BBlock* c1 = only_succ(fs[0]->FirstBBlock->HeadSuccList->BBlock_);
    ASSERT_NE(c1, nullptr);
    ASSERT_EQ(succs(c1).size(), 2u);
    BBlock* epilogue = nullptr;
    BBlock* c2 = nullptr;
    // The branch edges are told apart by kind, as the join's edge must keep EDGE_TAKEN now that it
    // leads to the epilogue.
    for (BBlockEdge* e = c1->HeadSuccList; e; e = e->Next) {
        if (e->Kind == EDGE_TAKEN)
            epilogue = e->BBlock_;
        else
            c2 = e->BBlock_;
    }
    ASSERT_NE(epilogue, nullptr);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(epilogue->Kind, BB_FUNC_EPI);
    EXPECT_EQ(c2->Func, fs[0]);
    EXPECT_EQ(only_succ(c2), epilogue);
    /* s2's kept label went with it and did not stay behind in main */
    ASSERT_NE(c2->Label, nullptr);
    EXPECT_EQ(IL_Word32(IL_ListFirst(c2->Label), IL_WORD_LABEL_NO), 50);
    // Blocks without labels are skipped, since their Label is null.
    for (BBlock* b : IL_SequenceBlocks(&func)) {
        if (!b->Label)
            continue;
        for (ILNode* l : IL_Elements(b->Label))
            EXPECT_NE(IL_Word32(l, IL_WORD_LABEL_NO), 50) << b->Number;
    }
    // A predecessor from main would mean that an edge between the two functions was left over.
    for (BBlockEdge* e = epilogue->HeadPredList; e; e = e->Next)
        EXPECT_EQ(e->BBlock_->Func, fs[0]);
}

TEST_F(PexpRegionTest, BrokenRegionsAreInternalErrors)
{
    // Runs a builder and then the first pass in a child process. The blocks and labels made there
    // do not reach the next case, which may use the same label numbers again. A walk that returns
    // ends with 0 and fails the check.
    auto dies = [&](auto make) {
        EXPECT_EXIT(
            {
                make();
                Pexp_Initialize();
                Pexp_WalkFunction();
                std::exit(0);
            },
            ::testing::ExitedWithCode(11), "");
    };
    /* a section's first block without a label */
    dies([&] {
        BBlock* r = block();
        BBlock* s = labelled(10);
        BBlock* j = block();
        BBlock_Connect(pro, r, EDGE_UNCOND);
        region({{0, s}}, r, j, 11);
        // The label is taken away after region(), which has to read its number to make the item.
        s->Label = nullptr;
        BBlock_Connect(s, j, EDGE_UNCOND);
    });
    /* a count that differs from the items */
    dies([&] {
        BBlock* r = block();
        BBlock* s = labelled(10);
        BBlock* j = block();
        BBlock_Connect(pro, r, EDGE_UNCOND);
        ILNode* sl = region({{0, s}}, r, j, 11).list;
        // The list now claims two items but holds one.
        IL_SetWord32(sl, 2, 2);
        BBlock_Connect(s, j, EDGE_UNCOND);
    });
    /* two sections that share a block: it cannot move into both */
    dies([&] {
        BBlock* r = block();
        BBlock* s1 = labelled(10);
        BBlock* s2 = labelled(11);
        // Both sections lead into this block before the join, so it would belong to two functions.
        BBlock* common = block();
        BBlock* j = block();
        BBlock_Connect(pro, r, EDGE_UNCOND);
        region({{0, s1}, {1, s2}}, r, j, 12);
        BBlock_Connect(s1, common, EDGE_UNCOND);
        BBlock_Connect(s2, common, EDGE_UNCOND);
        BBlock_Connect(common, j, EDGE_UNCOND);
    });
    /* a region inside a section */
    dies([&] {
        BBlock* r = block();
        BBlock* s = labelled(10);
        BBlock* inner = labelled(20);
        BBlock* j2 = block();
        BBlock* j = block();
        BBlock_Connect(pro, r, EDGE_UNCOND);
        region({{0, s}}, r, j, 11);
        // The section's first block opens a region of its own, whose join leads on to the outer
        // one.
        region({{0, inner}}, s, j2, 21);
        BBlock_Connect(inner, j2, EDGE_UNCOND);
        BBlock_Connect(j2, j, EDGE_UNCOND);
    });
    /* an edge to a block of no item's label */
    dies([&] {
        BBlock* r = block();
        BBlock* s = labelled(10);
        BBlock* j = block();
        BBlock_Connect(pro, r, EDGE_UNCOND);
        region({{0, s}}, r, j, 11);
        // The extra edge leaves r for a block labelled 20, while the single item names label 10.
        BBlock_Connect(r, labelled(20), EDGE_UNCOND);
        BBlock_Connect(s, j, EDGE_UNCOND);
    });
}

TEST_F(PexpRegionTest, AVariableOnlyReadInSectionsStaysShared)
{
    DictSymbol* u = var("u");
    DictSymbol* a = var("a");
    DictSymbol* b = var("b");
    BBlock* r = block();
    BBlock* s1 = labelled(10);
    BBlock* s2 = labelled(11);
    BBlock* j = block();
    BBlock_Connect(pro, r, EDGE_UNCOND);
    region({{0, s1}, {1, s2}}, r, j, 12);
    // a and b are each set in one section alone, so u is the variable the two sections have in
    // common.
    put(s1, copy(a, u));
    put(s2, copy(b, u));
    BBlock_Connect(s1, j, EDGE_UNCOND);
    BBlock_Connect(s2, j, EDGE_UNCOND);
    BBlock_Connect(j, epi, EDGE_UNCOND);
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 2u);
    for (FunctionRecord* f : fs) {
        /* PRO, the section's block, EPI: no copy, no initial value */
        const auto body = body_of(f);
        // A copy with an initial value would add a fourth block. Reads alone do not conflict, so u
        // needs none.
        ASSERT_EQ(body.size(), 3u);
    }
    /* read by two sections, u goes to the fork by address */
    BBlock* fork = only_succ(r);
    ASSERT_NE(fork, nullptr);
    const auto a_ = args(stmts(fork)[1]);
    // The TEMP, the count and two pairs make six; u adds its address in two forms.
    ASSERT_EQ(a_.size(), 8u);
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(a_[6], 1)), u);
    EXPECT_EQ(Pexp_SymbolOfNode(IL_Op(IL_Op(a_[7], 1), 1)), u);
    /* and each section reads the parent's u through that address */
    for (FunctionRecord* f : fs)
        EXPECT_TRUE(through_param(f, IL_Op(stmts(body_of(f)[1])[0], 2), u, stmts(fork)[1]));
}

TEST_F(PexpRegionTest, TwoRegionsTwoForks)
{
    DictSymbol* x = var("x");
    BBlock* r1 = block();
    BBlock* a = labelled(10);
    BBlock* j1 = block();
    // One block is both the join of the first region and the start of the second, so the first
    // fork must lead directly to the block that holds the second.
    BBlock* r2 = j1;
    BBlock* b = labelled(20);
    BBlock* j2 = block();
    BBlock_Connect(pro, r1, EDGE_UNCOND);
    region({{0, a}}, r1, j1, 11);
    put(a, set(x, 1));
    BBlock_Connect(a, j1, EDGE_UNCOND);
    // The second section list goes into a block that already carries label 11, the first region's
    // end label.
    region({{1, b}}, r2, j2, 21);
    put(b, set(x, 2));
    BBlock_Connect(b, j2, EDGE_UNCOND);
    BBlock_Connect(j2, epi, EDGE_UNCOND);
    const int32_t before = Pexp_SectionFunctionCounter;
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 2u);
    // The numbering goes on from one region to the next instead of starting again.
    EXPECT_EQ(name(fs[1]->Symbol), "_user_parallel_func_" + std::to_string(before + 2) + "_main");
    int forks = 0;
    std::vector<DictSymbol*> dsp;
    for (BBlock* blk : IL_SequenceBlocks(&func))
        for (ILNode* st : stmts(blk))
            if (IL_Kind(st) == IL_LIB_CALL) {
                ++forks;
                dsp.push_back(Pexp_SymbolOfNode(IL_Op(st, 2)));
            }
    EXPECT_EQ(forks, 2);
    ASSERT_EQ(dsp.size(), 2u);
    /* a routine symbol of its own per fork */
    EXPECT_NE(dsp[0], dsp[1]);
    EXPECT_EQ(root.ExternSymbolList == dsp[1] || root.ExternSymbolList == dsp[0], true);
}

} // namespace

/* Each kind of variable of the parent's frame that two sections read is
 * reached in the section functions through the address the fork passes;
 * a static keeps its name. */
TEST_F(PexpRegionTest, TheParentsFrameIsReachedThroughTheForksAddresses)
{
    // frame tells whether the variable has to be reached through a parameter; the static is the
    // one that keeps its name.
    struct Case {
        const char* what;
        DictSymbol* v;
        bool frame;
    };
    DictSymbol* reg = var("rg");
    Sym_SetClass(reg, CLASS_REGISTER);
    DictSymbol* par = var("pa");
    Sym_SetKind(par, KIND_PARAMETER);
    DictSymbol* st = var("st");
    Sym_SetClass(st, CLASS_STATIC);
    const Case cases[] = {{"automatic", var("au"), true},
                          {"register", reg, true},
                          {"parameter", par, true},
                          {"static", st, false},
                          {"array", array("ar", 0, 3), true}};
    auto read = [](const Case& c) -> ILNode* {
        // An array is read by element, so its base, not a plain ID, is the node that has to be
        // replaced.
        if (c.v->TypeInfo & TI_IS_ARRAY)
            return Pexp_NewSubscriptIndex(ATTR_SIGNED_INT_4, Par_NewArrayBaseNode(c.v),
                                          Par_NewSubscriptListNode(Pexp_NewIntConst(1)));
        return Pexp_NewIDNode(c.v);
    };
    BBlock* r = block();
    BBlock* s1 = labelled(10);
    BBlock* s2 = labelled(11);
    BBlock* j = block();
    BBlock_Connect(pro, r, EDGE_UNCOND);
    region({{0, s1}, {1, s2}}, r, j, 12);
    // Each read stores into a new sink, so that a sink belongs to one section and is not passed.
    // The fork's addresses are then exactly the five variables under test.
    for (BBlock* s : {s1, s2})
        for (const Case& c : cases)
            put(s, Pexp_NewAssign(Pexp_NewIDNode(var("sink")), read(c)));
    BBlock_Connect(s1, j, EDGE_UNCOND);
    BBlock_Connect(s2, j, EDGE_UNCOND);
    BBlock_Connect(j, epi, EDGE_UNCOND);
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 2u);
    BBlock* fork = only_succ(r);
    ASSERT_NE(fork, nullptr);
    ILNode* call = stmts(fork)[1];
    // The static is among the addresses too, although the sections go on using its name.
    EXPECT_EQ(passed(call).size(), std::size(cases));
    for (FunctionRecord* f : fs) {
        const auto body = stmts(body_of(f)[1]);
        ASSERT_EQ(body.size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].what);
            ILNode* value = IL_Op(body[i], 2);
            // For the array the subscript is removed first; its operand 1 is the base that must
            // have become a cast of the parameter.
            if (IL_Kind(value) == IL_SUBSCRIPT_INDEX)
                value = IL_Op(value, 1);
            if (cases[i].frame) {
                EXPECT_TRUE(through_param(f, value, cases[i].v, call));
            } else {
                EXPECT_EQ(IL_Kind(value), IL_ID);
                EXPECT_EQ(Pexp_SymbolOfNode(value), cases[i].v);
            }
        }
        /* nothing in the section function names a variable of the frame */
        for (BBlock* b : IL_SequenceBlocks(f))
            for (ILNode* h : IL_Stmts(b))
                IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                    if (IL_Kind(n) != IL_ID && IL_Kind(n) != IL_ARRAY_BASE)
                        return;
                    for (const Case& c : cases) {
                        EXPECT_FALSE(c.frame && Pexp_SymbolOfNode(n) == c.v) << c.what << " by name";
                    }
                });
    }
}

/* A parameter that only one section reads still comes from the parent's
 * frame; an automatic that only one section refers to becomes that
 * section function's own, one referred to after the region too stays the
 * parent's. */
TEST_F(PexpRegionTest, OneSectionsVariablesOfTheFrame)
{
    DictSymbol* n = var("n");
    Sym_SetKind(n, KIND_PARAMETER);
    DictSymbol* t = var("t");
    DictSymbol* k = var("k");
    DictSymbol* q = var("q");
    DictSymbol* sink = var("sink");
    Sym_SetClass(sink, CLASS_STATIC);
    // Each symbol is put at the head of the list, so main's automatics start as k, t, q. That
    // order shows in the final comparison.
    for (DictSymbol* v : {q, t, k}) {
        v->Next = func.AutoSymbolList;
        func.AutoSymbolList = v;
    }
    BBlock* r = block();
    BBlock* s1 = labelled(10);
    BBlock* s2 = labelled(11);
    BBlock* j = block();
    BBlock* after = block();
    BBlock_Connect(pro, r, EDGE_UNCOND);
    region({{0, s1}, {1, s2}}, r, j, 12);
    // n is read, and t is set and used, in this section alone. What separates them is that n is a
    // parameter, whose value the caller placed in main's frame.
    put(s1, copy(t, n));
    put(s1, copy(sink, t));
    put(s2, set(k, 3));
    /* q, which both sections refer to, is never passed: it is allocated */
    put(s2, call("_tk_alloc", {Pexp_NewIntConst(0), Pexp_NewIntConst(0), Pexp_NewIntConst(0), Pexp_NewIDNode(q)}));
    put(s1, copy(sink, q));
    BBlock_Connect(s1, j, EDGE_UNCOND);
    BBlock_Connect(s2, j, EDGE_UNCOND);
    BBlock_Connect(j, after, EDGE_UNCOND);
    // This use after the region is what keeps k in main, although one section alone sets it.
    put(after, copy(sink, k));
    BBlock_Connect(after, epi, EDGE_UNCOND);
    ParallelExpand();
    const auto fs = outlined();
    ASSERT_EQ(fs.size(), 2u);
    BBlock* fork = only_succ(r);
    ASSERT_NE(fork, nullptr);
    ILNode* call = stmts(fork)[1];
    /* n, k and the static sink, which the parent refers to after the region */
    EXPECT_EQ(passed(call).size(), 3u);
    /* the first item's section: the parameter through its address, t its own */
    const auto first = stmts(body_of(fs[0])[1]);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(through_param(fs[0], IL_Op(first[0], 2), n, call));
    // t is named directly, without a parameter, because it moved into the section function
    // together with its number and its place in the list.
    EXPECT_EQ(target_of(first[0]), t);
    EXPECT_EQ(t->FuncNo, fs[0]->FuncNo);
    bool in_section = false;
    for (DictSymbol* s = fs[0]->AutoSymbolList; s; s = s->Next)
        in_section |= s == t;
    EXPECT_TRUE(in_section);
    /* k lives on after the region: the parent keeps it, the section writes it there */
    EXPECT_TRUE(through_param(fs[1], IL_Op(stmts(body_of(fs[1])[1])[0], 1), k, call));
    std::vector<DictSymbol*> parents;
    for (DictSymbol* s = func.AutoSymbolList; s; s = s->Next)
        parents.push_back(s);
    // t has left main's list, and k and q keep their order.
    EXPECT_EQ(parents, (std::vector<DictSymbol*>{k, q}));
}
