/* Array statements through both passes of the vector expansion, run by a small
 * evaluator of the scalar MIL they become; the block shape of the loops; the
 * overlap test; structure constructors. */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "BackMain/commandline.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "SubscriptExpand/subscript_expand.h"
#include "VectorExpand/vexp_assign.h"
#include "VectorExpand/vexp_entry.h"
#include "VectorExpand/vexp_get_out.h"
#include "VectorExpand/vexp_map_array.h"
#include "IL_Tree/mil_fields.h"
#include "VectorExpand/vexp_lib_call.h"
#include "VectorExpand/vexp_overlap.h"
#include "VectorExpand/vexp_pointer.h"
#include "VectorExpand/vexp_reset.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_struct.h"
#include "VectorExpand/vexp_work_array.h"
#include "VectorExpand/tests/mil_eval.h"

namespace {

// Sends hand-built array statements through the expansion and then executes the scalar loops that
// come out, comparing stored values. array() and scalar() make symbols, ref(), op() and lib_call()
// build trees on them, assign() puts a statement into body, VectorExpand() rewrites it, and run()
// executes from body to epi. The evaluator's memory is keyed by symbol and byte offset. Tables of
// cases call restart() before a new case, because unit, blocks and evaluator state are shared.
// Tests that call a single step directly open and close the work section themselves.
struct VexpAssign : IrFixture, MilEval {
    BBlock* body = nullptr;
    // Holds the bytes of the array records. It is not emptied by restart(), so records of earlier
    // cases remain allocated until the test ends.
    std::vector<std::vector<unsigned char>> records;

    void SetUp() override
    {
        // The base set-up has to come first, since body is inserted below on the edge from pro to
        // epi.
        IrFixture::SetUp();
        /* the routine symbols of an earlier unit are gone */
        SubscriptExpand_ResetUnit();
        VectorExpand_ResetArrayId();
        VectorExpand_ResetArrayConst();
        VectorExpand_Reset();
        body = BBlock_InsertOnEdge(pro, epi);
        // Marks the function as one that names arrays. CFunctionsAreLeftAlone keeps this mark and
        // still expects no change, so the mark alone does not decide.
        func.Flags1 |= FR1_USES_ARRAYS;
        opt_hopt_exec = 0;
        opt_vexp_getout_level = 2;
    }
    /* A fresh unit and function for the next case of a table. */
    void restart()
    {
        // The order matters: the old state is torn down while its records are intact, then unit,
        // function and evaluator are cleared, and only then is the new state set up. SetUp and
        // TearDown are virtual, so a derived fixture also renews its work section here. Symbols
        // made before the call must be made again.
        TearDown();
        unit = UnitDict{};
        func = FunctionRecord{};
        reset_eval();
        SetUp();
    }
    void TearDown() override
    {
        // Tests change these options directly, so they are put back here. A case that stops early
        // then cannot affect the next one.
        opt_hopt_exec = 0;
        opt_vexp_nopass2 = 0;
        opt_vexp_noptr = 0;
        opt_vexp_getout_level = 2;
        IrFixture::TearDown();
    }

    static TypePair Int4() { return PE_TypeOfCode(ATTR_SIGNED_INT_4); }
    // Replaces the node's type with a 4-byte integer, with or without the array bit. This bit
    // tells the expansion whether a node stands for a whole section or for one value.
    static ILNode* typed(ILNode* n, bool array)
    {
        const TypePair t = Int4();
        IL_SetNodeType(n, t.Attribute, t.TypeCode | (array ? TYPECODE_IS_ARRAY : 0));
        return n;
    }
    // Works for expressions and statements alike: operand 1 is the left side and operand 2 the
    // right. The nodes become part of the new tree and must not be used in a second one.
    static ILNode* op(int32_t kind, ILNode* a, ILNode* b, bool array)
    {
        ILNode* n = typed(IL_NewNode(kind), array);
        IL_SetOperand(n, 1, a);
        IL_SetOperand(n, 2, b);
        return n;
    }
    static ILNode* num(int64_t v) { return VectorExpand_IndexConst(v); }
    // The plain symbol is also the raw material for arrays, aggregates, members and routine names,
    // which add their own marks afterwards.
    DictSymbol* scalar(const char* name)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name);
        Dict_SetSymbolType(&s->Attribute, Int4());
        return s;
    }
    static ILNode* id(DictSymbol* s, bool array = false) { return typed(PE_MakeIdOfSymbol(s), array); }
    /* An array of 4-byte integers with the bounds {lower, upper} per record,
     * record 1 (the last declared dimension) first; an upper bound given as
     * a symbol makes that extent a run-time one. */
    DictSymbol* array(const char* name, std::vector<std::pair<int64_t, int64_t>> bounds, DictSymbol* extent = nullptr,
                      int64_t element = 4)
    {
        records.emplace_back(sizeof(ArrayDict) + bounds.size() * sizeof(ArrayDimension), 0);
        auto* a = reinterpret_cast<ArrayDict*>(records.back().data());
        a->NumOfDims = (int32_t)bounds.size();
        int64_t multiplier = element, origin = 0, count = 1;
        // Runs from the last record to the first, that is from the first declared dimension, whose
        // elements are adjacent. For {{1, 3}, {1, 2}} with 4-byte elements, the multiplier goes
        // from 4 to 8, the origin becomes 1 * 4 + 1 * 8 = 12, and the count becomes 2 * 3 = 6.
        for (size_t k = bounds.size(); k-- > 0;) {
            const int64_t n = bounds[k].second - bounds[k].first + 1;
            a->Dims[k] = {0, (intptr_t)multiplier, (intptr_t)bounds[k].second, (intptr_t)bounds[k].first, (intptr_t)n};
            origin += bounds[k].first * multiplier;
            multiplier *= n;
            count *= n;
        }
        // Only record 1 takes the symbol. Lower bounds, multipliers and origin stay numbers, so
        // elements() and fill() compute valid offsets for such an array too.
        if (extent) {
            a->Dims[0].Flags = 1u << 1;
            a->Dims[0].UpperBound = (intptr_t)extent;
            a->Dims[0].ExtentSize = (intptr_t)extent;
            a->Flags = 1u << 1;
        }
        a->RelativeVirtualOrigin = (intptr_t)origin;
        a->TotalNumOfElems = (intptr_t)count;
        DictSymbol* s = scalar(name);
        s->TypeInfo |= TI_IS_ARRAY;
        s->Array = a;
        return s;
    }
    /* A(t1, t2, ...) in record order; a null triplet bound is left out. */
    struct Sub {
        // One subscript: either a triplet with its bounds, or a ready expression in scalar. T()
        // and S() build the two forms, and the fields of the other form are ignored.
        bool triplet;
        int64_t lower, upper, stride; /* stride 0: none */
        ILNode* scalar = nullptr;
    };
    static Sub T(int64_t l, int64_t u, int64_t s = 0) { return {true, l, u, s}; }
    static Sub S(ILNode* e) { return {false, 0, 0, 0, e}; }
    ILNode* ref(DictSymbol* a, std::vector<Sub> subs)
    {
        ILNode* list = IL_NewNode(IL_SUBSCRIPT_LIST);
        // Becomes true with the first triplet. A reference with scalar subscripts alone is typed
        // as a single element.
        bool section = false;
        for (const Sub& s : subs) {
            if (!s.triplet) {
                IL_ListAppend(list, s.scalar);
                continue;
            }
            section = true;
            ILNode* t = IL_NewNode(IL_TRIPLET);
            IL_SetOperand(t, 1, num(s.lower));
            IL_SetOperand(t, 2, num(s.upper));
            // A stride of 0 leaves operand 3 empty, which is a different tree from an explicit
            // stride of 1.
            if (s.stride)
                IL_SetOperand(t, 3, num(s.stride));
            IL_ListAppend(list, t);
        }
        ILNode* base = IL_NewNode(IL_ARRAY_BASE);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, a);
        ILNode* s = typed(IL_NewNode(IL_SUBSCRIPT_INDEX), section);
        IL_SetOperand(s, 1, base);
        IL_SetOperand(s, 2, list);
        return s;
    }
    /* routine(args...), an absent optional argument an empty ARG */
    ILNode* lib_call(const char* routine, std::vector<ILNode*> args, bool array)
    {
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        for (ILNode* v : args) {
            ILNode* arg = IL_NewNode(IL_ARG);
            // An absent argument still takes its place in the list, so that the arguments after it
            // keep their positions.
            if (v) {
                IL_CopyNodeType(arg, v);
                IL_SetOperand(arg, 1, v);
            }
            IL_ListAppend(list, arg);
        }
        // array tells whether the result is array-valued. The routine is identified by the name of
        // the symbol in operand 2, and a new symbol is made for each call.
        ILNode* call = typed(IL_NewNode(IL_LIB_CALL), array);
        IL_SetOperand(call, 1, list);
        IL_SetOperand(call, 2, PE_MakeIdOfSymbol(scalar(routine)));
        return call;
    }
    // Returns the statement node itself. The expansion moves this node into the loop body and
    // rewrites its operands, so a test can find the loop again through it.
    ILNode* assign(ILNode* lhs, ILNode* rhs)
    {
        ILNode* a = op(IL_ASSIGN, lhs, rhs, false);
        BBlock_InsertStmt(nullptr, a, body, 0);
        return a;
    }

    void run() { run_blocks(body, epi); }
    /* values of a rank-1 array at its subscripts lower..upper */
    std::vector<int64_t> elements(const DictSymbol* a, int64_t lower, int64_t upper)
    {
        // The offset is subscript * 4 minus the origin: with bounds 1:10 the origin is 4, so
        // element 1 is at 0 and element 10 at 36. The factor 4 fits arrays of 4-byte elements of
        // rank 1. An element that was never stored reads as 0.
        std::vector<int64_t> v;
        for (int64_t i = lower; i <= upper; ++i)
            v.push_back(memory[a][i * 4 - (int64_t)a->Array->RelativeVirtualOrigin]);
        return v;
    }
    // Stores consecutive values: fill(b, 1, 6, 11) gives b(1) = 11 up to b(6) = 16.
    void fill(const DictSymbol* a, int64_t lower, int64_t upper, int64_t first)
    {
        for (int64_t i = lower; i <= upper; ++i)
            memory[a][i * 4 - (int64_t)a->Array->RelativeVirtualOrigin] = first + i - lower;
    }
    int loop_heads() const
    {
        // Walks the Sequence chain from the first block, so a loop head counts only when it is
        // linked into that chain. The number shows how many loops a statement became.
        int n = 0;
        for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
            n += b->Kind == BB_LOOP_HEAD;
        return n;
    }
};

/* Rank-1 assignments, each run after the phase: the left side's elements
 * (others stay 0) against what the statement computes. */
TEST_F(VexpAssign, RankOneStatementsComputeEveryElement)
{
    struct Case {
        const char* name;
        Sub lhs, rhs;
        int64_t add;
        std::vector<int64_t> a; /* a(1:10) afterwards */
    };
    // In the third case the left index runs downwards: b(1) = 1 goes to a(10) and b(10) = 10 to
    // a(1). In the first, b(1:5) lands on the even subscripts and the odd ones keep 0.
    const Case cases[] = {
        {"a(2:10:2) = b(1:5)", T(2, 10, 2), T(1, 5), 0, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5}},
        {"a(1:5) = b(6:10) + 0", T(1, 5), T(6, 10), 0, {6, 7, 8, 9, 10, 0, 0, 0, 0, 0}},
        {"a(10:1:-1) = b(1:10)", T(10, 1, -1), T(1, 10), 0, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"a(1:10) = b(1:10) + 1", T(1, 10), T(1, 10), 1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        restart();
        DictSymbol* a = array("a", {{1, 10}});
        DictSymbol* b = array("b", {{1, 10}});
        fill(b, 1, 10, 1);
        ILNode* rhs = ref(b, {c.rhs});
        // With add equal to 0 the right side stays the bare section and no ADD node is built.
        if (c.add)
            rhs = op(IL_ADD, rhs, num(c.add), true);
        assign(ref(a, {c.lhs}), rhs);
        VectorExpand();
        run();
        EXPECT_EQ(elements(a, 1, 10), c.a) << c.name;
        EXPECT_EQ(loop_heads(), 1) << c.name;
    }
}

/* C and C++ functions that name arrays carry the flag too; their statements
 * are left as they are. */
TEST_F(VexpAssign, CFunctionsAreLeftAlone)
{
    for (int32_t language : {1, 4}) {
        restart();
        DictSymbol* a = array("a", {{1, 10}});
        DictSymbol* b = array("b", {{1, 10}});
        ILNode* s = assign(ref(a, {T(1, 10)}), op(IL_ADD, ref(b, {T(1, 10)}), num(1), true));
        // The language is set after the statement is built, so this case differs from the Fortran
        // ones in nothing but the language code. It returns to 0 right after the phase because it
        // is a global.
        CmdLine_LanguageCode = language;
        VectorExpand();
        CmdLine_LanguageCode = 0;
        EXPECT_EQ(loop_heads(), 0) << language;
        // The statement is still in its first block, and its left side still holds the triplet, so
        // neither pass touched it.
        EXPECT_EQ(IL_GetBBlockOfNode(s), body);
        EXPECT_EQ(IL_Kind(IL_ListFirst(IL_Op(IL_Op(s, 1), 2))), IL_TRIPLET);
    }
}

