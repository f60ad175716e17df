// The range division of a parallel loop, run: the code it generates is
// interpreted for every processor number, and each processor's first and
// last value, the chunk and the processor of the last iteration are read
// back; and the COMRT and COMRE slot addresses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../BBlock/tests/ir_fixture.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/par_const.h"
#include "Dict/dict_builders.h"
#include "Dict/init_data.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "Parallelize/par_build.h"
#include "BackMain/function_record.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/tests/par_gen_fixture.h"
#include "Parallelize/tests/par_gen_machine.h"

namespace {

// Reads a division back by running it. The generators record the trees of their results in the
// global Par_Division, and shares() and the tests evaluate those trees on a machine that has run
// the blocks. The reading must therefore come before the next range is generated, which would
// replace the record.
struct ParGen : ParGenFixture {
    static TypePair int4() { return Par_TypePairOfAttr(ATTR_SIGNED_INT_4); }

    using Machine = ParGenMachine;

    struct Share {
        // A processor with nothing to run has last below first, such as {5, 4}. final_proc is the
        // processor that runs the last iteration, or -1 when the division recorded no TEMP for it.
        int64_t first, last, chunk, final_proc;
    };
    /* each processor's values after the range runs */
    std::vector<Share> shares(BBlock* first, BBlock* last, int32_t procs)
    {
        std::vector<Share> v;
        for (int32_t p = 0; p < procs; ++p) {
            // A new machine for each p, with no TEMP values set, so nothing computed for one
            // processor can be read by the next. The same blocks are run each time; p alone
            // differs.
            Machine m{proc_no, p, {}};
            m.run(first, last);
            v.push_back({m.value(Par_Division.lower), m.value(Par_Division.upper), m.value(Par_Division.chunk),
                         Par_Division.final_proc_temp ? m.value(Par_Division.final_proc_temp) : -1});
        }
        return v;
    }
};

// The chunk is the count divided by the processors, rounded up, and is counted in iterations, not
// in values. For "step 2 from 1", 10 iterations on 3 processors give 4. Processor 1 starts at 1 +
// 4 * 2 = 9 and ends at 9 + 3 * 2 = 15; processor 2 starts at 17 and would end at 23, so it is
// clipped to 19. The last iteration, number 9 from 0, belongs to processor 9 / 4 = 2.
TEST_F(ParGen, BlockDivisionGivesEachProcessorItsChunk)
{
    struct Case {
        const char* what;
        int32_t procs;
        int64_t lower, upper, step, count;
        bool divisible;
        std::vector<std::pair<int64_t, int64_t>> ranges;
        int64_t chunk, final_proc;
    } cases[] = {
        {"10 on 4: the last one clipped", 4, 0, 9, 1, 10, false, {{0, 2}, {3, 5}, {6, 8}, {9, 9}}, 3, 3},
        {"5 on 8: processors 5 to 7 run nothing", 8, 0, 4, 1, 5, false,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}, 1, 4},
        {"16 on 8, divisible: no clipping needed", 8, 0, 15, 1, 16, true,
         {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 15}}, 2, 7},
        {"step 2 from 1", 3, 1, 19, 2, 10, false, {{1, 7}, {9, 15}, {17, 19}}, 4, 2},
        {"one processor runs all", 1, 0, 36, 1, 37, false, {{0, 36}}, 37, 0},
    };
    for (const Case& c : cases) {
        // The generator is given no processor count, so the option must be set before the call.
        // The same number bounds the runs below and must match the length of ranges.
        opt_par_proc_num = c.procs;
        BBlock *f = nullptr, *l = nullptr;
        Par_GenBlockDivisionOf(k(c.lower), k(c.upper), k(c.step), k(c.count), int4(), true, c.divisible, true, &f, &l);
        const std::vector<Share> s = shares(f, l, c.procs);
        // The chunk and the final processor are compared on every processor, since each one
        // computes them for itself and all must agree.
        for (int32_t p = 0; p < c.procs; ++p) {
            EXPECT_EQ(s[(size_t)p].first, c.ranges[(size_t)p].first) << c.what << ", processor " << p;
            EXPECT_EQ(s[(size_t)p].last, c.ranges[(size_t)p].second) << c.what << ", processor " << p;
            EXPECT_EQ(s[(size_t)p].chunk, c.chunk) << c.what;
            EXPECT_EQ(s[(size_t)p].final_proc, c.final_proc) << c.what;
        }
        // The clipping shows as an IL_MIN node in the generated statements. A divisible count such
        // as 16 on 8 fills each chunk exactly, so the MIN is left out there; in the other cases it
        // must be present, even for one processor, where it changes nothing. The walk covers the
        // first block of the range.
        bool clipped = false;
        for (ILNode* h : IL_Stmts(f))
            IL_VisitPostOrder(h, [&](ILNode* n) { clipped = clipped || IL_Kind(n) == IL_MIN; });
        EXPECT_EQ(clipped, !c.divisible) << c.what;
    }
}

