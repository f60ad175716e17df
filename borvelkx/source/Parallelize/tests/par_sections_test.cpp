// Where a section stands in its region and which parallel loop a serial
// loop leads to: the tests by which the serial loops of a region decide
// whether the code around a parallel nest goes outside them.
#include <gtest/gtest.h>

#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_section.h"
#include "Parallelize/tests/par_fixture.h"

namespace {

using ParSections = ParFixture;

/* parent's children in order, each linked both ways */
void children(ParSection* parent, std::initializer_list<ParSection*> list)
{
    ParSection* previous = nullptr;
    for (ParSection* c : list) {
        c->parent = parent;
        c->previous = previous;
        if (previous)
            previous->next = c;
        else
            parent->first_child = c;
        previous = c;
    }
    if (previous)
        previous->next = nullptr;
}

TEST_F(ParSections, FirstAndLastChildOfTheRegionsControlSection)
{
    ParSection root{}, a{}, b{}, c{}, inner{}, x{}, y{};
    root.kind = PAR_SECTION_REGION_CONTROL;
    inner.kind = PAR_SECTION_CONTROL;
    children(&root, {&a, &b, &c});
    children(&b, {&inner});
    children(&inner, {&x, &y});
    const struct {
        const char* name;
        const ParSection* section;
        bool first, last;
    } cases[] = {
        {"first", &a, true, false},
        {"middle", &b, false, false},
        {"last", &c, false, true},
        {"first under a control section", &x, false, false},
        {"last under a control section", &y, false, false},
        {"the root", &root, false, false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Par_IsFirstInList(k.section), k.first) << k.name;
        EXPECT_EQ(Par_IsLastInList(k.section), k.last) << k.name;
    }
    ParSection alone{};
    children(&root, {&alone});
    EXPECT_TRUE(Par_IsFirstInList(&alone) && Par_IsLastInList(&alone));
}

TEST_F(ParSections, ParallelLoopFoundThroughTheChildrenThatHoldOne)
{
    ParSection serial_loop{}, before{}, holder{}, after{}, code{}, parallel{}, later{};
    serial_loop.kind = PAR_SECTION_SERIAL_LOOP;
    before.kind = PAR_SECTION_SERIAL;
    holder.kind = PAR_SECTION_CONTROL;
    holder.flags = PAR_SECTION_CONTAIN_PARALLEL_LOOP;
    after.kind = PAR_SECTION_PARALLEL_LOOP;
    code.kind = PAR_SECTION_SERIAL;
    parallel.kind = PAR_SECTION_PARALLEL_LOOP;
    later.kind = PAR_SECTION_PARALLEL_LOOP;
    children(&serial_loop, {&before, &holder, &after});
    children(&holder, {&code, &parallel, &later});
    EXPECT_EQ(Par_FindParallelLoopSection(&serial_loop), &parallel);
    /* a child that holds none is passed over */
    holder.flags = 0;
    EXPECT_EQ(Par_FindParallelLoopSection(&serial_loop), &after);
    children(&serial_loop, {&before});
    EXPECT_EXIT(Par_FindParallelLoopSection(&serial_loop), ::testing::ExitedWithCode(11), "");
}

TEST_F(ParSections, NestSafeWhenTheLoopIsTheNestOrNoLoopStandsBetween)
{
    Loop* outer = loop();
    Par_LoopInfo(outer)->flags |= IntraParLoopInfo::is_parallel_nest;
    EXPECT_TRUE(Par_IsNestSafe(outer)) << "the nest itself";
    Par_LoopInfo(outer)->flags &= ~IntraParLoopInfo::is_parallel_nest;
    EXPECT_TRUE(Par_IsNestSafe(outer)) << "no loop below";
    /* a loop below that is no DO loop perfectly nested in it */
    Loop* between = loop(outer);
    EXPECT_FALSE(Par_IsNestSafe(outer)) << "an imperfect child";
    Par_LoopInfo(outer)->flags |= IntraParLoopInfo::is_parallel_nest;
    EXPECT_TRUE(Par_IsNestSafe(outer)) << "the nest itself, whatever stands below";
    Par_LoopInfo(outer)->flags &= ~IntraParLoopInfo::is_parallel_nest;
    Loop* nest = loop(between);
    Par_LoopInfo(nest)->flags |= IntraParLoopInfo::is_parallel_nest;
    EXPECT_FALSE(Par_IsNestSafe(outer)) << "an imperfect child above the nest";
    /* the nest itself below, whose bounds are no DO loop's */
    EXPECT_FALSE(Par_IsNestSafe(between)) << "bounds not known invariant";
}

} // namespace

namespace {

/* A parallel function's name numbers it among the run's parallel
 * functions, then names the function it came from. */
TEST_F(ParSections, ParallelFunctionNameCountsAndNamesTheSerialFunction)
{
    DictSymbol templ{};
    DictSymbol* f = Dict_NewSymbol(&templ);
    f->Ident = Dict_NewIdent("f");
    FunctionRecord serial{};
    serial.Symbol = f;
    const int32_t saved = Par_ParallelFunctionCounter;
    const struct {
        int32_t counter;
        const char* name;
    } cases[] = {{1, "_parallel_func_1_f"}, {3, "_parallel_func_3_f"}, {12, "_parallel_func_12_f"}};
    for (const auto& c : cases) {
        Par_ParallelFunctionCounter = c.counter;
        EXPECT_EQ(Par_NewFunctionName(&serial), c.name);
    }
    Par_ParallelFunctionCounter = saved;
}

} // namespace