// Fixes the exact form of the loop when the optimizer option is off: a single block that tests at
// its end, reached without a guard because the extent 10 is known not to be zero.
TEST_F(VexpAssign, LoopShapeOfAConstantExtent)
{
    DictSymbol* a = array("a", {{1, 10}});
    DictSymbol* b = array("b", {{1, 10}});
    ILNode* s = assign(ref(a, {T(1, 10)}), op(IL_ADD, ref(b, {T(1, 10)}), num(1), true));
    VectorExpand();
    /* init in the block before; the body block is the loop head: line info,
     * the statement, increment and test, whose TAKEN edge goes back to it */
    BBlock* loop = IL_GetBBlockOfNode(s);
    EXPECT_EQ(loop->Kind, BB_LOOP_HEAD);
    ASSERT_NE(loop->DoLoop, nullptr);
    std::vector<int32_t> kinds;
    // A block's list holds one element per statement, and the statement itself is operand 1 of
    // that element.
    for (ILNode* h : IL_Stmts(loop))
        kinds.push_back(IL_Kind(IL_Op(h, 1)));
    EXPECT_EQ(kinds, (std::vector<int32_t>{IL_INFO_LIST, IL_ASSIGN, IL_ASSIGN, IL_IF}));
    ILNode* test = IL_Op(IL_ListLast(loop->Stmt), 1);
    // Word 3 of a COMP node holds the relation. The loop continues while the index is at most 10,
    // the extent of the section.
    EXPECT_EQ(IL_Word32(IL_Op(test, 1), 3), COMP_LE);
    EXPECT_EQ(VectorExpand_ConstValueWide(IL_Op(IL_Op(test, 1), 2)), 10);
    ASSERT_EQ(BBlock_NumSucc(loop), 2);
    EXPECT_EQ(loop->HeadSuccList->Kind, EDGE_TAKEN);
    EXPECT_EQ(loop->HeadSuccList->BBlock_, loop);
    // The edge order is part of the check: the TAKEN edge back to the loop comes first, the exit
    // second.
    EXPECT_EQ(loop->HeadSuccList->Next->Kind, EDGE_NOT_TAKEN);
    /* no guard: the block before ends with the init of the index, no test */
    BBlock* before = body;
    ILNode* init = IL_Op(IL_ListLast(before->Stmt), 1);
    EXPECT_EQ(IL_Kind(init), IL_ASSIGN);
    EXPECT_EQ(IL_Kind(IL_Op(init, 1)), IL_TEMP);
    EXPECT_EQ(BBlock_NumSucc(before), 1);
    /* the element index of a section from 1 without stride is the index itself */
    EXPECT_EQ(IL_Kind(IL_ListFirst(IL_Op(IL_Op(s, 1), 2))), IL_TEMP);
}

// With this option on, the loop is a separate test block and a body block. The block before leads
// to the test, which runs once before the first element is stored.
TEST_F(VexpAssign, EnteredAtTheTestWhenTheLoopOptimizerRuns)
{
    opt_hopt_exec = 1;
    DictSymbol* a = array("a", {{1, 10}});
    DictSymbol* b = array("b", {{1, 10}});
    fill(b, 1, 10, 5);
    ILNode* s = assign(ref(a, {T(1, 10)}), ref(b, {T(1, 10)}));
    VectorExpand();
    BBlock* loop_body = IL_GetBBlockOfNode(s);
    ASSERT_EQ(BBlock_NumSucc(body), 1);
    // The first block reached from body must be the test, marked as loop head and ending in an IF.
    // The block that holds the statement comes after it.
    BBlock* head = body->HeadSuccList->BBlock_;
    EXPECT_NE(head, loop_body);
    EXPECT_EQ(head->Kind, BB_LOOP_HEAD);
    EXPECT_EQ(IL_Kind(IL_Op(IL_ListLast(head->Stmt), 1)), IL_IF);
    run();
    EXPECT_EQ(elements(a, 1, 3), (std::vector<int64_t>{5, 6, 7}));
}

/* A run-time extent n: the guard n != 0 skips the whole nest. */
TEST_F(VexpAssign, RunTimeExtentsAreGuarded)
{
    for (int64_t n : {0, 1, 4}) {
        restart();
        DictSymbol* extent = scalar("n");
        DictSymbol* a = array("a", {{1, 10}}, extent);
        // The extent symbol gets its value in the evaluator alone, so the expansion cannot see it
        // and has to produce a test.
        scalars[extent] = n;
        assign(ref(a, {T(1, 10)}), num(7));
        /* the section's shape is constant; a whole array of run-time extent goes through its name */
        IL_ReplaceNode(IL_Op(IL_Op(IL_ListFirst(body->Stmt), 1), 1), id(a, true));
        VectorExpand();
        // The guard is the last statement of the block that was there before. With n = 0 it skips
        // the nest and a stays zero; with n = 4 the first four elements become 7.
        ILNode* guard = IL_Op(IL_ListLast(body->Stmt), 1);
        ASSERT_EQ(IL_Kind(guard), IL_IF) << n;
        EXPECT_EQ(IL_Word32(IL_Op(guard, 1), 3), COMP_NE);
        run();
        // Ten elements are compared, not n, so a loop that runs too far is noticed as well.
        std::vector<int64_t> want(10, 0);
        for (int64_t i = 0; i < n; ++i)
            want[i] = 7;
        EXPECT_EQ(elements(a, 1, 10), want) << n;
    }
}

TEST_F(VexpAssign, RankTwoLoopsTheLastDeclaredDimensionOutermost)
{
    /* a(2,3) = b(2,3) + 10 with b(i,j) = 10*j + i; records: j first */
    DictSymbol* a = array("a", {{1, 3}, {1, 2}});
    DictSymbol* b = array("b", {{1, 3}, {1, 2}});
    // The offset of b(i, j) is j * 8 + i * 4 - 12, where 12 is the origin: b(1, 1) is at 0 and
    // b(2, 3) at 20.
    for (int64_t j = 1; j <= 3; ++j)
        for (int64_t i = 1; i <= 2; ++i)
            memory[b][j * 8 + i * 4 - 12] = 10 * j + i;
    // The constant added is 100, so b(2, 3) = 32 leads to a(2, 3) = 132.
    assign(ref(a, {T(1, 3), T(1, 2)}), op(IL_ADD, ref(b, {T(1, 3), T(1, 2)}), num(100), true));
    VectorExpand();
    EXPECT_EQ(loop_heads(), 2);
    run();
    for (int64_t j = 1; j <= 3; ++j)
        for (int64_t i = 1; i <= 2; ++i)
            EXPECT_EQ(memory[a][j * 8 + i * 4 - 12], 100 + 10 * j + i) << i << "," << j;
}

/* Shifted copies of one array read what the loop writes: the right side goes
 * to a work array first, so the result is the one of the whole-array
 * semantics; the same section on both sides is updated in place. */