// One unit is the count divided by the sum of the weights, rounded up, and a processor's chunk is
// its weight times the unit. Weights 1, 2, 1 over 10 give a unit of 3 and chunks of 3, 6 and 3.
// The starts are the sums of the earlier chunks, 0, 3 and 9, and the last end, 11, is clipped to
// 9.
TEST_F(ParGen, WeightedDivisionStartsAfterTheEarlierChunks)
{
    struct Case {
        const char* what;
        std::vector<int64_t> weights;
        int32_t procs;
        int64_t count;
        std::vector<std::pair<int64_t, int64_t>> ranges;
        int64_t final_proc;
    } cases[] = {
        {"weights 1, 2, 1 over 10", {1, 2, 1}, 3, 10, {{0, 2}, {3, 8}, {9, 9}}, 2},
        {"unequal weights 3, 1: the second starts after the first's chunk", {3, 1}, 2, 8, {{0, 5}, {6, 7}}, 1},
        {"a processor without a weight runs nothing", {1, 1}, 3, 4, {{0, 1}, {2, 3}, {4, 3}}, 1},
        {"the last start beyond the end: the search stops early", {2, 2, 2, 2}, 4, 3, {{0, 1}, {2, 2}, {4, 2}, {6, 2}}, 1},
    };
    for (const Case& c : cases) {
        opt_par_proc_num = c.procs;
        BBlock *f = nullptr, *l = nullptr;
        // The length of the weight list is passed apart from the processor count, which lets a
        // case have fewer weights than processors.
        Par_GenWeightedDivisionOf(c.weights.data(), (int32_t)c.weights.size(), k(0), k(c.count - 1), k(1), k(c.count),
                                  int4(), true, true, &f, &l);
        const std::vector<Share> s = shares(f, l, c.procs);
        for (int32_t p = 0; p < c.procs; ++p) {
            EXPECT_EQ(s[(size_t)p].first, c.ranges[(size_t)p].first) << c.what << ", processor " << p;
            EXPECT_EQ(s[(size_t)p].last, c.ranges[(size_t)p].second) << c.what << ", processor " << p;
            EXPECT_EQ(s[(size_t)p].final_proc, c.final_proc) << c.what << ", processor " << p;
        }
    }
}

// Bad weights end the program with exit code 11. EXPECT_EXIT runs the call in a child process, so
// the test itself goes on and neither f nor l is changed here.
TEST_F(ParGen, WeightedDivisionRefusesBadWeights)
{
    opt_par_proc_num = 2;
    BBlock *f = nullptr, *l = nullptr;
    const int64_t negative[] = {1, -1};
    EXPECT_EXIT(Par_GenWeightedDivisionOf(negative, 2, k(0), k(9), k(1), k(10), int4(), true, false, &f, &l),
                ::testing::ExitedWithCode(11), "");
    // No weight is negative here, so the refusal must come from the total alone.
    const int64_t none[] = {0, 0};
    EXPECT_EXIT(Par_GenWeightedDivisionOf(none, 2, k(0), k(9), k(1), k(10), int4(), true, false, &f, &l),
                ::testing::ExitedWithCode(11), "")
        << "a total weight below 1";
}

