/*
 * Builds small trees of parallel sections by hand and checks which barrier flags end up on them.
 * The trees go either through the full placement pass or, with flags set beforehand, through the
 * directive pass alone. The flags of one parent's children are then rendered as a short string and
 * compared with the expected picture. Loops and their information come from the shared fixture,
 * and the section counter is reset before a test starts. The last test expects the placement pass
 * to end the process instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "Parallelize/par_barrier.h"
#include "Parallelize/par_section.h"
#include "Parallelize/tests/par_fixture.h"

namespace {

struct ParBarrierTest : ParFixture {
    void SetUp() override
    {
        ParFixture::SetUp();
        // One test expects the first child of its region to have number 1, which can hold only if
        // the counter starts from the same value whatever ran earlier in this process.
        Par_SectionCounter = 0;
    }
    // Returns the new child so that deeper trees can be built by passing it as the next parent.
    // Order of calls is order of siblings, and the expected strings depend on it.
    static ParSection* add(ParSection* parent, int32_t kind, Loop* object = nullptr)
    {
        ParSection* s = Par_NewSection(kind);
        s->object = object;
        Par_AppendChildSection(parent, s);
        return s;
    }
    static Loop* parallel_loop(Loop* parent = nullptr)
    {
        Loop* l = loop(parent);
        // OR keeps whatever flags the fixture already gave the loop.
        Par_LoopInfo(l)->flags |= IntraParLoopInfo::is_parallel;
        return l;
    }
    /* "E" entry, "X" exit, "F" final, "-" none: one letter group per child */
    static std::string marks(const ParSection* parent)
    {
        std::string out;
        // Only direct children are visited, so a nested level needs its own call. A parent without
        // children gives an empty string.
        for (const ParSection* c = parent->first_child; c; c = c->next) {
            if (!out.empty())
                out += ' ';
            std::string m;
            if (c->flags & PAR_SECTION_NEED_BARRIER_AT_ENTRY) m += 'E';
            if (c->flags & PAR_SECTION_NEED_BARRIER_AT_EXIT) m += 'X';
            if (c->flags & PAR_SECTION_NEED_FINAL_BARRIER) m += 'F';
            // The dash keeps a child without flags visible. It also makes the output non-empty
            // after the first child, which the separator test above relies on.
            out += m.empty() ? "-" : m;
        }
        return out;
    }
};

TEST_F(ParBarrierTest, EveryLoopOfARegionButTheFirstWaitsAtItsEntry)
{
    ParSection* region = Par_NewSection(PAR_SECTION_REGION_CONTROL);
    for (int i = 0; i < 3; ++i)
        add(region, PAR_SECTION_PARALLEL_LOOP, parallel_loop());
    Par_PlaceAllBarriers(region);
    // The first loop has no earlier sibling to wait for; the second and third each wait at entry
    // for the one before.
    EXPECT_EQ(marks(region), "- E E");
    EXPECT_EQ(region->flags, 0u);
    EXPECT_EQ(region->first_child->number, 1);
    EXPECT_EQ(region->first_child->next->previous, region->first_child);
}

TEST_F(ParBarrierTest, FinalBarriersFollowFinalValuesAndReductions)
{
    // The outcome depends on type and flags together. Private with init and final values needs the
    // final barrier while final alone does not, and a shared variable needs none even with the
    // conditional flag.
    struct Case {
        const char* name;
        int32_t type;
        uint32_t flags;
        bool final_barrier;
    } cases[] = {
        {"sum", REDUCTION_SUM, 0, true},
        {"abs min", REDUCTION_ABS_MIN, 0, true},
        {"max-min with location", REDUCTION_MAX_MIN_LOC, 0, false},
        {"private, conditional final", PRIVATE, ParVarInfo::need_conditional_final_value, true},
        {"private, init and final", PRIVATE, ParVarInfo::need_init_value | ParVarInfo::need_final_value, true},
        {"private, final only", PRIVATE, ParVarInfo::need_final_value, false},
        {"induction, conditional final", INDUCTION, ParVarInfo::need_conditional_final_value, true},
        {"shared", SHARED, ParVarInfo::need_conditional_final_value, false},
    };
    // Nothing here reads the value; the address stands for the variable. Sharing it between cases
    // is harmless because a new loop is made for every pass.
    static int object;
    for (const Case& c : cases) {
        /* the parallel loop itself, and the same loop under a serial parallel nest */
        for (bool nested : {false, true}) {
            ParSection* region = Par_NewSection(PAR_SECTION_REGION_CONTROL);
            Loop* outer = nested ? loop() : nullptr;
            Loop* l = parallel_loop(outer);
            ParVarInfo* v = Par_NewVarInfo(&object, l);
            v->var_type = c.type;
            v->flags = c.flags;
            // The leading serial section makes the loop the second child, so it gets its entry
            // barrier in every case and only the F can differ.
            add(region, PAR_SECTION_SERIAL);
            if (nested) {
                // The section holds the outer loop while the variable belongs to the inner one, so
                // the pass has to look through the nest to reach the same answer as for the bare
                // loop.
                Par_LoopInfo(outer)->flags |= IntraParLoopInfo::is_parallel_nest;
                add(region, PAR_SECTION_SERIAL_LOOP, outer);
            } else {
                add(region, PAR_SECTION_PARALLEL_LOOP, l);
            }
            Par_PlaceAllBarriers(region);
            EXPECT_EQ(marks(region), c.final_barrier ? "- EF" : "- E") << c.name << (nested ? " nested" : "");
        }
    }
}