TEST_F(VexpAssign, OverlappingSidesGoThroughAWorkArray)
{
    struct Case {
        const char* name;
        Sub lhs, rhs;
        bool work_array;
        std::vector<int64_t> a;
    };
    // In the first case a plain ascending loop would copy a(1) = 1 into each following element and
    // leave ten ones. The second would come out right in ascending order, but it is still expected
    // to use a work array.
    const Case cases[] = {
        {"a(2:10) = a(1:9)", T(2, 10), T(1, 9), true, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a(1:9) = a(2:10)", T(1, 9), T(2, 10), true, {2, 3, 4, 5, 6, 7, 8, 9, 10, 10}},
        {"a(1:10) = a(1:10)", T(1, 10), T(1, 10), false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        restart();
        DictSymbol* a = array("a", {{1, 10}});
        fill(a, 1, 10, 1);
        assign(ref(a, {c.lhs}), ref(a, {c.rhs}));
        VectorExpand();
        run();
        EXPECT_EQ(elements(a, 1, 10), c.a) << c.name;
        // Two loops mean a fill of the work array and a copy from it. One loop means an update in
        // place.
        EXPECT_EQ(loop_heads(), c.work_array ? 2 : 1) << c.name;
    }
}

// A computed scalar has the same value for each element, so it moves in front of the loop. The
// statement then reads a temporary, here 41 + 1 = 42.
TEST_F(VexpAssign, ScalarRightSidesAreEvaluatedOnce)
{
    DictSymbol* a = array("a", {{1, 4}});
    DictSymbol* x = scalar("x");
    scalars[x] = 41;
    ILNode* s = assign(ref(a, {T(1, 4)}), op(IL_ADD, id(x), num(1), false));
    VectorExpand();
    /* x + 1 went into a temporary assigned before the loop */
    EXPECT_EQ(IL_Kind(IL_Op(s, 2)), IL_TEMP);
    run();
    EXPECT_EQ(elements(a, 1, 4), (std::vector<int64_t>(4, 42)));
    /* a constant or a plain variable stays */
    restart();
    DictSymbol* c = array("c", {{1, 4}});
    DictSymbol* y = scalar("y");
    ILNode* t = assign(ref(c, {T(1, 4)}), id(y));
    VectorExpand();
    // A name costs nothing to read again, so the statement keeps it and no temporary is made.
    EXPECT_EQ(IL_Kind(IL_Op(t, 2)), IL_ID);
}

TEST_F(VexpAssign, IndexSubstitutionRefusals)
{
    /* a TRIPLET without lower bound, and a kind it does not know */
    DictSymbol* a = array("a", {{1, 4}});
    ILNode* r = ref(a, {T(1, 4)});
    // Takes operand 1, the lower bound, out of the triplet and leaves the upper bound in place.
    IL_FreeTree(IL_DetachNode(IL_Op(IL_ListFirst(IL_Op(r, 2)), 1)));
    // The steps are called without the phase, so the work section must be opened here and closed
    // at the end of the test.
    CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
    // One temporary is enough for the cases below: two references have a single subscript, and the
    // reference of rank 2 has one record skipped.
    ILNode** temps = VectorExpand_NewIndexTemps(1);
    // The death check runs in a child process, so the failed call leaves no trace in r or temps
    // here.
    EXPECT_DEATH(VectorExpand_SubstituteIndices(r, temps, -1), "TRIPLET");
    ILNode* odd = typed(IL_NewNode(IL_ROUND), true);
    EXPECT_DEATH(VectorExpand_SubstituteIndices(odd, temps, -1), "");
    /* a skip record keeps its section and the reference stays array-valued */
    DictSymbol* m = array("m", {{1, 3}, {1, 2}});
    ILNode* two = ref(m, {T(1, 3), T(1, 2)});
    // The last argument is the number of the record to skip, counted from 1, and -1 skips none.
    // Record 1 keeps its triplet while record 2 takes the index.
    VectorExpand_SubstituteIndices(two, temps, 1);
    EXPECT_EQ(IL_Kind(IL_ListFirst(IL_Op(two, 2))), IL_TRIPLET);
    EXPECT_EQ(IL_Kind(IL_ListLast(IL_Op(two, 2))), IL_TEMP);
    EXPECT_TRUE(IL_GetNodeType(two).TypeCode & TYPECODE_IS_ARRAY);
    DeleteMemSection(VectorExpandPhaseWork);
    VectorExpandPhaseWork = nullptr;
}

/* where (m(1:6) /= 0) a(1:6) = b(1:6): the loop body starts with a test of
 * the mask element whose NOT_TAKEN edge goes to the increment. */
TEST_F(VexpAssign, MaskedAssignmentsSkipFalseElements)
{
    // b holds 11 to 16 and the mask is 1, 0, 0, 1, 1, 0. Elements 1, 4 and 5 therefore receive 11,
    // 14 and 15, and the others keep 0.
    DictSymbol* m = array("m", {{1, 6}});
    DictSymbol* a = array("a", {{1, 6}});
    DictSymbol* b = array("b", {{1, 6}});
    fill(b, 1, 6, 11);
    const int64_t mask[] = {1, 0, 0, 1, 1, 0};
    for (int64_t i = 1; i <= 6; ++i)
        memory[m][i * 4 - 4] = mask[i - 1];
    ILNode* test = op(IL_COMP, ref(m, {T(1, 6)}), num(0), true);
    IL_SetWord32(test, 3, COMP_NE);
    ILNode* where = IL_NewNode(IL_WHERE);
    IL_SetOperand(where, 1, test);
    // The WHERE has to stand directly before the assignment it controls, so it is inserted first.
    BBlock_InsertStmt(nullptr, where, body, 0);
    assign(ref(a, {T(1, 6)}), ref(b, {T(1, 6)}));
    VectorExpand();
    run();
    EXPECT_EQ(elements(a, 1, 6), (std::vector<int64_t>{11, 0, 0, 14, 15, 0}));
    // One loop: the mask is evaluated element by element in the loop of the assignment, without a
    // work array.
    EXPECT_EQ(loop_heads(), 1);
}

/* where (m /= 0); a = 1; elsewhere; a = 2; end where: the blocks run straight,
 * each assignment under its mask, the mask evaluated once into a work array. */
TEST_F(VexpAssign, WhereConstructsBecomeMaskedAssignments)
{
    DictSymbol* m = array("m", {{1, 5}});
    DictSymbol* a = array("a", {{1, 5}});
    const int64_t mask[] = {0, 1, 1, 0, 1};
    for (int64_t i = 1; i <= 5; ++i)
        memory[m][i * 4 - 4] = mask[i - 1];
    // Builds the diamond by hand. yes and join come from splitting edges; no is created on its own
    // and needs both of its edges connected.
    BBlock* yes = BBlock_InsertOnEdge(body, epi);
    BBlock* join = BBlock_InsertOnEdge(yes, epi);
    BBlock* no = BBlock_New();
    // The edge was made before the block had a condition, so its kind is changed to fit the second
    // edge, which is NOT_TAKEN.
    body->HeadSuccList->Kind = EDGE_TAKEN;
    BBlock_Connect(body, no, EDGE_NOT_TAKEN);
    BBlock_Connect(no, join, EDGE_UNCOND);
    /* the chain: body, yes, no, join, epi */
    BBlock* order[] = {body, yes, no, join, epi};
    // Connecting edges does not order the blocks. Both directions of the Sequence chain are
    // written here so that no stands between yes and join when the chain is walked.
    for (int k = 0; k + 1 < 5; ++k) {
        order[k]->Sequence = order[k + 1];
        order[k + 1]->BackSequence = order[k];
    }
    ILNode* test = op(IL_COMP, ref(m, {T(1, 5)}), num(0), true);
    IL_SetWord32(test, 3, COMP_NE);
    ILNode* where = IL_NewNode(IL_WHERE);
    IL_SetOperand(where, 1, test);
    BBlock_InsertStmt(nullptr, where, body, 0);
    BBlock_InsertStmt(nullptr, op(IL_ASSIGN, ref(a, {T(1, 5)}), num(1), false), yes, 0);
    // For the mask 0, 1, 1, 0, 1 this branch fills elements 1 and 4 with 2, and the other branch
    // fills the rest with 1.
    BBlock_InsertStmt(nullptr, op(IL_ASSIGN, ref(a, {T(1, 5)}), num(2), false), no, 0);
    VectorExpand();
    run();
    EXPECT_EQ(elements(a, 1, 5), (std::vector<int64_t>{2, 1, 1, 2, 1}));
    /* one loop fills the mask, one runs each part */
    EXPECT_EQ(loop_heads(), 3);
}

/* A work array of run-time size is taken from the runtime before the statement
 * that fills it and given back after the statement that uses it. */
TEST_F(VexpAssign, RunTimeSizedWorkArraysAreAllocatedAround)
{
    // The extent is a symbol, so the size of the work array is not known and storage has to be
    // requested at run time.
    DictSymbol* n = scalar("n");
    DictSymbol* a = array("a", {{1, 10}}, n);
    /* a(10:1:-1) = a, the whole array of run-time extent: one visit of the
     * statement (the inserted calls go to the argument-list preparation) */
    ILNode* s = assign(ref(a, {T(10, 1, -1)}), id(a, true));
    CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
    // The statement is both the tree to treat and the place where new statements are inserted,
    // hence the same argument twice.
    VectorExpand_GetOutStmt(s, s);
    std::vector<std::string> kinds;
    for (ILNode* h : IL_Stmts(body)) {
        ILNode* x = IL_Op(h, 1);
        std::string k = IL_KindName(IL_Kind(x));
        if (IL_Kind(x) == IL_LIB_CALL) {
            const DictSymbol* r = IL_WordPtr<DictSymbol>(IL_Op(x, 2), IL_WORD_SYMBOL);
            // The name is taken with its stored length and does not depend on a terminating zero.
            k = std::string(r->Ident->text, (size_t)r->Ident->length);
        }
        kinds.push_back(k);
    }
    /* the extent temporary of the whole array's shape comes first */
    EXPECT_EQ(kinds, (std::vector<std::string>{"ASSIGN", "_tk_autoalloc", "ASSIGN", "ASSIGN", "_tk_autofree"}));
    ASSERT_EQ(kinds.size(), 5u);
    /* the statement now reads the work array, which the inserted one fills */
    ILNode* fill_stmt = IL_Op(IL_NextElement(IL_NextElement(IL_ListFirst(body->Stmt))), 1);
    EXPECT_NE(fill_stmt, s);
    const DictSymbol* w = VectorExpand_BaseSymbol(IL_Op(fill_stmt, 1));
    EXPECT_TRUE(Sym_Is(w, TI_IS_COMPILER_GENERATED));
    EXPECT_EQ(VectorExpand_BaseSymbol(IL_Op(s, 2)), w);
    DeleteMemSection(VectorExpandPhaseWork);
    VectorExpandPhaseWork = nullptr;
}

/* The overlap test, one assignment per case. */
TEST_F(VexpAssign, OverlapDecisions)
{
    DictSymbol* a = array("a", {{1, 10}, {1, 10}});
    DictSymbol* b = array("b", {{1, 10}, {1, 10}});
    DictSymbol* i = scalar("i");
    auto plus = [&](int64_t k) { return op(IL_ADD, id(i), num(k), false); };
    // The sides are functions, not nodes, because a tree is consumed by the statement it is put
    // into. A case builds its own pair when it runs.
    struct Case {
        const char* name;
        std::function<ILNode*()> lhs, rhs;
        int level;
        bool overlaps;
    };
    // The third case shows that one provably different subscript is enough: columns i+1 and i+2
    // have no element in common, although the rows 1:5 and 2:6 meet. At level 0 this analysis is
    // not used, and the same array always counts as overlapping.
    const std::vector<Case> cases = {
        {"same sections", [&] { return ref(a, {T(1, 5), S(plus(1))}); }, [&] { return ref(a, {T(1, 5), S(plus(1))}); }, 2, false},
        {"shifted sections", [&] { return ref(a, {T(1, 5), S(plus(1))}); }, [&] { return ref(a, {T(2, 6), S(plus(1))}); }, 2, true},
        {"shifted, scalar i+1 / i+2", [&] { return ref(a, {T(1, 5), S(plus(1))}); }, [&] { return ref(a, {T(2, 6), S(plus(2))}); }, 2, false},
        {"vector subscript", [&] { return ref(a, {T(1, 5), S(plus(1))}); }, [&] { return ref(a, {T(1, 5), S(ref(b, {T(1, 5), S(num(1))}))}); }, 2, true},
        {"level 0, same array", [&] { return ref(a, {T(1, 5), S(plus(1))}); }, [&] { return ref(a, {T(1, 5), S(plus(1))}); }, 0, true},
        {"other array", [&] { return ref(a, {T(1, 5), S(plus(1))}); }, [&] { return ref(b, {T(2, 6), S(plus(1))}); }, 2, false},
    };
    for (const Case& c : cases) {
        opt_vexp_getout_level = c.level;
        // AssignOverlaps reads these globals. The call is made directly here, so they are set by
        // hand to the case of neither complex nor string.
        VectorExpandLeftIsComplex = VectorExpandLeftIsString = false;
        ILNode* s = assign(c.lhs(), c.rhs());
        EXPECT_EQ(VectorExpand_AssignOverlaps(s), c.overlaps) << c.name;
    }
    /* members of one structure: byte ranges decide */
    DictSymbol* whole = scalar("s");
    // m1 covers bytes 0 to 15 of the structure and m2 first covers 16 to 31, which do not meet.
    // Moved to 12, m2 covers 12 to 27 and shares bytes 12 to 15.
    DictSymbol* m1 = array("m1", {{1, 4}});
    DictSymbol* m2 = array("m2", {{1, 4}});
    m1->Parent = m2->Parent = whole;
    m1->Location = 0;
    m1->ByteOrBitSize = 16;
    m2->Location = 16;
    m2->ByteOrBitSize = 16;
    EXPECT_FALSE(VectorExpand_AssignOverlaps(assign(ref(m1, {T(1, 4)}), ref(m2, {T(1, 4)}))));
    m2->Location = 12;
    EXPECT_TRUE(VectorExpand_AssignOverlaps(assign(ref(m1, {T(1, 4)}), ref(m2, {T(1, 4)}))));
    /* a pointer on the left and a target-qualified array on the right */
    Sym_SetDeclaredType(a, DT_POINTER);
    // The two symbols differ, but a pointer may designate any target, so the different names prove
    // nothing.
    b->TypeInfo |= TI_IS_TARGET_QUALIFIED;
    EXPECT_TRUE(VectorExpand_AssignOverlaps(assign(ref(a, {T(1, 5), S(num(1))}), ref(b, {T(1, 5), S(num(1))}))));
    /* a string left side with its own array on the right always overlaps */
    Sym_SetDeclaredType(a, DT_OTHER);
    // Both sides are the same section, which the first case of the table accepts without a work
    // array. The string flag alone changes the answer.
    VectorExpandLeftIsString = true;
    EXPECT_TRUE(VectorExpand_AssignOverlaps(assign(ref(a, {T(1, 5), S(num(1))}), ref(a, {T(1, 5), S(num(1))}))));
    VectorExpandLeftIsString = false;
}

TEST_F(VexpAssign, SubscriptsThatProvablyDiffer)
{
    DictSymbol* i = scalar("i");
    DictSymbol* j = scalar("j");
    auto sum = [&](int32_t kind, DictSymbol* v, int64_t k) { return op(kind, id(v), num(k), false); };
    // Builds f * i + k, a constant multiple of the variable with a constant added.
    auto scaled = [&](int64_t f, int64_t k) { return op(IL_ADD, op(IL_MUL, id(i), num(f), false), num(k), false); };
    struct Case {
        const char* name;
        ILNode *a, *b;
        bool differ;
    };
    // The answer true needs a proof, and false means no more than not proven. i+1 and i-1 differ
    // for any i but are built from different operators, so the answer is false and costs at most a
    // needless work array. 2i+1 and 3i+2 really can meet: i = -1 gives -1 for both.
    const Case cases[] = {
        {"i+1 / i+2", sum(IL_ADD, i, 1), sum(IL_ADD, i, 2), true},
        {"i+1 / i+1", sum(IL_ADD, i, 1), sum(IL_ADD, i, 1), false},
        {"i+1 / j+2", sum(IL_ADD, i, 1), sum(IL_ADD, j, 2), false},
        {"3 / 4", num(3), num(4), true},
        {"i / i+1", id(i), sum(IL_ADD, i, 1), true},
        {"i+1 / i-1 (ADD against SUB)", sum(IL_ADD, i, 1), sum(IL_SUB, i, 1), false},
        {"2i+1 / 2i+2", scaled(2, 1), scaled(2, 2), true},
        {"2i+1 / 3i+2", scaled(2, 1), scaled(3, 2), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VectorExpand_SubscriptsDiffer(c.a, c.b), c.differ) << c.name;
}

TEST_F(VexpAssign, StructureConstructorsBecomeOneAssignmentPerComponent)
{
    /* type t {x, y, z} (three 4-byte integers); v = t(1, 2, 3) */
    DictSymbol* type = scalar("t");
    DictSymbol* prev = nullptr;
    // Chains the members through MemberList and Next in declaration order. The values of the
    // constructor are matched to the members by this order.
    for (const char* n : {"x", "y", "z"}) {
        DictSymbol* m = scalar(n);
        (prev ? prev->Next : type->MemberList) = m;
        m->Parent = type;
        prev = m;
    }
    type->TypeInfo |= TI_IS_STRUCT;
    DictSymbol* v = scalar("v");
    ILNode* values = IL_NewNode(IL_ITEM_LIST);
    for (int64_t k : {1, 2, 3}) {
        ILNode* c = num(k);
        IL_ListAppend(values, c);
    }
    // Operand 1 is the list of values, operand 2 names the type whose member list gives the
    // targets.
    ILNode* construct = op(IL_STRUCT_CONSTRUCT, values, id(type), false);
    ILNode* s = op(IL_STR_ASSIGN, id(v), construct, false);
    BBlock_InsertStmt(nullptr, s, body, 0);
    CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
    VectorExpand_ExpandStructConstruct(s, s);
    DeleteMemSection(VectorExpandPhaseWork);
    VectorExpandPhaseWork = nullptr;
    std::vector<std::string> got;
    // One statement per component is expected in place of the structure assignment, in the order
    // x, y, z. An element that is not a plain assignment ends the test.
    for (ILNode* h : IL_Stmts(body)) {
        ILNode* a = IL_Op(h, 1);
        ASSERT_EQ(IL_Kind(a), IL_ASSIGN);
        const DictSymbol* target = IL_WordPtr<DictSymbol>(IL_Op(a, 1), IL_WORD_SYMBOL);
        got.push_back(std::string(target->Ident->text, (size_t)target->Ident->length) + "=" +
                      std::to_string((int64_t)VectorExpand_ConstValueWide(IL_Op(a, 2))));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"x=1", "y=2", "z=3"}));
    /* a descriptor with too few members is refused */
    CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
    DictSymbol* d = scalar("d");
    // The chain stops after two members, while a descriptor also needs multipliers, extents and
    // lower bounds.
    d->MemberList = scalar("base");
    d->MemberList->Next = scalar("origin");
    EXPECT_DEATH(VectorExpand_DescriptorView(d), "");
    DeleteMemSection(VectorExpandPhaseWork);
    VectorExpandPhaseWork = nullptr;
}

/* Array pointers: each assignment becomes assignments of descriptor members,
 * shown as "member=value" with members by their place in the descriptor
 * (base, origin, multipliers, extents, lower bounds of declared dimensions
 * 1, 2, ...). */
struct VexpPointer : VexpAssign {
    // The work section is opened for the whole test because the pointer steps are called one by
    // one. A test that runs the complete phase has to close it first.
    void SetUp() override
    {
        VexpAssign::SetUp();
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
    }
    void TearDown() override
    {
        DeleteMemSection(VectorExpandPhaseWork);
        VectorExpandPhaseWork = nullptr;
        VexpAssign::TearDown();
    }
    // The symbol has no bounds of its own. Its array record comes from a descriptor type of the
    // given rank, and its values live in the members of that descriptor.
    DictSymbol* pointer(const char* name, int32_t rank)
    {
        DictSymbol* p = scalar(name);
        Sym_SetDeclaredType(p, DT_ARRAY_POINTER);
        p->TypeInfo |= TI_IS_ARRAY;
        p->Array = VectorExpand_NewDescriptorType(rank, false);
        return p;
    }
    // The type carries both the array and the pointer bit. Together they say that the name means
    // the pointer itself and not the elements behind it.
    static ILNode* pointer_id(DictSymbol* p)
    {
        ILNode* n = typed(PE_MakeIdOfSymbol(p), true);
        TypePair t = IL_GetNodeType(n);
        IL_SetNodeType(n, t.Attribute, t.TypeCode | TYPECODE_IS_POINTER);
        return n;
    }
    static std::string place(const DictSymbol* s)
    {
        if (!s->Parent)
            return s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "?";
        // Counts the members in front of s, so that the result does not depend on member names.
        // For rank 1 the places are m0 base, m1 origin, m2 multiplier, m3 extent and m4 lower
        // bound.
        int k = 0;
        for (const DictSymbol* m = s->Parent->MemberList; m && m != s; m = m->Next)
            ++k;
        return "m" + std::to_string(k);
    }
    // Turns the block into short texts that can be compared as a list, so order and number of
    // statements are checked together with their content. A right side of another kind appears
    // under its kind name.
    std::vector<std::string> statements()
    {
        std::vector<std::string> v;
        for (ILNode* h : IL_Stmts(body)) {
            ILNode* a = IL_Op(h, 1);
            std::string text = IL_Kind(a) == IL_STR_ASSIGN ? "copy " : "";
            text += place(IL_WordPtr<DictSymbol>(IL_Op(a, 1), IL_WORD_SYMBOL)) + "=";
            ILNode* r = IL_Op(a, 2);
            if (IL_Kind(r) == IL_CONST)
                text += std::to_string((int64_t)VectorExpand_ConstValueWide(r));
            else if (IL_Kind(r) == IL_ID)
                text += place(IL_WordPtr<DictSymbol>(r, IL_WORD_SYMBOL));
            else if (IL_Kind(r) == IL_ADDRESS)
                text += "&" + std::string(IL_KindName(IL_Kind(IL_Op(r, 1))));
            else
                text += IL_KindName(IL_Kind(r));
            v.push_back(text);
        }
        return v;
    }
};

// Two assignments that need no loop over the dimensions: nullification writes two members, and a
// copy between pointers of equal rank moves the descriptor in one piece.
TEST_F(VexpPointer, NullificationAndCopies)
{
    DictSymbol* p = pointer("p", 2);
    DictSymbol* q = pointer("q", 2);
    ILNode* null = num(0);
    BBlock_InsertStmt(nullptr, op(IL_ASSIGN, pointer_id(p), null, false), body, 0);
    VectorExpand_ExpandPtrAssign(IL_Op(IL_ListFirst(body->Stmt), 1));
    /* the base from the null constant, then the first multiplier from -2^31 */
    EXPECT_EQ(statements(), (std::vector<std::string>{"m0=0", "m2=-2147483648"}));
    /* p => q: one copy of the descriptor */
    restart();
    // The restart has replaced the unit, so both pointers must be made again before they are used.
    p = pointer("p", 2);
    q = pointer("q", 2);
    ILNode* s = op(IL_ASSIGN, pointer_id(p), pointer_id(q), false);
    BBlock_InsertStmt(nullptr, s, body, 0);
    VectorExpand_ExpandPtrAssign(s);
    ASSERT_EQ(statements().size(), 1u);
    // The statement node is kept and changed into a structure assignment. Both operands now name
    // the descriptors instead of the pointer variables.
    EXPECT_EQ(IL_Kind(s), IL_STR_ASSIGN);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(s, 1), IL_WORD_SYMBOL), p->Array->ArrayDescriptorSymbol);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(s, 2), IL_WORD_SYMBOL), q->Array->ArrayDescriptorSymbol);
}