// Processor p starts at p blocks from the beginning and then steps over the blocks of all the
// processors. Blocks of 2 on 4 processors give starts 0, 2, 4, 6 and a stride of 8. The last
// iteration, 9, lies in block 9 / 2 = 4, which goes to processor 4 % 4 = 0.
TEST_F(ParGen, CyclicDivisionDealsBlocksInTurn)
{
    struct Case {
        const char* what;
        int32_t procs;
        int64_t count, block;
        std::vector<int64_t> firsts;
        int64_t stride, final_proc;
    } cases[] = {
        {"blocks of 2 over 10 on 4", 4, 10, 2, {0, 2, 4, 6}, 8, 0},
        {"blocks of 1 over 10 on 4", 4, 10, 1, {0, 1, 2, 3}, 4, 1},
        {"blocks of 3 over 7 on 2", 2, 7, 3, {0, 3}, 6, 0},
    };
    for (const Case& c : cases) {
        opt_par_proc_num = c.procs;
        BBlock *f = nullptr, *l = nullptr;
        Par_GenCyclicDivisionOf(k(0), k(c.count - 1), k(1), k(c.count), k(c.block), int4(), true, &f, &l);
        for (int32_t p = 0; p < c.procs; ++p) {
            // The machine is used directly because the step matters here, which shares() does not
            // return.
            Machine m{proc_no, p, {}};
            m.run(f, l);
            EXPECT_EQ(m.value(Par_Division.lower), c.firsts[(size_t)p]) << c.what << ", processor " << p;
            EXPECT_EQ(m.value(Par_Division.step), c.stride) << c.what;
            // The upper value stays the last value of the whole loop on each processor, unlike in
            // the block division, where it ends the processor's own chunk.
            EXPECT_EQ(m.value(Par_Division.upper), c.count - 1) << c.what;
            EXPECT_EQ(m.value(Par_Division.final_proc_temp), c.final_proc) << c.what;
        }
    }
}

TEST_F(ParGen, DoLoopRunsFromItsInitialValueToItsLimit)
{
    /* the body counts in a TEMP: the loop over 2, 5, 8 runs it three times */
    BBlock* body = BBlock_New();
    // Each use of the counter gets its own copy of the node, so the trees share no node and the
    // original stays free for reading the value after the run.
    ILNode* counter = Par_NewTempNode(int4());
    BBlock_InsertStmt(nullptr, Par_NewTypedBinaryNode(IL_ASSIGN, IL_CopyTree(counter),
                                                      Par_NewTypedBinaryNode(IL_ADD, IL_CopyTree(counter), k(1))),
                      body, 0);
    ILNode* v = Par_NewTempNode(int4());
    BBlock *f = nullptr, *x = nullptr;
    // The same block is passed as first and last of the body, which makes a body of one block.
    Par_MakeDoLoop(IL_CopyTree(v), k(2), k(9), k(3), 5, body, body, &f, &x);
    Machine m{proc_no, 0, {}};
    // The body reads the counter before it writes it, so it needs a value before the run.
    m.temps[IL_Word32(counter, IL_WORD_TEMP)] = 0;
    m.run(f, x);
    EXPECT_EQ(m.value(counter), 3);
    EXPECT_EQ(m.value(v), 11) << "the first value beyond the limit";
}

/* The test block carries the trees the loop was built from, as they were
 * given; the statements made from them are folded. */
