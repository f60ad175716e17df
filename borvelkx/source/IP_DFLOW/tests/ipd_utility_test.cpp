// The interprocedural data flow's containers, timers, string pool and
// constant utilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_timer.h"
#include "IP_DFLOW/ipd_utility.h"
#include "MEM/mem_mgr.h"

namespace {

// Lists, their cells and the results of the set operations come from one section made per test, so
// TearDown releases them together and the tests need not free list by list.
struct IpdListTest : ::testing::Test {
    MemSection* section = nullptr;
    void SetUp() override { CreateMemSection(&section, "ipd_list_test"); }
    void TearDown() override { DeleteMemSection(section); }
    // Inserts the keys in the order given, so the sorting and the dropping of repeats that tests
    // see come from IPD_List_Insert_Sorted and not from this helper. A null section means the
    // fixture's own.
    IPD_List* list(std::vector<uintptr_t> keys, MemSection* s = nullptr)
    {
        IPD_List* l = IPD_New_List(s ? s : section);
        for (uintptr_t k : keys) IPD_List_Insert_Sorted(l, k);
        return l;
    }
    // Follows the cells from first through next and checks on the way that the stored count equals
    // the number of cells, so a comparison of keys tests the count as well. A null list reads as
    // empty.
    static std::vector<uintptr_t> keys(const IPD_List* l)
    {
        std::vector<uintptr_t> out;
        for (const IPD_ListCell* c = l ? l->first : nullptr; c; c = c->next) out.push_back(c->key);
        EXPECT_EQ(static_cast<int32_t>(out.size()), l ? l->count : 0);
        return out;
    }
};

using Keys = std::vector<uintptr_t>;

TEST_F(IpdListTest, SortedDescendingWithoutDuplicates)
{
    // 9 goes in twice but gets one cell, so four cells remain out of five insertions.
    IPD_List* l = list({3, 9, 1, 9, 5});
    EXPECT_EQ(keys(l), (Keys{9, 5, 3, 1}));
    EXPECT_EQ(IPD_List_Member(l, 5), 1);
    EXPECT_EQ(IPD_List_Member(l, 4), 0);
    EXPECT_EQ(IPD_List_Member(nullptr, 4), 0);
    /* keys compare as unsigned words */
    IPD_List* u = list({1, ~uintptr_t{0}});
    // Compared as signed words, the all-ones key would be -1 and come after 1.
    EXPECT_EQ(keys(u), (Keys{~uintptr_t{0}, 1}));
}

TEST_F(IpdListTest, SetOperations)
{
    // The expected lists are written largest first because keys() returns the order of the cells,
    // and that order is part of the check.
    struct Case {
        Keys a, b, uni, diff, inter;
    } cases[] = {
        {{1, 2}, {3, 4}, {4, 3, 2, 1}, {2, 1}, {}},
        {{1, 2, 3}, {2, 3, 4}, {4, 3, 2, 1}, {1}, {3, 2}},
        {{1, 2}, {}, {2, 1}, {2, 1}, {}},
        {{}, {5}, {5}, {}, {}},
    };
    for (const Case& c : cases) {
        IPD_List* a = list(c.a);
        IPD_List* b = list(c.b);
        EXPECT_EQ(keys(IPD_List_Union_Copy(a, b, section)), c.uni);
        EXPECT_EQ(keys(IPD_List_Difference(a, b, section)), c.diff);
        EXPECT_EQ(keys(IPD_List_Intersection(a, b, section)), c.inter);
        // Merge returns one of its two arguments as the result, so it gets fresh lists; a and b
        // are still needed unchanged below.
        IPD_List* m = IPD_List_Merge(list(c.a), list(c.b));
        EXPECT_EQ(keys(m), c.uni);
        IPD_List* r = list(c.a);
        // Works in place on r, a second copy of a, and must leave the same keys as
        // IPD_List_Difference. For {1,2,3} and {2,3,4} that is 1 alone.
        IPD_List_Remove_All(r, b);
        EXPECT_EQ(keys(r), c.diff);
        IPD_List* added = IPD_List_Add_All(list(c.a), b);
        EXPECT_EQ(keys(added), c.uni);
        // b was an operand of the copying operations, of Remove_All and of Add_All. The comparison
        // with a list newly built from the same keys shows that none of them changed it.
        EXPECT_EQ(keys(b), keys(list(c.b)));
    }
    // Null stands for the empty list on either side.
    EXPECT_EQ(keys(IPD_List_Union_Copy(list({7}), nullptr, section)), (Keys{7}));
    EXPECT_EQ(keys(IPD_List_Intersection(nullptr, list({7}), section)), Keys{});
}

TEST_F(IpdListTest, MergeKeepsTheLongerHeader)
{
    IPD_List* a = list({1, 3});
    IPD_List* b = list({2, 4});
    // With two cells on each side the second header is returned; below, with three against one, it
    // is the first. A caller must therefore go on with the returned pointer and not with a fixed
    // argument.
    EXPECT_EQ(IPD_List_Merge(a, b), b);
    IPD_List* c = list({1, 3, 5});
    IPD_List* d = list({2});
    EXPECT_EQ(IPD_List_Merge(c, d), c);
    EXPECT_EQ(keys(c), (Keys{5, 3, 2, 1}));
}

TEST_F(IpdListTest, MergeRefusals)
{
    IPD_List* a = list({1});
    // The statement runs in a child process, so the fatal exit leaves list a of this process
    // intact for the second refusal.
    EXPECT_EXIT(IPD_List_Merge(a, a), ::testing::ExitedWithCode(11), "");
    MemSection* other = nullptr;
    CreateMemSection(&other, "other");
    // The cells of the two lists belong to sections with separate lifetimes; a merged list would
    // mix them, and the merge ends the program instead.
    IPD_List* b = list({2}, other);
    EXPECT_EXIT(IPD_List_Merge(a, b), ::testing::ExitedWithCode(11), "");
    DeleteMemSection(other);
}

/* A freed difference gives its header and every cell back: the next lists
 * of the section take exactly that memory and the section does not grow. */
TEST_F(IpdListTest, FreedDifferenceIsReused)
{
    // The differences are {}, {1} and {4,2,1}, so the header is given back alone, with one cell
    // and with three.
    const struct {
        const char* name;
        Keys a, b;
    } cases[] = {
        {"empty difference", {1, 2}, {1, 2}},
        {"one cell", {1, 2}, {2}},
        {"three cells", {1, 2, 3, 4}, {3}},
    };
    /* the section makes its table of free lists on the first release */
    IPD_Free_List(list({}));
    for (const auto& c : cases) {
        IPD_List* a = list(c.a);
        IPD_List* b = list(c.b);
        IPD_List* d = IPD_List_Difference(a, b, section);
        // The addresses are noted before the release, because the header and cells may not be read
        // after it. The header comes first, so the empty difference still has one address to
        // compare.
        std::vector<const void*> freed{d};
        for (const IPD_ListCell* x = d->first; x; x = x->next) freed.push_back(x);
        // Both inputs exist by now, so the second difference is the one thing that could make the
        // section grow before the size is compared.
        const int32_t size = GetMemSectionSize(section);
        IPD_Free_List(d);
        IPD_List* again = IPD_List_Difference(a, b, section);
        EXPECT_EQ(GetMemSectionSize(section), size) << c.name;
        std::vector<const void*> reused{again};
        for (const IPD_ListCell* x = again->first; x; x = x->next) reused.push_back(x);
        // Which record takes which place is left open: the sorted addresses show that the same
        // memory was used, in whatever order it was handed out.
        std::sort(freed.begin(), freed.end());
        std::sort(reused.begin(), reused.end());
        EXPECT_EQ(reused, freed) << c.name;
        // Equal addresses say nothing about the contents, so the keys are compared with a third
        // difference made while the second is still in use.
        EXPECT_EQ(keys(again), keys(IPD_List_Difference(a, b, section))) << c.name;
        EXPECT_EQ(keys(a), c.a.empty() ? Keys{} : keys(list(c.a))) << c.name << ": the inputs stay";
    }
    EXPECT_EXIT(IPD_Free_List(nullptr), ::testing::ExitedWithCode(11), "");
}

// Stacks and queues may be used between IPD_Init_Stack_Queue and IPD_Term_Stack_Queue. Taking from
// an empty container yields 0, so a stored 0 could not be told from an empty one by the result.
TEST(IpdStackQueueTest, PooledRecordsAndEmptyContainers)
{
    IPD_Init_Stack_Queue();
    IPD_Stack* s = IPD_Stack_Create();
    EXPECT_EQ(IPD_Stack_Pop(s), 0u);
    IPD_Stack_Push(s, 1);
    IPD_Stack_Push(s, 2);
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(IPD_Stack_Pop(s), 2u);
    // The cell of 1 is still on the stack when the stack is freed. The later push of 9 must get
    // this very cell, so freeing a stack gives back its remaining cells along with its header.
    IPD_StackCell* top = s->top;
    IPD_Stack_Free(s);
    IPD_Stack* again = IPD_Stack_Create();
    EXPECT_EQ(again, s);
    IPD_Stack_Push(again, 9);
    EXPECT_EQ(again->top, top);

    IPD_Queue* q = IPD_Queue_Create();
    EXPECT_EQ(IPD_Queue_Take(q), 0u);
    IPD_Queue_Append(q, 1);
    IPD_Queue_Append(q, 2);
    // The prepended 3 goes ahead of the waiting 1 and 2, which makes the order of removal 3, 1, 2.
    IPD_Queue_Prepend(q, 3);
    EXPECT_EQ(IPD_Queue_Contains(q, 2), 1);
    EXPECT_EQ(IPD_Queue_Contains(q, 4), 0);
    EXPECT_EQ(IPD_Queue_Take(q), 3u);
    EXPECT_EQ(IPD_Queue_Take(q), 1u);
    EXPECT_EQ(IPD_Queue_Take(q), 2u);
    // Taking the last record must clear the tail too, since the loop below appends to this same
    // emptied queue.
    EXPECT_EQ(q->tail, nullptr);
    EXPECT_EQ(q->count, 0);
    /* more than one block of records */
    for (uintptr_t i = 1; i <= 45; ++i) IPD_Queue_Append(q, i);
    for (uintptr_t i = 1; i <= 45; ++i) EXPECT_EQ(IPD_Queue_Take(q), i);
    IPD_Queue_Free(q);
    IPD_Term_Stack_Queue();
}

// The time the timers see, in milliseconds: 1500 is printed as 1.50s. Tests move it by assignment,
// which makes the printed figures exact.
long long fake_now;
long long fake_clock() { return fake_now; }

TEST(IpdTimerTest, PrintsNewestFirstUpToTheLevel)
{
    IPD_Timer_Clock = fake_clock;
    fake_now = 0;
    // The second argument is the timer's level; the timer is printed when opt_ip_dflow_timer is at
    // least that level.
    IPD_Timer_Start("first", 1);
    fake_now = 1500;
    IPD_Timer_Stop("first");
    IPD_Timer_Start("second", 2);
    fake_now = 2000;
    IPD_Timer_Stop("second");
    // The text and size of open_memstream are settled by the fclose, so the string is copied after
    // it. The buffer belongs to the caller and is released with free.
    auto print = [] {
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        IPD_Timer_Print(out);
        std::fclose(out);
        std::string r(text, size);
        std::free(text);
        return r;
    };
    opt_ip_dflow_timer = 1;
    EXPECT_EQ(print(), "\nIPD_Timer_Print()\n  first: count 1 sum 1.50s max 1.50s min 1.50s avg 1.50s\n");
    opt_ip_dflow_timer = 2;
    // The second timer ran from 1500 to 2000, hence 0.50s, and comes first because it was started
    // last.
    EXPECT_EQ(print(), "\nIPD_Timer_Print()\n  second: count 1 sum 0.50s max 0.50s min 0.50s avg 0.50s\n"
                       "  first: count 1 sum 1.50s max 1.50s min 1.50s avg 1.50s\n");
    EXPECT_EXIT(IPD_Timer_Stop("never"), ::testing::ExitedWithCode(11), "");
    // A stopped timer may be started again. While it runs, a second start and a print are both
    // fatal; those happen in child processes, so this process still has it running and must stop
    // it below.
    IPD_Timer_Start("first", 1);
    EXPECT_EXIT(IPD_Timer_Start("first", 1), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(print(), ::testing::ExitedWithCode(11), "");
    IPD_Timer_Stop("first");
    opt_ip_dflow_timer = 0;
}

TEST(IpdStringTest, OneCopyPerText)
{
    IPD_Init_String_Pool();
    const char* a = IPD_Intern_String("abc", 3);
    // The length decides what is interned, not the end of the text: three characters of "abcdef"
    // are "abc" and give the pointer already handed out. Equal texts can thus be compared by
    // pointer.
    EXPECT_EQ(IPD_Intern_String("abcdef", 3), a);
    const char* b = IPD_Intern_String("abcd", 4);
    EXPECT_NE(a, b);
    EXPECT_STREQ(b, "abcd");
    /* "ab" and "ba" share a bucket */
    EXPECT_EQ(IPD_String_Hash("ab", 2), IPD_String_Hash("ba", 2));
    // A shared bucket must not make two texts one; the lookup has to compare the characters as
    // well.
    EXPECT_NE(IPD_Intern_String("ab", 2), IPD_Intern_String("ba", 2));
    EXPECT_EQ(IPD_String_Hash("x", 0), 0);
    EXPECT_EXIT(IPD_Intern_String("", 0), ::testing::ExitedWithCode(11), "");
    IPD_Term_String_Pool();
}

struct IpdConstTest : IrFixture {};

TEST_F(IpdConstTest, EqualityAndInterning)
{
    Csym* one8 = Dict_LookupIntConst(ATTR_SIGNED_INT_8, 1, 0);
    // With the 64-bit option off, an 8-byte constant is not even equal to itself: 0 means not
    // known to be equal, which is weaker than different.
    EXPECT_EQ(IPD_Equal_Consts(one8, one8), 0);
    opt_ip_dflow_propagate_64bit_int = 1;
    EXPECT_EQ(IPD_Equal_Consts(one8, one8), 1);
    /* a 64-bit value keeps both words */
    Csym* big = Dict_LookupIntConst(ATTR_SIGNED_INT_8, 5, 7);
    Csym* back = IPD_Intern_Const(big);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Csym_Low(back), 5u);
    EXPECT_EQ(Csym_High(back), 7u);
    opt_ip_dflow_propagate_64bit_int = 0;
    // Interning can refuse a constant, so callers have to expect null.
    EXPECT_EQ(IPD_Intern_Const(big), nullptr);

    // The single byte 0xFF must come back as 255 with its unsigned type, not widened to -1.
    Csym* ff = Dict_NewCsym(ATTR_UNSIGNED_INT_1, 1);
    ff->ConstValue[0] = 0xFF;
    Csym* byte = IPD_Intern_Const(ff);
    EXPECT_EQ(Csym_AttrCode(byte), ATTR_UNSIGNED_INT_1);
    EXPECT_EQ(Csym_Low(byte), 255u);
    Csym* m1 = Dict_LookupIntConst(ATTR_SIGNED_INT_4, 0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(IPD_Equal_Consts(IPD_Intern_Const(m1), m1), 1);
    EXPECT_EQ(IPD_Equal_Consts(m1, Dict_LookupIntConst(ATTR_SIGNED_INT_4, 1, 0)), 0);

    // The comparison covers the full 32 bytes: a difference in the last one, at index 31, is
    // enough to make the two unequal.
    Csym* z1 = Dict_NewCsym(ATTR_COMPLEX_32, 32);
    Csym* z2 = Dict_NewCsym(ATTR_COMPLEX_32, 32);
    EXPECT_EQ(IPD_Equal_Consts(z1, z2), 1);
    z2->ConstValue[31] = 1;
    EXPECT_EQ(IPD_Equal_Consts(z1, z2), 0);
}

} // namespace

#include "IP_DFLOW/ipd_options.h"

namespace {

TEST(IpdOptionsTest, ConsistencyAndPrint)
{
    // ok tells whether the combination is accepted; kill is the expected needs_Kill_Info and is
    // looked at for accepted combinations alone. The refused rows are reference analysis without
    // alias analysis, value level 2 with reference level 1, and test without trace.
    struct Case {
        int alias, ref, value, test, trace;
        bool ok;
        int kill;
    } cases[] = {
        {1, 3, 2, 0, 0, true, 1}, {0, 1, 0, 0, 0, false, 0}, {0, 0, 1, 0, 0, true, 0},
        {1, 1, 2, 0, 0, false, 0}, {1, 1, 1, 0, 0, true, 0},  {1, 3, 2, 1, 0, false, 1},
    };
    for (const Case& c : cases) {
        opt_ip_dflow_alias_analysis = c.alias;
        opt_ip_dflow_ref_analysis = c.ref;
        opt_ip_dflow_value_analysis = c.value;
        opt_ip_dflow_test = c.test;
        opt_ip_dflow_trace = c.trace;
        if (c.ok) {
            // Runs in this process because its result is the global needs_Kill_Info. Of the
            // accepted rows, the one with value level 2 sets it.
            IPD_Check_Options();
            EXPECT_EQ(needs_Kill_Info, c.kill) << c.alias << c.ref << c.value;
        } else {
            EXPECT_EXIT(IPD_Check_Options(), ::testing::ExitedWithCode(11), "") << c.alias << c.ref << c.value;
        }
    }
    opt_ip_dflow_alias_analysis = 1;
    opt_ip_dflow_ref_analysis = 3;
    opt_ip_dflow_value_analysis = 2;
    opt_ip_dflow_test = 0;
    opt_ip_dflow_trace = 0;
    // A setting of 2 is printed as FALSE with the number behind it, so the word alone does not
    // tell 0 from 2.
    opt_ip_dflow_exec = 2;
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    IPD_Print_Options("<< IP_DFLOW_Options at IPD_Initiate()>>", out);
    std::fclose(out);
    std::string printed(text, size);
    std::free(text);
    // The options are global; later tests should not find the 2 here.
    opt_ip_dflow_exec = 1;
    const std::string head = "\n<< IP_DFLOW_Options at IPD_Initiate()>>\nIPD_Option_Execute: FALSE (2)\n";
    EXPECT_EQ(printed.substr(0, head.size()), head);
    EXPECT_NE(printed.find("IPD_Option_Ref_Analysis: 3\n"), std::string::npos);
    const std::string tail = "\nIPD_Option_Trace: FALSE (0)\n\n";
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail);
}

} // namespace