TEST_F(VexpPointer, AssociationWithATarget)
{
    /* p => a, a(2:5, 3) of 4-byte elements: origin 24, multipliers 4 and 16,
     * extents 4 and 3, lower bounds 2 and 1, then the base address */
    DictSymbol* p = pointer("p", 2);
    // Records are {1, 3} for the second dimension and {2, 5} for the first. The origin is 2 * 4 +
    // 1 * 16 = 24, the offset to subtract when real subscripts are used.
    DictSymbol* a = array("a", {{1, 3}, {2, 5}});
    ILNode* address = IL_NewNode(IL_ADDRESS);
    IL_SetOperand(address, 1, id(a, true));
    ILNode* s = op(IL_ASSIGN, pointer_id(p), address, false);
    BBlock_InsertStmt(nullptr, s, body, 0);
    VectorExpand_ExpandPtrAssign(s);
    // After the origin come multiplier, lower bound and extent of dimension 2 (m3, m7, m5), then
    // those of dimension 1 (m2, m6, m4). The base is written last, by the original statement.
    EXPECT_EQ(statements(), (std::vector<std::string>{"m1=24", "m3=16", "m7=1", "m5=3", "m2=4", "m6=2", "m4=4",
                                                       "m0=&ID"}));
    /* a whole array is its own first element's address */
    ILNode* element = IL_Op(IL_Op(s, 2), 1);
    EXPECT_FALSE(IL_GetNodeType(element).TypeCode & TYPECODE_IS_ARRAY);
    /* p => v(2:10:2): lower bound 1, extent 5, the address of v(2) */
    restart();
    p = pointer("p", 1);
    DictSymbol* v = array("v", {{1, 10}});
    address = IL_NewNode(IL_ADDRESS);
    // A section is renumbered from 1, unlike a whole array, which keeps its bounds. Its extent is
    // (10 - 2) / 2 + 1 = 5.
    IL_SetOperand(address, 1, ref(v, {T(2, 10, 2)}));
    s = op(IL_ASSIGN, pointer_id(p), address, false);
    BBlock_InsertStmt(nullptr, s, body, 0);
    VectorExpand_ExpandPtrAssign(s);
    // For the section only the lower bound, the extent and the final base are compared. The order
    // of the other statements is left open.
    const std::vector<std::string> got = statements();
    EXPECT_NE(std::find(got.begin(), got.end(), "m4=1"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "m3=5"), got.end());
    EXPECT_EQ(got.back(), "m0=&SUBSCRIPT_INDEX");
    // Follows the address from the assignment down to the first subscript. The triplet 2:10:2 has
    // been reduced to its lower bound 2.
    ILNode* first = IL_ListFirst(IL_Op(IL_Op(IL_Op(s, 2), 1), 2));
    ASSERT_EQ(IL_Kind(first), IL_CONST);
    EXPECT_EQ(VectorExpand_ConstValueWide(first), 2);
}

/* References through p: the pointer variable becomes an adjustable array
 * viewed through its descriptor, once per function; with vexp,noptr the
 * statements stay as they are. */
TEST_F(VexpPointer, ReferencesThroughAPointer)
{
    DictSymbol* p = pointer("p", 1);
    // Builds a new dereference of p at each call, so that both sides of the statement have a tree
    // of their own.
    auto through = [&] {
        ILNode* n = typed(IL_NewNode(IL_INDIRECT), true);
        IL_SetOperand(n, 1, pointer_id(p));
        return n;
    };
    ILNode* first = through();
    ILNode* second = through();
    ILNode* s = op(IL_ASSIGN, first, second, false);
    BBlock_InsertStmt(nullptr, s, body, 0);
    VectorExpand_ExpandPtrRef(first);
    EXPECT_TRUE(p->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH);
    EXPECT_EQ(Sym_DeclaredType(p), DT_ARRAY_POINTER);
    EXPECT_EQ(func.TypeSymbolList, p);
    /* the reference is now a section of p */
    ILNode* lhs = IL_Op(s, 1);
    ASSERT_EQ(IL_Kind(lhs), IL_SUBSCRIPT_INDEX);
    EXPECT_EQ(VectorExpand_BaseSymbol(lhs), p);
    /* the second reference leaves the symbol and the list as they are */
    const uint32_t type_info = p->TypeInfo;
    VectorExpand_ExpandPtrRef(second);
    EXPECT_EQ(p->TypeInfo, type_info);
    EXPECT_EQ(func.TypeSymbolList, p);
    // A second entry in the list would link p to something, possibly to itself. An empty Next
    // shows that it was added once.
    EXPECT_EQ(p->Next, nullptr);
    EXPECT_EQ(VectorExpand_BaseSymbol(IL_Op(s, 2)), p);

    /* noptr: the phase leaves a pointer assignment alone */
    restart();
    opt_vexp_noptr = 1;
    p = pointer("p", 1);
    ILNode* keep = op(IL_ASSIGN, pointer_id(p), num(0), false);
    BBlock_InsertStmt(nullptr, keep, body, 0);
    // The second pass is switched off as well, so the check sees what the first pass alone does
    // with the pointer assignment.
    opt_vexp_nopass2 = 1;
    DeleteMemSection(VectorExpandPhaseWork); /* the phase makes its own */
    VectorExpandPhaseWork = nullptr;
    VectorExpand();
    opt_vexp_noptr = 0;
    opt_vexp_nopass2 = 0;
    ASSERT_EQ(IL_ListLength(body->Stmt), 1);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(keep, 1), IL_WORD_SYMBOL), p);
    CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork"); /* for the tear-down */
}

} // namespace