TEST_F(ParGen, DoLoopCarriesTheTreesItWasGivenOnItsTestBlock)
{
    auto bin = [](int32_t kind, ILNode* a, ILNode* b) { return Par_NewTypedBinaryNode(kind, a, b); };
    BBlock* body = BBlock_New();
    ILNode* counter = Par_NewTempNode(int4());
    BBlock_InsertStmt(nullptr, bin(IL_ASSIGN, IL_CopyTree(counter), bin(IL_ADD, IL_CopyTree(counter), k(1))), body,
                      0);
    ILNode* v = Par_NewTempNode(int4());
    BBlock *f = nullptr, *x = nullptr;
    /* from 1 + 1 while <= 3 * 3 by 4 - 1: 2, 5, 8 */
    Par_MakeDoLoop(IL_CopyTree(v), bin(IL_ADD, k(1), k(1)), bin(IL_MUL, k(3), k(3)), bin(IL_SUB, k(4), k(1)), 5,
                   body, body, &f, &x);
    // The first successor of f is the test block. This and the next check are ASSERTs because the
    // lines after them go through the pointers.
    ASSERT_NE(f->HeadSuccList, nullptr);
    BBlock* t = f->HeadSuccList->BBlock_;
    ASSERT_NE(t->DoLoop, nullptr) << "the trees on the test block";
    EXPECT_EQ(f->DoLoop, nullptr);
    EXPECT_EQ(x->DoLoop, nullptr);
    // The record is an untyped pointer to an array of trees: the control variable at 0, the
    // initial value at 1, the limit at 2 and the step at 3, with the trip count at its own named
    // index.
    const auto* trees = static_cast<ILNode* const*>(t->DoLoop);
    ASSERT_EQ(IL_Kind(trees[0]), IL_TEMP);
    // TEMP numbers are compared, not nodes, because the loop was given a copy of v.
    EXPECT_EQ(IL_Word32(trees[0], IL_WORD_TEMP), IL_Word32(v, IL_WORD_TEMP)) << "the control variable";
    EXPECT_EQ(IL_Kind(trees[1]), IL_ADD) << "the initial value as given";
    EXPECT_EQ(IL_Kind(trees[2]), IL_MUL) << "the limit as given";
    EXPECT_EQ(IL_Kind(trees[3]), IL_SUB) << "the step as given";
    EXPECT_EQ(trees[HOPT_DO_LOOP_TRIP_COUNT], nullptr) << "no trip count";
    // The trees hold constants alone, so they can be evaluated before the loop runs. Their values
    // match the loop of the previous test, which is why the counter and v end at 3 and 11 again.
    Machine m{proc_no, 0, {}};
    EXPECT_EQ(m.value(trees[1]), 2);
    EXPECT_EQ(m.value(trees[2]), 9);
    EXPECT_EQ(m.value(trees[3]), 3);
    /* folded statements: v := 2, IF (v <= 9), v := v + 3 */
    const ILNode* init = IL_Op(IL_ListFirst(f->Stmt), 1);
    EXPECT_EQ(IL_Kind(IL_Op(init, 2)), IL_CONST);
    const ILNode* test = IL_Op(IL_ListFirst(t->Stmt), 1);
    ASSERT_EQ(IL_Kind(test), IL_IF);
    EXPECT_EQ(IL_Kind(IL_Op(IL_Op(test, 1), 2)), IL_CONST);
    m.temps[IL_Word32(counter, IL_WORD_TEMP)] = 0;
    m.run(f, x);
    EXPECT_EQ(m.value(counter), 3);
    EXPECT_EQ(m.value(v), 11);

    /* a loop given no limit nor step carries none */
    BBlock *f2 = nullptr, *x2 = nullptr;
    // With the limit, the step and the body all null, the test block still gets its record; the
    // entries not given are null and the initial value is kept.
    Par_MakeDoLoop(IL_CopyTree(v), k(0), nullptr, nullptr, 5, nullptr, nullptr, &f2, &x2);
    const auto* bare = static_cast<ILNode* const*>(f2->HeadSuccList->BBlock_->DoLoop);
    ASSERT_NE(bare, nullptr);
    EXPECT_NE(bare[1], nullptr);
    EXPECT_EQ(bare[2], nullptr);
    EXPECT_EQ(bare[3], nullptr);
}

// Appending adds one unconditional edge from the old tail to the first block of the range and then
// moves the tail to its last block. Using two blocks, b1 and b2, tells these ends apart.
TEST_F(ParGen, AppendBlockRangeChainsRangesInOrder)
{
    BBlock* a = BBlock_New();
    BBlock* b1 = BBlock_New();
    BBlock* b2 = BBlock_New();
    BBlock *head = nullptr, *tail = nullptr;
    // The chain starts as two null pointers, so there is no tail to link from and no edge may
    // appear.
    Par_AppendBlockRange(&head, &tail, a, a);
    EXPECT_EQ(head, a) << "an empty chain becomes the range";
    EXPECT_EQ(tail, a);
    EXPECT_EQ(a->HeadSuccList, nullptr);
    Par_AppendBlockRange(&head, &tail, nullptr, nullptr);
    EXPECT_EQ(tail, a) << "an empty range leaves the chain";
    EXPECT_EQ(a->HeadSuccList, nullptr);
    Par_AppendBlockRange(&head, &tail, b1, b2);
    EXPECT_EQ(head, a);
    EXPECT_EQ(tail, b2);
    ASSERT_NE(a->HeadSuccList, nullptr);
    EXPECT_EQ(a->HeadSuccList->BBlock_, b1);
    EXPECT_EQ(a->HeadSuccList->Kind, EDGE_UNCOND);
    EXPECT_EQ(a->HeadSuccList->Next, nullptr);
}