TEST_F(ParBarrierTest, ControlSectionsEndWithAnExitBarrierAndSerialLoopsAreEntered)
{
    ParSection* region = Par_NewSection(PAR_SECTION_REGION_CONTROL);
    ParSection* serial_loop = add(region, PAR_SECTION_SERIAL_LOOP, loop());
    ParSection* body = add(serial_loop, PAR_SECTION_CONTROL);
    add(body, PAR_SECTION_SERIAL);
    // The loop is nested under the serial section's own loop, so the loop tree agrees with the
    // section tree.
    add(body, PAR_SECTION_PARALLEL_LOOP, parallel_loop(serial_loop->object));
    ParSection* branch = add(region, PAR_SECTION_BRANCH);
    ParSection* arm = add(branch, PAR_SECTION_CONTROL);
    add(arm, PAR_SECTION_SERIAL);
    add(region, PAR_SECTION_SERIAL);
    Par_PlaceAllBarriers(region);
    EXPECT_EQ(marks(region), "- E E");
    EXPECT_EQ(marks(serial_loop), "-");
    // Unlike in a region, the first child of a control section also waits at entry. The last child
    // gets the exit barrier as well, so the single child of the branch arm has both.
    EXPECT_EQ(marks(body), "E EX");
    EXPECT_EQ(marks(arm), "EX");
}

TEST_F(ParBarrierTest, DirectivesForceAndRemoveBarriers)
{
    struct Case {
        const char* name;
        int32_t barrier, no_barrier;
        const char* before; /* loop, then the serial section after it */
        const char* after;
        // This is more than the loop's own X flag: in the first case the loop has only E, yet the
        // answer is true because the following section waits at its entry.
        bool loop_exit;     /* Par_SectionHasExitBarrier of the loop afterwards */
    } cases[] = {
        {"none", PAR_BARRIER_UNSPECIFIED, PAR_BARRIER_UNSPECIFIED, "E EX", "E EX", true},
        {"barrier exit", PAR_BARRIER_AT_EXIT, PAR_BARRIER_UNSPECIFIED, "E EX", "EX EX", true},
        {"barrier both", PAR_BARRIER_AT_BOTH, PAR_BARRIER_UNSPECIFIED, "- -", "EX -", true},
        {"nobarrier entry", PAR_BARRIER_UNSPECIFIED, PAR_BARRIER_AT_ENTRY, "E EX", "- EX", true},
        {"nobarrier exit", PAR_BARRIER_UNSPECIFIED, PAR_BARRIER_AT_EXIT, "E EX", "E -", false},
        {"nobarrier both", PAR_BARRIER_UNSPECIFIED, PAR_BARRIER_AT_BOTH, "EX EX", "- -", false},
    };
    for (const Case& c : cases) {
        ParSection* control = Par_NewSection(PAR_SECTION_CONTROL);
        Loop* l = parallel_loop();
        // The directive is zeroed, then both positions are written explicitly, so no case depends
        // on the unspecified value being zero.
        ParallelDirective d{};
        d.BarrierPosition = c.barrier;
        d.NoBarrierPosition = c.no_barrier;
        l->ParallelDirective_ = &d;
        ParSection* ls = add(control, PAR_SECTION_PARALLEL_LOOP, l);
        ParSection* serial = add(control, PAR_SECTION_SERIAL);
        const std::string before = c.before;
        if (before[0] != '-')
            ls->flags |= PAR_SECTION_NEED_BARRIER_AT_ENTRY;
        // In "E EX" the second character is the space, so the loop gets no exit flag; in "EX EX"
        // it is the X.
        if (before[1] == 'X')
            ls->flags |= PAR_SECTION_NEED_BARRIER_AT_EXIT;
        // Only the full "EX" sets flags on the serial section; a dash leaves it bare.
        if (before.substr(before.find(' ') + 1) == "EX")
            serial->flags |= PAR_SECTION_NEED_BARRIER_AT_ENTRY | PAR_SECTION_NEED_BARRIER_AT_EXIT;
        Par_ApplyBarrierDirectives(control);
        // Removing the barrier at the loop's exit clears both flags of the serial section behind
        // it, so "E EX" becomes "E -".
        EXPECT_EQ(marks(control), c.after) << c.name;
        EXPECT_EQ(Par_SectionHasExitBarrier(ls), c.loop_exit) << c.name;
        // The directive is a local of this pass, so the loop must not keep pointing to it.
        l->ParallelDirective_ = nullptr;
    }
}

TEST_F(ParBarrierTest, ASerialLoopWithoutAParallelLoopIsAnInternalError)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    ParSection* region = Par_NewSection(PAR_SECTION_REGION_CONTROL);
    Loop* outer = loop();
    loop(outer);
    // The outer loop is marked as a parallel nest but its inner loop is not marked parallel, so
    // the search for the parallel loop finds nothing.
    Par_LoopInfo(outer)->flags |= IntraParLoopInfo::is_parallel_nest;
    add(region, PAR_SECTION_SERIAL_LOOP, outer);
    EXPECT_EXIT(Par_PlaceAllBarriers(region), ::testing::ExitedWithCode(11), "");
}

} // namespace