namespace {

/* Reductions run by the evaluator: the scalar or per-column result, masks
 * that let no element through, and the first extreme position kept. */
TEST_F(VexpAssign, ReductionsComputeTheirValues)
{
    // mask uses an empty vector for an absent MASK, which is different from a mask of zeros. With
    // no element selected the results are the starting values: 0, 1, the smallest 32-bit integer
    // for maxval, and position 1 for maxloc as computed here.
    struct Case {
        const char* name;
        const char* routine;
        std::vector<int64_t> b; /* b(1:n) */
        std::vector<int64_t> mask; /* empty: no MASK */
        int64_t expected;
    };
    const Case cases[] = {
        {"sum(b)", "_tk_sum", {1, 2, 3, 4}, {}, 10},
        {"sum(b, mask=m)", "_tk_sum", {1, 2, 3, 4}, {1, 0, 0, 1}, 5},
        {"sum(b, mask=.false.)", "_tk_sum", {1, 2, 3, 4}, {0, 0, 0, 0}, 0},
        {"product(b)", "_tk_product", {2, 3, 4}, {}, 24},
        {"product(b, mask=m)", "_tk_product", {2, 3, 4}, {0, 1, 0}, 3},
        {"product(b, mask=.false.)", "_tk_product", {2, 3, 4}, {0, 0, 0}, 1},
        {"maxval(b)", "_tk_maxval", {3, 9, 7}, {}, 9},
        {"minval(b, mask=m)", "_tk_minval", {3, 1, 7}, {1, 0, 1}, 3},
        {"maxval(b, mask=.false.)", "_tk_maxval", {3, 9, 7}, {0, 0, 0}, -2147483648LL},
        {"maxloc((/3,7,7/))", "_tk_maxloc", {3, 7, 7}, {}, 2},
        {"minloc((/5,1,1,9/))", "_tk_minloc", {5, 1, 1, 9}, {}, 2},
        {"maxloc(b, mask=m)", "_tk_maxloc", {3, 9, 7}, {1, 0, 1}, 3},
        {"maxloc(b, mask=.false.)", "_tk_maxloc", {3, 9, 7}, {0, 0, 0}, 1},
        {"maxloc of the initial value", "_tk_maxloc", {-2147483648LL, -2147483648LL}, {}, 1},
    };
    for (const Case& c : cases) {
        restart();
        const int64_t n = (int64_t)c.b.size();
        DictSymbol* b = array("b", {{1, n}});
        DictSymbol* m = array("m", {{1, n}});
        for (int64_t i = 1; i <= n; ++i) {
            memory[b][i * 4 - 4] = c.b[i - 1];
            if (!c.mask.empty())
                memory[m][i * 4 - 4] = c.mask[i - 1];
        }
        ILNode* mask = nullptr;
        // mask stays null when the case has none, and lib_call() then writes an empty ARG in its
        // position.
        if (!c.mask.empty()) {
            mask = op(IL_COMP, ref(m, {T(1, n)}), num(0), true);
            IL_SetWord32(mask, 3, COMP_NE);
        }
        // The location routines are recognized by "loc" in the name. Their result is an array with
        // one element per dimension, here a single one, while the other reductions deliver a
        // scalar.
        const bool location = std::string(c.routine).find("loc") != std::string::npos;
        DictSymbol* r = location ? array("r", {{1, 1}}) : scalar("x");
        ILNode* lhs = location ? ref(r, {T(1, 1)}) : id(r);
        // The value reductions take ARRAY, DIM and MASK; the location ones are called with ARRAY
        // and MASK. The empty DIM is therefore added for the first group alone, or the mask would
        // be in the wrong place.
        std::vector<ILNode*> args = {ref(b, {T(1, n)})};
        if (!location)
            args.push_back(nullptr); /* DIM */
        args.push_back(mask);
        assign(lhs, lib_call(c.routine, args, location));
        VectorExpand();
        run();
        EXPECT_EQ(location ? elements(r, 1, 1)[0] : scalars[r], c.expected) << c.name;
    }
}

/* sum(a, dim=d) of a(1:3, 1:2) = 1..6 in array element order. */
TEST_F(VexpAssign, SumAlongAConstantDim)
{
    // The columns are 1, 2, 3 and 4, 5, 6. Along DIM 1 the sums are 6 and 15, along DIM 2 they are
    // 1 + 4, 2 + 5 and 3 + 6.
    const struct {
        int64_t dim;
        std::vector<int64_t> expected;
    } cases[] = {{1, {6, 15}}, {2, {5, 7, 9}}};
    for (const auto& c : cases) {
        restart();
        /* records: the last declared dimension first */
        DictSymbol* a = array("a", {{1, 2}, {1, 3}});
        for (int64_t k = 0; k < 6; ++k)
            memory[a][k * 4] = k + 1;
        const int64_t extent = (int64_t)c.expected.size();
        DictSymbol* r = array("r", {{1, extent}});
        assign(ref(r, {T(1, extent)}), lib_call("_tk_sum", {ref(a, {T(1, 2), T(1, 3)}), num(c.dim), nullptr}, true));
        VectorExpand();
        run();
        EXPECT_EQ(elements(r, 1, extent), c.expected) << "DIM " << c.dim;
        // One loop runs over the result and one over the reduced dimension, for either DIM.
        EXPECT_EQ(loop_heads(), 2) << "DIM " << c.dim;
    }
}

/* Shifts of (/ 1, 2, 3 /) and the transpose of a 2 x 3 array, run. */
TEST_F(VexpAssign, ShiftsAndTransposeMoveElements)
{
    struct Case {
        const char* name;
        const char* routine;
        int64_t shift;
        int64_t boundary; /* 0: absent */
        std::vector<int64_t> expected;
    };
    // A positive shift moves elements towards the start. A shift of -4 on three elements is the
    // same as -1, since the circular shift wraps. The end-off shift fills the freed places with
    // the boundary, or with 0 when it is absent.
    const Case cases[] = {
        {"cshift(a, -1)", "_tk_cshift", -1, 0, {3, 1, 2}},
        {"cshift(a, 1)", "_tk_cshift", 1, 0, {2, 3, 1}},
        {"cshift(a, -4)", "_tk_cshift", -4, 0, {3, 1, 2}},
        {"eoshift(a, 1)", "_tk_eoshift", 1, 0, {2, 3, 0}},
        {"eoshift(a, 1, 9)", "_tk_eoshift", 1, 9, {2, 3, 9}},
        {"eoshift(a, -2, 9)", "_tk_eoshift", -2, 9, {9, 9, 1}},
    };
    for (const Case& c : cases) {
        restart();
        DictSymbol* a = array("a", {{1, 3}});
        DictSymbol* r = array("r", {{1, 3}});
        fill(a, 1, 3, 1);
        // eoshift has BOUNDARY between SHIFT and DIM, cshift does not, so the list is one argument
        // longer for it.
        std::vector<ILNode*> args = {ref(a, {T(1, 3)}), num(c.shift)};
        if (std::string(c.routine) == "_tk_eoshift")
            args.push_back(c.boundary ? num(c.boundary) : nullptr);
        args.push_back(nullptr); /* DIM */
        assign(ref(r, {T(1, 3)}), lib_call(c.routine, args, true));
        VectorExpand();
        run();
        EXPECT_EQ(elements(r, 1, 3), c.expected) << c.name;
    }

    restart();
    /* m(2, 3) = 1..6 in array element order; t(3, 2); records last declared first */
    DictSymbol* m = array("m", {{1, 3}, {1, 2}});
    // The shape is the reverse of m's, given in record order: 2 columns of 3 rows.
    DictSymbol* t = array("t", {{1, 2}, {1, 3}});
    for (int64_t k = 0; k < 6; ++k)
        memory[m][k * 4] = k + 1;
    assign(ref(t, {T(1, 2), T(1, 3)}), lib_call("_tk_transpose", {ref(m, {T(1, 3), T(1, 2)})}, true));
    VectorExpand();
    run();
    std::vector<int64_t> got;
    for (int64_t k = 0; k < 6; ++k)
        got.push_back(memory[t][k * 4]);
    /* t(i, j) = m(j, i): t's columns are m's rows */
    EXPECT_EQ(got, (std::vector<int64_t>{1, 3, 5, 2, 4, 6}));
}

/* spread((/ 1, 2 /), dim, 3) and spread(5, 1, 3), run. */
TEST_F(VexpAssign, SpreadCopiesAlongTheNewDimension)
{
    struct Case {
        int64_t dim; /* 0: scalar source */
        std::vector<std::pair<int64_t, int64_t>> r;
        std::vector<int64_t> expected; /* r in array element order */
    };
    // DIM 1 puts the new dimension first, so a column holds three copies of one value. DIM 2 puts
    // it last, so the source is repeated as a column. Both results have six elements but different
    // shapes.
    const Case cases[] = {
        {1, {{1, 2}, {1, 3}}, {1, 1, 1, 2, 2, 2}},
        {2, {{1, 3}, {1, 2}}, {1, 2, 1, 2, 1, 2}},
        {0, {{1, 3}}, {5, 5, 5}},
    };
    for (const Case& c : cases) {
        restart();
        DictSymbol* src = array("src", {{1, 2}});
        fill(src, 1, 2, 1);
        DictSymbol* r = array("r", c.r);
        std::vector<Sub> whole;
        for (const auto& b : c.r)
            whole.push_back(T(b.first, b.second));
        ILNode* source = c.dim ? ref(src, {T(1, 2)}) : num(5);
        // A scalar source is spread along dimension 1 and gives a vector, so the marker 0 is
        // replaced by 1.
        assign(ref(r, whole), lib_call("_tk_spread", {source, num(c.dim ? c.dim : 1), num(3)}, true));
        VectorExpand();
        run();
        std::vector<int64_t> got;
        for (size_t k = 0; k < c.expected.size(); ++k)
            got.push_back(memory[r][(int64_t)k * 4]);
        EXPECT_EQ(got, c.expected) << "DIM " << c.dim;
    }
}

/* count, any and all of m /= 0, and maxval along a constant DIM, run. */
TEST_F(VexpAssign, MaskReductionsAndMaxvalAlongADim)
{
    const struct {
        const char* routine;
        std::vector<int64_t> m;
        int64_t expected;
    } cases[] = {
        {"_tk_count", {1, 0, 1, 1}, 3}, {"_tk_count", {0, 0, 0, 0}, 0}, {"_tk_any", {0, 0, 1, 0}, 1},
        {"_tk_any", {0, 0, 0, 0}, 0},   {"_tk_all", {1, 1, 1, 1}, 1},   {"_tk_all", {1, 0, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        restart();
        DictSymbol* m = array("m", {{1, 4}});
        for (int64_t i = 0; i < 4; ++i)
            memory[m][i * 4] = c.m[(size_t)i];
        ILNode* mask = op(IL_COMP, ref(m, {T(1, 4)}), num(0), true);
        IL_SetWord32(mask, 3, COMP_NE);
        DictSymbol* x = scalar("x");
        // A value that no case expects. Without it a missing store would look like a correct 0.
        scalars[x] = 77;
        assign(id(x), lib_call(c.routine, {mask, nullptr}, false));
        VectorExpand();
        run();
        EXPECT_EQ(scalars[x], c.expected) << c.routine << " of " << ::testing::PrintToString(c.m);
    }

    restart();
    /* a(3, 2) = (/ 4, 9, 2, 8, 1, 6 /): maxval(a, dim=1) = (/ 9, 8 /) */
    DictSymbol* a = array("a", {{1, 2}, {1, 3}});
    // The columns are 4, 9, 2 and 8, 1, 6, so their largest values are 9 and 8.
    const int64_t values[] = {4, 9, 2, 8, 1, 6};
    for (int64_t k = 0; k < 6; ++k)
        memory[a][k * 4] = values[k];
    DictSymbol* r = array("r", {{1, 2}});
    assign(ref(r, {T(1, 2)}), lib_call("_tk_maxval", {ref(a, {T(1, 2), T(1, 3)}), num(1), nullptr}, true));
    VectorExpand();
    run();
    EXPECT_EQ(elements(r, 1, 2), (std::vector<int64_t>{9, 8}));
}

/* Members of an array x(1:3) of structures { a at 0, b at 4 } (and, for
 * x%c(2), { a at 0, c(1:2) at 4 }), where x(i)%a = 10 i, x(i)%b = i and
 * x(i)%c(j) = 10 i + j: the sections go on x, each statement runs as one loop
 * over x's elements. */
TEST_F(VexpAssign, MembersOfArraysOfStructuresAreSectionsOfTheArray)
{
    // The four ways to reach the member: directly on the right, through an enclosing variable, as
    // the target of the store, and as one element of a member array.
    enum Form { TOP, NESTED, LEFT, ELEMENT };
    const struct {
        const char* name;
        Form form;
        std::vector<int64_t> expected; /* r(1:3), or x(1:3)%b for the left side */
    } cases[] = {
        {"r = x%b + 1", TOP, {2, 3, 4}},
        {"r = s%x%b + 1", NESTED, {2, 3, 4}},
        {"x%b = r + 1", LEFT, {8, 9, 10}},
        {"r = x%c(2) + 1", ELEMENT, {13, 23, 33}},
    };
    for (const auto& c : cases) {
        restart();
        // The distance from one structure to the next: 4 bytes for a plus 4 for b, or plus 8 for
        // c(1:2). It becomes the multiplier of x.
        const int64_t size = c.form == ELEMENT ? 12 : 8;
        DictSymbol* x = array("x", {{1, 3}}, nullptr, size);
        DictSymbol* outer = nullptr;
        int64_t at = 0; /* x's place in the variable that holds it */
        // Here x is itself a member, 16 bytes into s. Stores are then recorded under the outermost
        // variable s, so the offsets shift by 16.
        if (c.form == NESTED) {
            outer = scalar("s");
            x->Parent = outer;
            x->Location = 16;
            at = 16;
        }
        DictSymbol* b = scalar(c.form == ELEMENT ? "c" : "b");
        b->Parent = x;
        b->Location = 4;
        if (c.form == ELEMENT) {
            // This symbol serves only to obtain an array record with the bounds 1:2. The member c
            // takes the record over.
            DictSymbol* shape = array("shape", {{1, 2}});
            b->TypeInfo |= TI_IS_ARRAY;
            b->Array = shape->Array;
        }
        const DictSymbol* home = outer ? outer : x;
        for (int64_t i = 1; i <= 3; ++i) {
            // Byte offset of x(i) inside home. Member a is at its start, and b or c begins 4 bytes
            // later.
            const int64_t element = at + (i - 1) * size;
            memory[home][element] = 10 * i;
            if (c.form == ELEMENT) {
                memory[home][element + 4] = 10 * i + 1;
                memory[home][element + 8] = 10 * i + 2;
            } else {
                memory[home][element + 4] = i;
            }
        }
        DictSymbol* r = array("r", {{1, 3}});
        fill(r, 1, 3, 7);
        ILNode* member = nullptr;
        switch (c.form) {
        case TOP:
        case LEFT: member = id(b, true); break;
        case NESTED: member = op(IL_MEMBER, id(outer), id(b, true), true); break;
        // c(2) has a scalar subscript, yet the node is typed as an array, because the reference
        // stands for one element from each x(i).
        case ELEMENT: member = typed(ref(b, {S(num(2))}), true); break;
        }
        if (c.form == LEFT)
            assign(member, op(IL_ADD, ref(r, {T(1, 3)}), num(1), true));
        else
            assign(ref(r, {T(1, 3)}), op(IL_ADD, member, num(1), true));
        VectorExpand();
        EXPECT_EQ(loop_heads(), 1) << c.name;
        run();
        std::vector<int64_t> got;
        // For the left-side form the result is read from x at offset 4 of each structure, for the
        // others from r. r starts at 7, so r + 1 gives 8, 9 and 10.
        for (int64_t i = 1; i <= 3; ++i)
            got.push_back(c.form == LEFT ? memory[x][(i - 1) * size + 4] : elements(r, i, i)[0]);
        EXPECT_EQ(got, c.expected) << c.name;
        // Member a lies next to the one in use. A wrong stride or offset in a store would
        // overwrite it.
        for (int64_t i = 1; i <= 3; ++i)
            EXPECT_EQ(memory[home][at + (i - 1) * size], 10 * i) << c.name << ": x(" << i << ")%a";
    }
}

/* A member whose chain of aggregates holds no array has nothing to take the
 * section. */
TEST_F(VexpAssign, AMemberWithoutAnArrayAboveIsRefused)
{
    DictSymbol* s = scalar("s");
    DictSymbol* b = scalar("b");
    b->Parent = s;
    // The name is typed as an array although neither b nor its parent s has an array record, so
    // the search upwards ends without a result.
    ILNode* name = id(b, true);
    DictSymbol* r = array("r", {{1, 3}});
    assign(ref(r, {T(1, 3)}), name);
    EXPECT_DEATH(VectorExpand_SubscriptParent(name, name), "");
}

/* x(:)%c(2) reached through a pointer: the ARRAY_CAST base becomes the
 * aggregate's ARRAY_CAST under the section, the member array keeps its
 * subscript. */
TEST_F(VexpAssign, AMemberElementThroughAPointerKeepsThePointer)
{
    DictSymbol* x = array("x", {{1, 3}}, nullptr, 12);
    DictSymbol* c = array("c", {{1, 2}});
    c->Parent = x;
    c->Location = 4;
    DictSymbol* p = scalar("p");
    DictSymbol* r = array("r", {{1, 3}});
    ILNode* element = typed(ref(c, {S(num(2))}), true);
    // Forms the view of c through the address in p: operand 1 is the pointer, operand 2 the array
    // it is seen as.
    ILNode* cast = IL_NewNode(IL_ARRAY_CAST);
    const TypePair pointer = PE_TypeOfCode(ATTR_POINTER);
    IL_SetNodeType(cast, pointer.Attribute, pointer.TypeCode | TYPECODE_IS_POINTER);
    IL_SetOperand(cast, 1, id(p));
    IL_SetOperand(cast, 2, id(c, true));
    // The base that ref() made is exchanged for the cast, so the subscript 2 now applies to the
    // view through p.
    IL_ReplaceNode(IL_Op(element, 1), cast);
    ILNode* s = assign(ref(r, {T(1, 3)}), element);
    CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
    VectorExpand_ExpandTree(IL_Op(s, 2), s);
    // Writes a tree as nested text. It is a std::function because it calls itself for the
    // children.
    std::function<std::string(const ILNode*)> form = [&](const ILNode* n) {
        std::string t = IL_KindName(IL_Kind(n));
        if (IL_Kind(n) == IL_ID || IL_Kind(n) == IL_ARRAY_BASE) {
            const DictSymbol* v = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
            return t + " " + std::string(v->Ident->text, (size_t)v->Ident->length);
        }
        // Lists, triplets and constants are printed without their content, so the expected text
        // fixes the structure only. The kind of the inner subscript is checked separately.
        if (IL_Kind(n) == IL_SUBSCRIPT_LIST || IL_Kind(n) == IL_TRIPLET || IL_Kind(n) == IL_CONST)
            return t;
        std::string inner;
        IL_ForEachChild(const_cast<ILNode*>(n), [&](ILNode* o) {
            if (o)
                inner += (inner.empty() ? "" : ", ") + form(o);
        });
        return t + "(" + inner + ")";
    };
    // The cast now shows x instead of c and lies under the new section. c is applied as a member
    // on top of it with its own subscript list.
    EXPECT_EQ(form(IL_Op(s, 2)), "SUBSCRIPT_INDEX(ARRAY_BASE_MEMBER(SUBSCRIPT_INDEX(ARRAY_CAST(ID p, ID x), "
                                 "SUBSCRIPT_LIST), ID c), SUBSCRIPT_LIST)");
    // Descends through the member node to the inner section, whose first subscript must be the
    // triplet over x.
    EXPECT_EQ(IL_Kind(IL_ListFirst(IL_Op(IL_Op(IL_Op(IL_Op(s, 2), 1), 1), 2))), IL_TRIPLET);
    DeleteMemSection(VectorExpandPhaseWork);
    VectorExpandPhaseWork = nullptr;
}

} // namespace

namespace {

/* a(2, 3) with a(i, j) = 10 i + j; records: j first. */
struct VexpAlongDim : VexpAssign {
    DictSymbol* a = nullptr;
    DictSymbol* k = nullptr;
    void make(int64_t dim_value)
    {
        // The restart comes first, as it discards the symbols that a and k pointed to.
        restart();
        a = array("a", {{1, 3}, {1, 2}});
        // a(i, j) is at (i - 1) * 4 + (j - 1) * 8: a(2, 3) = 23 is stored at 20. The digits show
        // the subscripts, so a misplaced element can be read off a failure.
        for (int64_t i = 1; i <= 2; ++i)
            for (int64_t j = 1; j <= 3; ++j)
                memory[a][(i - 1) * 4 + (j - 1) * 8] = 10 * i + j;
        k = scalar("k");
        // The dimension number is known to the evaluator alone. The expansion sees a variable and
        // must handle either dimension.
        scalars[k] = dim_value;
    }
    ILNode* whole_a() { return ref(a, {T(1, 3), T(1, 2)}); }
    /* r(2, 3) in array element order */
    std::vector<int64_t> matrix(const DictSymbol* r)
    {
        // The inner loop runs over rows, which gives the order in which the elements lie in
        // memory.
        std::vector<int64_t> v;
        for (int64_t j = 1; j <= 3; ++j)
            for (int64_t i = 1; i <= 2; ++i)
                v.push_back(memory[r][(i - 1) * 4 + (j - 1) * 8]);
        return v;
    }
};

/* sum and maxval along DIM = k of a variable k: the same values as along the
 * constant DIM; a k outside 1 ... 2 is reported and nothing is stored. */
TEST_F(VexpAlongDim, ReductionsAlongARunTimeDim)
{
    // Along DIM 1 the first sum is 11 + 21 = 32. Along DIM 2 it is 11 + 12 + 13 = 36. An empty
    // list marks a k that names no dimension of a.
    const struct {
        const char* routine;
        int64_t k;
        std::vector<int64_t> expected; /* empty: reported */
    } cases[] = {
        {"_tk_sum", 1, {32, 34, 36}}, {"_tk_sum", 2, {36, 66}},      {"_tk_sum", 3, {}},
        {"_tk_sum", 0, {}},           {"_tk_maxval", 1, {21, 22, 23}}, {"_tk_maxval", 2, {13, 23}},
    };
    for (const auto& c : cases) {
        make(c.k);
        /* along DIM 1 the result runs along j */
        const int64_t extent = c.k == 2 ? 2 : 3;
        DictSymbol* r = array("r", {{1, extent}});
        assign(ref(r, {T(1, extent)}), lib_call(c.routine, {whole_a(), id(k), nullptr}, true));
        VectorExpand();
        run();
        const std::string name = std::string(c.routine) + " k=" + std::to_string(c.k);
        if (c.expected.empty()) {
            EXPECT_EQ(reports, 1) << name;
            EXPECT_EQ(elements(r, 1, extent), std::vector<int64_t>((size_t)extent, 0)) << name;
        } else {
            EXPECT_EQ(reports, 0) << name;
            EXPECT_EQ(elements(r, 1, extent), c.expected) << name;
        }
    }
    /* sum(a, dim=k, mask=a > 12): the mask is seen through a view of its own */
    for (int64_t dim : {1, 2}) {
        make(dim);
        const int64_t extent = dim == 2 ? 2 : 3;
        DictSymbol* r = array("r", {{1, extent}});
        // The mask holds its own reference to a, separate from the one being summed. 11 and 12
        // fail the test, so the sums along DIM 1 are 21, 22 and 13 + 23 = 36.
        ILNode* mask = op(IL_COMP, whole_a(), num(12), true);
        IL_SetWord32(mask, 3, COMP_GT);
        assign(ref(r, {T(1, extent)}), lib_call("_tk_sum", {whole_a(), id(k), mask}, true));
        VectorExpand();
        run();
        EXPECT_EQ(elements(r, 1, extent), dim == 1 ? (std::vector<int64_t>{21, 22, 36})
                                                   : (std::vector<int64_t>{13, 66}))
            << "masked, k=" << dim;
    }
}

/* cshift and eoshift of a along a constant DIM 2 and along DIM = k, against
 * the shift computed here. */
TEST_F(VexpAlongDim, ShiftsAlongEveryDimension)
{
    const struct {
        const char* routine;
        int64_t shift, dim;
        bool run_time;
    } cases[] = {
        {"_tk_cshift", 1, 2, false}, {"_tk_cshift", -1, 2, true}, {"_tk_cshift", 1, 1, true},
        {"_tk_eoshift", 1, 2, false}, {"_tk_eoshift", -2, 2, true}, {"_tk_eoshift", 1, 1, true},
    };
    for (const auto& c : cases) {
        make(c.dim);
        const bool end_off = std::string(c.routine) == "_tk_eoshift";
        std::vector<int64_t> want;
        for (int64_t j = 1; j <= 3; ++j)
            for (int64_t i = 1; i <= 2; ++i) {
                // The two subscripts are kept in an array so that the shifted one can be chosen by
                // number. x refers to it, and changing x changes p.
                int64_t p[2] = {i, j};
                const int64_t n = c.dim == 1 ? 2 : 3;
                int64_t& x = p[c.dim - 1];
                // A result element takes its value from the position shift places further on; a
                // negative shift looks back.
                int64_t t = x + c.shift;
                if (!end_off)
                    t = ((t - 1) % n + n) % n + 1;
                x = t;
                // Only the end-off shift can leave the range here, since the circular one was
                // wrapped before. With shift -2, column 3 takes column 1, and columns 1 and 2
                // become 0. In the wrap, n is added because % keeps the sign: t = 0 with n = 3
                // gives 3.
                want.push_back(t < 1 || t > n ? 0 : 10 * p[0] + p[1]);
            }
        DictSymbol* r = array("r", {{1, 3}, {1, 2}});
        std::vector<ILNode*> args = {whole_a(), num(c.shift)};
        if (end_off)
            args.push_back(nullptr);
        // The same shift is built once with a literal DIM and once with the variable k, which
        // make() has set to the same number.
        args.push_back(c.run_time ? id(k) : num(c.dim));
        assign(ref(r, {T(1, 3), T(1, 2)}), lib_call(c.routine, args, true));
        VectorExpand();
        run();
        EXPECT_EQ(matrix(r), want) << c.routine << " shift " << c.shift << " dim " << c.dim
                                   << (c.run_time ? " at run time" : "");
    }
}

/* spread((/ 1, 2 /), k, 3): the values of the constant DIM. */
TEST_F(VexpAlongDim, SpreadAlongARunTimeDim)
{
    const struct {
        int64_t k;
        std::vector<std::pair<int64_t, int64_t>> r;
        std::vector<int64_t> expected;
    } cases[] = {{1, {{1, 2}, {1, 3}}, {1, 1, 1, 2, 2, 2}}, {2, {{1, 3}, {1, 2}}, {1, 2, 1, 2, 1, 2}}};
    for (const auto& c : cases) {
        // Called for the restart and for k. The matrix a that it also builds is not used here.
        make(c.k);
        DictSymbol* src = array("src", {{1, 2}});
        fill(src, 1, 2, 1);
        DictSymbol* r = array("r", c.r);
        assign(ref(r, {T(c.r[0].first, c.r[0].second), T(c.r[1].first, c.r[1].second)}),
               lib_call("_tk_spread", {ref(src, {T(1, 2)}), id(k), num(3)}, true));
        VectorExpand();
        run();
        std::vector<int64_t> got;
        for (int64_t e = 0; e < 6; ++e)
            got.push_back(memory[r][e * 4]);
        EXPECT_EQ(got, c.expected) << "k=" << c.k;
    }
}

} // namespace

namespace {

/* pack, unpack and reshape of small vectors, run; a mask element 1 is true. */
TEST_F(VexpAssign, PackUnpackAndReshapeRearrangeElements)
{
    struct Case {
        const char* name;
        const char* routine;
        std::vector<int64_t> first;  /* pack, reshape: ARRAY / SOURCE; unpack: VECTOR */
        std::vector<int64_t> mask;   /* pack, unpack: MASK (one element: scalar); reshape: SHAPE */
        std::vector<int64_t> third;  /* pack: VECTOR; unpack: FIELD (one element: scalar); reshape: PAD */
        int64_t extent;              /* of the result, in elements */
        std::vector<int64_t> expected;
    };
    // With VECTOR present, pack takes the rest from the same positions of it: four elements are
    // chosen, so places 5 and 6 get 15 and 16. PAD is started again when it runs out: 1, 2, then
    // 7, 8, 9, then 7.
    const Case cases[] = {
        {"pack(a, m)", "_tk_pack", {1, 2, 3, 4, 5, 6}, {1, 0, 1, 1, 0, 1}, {}, 4, {1, 3, 4, 6}},
        {"pack(a, m, v)", "_tk_pack", {1, 2, 3, 4, 5, 6}, {1, 0, 1, 1, 0, 1}, {11, 12, 13, 14, 15, 16}, 6,
         {1, 3, 4, 6, 15, 16}},
        {"pack(a, .true.)", "_tk_pack", {1, 2, 3}, {1}, {}, 3, {1, 2, 3}},
        {"pack(a, .false., v)", "_tk_pack", {1, 2, 3}, {0}, {7, 8, 9}, 3, {7, 8, 9}},
        {"pack(a, .true., v) leaves nothing for v", "_tk_pack", {1, 2, 3}, {1}, {7, 8, 9}, 3, {1, 2, 3}},
        {"pack(a, m) into a shorter r", "_tk_pack", {1, 2, 3, 4}, {1, 1, 1, 1}, {}, 2, {1, 2}},
        {"unpack(v, m, 9)", "_tk_unpack", {1, 2, 3}, {0, 1, 1, 0, 1}, {9}, 5, {9, 1, 2, 9, 3}},
        {"unpack(v, m, f)", "_tk_unpack", {1, 2, 3}, {0, 1, 1, 0, 1}, {11, 12, 13, 14, 15}, 5, {11, 1, 2, 14, 3}},
        {"reshape(s, (/2,3/))", "_tk_reshape", {1, 2, 3, 4, 5, 6}, {2, 3}, {}, 6, {1, 2, 3, 4, 5, 6}},
        {"reshape(s, (/2,3/), pad)", "_tk_reshape", {1, 2, 3, 4}, {2, 3}, {7, 8}, 6, {1, 2, 3, 4, 7, 8}},
        {"reshape(s, (/3,2/), pad) repeats pad", "_tk_reshape", {1, 2}, {3, 2}, {7, 8, 9}, 6, {1, 2, 7, 8, 9, 7}},
    };
    // Makes a symbol with the given values and returns a section over the whole of it, ready to be
    // an argument.
    auto vector = [&](const char* name, const std::vector<int64_t>& v) {
        const int64_t n = (int64_t)v.size();
        DictSymbol* s = array(name, {{1, n}});
        for (int64_t i = 0; i < n; ++i)
            memory[s][i * 4] = v[(size_t)i];
        return ref(s, {T(1, n)});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const std::string routine = c.routine;
        ILNode* first = vector("x", c.first);
        ILNode* second = nullptr;
        // The second argument means different things: the shape for reshape, a scalar mask when
        // the case lists one value, otherwise an array comparison.
        if (routine == "_tk_reshape") {
            second = vector("shp", c.mask);
        } else if (c.mask.size() == 1) {
            second = num(c.mask[0]);
        } else {
            second = op(IL_COMP, vector("m", c.mask), num(0), true);
            IL_SetWord32(second, 3, COMP_NE);
        }
        ILNode* third = nullptr;
        // One value stands for a scalar FIELD, several for an array. An empty list leaves the
        // argument out.
        if (c.third.size() == 1)
            third = num(c.third[0]);
        else if (!c.third.empty())
            third = vector("y", c.third);
        std::vector<ILNode*> args = {first, second, third};
        DictSymbol* r = nullptr;
        ILNode* lhs = nullptr;
        if (routine == "_tk_reshape") {
            args.push_back(nullptr); /* ORDER */
            // SHAPE lists the first dimension first and the records the last one first, so the two
            // extents change places.
            r = array("r", {{1, c.mask[1]}, {1, c.mask[0]}});
            lhs = ref(r, {T(1, c.mask[1]), T(1, c.mask[0])});
        } else {
            r = array("r", {{1, c.extent}});
            lhs = ref(r, {T(1, c.extent)});
        }
        assign(lhs, lib_call(c.routine, args, true));
        VectorExpand();
        run();
        std::vector<int64_t> got;
        for (int64_t e = 0; e < c.extent; ++e)
            got.push_back(memory[r][e * 4]);
        EXPECT_EQ(got, c.expected) << c.name;
        // Looks at the offsets that were stored, not just at the values of r. For pack into a
        // shorter r this shows that the loop stops at r's end, although more elements were chosen.
        for (const auto& stored : memory[r])
            EXPECT_TRUE(stored.first >= 0 && stored.first < c.extent * 4) << c.name << ": a store past r";
    }

    /* reshape(s, (/ 2, 3 /), order=(/ 2, 1 /)): the second dimension varies fastest */
    restart();
    ILNode* source = vector("s", {1, 2, 3, 4, 5, 6});
    ILNode* shape = vector("shp", {2, 3});
    // The source fills r(1, 1), r(1, 2), r(1, 3) and then row 2. Read column by column, this is 1,
    // 4, 2, 5, 3, 6.
    ILNode* order = vector("o", {2, 1});
    DictSymbol* r = array("r", {{1, 3}, {1, 2}});
    assign(ref(r, {T(1, 3), T(1, 2)}), lib_call("_tk_reshape", {source, shape, nullptr, order}, true));
    VectorExpand();
    run();
    std::vector<int64_t> got;
    for (int64_t e = 0; e < 6; ++e)
        got.push_back(memory[r][e * 4]);
    EXPECT_EQ(got, (std::vector<int64_t>{1, 4, 2, 5, 3, 6}));
    // The sum over all run-time checks in the expanded code: none of them reported an error for
    // these shapes.
    EXPECT_EQ(reports, 0);
}

} // namespace

namespace {

/* A declared (rows, columns) matrix of 4-byte integers in array element
 * order: records {columns, rows}. */
struct VexpProducts : VexpAssign {
    // columns equal to 0 makes a vector of rows elements instead of a matrix. An empty v leaves
    // the storage untouched, which is used for results.
    DictSymbol* matrix(const char* name, int64_t rows, int64_t columns, std::vector<int64_t> v)
    {
        DictSymbol* m = columns ? array(name, {{1, columns}, {1, rows}}) : array(name, {{1, rows}});
        for (size_t e = 0; e < v.size(); ++e)
            memory[m][(int64_t)e * 4] = v[e];
        return m;
    }
    // Builds triplets from 1 to the extent, which is right because matrix() gives arrays a lower
    // bound of 1.
    ILNode* whole(DictSymbol* m)
    {
        std::vector<Sub> subs;
        for (int32_t k = 0; k < m->Array->NumOfDims; ++k)
            subs.push_back(T(1, (int64_t)m->Array->Dims[k].ExtentSize));
        return ref(m, subs);
    }
    // Reads the elements by their position in memory, whatever the rank, so a vector and a matrix
    // can be compared in the same way.
    std::vector<int64_t> values(const DictSymbol* m)
    {
        std::vector<int64_t> v;
        for (int64_t e = 0; e < (int64_t)m->Array->TotalNumOfElems; ++e)
            v.push_back(memory[m][e * 4]);
        return v;
    }
    // Marks the result as logical by setting the flag word of the call, replacing what was in it.
    // The routine name is the same for the numeric and the logical form.
    ILNode* logical(ILNode* call)
    {
        IL_SetWord32(call, MIL_WORD_LIB_CALL_FLAGS, LIB_CALL_RETURN_VALUE_IS_LOGICAL);
        return call;
    }
};

/* dot_product and matmul, numeric and logical, against sums computed here. */
TEST_F(VexpProducts, DotProductAndMatmul)
{
    // The first product is 4 + 10 + 18 = 32. For the logical form, one position where both are
    // true is enough: it is position 2 in the second case, and there is none in the third.
    const struct {
        std::vector<int64_t> a, b;
        bool logical;
        int64_t expected;
    } dots[] = {
        {{1, 2, 3}, {4, 5, 6}, false, 32},
        {{0, 1, 1}, {1, 1, 0}, true, 1},
        {{1, 0, 1}, {0, 1, 0}, true, 0},
    };
    for (const auto& c : dots) {
        restart();
        DictSymbol* a = matrix("a", 3, 0, c.a);
        DictSymbol* b = matrix("b", 3, 0, c.b);
        DictSymbol* x = scalar("x");
        scalars[x] = 77;
        ILNode* call = lib_call("_tk_dot_product", {whole(a), whole(b)}, false);
        assign(id(x), c.logical ? logical(call) : call);
        VectorExpand();
        run();
        EXPECT_EQ(scalars[x], c.expected) << ::testing::PrintToString(c.a) << " . " << ::testing::PrintToString(c.b);
    }

    /* a(2, 3) . b(3, 2); v(3) as either side */
    const std::vector<int64_t> av = {1, 2, 3, 4, 5, 6}, bv = {1, 0, 2, 1, 3, 1};
    // Reads m(i, j) from values stored column by column, so the place is (j - 1) * rows + i - 1.
    auto at = [](const std::vector<int64_t>& m, int64_t rows, int64_t i, int64_t j) {
        return m[(size_t)((j - 1) * rows + i - 1)];
    };
    // A second extent of 0 marks a vector operand. The three rows cover matrix by matrix and a
    // vector on either side.
    const struct {
        const char* name;
        int64_t ar, ac, br, bc;
    } mats[] = {{"(2,3) x (3,2)", 2, 3, 3, 2}, {"(2,3) x (3)", 2, 3, 3, 0}, {"(2) x (2,3)", 2, 0, 2, 3}};
    for (const auto& c : mats) {
        restart();
        /* a vector operand takes the first elements of the values */
        const int64_t an = c.ar * (c.ac ? c.ac : 1), bn = c.br * (c.bc ? c.bc : 1);
        const std::vector<int64_t> a_values(av.begin(), av.begin() + an), b_values(bv.begin(), bv.begin() + bn);
        DictSymbol* a = matrix("a", c.ar, c.ac, a_values);
        DictSymbol* b = matrix("b", c.br, c.bc, b_values);
        std::vector<int64_t> want;
        // A vector on the left counts as one row and its length is the inner extent. A vector on
        // the right counts as one column.
        int64_t rows = c.ac ? c.ar : 1, columns = c.bc ? c.bc : 1, inner = c.ac ? c.ac : c.ar;
        for (int64_t j = 1; j <= columns; ++j)
            for (int64_t i = 1; i <= rows; ++i) {
                int64_t sum = 0;
                for (int64_t k = 1; k <= inner; ++k)
                    sum += (c.ac ? at(a_values, c.ar, i, k) : a_values[(size_t)k - 1]) *
                           (c.bc ? at(b_values, c.br, k, j) : b_values[(size_t)k - 1]);
                want.push_back(sum);
            }
        // The result loses the dimension that the vector operand lacks: columns elements for a
        // vector on the left, rows elements for one on the right.
        DictSymbol* r = !c.ac ? matrix("r", columns, 0, {}) : !c.bc ? matrix("r", rows, 0, {})
                                                                       : matrix("r", rows, columns, {});
        assign(whole(r), lib_call("_tk_matmul", {whole(a), whole(b)}, true));
        VectorExpand();
        run();
        EXPECT_EQ(values(r), want) << c.name;
    }

    /* logical: r(i, j) is true when some a(i, k) .and. b(k, j) */
    restart();
    // Only a(1, 1) is true, and b is true in its second column. Of the four results r(1, 2) alone
    // is true, the third in element order.
    DictSymbol* a = matrix("a", 2, 2, {1, 0, 0, 0});
    DictSymbol* b = matrix("b", 2, 2, {0, 0, 1, 1});
    DictSymbol* r = matrix("r", 2, 2, {});
    assign(whole(r), logical(lib_call("_tk_matmul", {whole(a), whole(b)}, true)));
    VectorExpand();
    run();
    EXPECT_EQ(values(r), (std::vector<int64_t>{0, 0, 1, 0}));
}

/* merge with an array mask, with a scalar one into an array, and of scalars. */
TEST_F(VexpProducts, MergeChoosesElementByElement)
{
    const struct {
        const char* name;
        std::vector<int64_t> mask; /* one element: scalar */
        std::vector<int64_t> expected;
    } cases[] = {
        {"merge(t, f, m)", {1, 0, 0, 1}, {1, 12, 13, 4}},
        {"merge(t, f, .true.)", {1}, {1, 2, 3, 4}},
        {"merge(t, f, .false.)", {0}, {11, 12, 13, 14}},
    };
    for (const auto& c : cases) {
        restart();
        DictSymbol* t = matrix("t", 4, 0, {1, 2, 3, 4});
        DictSymbol* f = matrix("f", 4, 0, {11, 12, 13, 14});
        DictSymbol* r = matrix("r", 4, 0, {});
        // The scalar form is the starting point and is replaced by an array comparison when the
        // case lists more than one value.
        ILNode* mask = num(c.mask[0]);
        if (c.mask.size() > 1) {
            mask = op(IL_COMP, whole(matrix("m", 4, 0, c.mask)), num(0), true);
            IL_SetWord32(mask, 3, COMP_NE);
        }
        assign(whole(r), lib_call("_tk_merge", {whole(t), whole(f), mask}, true));
        VectorExpand();
        run();
        EXPECT_EQ(values(r), c.expected) << c.name;
    }
    for (int64_t m : {0, 1}) {
        restart();
        DictSymbol* x = scalar("x");
        DictSymbol* k = scalar("k");
        // The mask is a variable whose value only the evaluator knows, so the choice between 5 and
        // 6 is made when the code runs.
        scalars[k] = m;
        assign(id(x), lib_call("_tk_merge", {num(5), num(6), id(k)}, false));
        VectorExpand();
        run();
        EXPECT_EQ(scalars[x], m ? 5 : 6) << "merge(5, 6, " << m << ")";
    }
}

/* all and any leave their loop at the first element that decides them;
 * count runs to the end. */
TEST_F(VexpProducts, AllAndAnyStopAtTheDecidingElement)
{
    // Returns how many steps the evaluator took, after checking the result. It restarts by itself,
    // so two calls can stand in one comparison, where their order is not fixed.
    auto blocks_run = [&](const char* routine, std::vector<int64_t> m, int64_t expected) {
        restart();
        ILNode* mask = op(IL_COMP, whole(matrix("m", (int64_t)m.size(), 0, m)), num(0), true);
        IL_SetWord32(mask, 3, COMP_NE);
        DictSymbol* x = scalar("x");
        assign(id(x), lib_call(routine, {mask, nullptr}, false));
        VectorExpand();
        run();
        EXPECT_EQ(scalars[x], expected) << routine << " of " << ::testing::PrintToString(m);
        return steps;
    };
    const std::vector<int64_t> ones(8, 1), zeros(8, 0);
    // The deciding element is placed first, which makes the difference to a full run over eight
    // elements as large as possible.
    std::vector<int64_t> first_false = ones, first_true = zeros;
    first_false[0] = 0;
    first_true[0] = 1;
    EXPECT_LT(blocks_run("_tk_all", first_false, 0), blocks_run("_tk_all", ones, 1));
    EXPECT_LT(blocks_run("_tk_any", first_true, 1), blocks_run("_tk_any", zeros, 0));
    EXPECT_GT(blocks_run("_tk_count", first_true, 1), blocks_run("_tk_any", first_true, 1));

    /* all(a /= 0, dim=1) of a(2, 3): each column stops on its own */
    restart();
    // The columns are (1, 1), (0, 1) and (1, 0). Column 2 is decided at its first element and
    // column 3 at its second, and leaving one column's loop must not end the loop over the
    // columns.
    DictSymbol* a = matrix("a", 2, 3, {1, 1, 0, 1, 1, 0});
    DictSymbol* r = matrix("r", 3, 0, {});
    ILNode* mask = op(IL_COMP, whole(a), num(0), true);
    IL_SetWord32(mask, 3, COMP_NE);
    assign(whole(r), lib_call("_tk_all", {mask, num(1)}, true));
    VectorExpand();
    run();
    EXPECT_EQ(values(r), (std::vector<int64_t>{1, 0, 0}));
}

/* associated(p) and associated(p, t) of scalar pointers, run; of array
 * pointers, the base address and the whole descriptors. */
TEST_F(VexpProducts, AssociatedAndTransfer)
{
    for (bool with_target : {false, true})
        for (int state : {0, 1, 2}) { /* null, at t, elsewhere */
            restart();
            DictSymbol* t = scalar("t");
            DictSymbol* other = scalar("o");
            DictSymbol* p = scalar("p");
            // The pointer value is 0 for null, otherwise the evaluator's address of t or of the
            // unrelated variable o.
            scalars[p] = state == 0 ? 0 : address_of(state == 1 ? t : other, 0);
            ILNode* pointer = id(p);
            const TypePair pt = PE_TypeOfCode(ATTR_POINTER);
            IL_SetNodeType(pointer, pt.Attribute, pt.TypeCode | TYPECODE_IS_POINTER);
            DictSymbol* x = scalar("x");
            assign(id(x), lib_call("_tk_associated", {pointer, with_target ? id(t) : nullptr}, false));
            VectorExpand();
            run();
            // Without a target a pointer that is not null counts as associated, even at o. With
            // the target t, state 1 alone does.
            EXPECT_EQ(scalars[x], with_target ? state == 1 : state != 0) << with_target << " " << state;
        }

    /* transfer(a, 0, 3) into r(3): a byte copy of r's 12 bytes */
    restart();
    // The arrays get no values, because this part inspects the statement that is built and does
    // not run it.
    DictSymbol* a = matrix("a", 3, 0, {});
    DictSymbol* r = matrix("r", 3, 0, {});
    r->ByteOrBitSize = 12;
    ILNode* s = assign(id(r, true), lib_call("_tk_transfer", {id(a, true), num(0), num(3)}, true));
    CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
    VectorExpand_ExpandTransfer(s);
    DeleteMemSection(VectorExpandPhaseWork);
    VectorExpandPhaseWork = nullptr;
    // The transfer is turned into one copy in the place of the old statement, with no loop and
    // nothing in front of it.
    ASSERT_EQ(IL_ListLength(body->Stmt), 1);
    ILNode* copy = IL_Op(IL_ListFirst(body->Stmt), 1);
    ASSERT_EQ(IL_Kind(copy), IL_STR_ASSIGN);
    for (int k : {1, 2}) {
        ILNode* side = IL_Op(copy, k);
        ASSERT_EQ(IL_Kind(side), IL_INDIRECT);
        // For these block copies the attribute holds the length in bytes: three elements of 4
        // bytes make 12.
        EXPECT_EQ(IL_GetNodeType(side).Attribute, 12u) << k;
        EXPECT_EQ(IL_Kind(IL_Op(side, 1)), IL_ADDRESS);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(IL_Op(side, 1), 1), IL_WORD_SYMBOL), k == 1 ? r : a);
    }

    /* through both passes (the copy may go through a work array): still all
     * 12 bytes, from the first element */
    restart();
    a = matrix("a", 3, 0, {});
    r = matrix("r", 3, 0, {});
    assign(whole(r), lib_call("_tk_transfer", {id(a, true), num(0), num(3)}, true));
    VectorExpand();
    // The expansion may insert copies of its own before the final one, so the last structure
    // assignment in block order is taken.
    ILNode* last = nullptr;
    for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
        for (ILNode* h : IL_Stmts(b))
            if (IL_Kind(IL_Op(h, 1)) == IL_STR_ASSIGN)
                last = IL_Op(h, 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(IL_GetNodeType(IL_Op(last, 1)).Attribute, 12u);
    ILNode* target = IL_Op(IL_Op(IL_Op(last, 1), 1), 1);
    // The address must be that of one element. If it is subscripted, the subscript has to be a
    // constant and not a loop index, or the 12 bytes would begin at a moving place.
    EXPECT_FALSE(IL_GetNodeType(target).TypeCode & TYPECODE_IS_ARRAY);
    if (IL_Kind(target) == IL_SUBSCRIPT_INDEX) {
        EXPECT_EQ(IL_Kind(IL_ListFirst(IL_Op(target, 2))), IL_CONST);
    }
}

} // namespace

namespace {

/* associated(p) of an array pointer tests its base address; associated(p, q)
 * also compares the two descriptors as a whole. */
TEST_F(VexpPointer, AssociatedArrayPointers)
{
    for (bool with_target : {false, true}) {
        restart();
        DictSymbol* p = pointer("p", 1);
        DictSymbol* q = pointer("q", 1);
        DictSymbol* x = scalar("x");
        ILNode* s = assign(id(x), lib_call("_tk_associated", {pointer_id(p), with_target ? pointer_id(q) : nullptr}, false));
        VectorExpand_ExpandAssociated(s);
        ILNode* value = IL_Op(s, 2);
        // With a target the value has two operands, the base test and the descriptor comparison.
        // Without one it is the base test alone.
        ILNode* base = with_target ? IL_Op(value, 1) : value;
        ASSERT_EQ(IL_Kind(base), IL_COMP);
        EXPECT_EQ(IL_Word32(base, 3), COMP_NE);
        // The base address is the first member of the descriptor, so the test reads this member
        // and not the pointer variable.
        EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(base, 1), IL_WORD_SYMBOL), p->Array->ArrayDescriptorSymbol->MemberList);
        if (!with_target)
            continue;
        ILNode* whole = IL_Op(value, 2);
        // The descriptors are compared as blocks of memory, which covers base, multipliers,
        // extents and bounds in one operation.
        ASSERT_EQ(IL_Kind(whole), IL_STR_COMP);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(whole, 1), IL_WORD_SYMBOL), p->Array->ArrayDescriptorSymbol);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(whole, 2), IL_WORD_SYMBOL), q->Array->ArrayDescriptorSymbol);
    }
    /* associated(p, a) of an array a: a's descriptor is set first, from a */
    restart();
    DictSymbol* p = pointer("p", 1);
    // A plain array has no descriptor to compare with, so a temporary one must be made, distinct
    // from p's.
    DictSymbol* a = array("a", {{1, 4}});
    DictSymbol* x = scalar("x");
    ILNode* s = assign(id(x), lib_call("_tk_associated", {pointer_id(p), id(a, true)}, false));
    VectorExpand_ExpandAssociated(s);
    ILNode* whole = IL_Op(IL_Op(s, 2), 2);
    ASSERT_EQ(IL_Kind(whole), IL_STR_COMP);
    const DictSymbol* other = IL_WordPtr<DictSymbol>(IL_Op(whole, 2), IL_WORD_SYMBOL);
    EXPECT_EQ(Sym_DeclaredType(other), DT_ARRAY_DESCRIPTOR);
    EXPECT_NE(other, p->Array->ArrayDescriptorSymbol);
    // s itself is one of the counted statements. The others store the members and have to precede
    // it.
    EXPECT_GT(IL_ListLength(body->Stmt), 2) << "the fill of the target's descriptor";
}

} // namespace