// A label of the serial function gets the target's next free number when it is first met, and the
// target's counter moves on by one. The numbers follow the order of meeting: 2 becomes 10 and 0
// becomes 11.
TEST_F(ParGen, LabelMapNumbersEachRangeAfresh)
{
    FunctionRecord serial{}, target{};
    serial.LabelCounter = 4;
    target.LabelCounter = 10;
    /* no memory sections of its own: the fixture's stay current */
    target.FuncNo = MaxFncdfNo;
    // The generation already open from the fixture is ended first, so that the new one works on
    // these two function records.
    Par_EndGeneration();
    Par_BeginGeneration(&serial, &target, proc_no, nullptr);
    EXPECT_EQ(Par_MapLabel(2), 10);
    EXPECT_EQ(Par_MapLabel(0), 11);
    EXPECT_EQ(Par_MapLabel(2), 10) << "a label met twice keeps its number";
    EXPECT_EQ(target.LabelCounter, 12);
    // Clearing forgets the pairs but leaves the target's counter alone, so label 2 now gets 12 and
    // no number is handed out twice.
    Par_ClearLabelMap();
    EXPECT_EQ(Par_MapLabel(2), 12) << "a later range gives a fresh number";
    EXPECT_EQ(Par_MapLabel(3), 13);
    EXPECT_EQ(Par_MapLabel(0), 14);
    // Starting the map anew has the same effect on label 3: it had 13 and now gets 15, the next
    // number after 14.
    Par_InitLabelMap();
    EXPECT_EQ(Par_MapLabel(3), 15);
}