namespace {

/* dot_product of complex vectors multiplies the conjugates of the first. */
TEST_F(VexpProducts, ComplexDotProductTakesTheConjugate)
{
    const TypePair c8 = PE_TypeOfCode(ATTR_COMPLEX_8);
    // Exchanges the type for the 8-byte complex one and keeps the array bit that the node had, so
    // sections stay sections.
    auto complex = [&](ILNode* n) {
        IL_SetNodeType(n, c8.Attribute, c8.TypeCode | (IL_GetNodeType(n).TypeCode & TYPECODE_IS_ARRAY));
        return n;
    };
    DictSymbol* a = matrix("a", 3, 0, {});
    DictSymbol* b = matrix("b", 3, 0, {});
    Dict_SetSymbolType(&a->Attribute, c8);
    Dict_SetSymbolType(&b->Attribute, c8);
    DictSymbol* x = scalar("x");
    Dict_SetSymbolType(&x->Attribute, c8);
    // Symbols, sections, the call and the target are made complex one by one, as the helpers build
    // everything as 4-byte integers. The statement node is retyped separately after this.
    ILNode* s = assign(complex(id(x)), complex(lib_call("_tk_dot_product", {complex(whole(a)), complex(whole(b))}, false)));
    IL_SetNodeType(s, c8.Attribute, c8.TypeCode);
    CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
    VectorExpand_ExpandDotProduct(s);
    DeleteMemSection(VectorExpandPhaseWork);
    VectorExpandPhaseWork = nullptr;
    int conjugates = 0;
    // The expansion moves its statements into new loop blocks, so the search goes through the
    // whole chain and into each statement's tree.
    for (BBlock* blk = func.FirstBBlock; blk; blk = blk->Sequence)
        for (ILNode* h : IL_Stmts(blk))
            IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                if (IL_Kind(n) == IL_LIB_CALL && routine_of(n) == "_tk_conjg") {
                    ++conjugates;
                    // The order is significant: conjugating the second factor instead would give
                    // the conjugate of the required result.
                    EXPECT_EQ(IL_Op(IL_ParentThroughLinks(n), 1), n) << "the conjugate is the first factor";
                }
            });
    // One call in the code, inside the loop over the elements, although it is executed for each of
    // the three.
    EXPECT_EQ(conjugates, 1);
}

} // namespace