// A COMRT address is the area's start plus 4096 per row, 8 per slot and 128 per processor: row 2,
// slot 1, processor 3 lies 8192 + 8 + 384 bytes in.
TEST(ParSlots, ComrtAndComreAddresses)
{
    /* the options' defaults: the areas' addresses come from them alone */
    const int32_t saved_rt = opt_par_comrt_address, saved_re = opt_par_comre_address;
    opt_par_comrt_address = 251658240;
    opt_par_comre_address = 255852544;
    struct Case {
        int32_t row, slot, processor;
        uint32_t comrt;
    } cases[] = {
        {0, 0, 0, 0x0F000000u},
        {0, 1, 0, 0x0F000008u},
        {1, 0, 0, 0x0F001000u},
        {2, 1, 3, 0x0F000000u + 2 * 4096 + 8 + 128 * 3},
        {7, 1, 7, 0x0F000000u + 7 * 4096 + 8 + 128 * 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Par_ComrtProcessorAddress(c.row, c.slot, c.processor), c.comrt)
            << "row " << c.row << " slot " << c.slot << " processor " << c.processor;
    const uint32_t comre = (uint32_t)opt_par_comre_address;
    EXPECT_EQ(Par_ComreSlotAddress(0, 0), comre);
    EXPECT_EQ(Par_ComreSlotAddress(0, 1), comre + 8);
    // COMRE has no processor in its address. Its slots go in pairs 128 bytes apart, the second of
    // a pair 8 bytes after the first, so slot 3 lies at 128 + 8.
    EXPECT_EQ(Par_ComreSlotAddress(0, 2), comre + 128);
    EXPECT_EQ(Par_ComreSlotAddress(0, 3), comre + 136);
    EXPECT_EQ(Par_ComreSlotAddress(1, 2), comre + 4096 + 128);
    opt_par_comrt_address = 0x10000000;
    EXPECT_EQ(Par_ComrtProcessorAddress(1, 1, 2), 0x10000000u + 4096 + 8 + 256) << "another area";
    opt_par_comrt_address = saved_rt;
    opt_par_comre_address = saved_re;
}

// The sign is ignored, so -8 counts as a power of two, but 0 and INT32_MIN do not; the latter has
// no positive counterpart in 32 bits.
TEST(ParPowerOfTwo, Values)
{
    struct Case {
        int32_t value, answer;
    } cases[] = {{1, 1}, {-8, 1}, {0, 0}, {6, 0}, {1 << 30, 1}, {(1 << 30) + 1, 0}, {INT32_MIN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Par_IsPowerOfTwo(c.value), c.answer) << c.value;
}

} // namespace

namespace {

// An entry number is twice the row plus the slot, with one row per processor. With 2 processors,
// the first int takes entry 0, the two-slot value skips 1 for the even entry 2, and the next int
// goes back to fill 1. A value refused with -1 uses up nothing, as the last case shows.
TEST(ParSlots, ComrtSlotsFillTheProcessorsRowsFirstFit)
{
    const int32_t saved_procs = opt_par_proc_num, saved_dynamic = opt_par_dynamic_proc_num;
    struct Case {
        const char* what;
        int32_t procs, dynamic;
        std::vector<int32_t> codes;
        std::vector<int32_t> entries;
    } cases[] = {
        {"8 processors: 16 slots, the 17th gets none", 8, 0, std::vector<int32_t>(17, ATTR_SIGNED_INT_4),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1}},
        {"dynamic count: row 0 alone", 8, 1, {ATTR_FLOAT_8, ATTR_SIGNED_INT_4, ATTR_SIGNED_INT_4}, {0, 1, -1}},
        {"a two-slot value at an even slot", 2, 0, {ATTR_SIGNED_INT_4, ATTR_COMPLEX_16, ATTR_SIGNED_INT_4},
         {0, 2, 1}},
        {"no slot for a type without one", 2, 0, {ATTR_STRUCTURE, ATTR_SIGNED_INT_1, ATTR_SIGNED_INT_4}, {-1, -1, 0}},
    };
    for (const Case& c : cases) {
        // Both options decide how many rows may be used, so they are set before the table is
        // cleared and filled.
        opt_par_proc_num = c.procs;
        opt_par_dynamic_proc_num = c.dynamic;
        Par_ClearComrtTable();
        for (size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(Par_TakeComrtSlot(c.codes[i]), c.entries[i]) << c.what << ", value " << i;
    }
    opt_par_proc_num = saved_procs;
    opt_par_dynamic_proc_num = saved_dynamic;
}

// The table has 32 entries, four to a row. The pairs starting at 0, 2 and 4 each have a reserved
// entry, so the first free pair is 6 and 7; the single values then fill the gaps 1, 3 and 5.
TEST(ParSlots, ComreKeepsTheRuntimesEntries)
{
    Par_ClearComreTable();
    /* entries 0, 2 and 4 are reserved: a two-slot value goes to row 1, slots 2 and 3 */
    EXPECT_EQ(Par_TakeComreSlot(ATTR_COMPLEX_16, false), 6);
    EXPECT_EQ(Par_TakeComreSlot(ATTR_SIGNED_INT_4, false), 1);
    EXPECT_EQ(Par_TakeComreSlot(ATTR_SIGNED_INT_4, false), 3);
    EXPECT_EQ(Par_TakeComreSlot(ATTR_STRUCTURE, true), 5) << "an array's address takes one slot";
    EXPECT_EQ(Par_TakeComreSlot(ATTR_STRUCTURE, false), -1);
    // Starts at 4 for the values placed above, at 6, 1, 3 and 5. Entries 8 to 31 add 24 more,
    // which makes 28, and the -1 of a full table ends the loop.
    int32_t taken = 4;
    while (Par_TakeComreSlot(ATTR_SIGNED_INT_4, false) >= 0)
        ++taken;
    EXPECT_EQ(taken, 32 - 3 - 1) << "every entry but the reserved ones and the two-slot value's second";
    Par_ClearComreTable();
    EXPECT_EQ(Par_TakeComreSlot(ATTR_SIGNED_INT_4, false), 1) << "cleared again";
}

} // namespace
