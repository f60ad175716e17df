/* The loop-nest model on hand-made loop trees and on a hand-built 2-deep
 * nest, the nest's directive questions, and the record pool. */
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ConstFold/calculate.h"
#include "MEM/mem_mgr.h"
#include "MOPT/tests/tree_builders.h"
#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "KXLOPT/PREFETCH/prefetch.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "hopt/hopt_exchange.h"
#include "hopt/hopt_replicate.h"
#include "hopt/hopt_forward.h"
#include "hopt/hopt_induction.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_nonperfect.h"
#include "ANALYZE/LOOP/loop_pool.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "hopt/hopt_soft_loop.h"
#include "hopt/hopt_estimate.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "Option/kx_option.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "platform/mbcs.h"

namespace {

/* Loops 0..n-1 with records; 0 holds 1, which holds 2 (holding 3) and 4 (holding 5) */
struct Tree : ::testing::Test {
    // The index of a loop is also its LoopNumber, so number() can name it in an expectation. The
    // zeroed links mean no parent, child or sibling until SetUp joins them.
    Loop loops[6] = {};
    // Each loop points at the record of the same index, so a test can set an item through one loop
    // and read in records[i].Nest how far it travelled.
    ExtendedLoopHopt records[6] = {};
    // SetUp leaves these unattached: LoopOptimizeOptions_ stays null until a test sets it, so the
    // searches also meet loops that have no directives at all.
    LoopOptimizeOptions directives[6] = {};
    void SetUp() override
    {
        for (int i = 0; i < 6; ++i) {
            loops[i].LoopNumber = i;
            loops[i].ExtendedLoopHopt = &records[i];
        }
        // The order of these calls is part of the tree. child() appends, so 2 comes before 4 under
        // loop 1, and the tie between equally deep paths and the pre-order searches depend on
        // that.
        child(0, 1);
        child(1, 2);
        child(2, 3);
        child(1, 4);
        child(4, 5);
    }
    // Links loop c as the last child of parent. The new loop's own NextLoop is not written, so it
    // has to be null still, as it is in the zeroed array.
    void child(int parent, int c)
    {
        Loop* p = &loops[parent];
        loops[c].ParentLoop = p;
        // Walking the address of the link rather than the loop lets one store serve both cases: an
        // empty child list ends at FirstChildLoop itself, a filled one at the last sibling's
        // NextLoop.
        Loop** slot = &p->FirstChildLoop;
        while (*slot)
            slot = &(*slot)->NextLoop;
        *slot = &loops[c];
    }
    // Null becomes -1 because 0 is a real loop number here; a query that finds nothing then fails
    // as a plain mismatch instead of a crash.
    int number(const Loop* l) const { return l ? l->LoopNumber : -1; }
};

// Asks for the shape of the nest under loop 1, whose deepest path is 1, 2, 3. Levels count from
// the top and depths from the innermost loop, both starting at 1, so loop 1 is level 1 but depth
// 3.
TEST_F(Tree, DeepestPathAndLevels)
{
    int32_t depth = 0;
    /* 2 and 4 are equally deep: the first sibling wins */
    EXPECT_EQ(number(Hopt_FindDeepestLoop(&loops[1], &depth)), 3);
    // The depth counts the loop the search starts from: 1, 2 and 3 make three.
    EXPECT_EQ(depth, 3);
    // A loop without children is its own nest of depth 1 and its own deepest loop.
    EXPECT_EQ(Hopt_GetNestDepth(&loops[3]), 1);
    EXPECT_EQ(number(Hopt_GetDeepestInnerLoop(&loops[3])), 3);
    EXPECT_EQ(number(Hopt_GetNestLoopAtLevel(&loops[1], 1)), 1);
    EXPECT_EQ(number(Hopt_GetNestLoopAtLevel(&loops[1], 2)), 2);
    // A level below the bottom stops at the innermost loop: level 7 of a 3-deep path gives loop 3,
    // not null.
    EXPECT_EQ(number(Hopt_GetNestLoopAtLevel(&loops[1], 7)), 3);
    EXPECT_EQ(Hopt_GetLevelInNest(&loops[1], &loops[2]), 2);
    // The same path read from the inside: depth 1 is the innermost loop 3, depth 3 the top loop 1.
    EXPECT_EQ(number(Hopt_GetNestLoopAtDepth(&loops[1], 1)), 3);
    EXPECT_EQ(number(Hopt_GetNestLoopAtDepth(&loops[1], 3)), 1);
    // Loop 1 has two children and so is no chain. Loop 2 holds just 3, and loop 3 holds nothing,
    // which counts as a chain too.
    EXPECT_FALSE(Hopt_IsSingleChainNest(&loops[1]));
    EXPECT_TRUE(Hopt_IsSingleChainNest(&loops[2]));
    EXPECT_TRUE(Hopt_IsSingleChainNest(&loops[3]));
    /* a loop alone is a perfect nest; a nest is one as its cached items say */
    EXPECT_TRUE(Hopt_IsPerfectNest(&loops[3]));
    // These two cached answers decide the checks that follow: 3 fills 2 perfectly, 2 does not fill
    // 1. The nest from 2 is therefore perfect, the one from 1 is not, and going down from 1 the
    // perfect part starts at 2.
    Hopt_SetPerfectlyNestedInParent(&loops[3], 1);
    Hopt_SetPerfectlyNestedInParent(&loops[2], 0);
    EXPECT_TRUE(Hopt_IsPerfectNest(&loops[2]));
    EXPECT_FALSE(Hopt_IsPerfectNest(&loops[1]));
    EXPECT_EQ(number(Hopt_GetPerfectNestTop(&loops[1])), 2);
}

TEST_F(Tree, FlagsAcrossTheNest)
{
    // Set on the top of the nest, the flag must reach both branches, 2 with 3 and 4 with 5, but
    // not the enclosing loop 0.
    Hopt_SetSubscriptInfoUsable(&loops[1], 1);
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(Hopt_IsSubscriptInfoUsable(&loops[i])) << i;
    EXPECT_FALSE(Hopt_IsSubscriptInfoUsable(&loops[0]));
    /* clearing an inner loop clears the whole nest from its flagged top */
    Hopt_SetSubscriptInfoUsable(&loops[3], 0);
    for (int i = 1; i < 6; ++i)
        EXPECT_FALSE(Hopt_IsSubscriptInfoUsable(&loops[i])) << i;
    /* a nest root's vectors are kept, an inner loop of a current nest too */
    Hopt_UpdateSNFVectorsOfLoop(&loops[1]);
    // The flag was cleared for the whole nest just before, so a true answer here can come from
    // nothing but the update of the vectors.
    EXPECT_TRUE(Hopt_IsSubscriptInfoUsable(&loops[1]));

    // This flag spreads downward in the same way as the subscript flag. It stays set to the end of
    // the test, where it must outlive a reset.
    Hopt_SetLoopOptSuppressed(&loops[1], 1);
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(Hopt_IsLoopOptSuppressed(&loops[i])) << i;
    EXPECT_FALSE(Hopt_IsLoopOptSuppressed(&loops[0]));

    // Asked before any value was given, the answer is no.
    EXPECT_FALSE(Hopt_IsUnimodularApplicable(&loops[2]));
    // Set on the outer loop, read in the record of the inner one; the next change goes the other
    // way, from loop 2 up to the record of loop 1. The item belongs to the nest, not to the loop
    // named in the call.
    Hopt_SetUnimodularApplicable(&loops[1], 1);
    EXPECT_EQ(records[2].Nest.UnimodularApplicable.value, 1);
    EXPECT_EQ(records[2].Nest.UnimodularApplicable.valid, 1); /* set when it was asked */
    Hopt_SetUnimodularApplicable(&loops[2], 0);
    EXPECT_EQ(records[1].Nest.UnimodularApplicable.value, 0);
    // Called on loop 0, the reset must work its way down to loop 1. It takes away the nest item,
    // while the suppression flag, checked last, is kept.
    Hopt_ResetAllLoopNestInfo(&loops[0]);
    EXPECT_EQ(records[1].Nest.UnimodularApplicable.valid, 0);
    EXPECT_TRUE(Hopt_IsLoopOptSuppressed(&loops[1]));
}

TEST_F(Tree, DirectivesOfANest)
{
    // No loop has a directive record yet, so the search has to pass over null LoopOptimizeOptions_
    // pointers and end with null.
    EXPECT_EQ(Hopt_FindRerollDirectiveLoop(&loops[0]), nullptr);
    /* NO-REROLL counts as given */
    loops[4].LoopOptimizeOptions_ = &directives[4];
    directives[4].reroll = {0, 1};
    EXPECT_EQ(number(Hopt_FindRerollDirectiveLoop(&loops[0])), 4);
    /* interchange on 3 (under the first child) and on 4: pre-order finds 3 */
    loops[3].LoopOptimizeOptions_ = &directives[3];
    directives[3].interchange = {1, 1};
    directives[4].interchange = {1, 1};
    EXPECT_EQ(number(Hopt_FindInterchangeDirectiveLoop(&loops[0])), 3);
    // The tree now carries reroll and interchange directives; a search for another kind must not
    // stop at either.
    EXPECT_EQ(Hopt_FindDistributeDirectiveLoop(&loops[0]), nullptr);
    // Neither the interchange requests on 3 and 4 nor the NO-REROLL on 4 keeps the nest from being
    // reordered.
    EXPECT_FALSE(Hopt_NestForbidsReordering(&loops[1]));
    // Placed on loop 3, this forbids reordering for the nest of 1, which contains 3. The nest of 4
    // holds just 5 and stays free, so the question looks downward and not at siblings.
    directives[3].divmove = {0, 1};
    EXPECT_TRUE(Hopt_NestForbidsReordering(&loops[1]));
    EXPECT_FALSE(Hopt_NestForbidsReordering(&loops[4]));
}

TEST_F(Tree, InterchangeLevelsAcrossTheNest)
{
    // The Tree fixture sets up no memory section, so the test makes this one before its first
    // vector and takes it down after its last use.
    CreateMemSection(&CflowScopeMemSection, "&CflowScopeMemSection");
    // The nest call writes into the directive record of each loop it places, so loops 1 to 5 need
    // one. Loop 0 lies outside the nest and gets none.
    for (int i = 1; i < 6; ++i)
        loops[i].LoopOptimizeOptions_ = &directives[i];
    // Given beforehand to show what the nest call does to a pattern: value 1 leaves it, value 0
    // drops it.
    directives[3].interchange_pattern = "2:1";
    // Vector elements are numbered from 1, so the three levels go in elements 1 to 3.
    IntVector* levels = Hopt_NewVector(3);
    Hopt_VectorAt(levels, 1) = 3;
    Hopt_VectorAt(levels, 2) = 1;
    Hopt_VectorAt(levels, 3) = 2;
    Hopt_SetNestInterchangeDirective(&loops[1], 1, levels);
    /* the level is element c - d + 1 by the loop's depth d in the nest */
    const struct {
        int loop;
        int32_t level;
    } cases[] = {{1, 3}, {2, 1}, {3, 2}, {4, 1}, {5, 2}};
    // With c = 3 elements, loop 1 at depth 3 reads element 3 - 3 + 1 = 1, which holds 3. Loops 2
    // and 4 at depth 2 read element 2, which holds 1, and loops 3 and 5 at depth 1 read element 3,
    // which holds 2. Both branches are placed, not just the deepest path.
    for (const auto& c : cases) {
        EXPECT_EQ(directives[c.loop].interchange_nest_level, c.level) << c.loop;
        EXPECT_EQ(directives[c.loop].interchange.given, 1) << c.loop;
        EXPECT_EQ(directives[c.loop].interchange.value, 1) << c.loop;
    }
    EXPECT_STREQ(directives[3].interchange_pattern, "2:1");

    /* the directive dump shows the level, not the value */
    const int32_t saved = opt_hopt_loop_directive_dump;
    // The option is global, so its old value is put back once the dump is taken; otherwise later
    // tests would dump directives too.
    opt_hopt_loop_directive_dump = 1;
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    Hopt_DumpLoop(f, &loops[3]);
    // The stream has to be closed before the text is read: until a flush or close, open_memstream
    // does not promise that text and size are up to date.
    std::fclose(f);
    const std::string dump(text, size);
    // The buffer of open_memstream belongs to the caller. It can go here because the string above
    // has copied it.
    std::free(text);
    opt_hopt_loop_directive_dump = saved;
    EXPECT_NE(dump.find("    *SOPTION    INTERCHANGE : (pattern[2:1], nest_level[2])\n"), std::string::npos) << dump;

    /* value 0 drops the pattern but still places the loops */
    Hopt_VectorAt(levels, 1) = 5;
    Hopt_VectorAt(levels, 2) = 6;
    Hopt_VectorAt(levels, 3) = 7;
    // The nest from loop 2 is two deep but gets three elements. By the same formula loop 2 reads
    // element 3 - 2 + 1 = 2, the 6, and loop 3 reads element 3, the 7; the 5 goes to no loop.
    Hopt_SetNestInterchangeDirective(&loops[2], 0, levels);
    EXPECT_EQ(directives[3].interchange_pattern, nullptr);
    EXPECT_EQ(directives[3].interchange.value, 0);
    EXPECT_EQ(directives[3].interchange_nest_level, 7);
    EXPECT_EQ(directives[2].interchange_nest_level, 6);
    EXPECT_EQ(directives[1].interchange_nest_level, 3); /* outside, untouched */

    // Cleared from the top, both branches lose the given mark and the level, including loops 2 to
    // 5 that were placed twice.
    Hopt_ClearNestInterchangeDirective(&loops[1]);
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(directives[i].interchange.given, 0) << i;
        EXPECT_EQ(directives[i].interchange_nest_level, 0) << i;
    }
    /* two levels for a 3-deep nest */
    IntVector* two = Hopt_NewVector(2);
    // Loop 1 is at depth 3, so with two elements it would read element 2 - 3 + 1 = 0, which a
    // vector numbered from 1 does not have. The death test runs the call in a child process, so
    // this process goes on unchanged.
    EXPECT_DEATH(Hopt_SetNestInterchangeDirective(&loops[1], 1, two), "");
    // The delete call gets the section itself, so the global is reset by hand; a test that follows
    // then does not find a pointer to a deleted section.
    DeleteMemSection(CflowScopeMemSection);
    CflowScopeMemSection = nullptr;
}

TEST_F(Tree, DependenceVectorsOfANest)
{
    // Made just when no section exists yet, and left in place afterwards, so the test works alone
    // as well as after others.
    if (!DEP_Vector_Mem)
        CreateMemSection(&DEP_Vector_Mem, "&HoptNestTestMem");
    // A precision describes a set of vectors. While the nest has no set, giving it one ends the
    // program, which is why the set comes first wherever both are stored below.
    EXPECT_DEATH(Hopt_SetDepVectorPrecision(&loops[1], DEP_PRECISION_APPROXIMATE), "");
    /* an approximate set without vectors is exact */
    Hopt_SetNestDepVectorSet(&loops[1], Create_DEP_Vector_Set());
    Hopt_SetDepVectorPrecision(&loops[1], DEP_PRECISION_APPROXIMATE);
    EXPECT_EQ(Hopt_GetDepVectorPrecision(&loops[1]), DEP_PRECISION_EXACT);

    /* 1 heads the 3-deep path 1, 2, 3: the vectors of 2 are those of 1 that
     * admit distance 0 at level 1, without that level */
    struct Range {
        int32_t min, max;
    };
    // By their level 1 ranges, 0:0 and -1:1 contain the distance 0 and 1:2 does not. Loop 2
    // therefore inherits the first and third vectors, cut to their last two levels: (0:1)(1:1) and
    // (-1:0)(2:2).
    const std::vector<std::vector<Range>> outer = {
        {{0, 0}, {0, 1}, {1, 1}}, {{1, 2}, {0, 0}, {0, 0}}, {{-1, 1}, {-1, 0}, {2, 2}}};
    DEP_Vector_Set* set = Create_DEP_Vector_Set();
    for (const auto& ranges : outer) {
        // The dimension is the depth of the path, 3, since a vector has one element for each loop
        // level.
        DEP_Vector* v = Create_DEP_Vector((int32_t)ranges.size());
        for (size_t l = 0; l < ranges.size(); ++l) {
            v->Element[l].Min_Distance = ranges[l].min;
            v->Element[l].Max_Distance = ranges[l].max;
        }
        Add_DEP_Vector_To_Set(v, set);
    }
    // Replaces the empty set stored above. With vectors in it, the approximate precision that
    // follows is kept as given.
    Hopt_SetNestDepVectorSet(&loops[1], set);
    Hopt_SetDepVectorPrecision(&loops[1], DEP_PRECISION_APPROXIMATE);
    // Loop 2 was given no set of its own, so the answer has to be derived from its parent's.
    const DEP_Vector_Set* inner = Hopt_GetNestDepVectorSet(&loops[2]);
    ASSERT_NE(inner, nullptr);
    // Filtering the parent's vectors adds no knowledge, so the derived set is just as approximate
    // as its source.
    EXPECT_EQ(Hopt_GetDepVectorPrecision(&loops[2]), DEP_PRECISION_APPROXIMATE);
    // Written out as text, the set is checked for its members, their dimension and their order in
    // one comparison.
    std::string got;
    for (const DEP_Vector* v = inner->First; v; v = v->Next) {
        for (int32_t l = 0; l < v->Dimension; ++l)
            got += "(" + std::to_string(v->Element[l].Min_Distance) + ":" +
                   std::to_string(v->Element[l].Max_Distance) + ")";
        got += ";";
    }
    EXPECT_EQ(got, "(0:1)(1:1);(-1:0)(2:2);");
    /* the second question takes the cached set */
    EXPECT_EQ(Hopt_GetNestDepVectorSet(&loops[2]), inner);

    /* freeing from 3 frees the sets of its ancestors too; 4 and 5 keep theirs */
    Hopt_SetNestDepVectorSet(&loops[4], Create_DEP_Vector_Set());
    Hopt_SetDepVectorPrecision(&loops[4], DEP_PRECISION_EXACT);
    // The walk goes up from 3 through 2 to 1. The derived set of 2 and its source in 1 have to go
    // together, or 2 would go on answering from vectors that 1 has given up.
    Hopt_FreeNestDepVectorSets(&loops[3]);
    for (int i : {1, 2, 3})
        EXPECT_EQ(Hopt_GetDepVectorPrecision(&loops[i]), DEP_PRECISION_NONE) << i;
    EXPECT_EQ(Hopt_GetDepVectorPrecision(&loops[4]), DEP_PRECISION_EXACT);
    // The reset of a single loop must drop both halves, the precision and the pointer to the set;
    // the pointer is read from the record because asking for the set could build a new one.
    Hopt_ResetLoopNestInfo(&loops[4]);
    EXPECT_EQ(Hopt_GetDepVectorPrecision(&loops[4]), DEP_PRECISION_NONE);
    EXPECT_EQ(records[4].Nest.DepVectorSet, nullptr);
}

TEST_F(Tree, AccessMethodLines)
{
    // The temporaries are numbered 10 to 14, one for each place that can hold one, so a number in
    // the dump tells which field was printed there.
    Object temps[5] = {};
    for (int i = 0; i < 5; ++i)
        temps[i].TempNo = 10 + i;
    // The lists are built from the back, since each record stores the address of the one after it.
    // Read from start1, the order is temp11, temp12.
    PrefetchObjectList start2{nullptr, &temps[2]};
    PrefetchObjectList start1{&start2, &temps[1]};
    PrefetchDataStreamList same{nullptr, nullptr, 7, 8, nullptr, nullptr};
    PrefetchDataStreamList second{nullptr, nullptr, 5, -4, nullptr, nullptr};
    // Stream 3 carries everything: a following stream 5, a stream 7 with the same offset, a start
    // list and one more start temporary. The dump prints the list first and the single one last:
    // temp11, temp12, temp10. Streams 5 and 7 have neither and show a dash for each.
    PrefetchDataStreamList first{&second, &same, 3, 4, &temps[0], &start1};
    PrefetchPostLoopData post{nullptr, &temps[3], 64, nullptr};
    // The table names loop 4 as the next loop, has its continuity flag on and holds temp14 as the
    // distance for random accesses. Each of these has its own line in the expected text.
    PrefetchTable table{&loops[4], &first, 1, &post, &temps[4]};
    // The record now points at a local of this test, so it is set back to null at the end, while
    // the table still exists.
    records[2].PrefetchTable = &table;
    const int32_t saved = opt_hopt_access_method_dump;
    auto dump_of = [&](const Loop* l) {
        char* text = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&text, &size);
        Hopt_DumpLoop(f, l);
        std::fclose(f);
        // The dump is converted from Shift-JIS before it is searched, because the expected
        // Japanese lines stand in this source as ordinary text.
        std::string d = Plat_FromShiftJis(std::string(text, size));
        std::free(text);
        return d;
    };
    // With the option off, the table is attached all the same but must leave no trace in the dump.
    opt_hopt_access_method_dump = 0;
    EXPECT_EQ(dump_of(&loops[2]).find("LoadStoreID"), std::string::npos);
    opt_hopt_access_method_dump = 1;
    const std::string dump = dump_of(&loops[2]);
    // Dumping must not alter the option that steers it. This is checked before the saved value is
    // put back, which would hide a change.
    EXPECT_EQ(opt_hopt_access_method_dump, 1);
    opt_hopt_access_method_dump = saved;
    const char* const lines[] = {
        "プリフェッチ対象の次ループ: 4\n",
        "外側ループの繰返し間で連続\n",
        "LoadStoreID: 3  Stride: 4  StartAddress: temp11, temp12, temp10\n",
        "\t  SameOffsetStream: LoadStoreID: 7  Stride: 8  StartAddress: -, -\n",
        "LoadStoreID: 5  Stride: -4  StartAddress: -, -\n",
        "最内でないループのプリフェッチ: temp13(64), \n",
        "ランダムアクセスのプリフェッチ距離: temp14\n",
    };
    // Each search starts where the last match began, so the lines must appear in this order. A
    // missing line leaves the position alone, and the later ones are still looked for from the
    // last place that matched.
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = dump.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << dump;
        if (found != std::string::npos)
            at = found;
    }
    records[2].PrefetchTable = nullptr;
}

TEST_F(Tree, CopyingDoInfoFollowsTheShape)
{
    // The DO information is compared by address and never read here, so the address of any local
    // will do.
    int record = 0;
    loops[2].DoLoop = &record;
    // Loops 2 and 4 each hold one loop, so the two nests have the same shape and can be walked
    // side by side.
    Hopt_CopyLoopNestDoInfo(&loops[2], &loops[4]);
    EXPECT_EQ(loops[4].DoLoop, &record);
}

TEST(RecordPool, OneSectionOfZeroedRecords)
{
    auto* a = static_cast<unsigned char*>(Pfi_NewPrefetchTable());
    // Asked for after the first allocation, when the section has to exist; the later comparison
    // shows that a record of another kind does not open a second one.
    MemSection* section = Pfi_Section();
    ASSERT_NE(section, nullptr);
    // Filled with ones before it is freed, so that storage handed out again without being cleared
    // would show up in the zero checks.
    std::memset(a, 0xff, 20);
    Pfi_Free(a);
    auto* b = static_cast<unsigned char*>(Pfi_NewPrefetchObjectList());
    EXPECT_EQ(Pfi_Section(), section);
    auto* c = reinterpret_cast<unsigned char*>(Pfi_NewBBlockNoList());
    auto* d = reinterpret_cast<unsigned char*>(Pfi_NewRemainderBBlockInfoList());
    auto* e = static_cast<unsigned char*>(Pfi_NewPrefetchDataStreamList());
    // Pairs each record with the number of its leading bytes to check; for the two declared types
    // that is their whole size.
    for (auto [p, n] : {std::pair{b, 16}, {c, (int)sizeof(BBlockNoList)}, {d, (int)sizeof(RemainderBBlockInfoList)},
                        {e, 24}})
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(p[i], 0) << i;
    /* a freed record comes back zeroed */
    auto* f = static_cast<unsigned char*>(Pfi_NewPrefetchTable());
    // Whichever storage this record got, the dirtied one or a new one, it must read as zero.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(f[i], 0) << i;
}

/* for (i = 0; i < 10; i++) for (j = 0; j < 10; j++) s = s + j; as the MIL
 * lowers it: A: i = 0; B: if (i < 10); C: j = 0; D: if (j < 10);
 * E: s = s + j; j = j + 1; F: i = i + 1 */
struct Nest : DflowFixture, MoptTreeBuilders {
    // A variable is a 4-byte integer temporary numbered 1000 plus its character code: 'i' is 105,
    // so it prints as t1105. Tests that compare statement text rebuild the names with the same
    // sum.
    static ILNode* t(char c)
    {
        ILNode* n = typed(IL_TEMP, ATTR_SIGNED_INT_4);
        IL_SetWord32(n, IL_WORD_TEMP, 1000 + c);
        return n;
    }
    // Makes a free-standing assignment; it becomes part of the program when it is put into a
    // block.
    static ILNode* set(char c, ILNode* value) { return binary(IL_ASSIGN, t(c), value); }
    static ILNode* test(char c, int64_t limit)
    {
        ILNode* comp = op(IL_COMP, t(c), k(limit));
        // The condition is a word of the comparison node, not an operand. Without it the node
        // would not say which way the values are compared.
        IL_SetWord32(comp, 3, COND_LT);
        return unary(IL_IF, comp);
    }
    // Builds the nest, with one more statement in F when extra is set. That s = 0 runs after each
    // pass of the inner loop, so the nest is no longer perfect and s is no longer a pure sum over
    // it.
    void build(bool extra)
    {
        // B and D are the headers of the outer and inner loop, and E>D and F>B go back to them.
        // The edge named first out of a testing block is the one followed while its test holds,
        // the second one leaves the loop.
        graph("A>B B>C B>X C>D D>E D>F E>D F>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('B', test('i', 10));
        statement_tree('C', set('j', k(0)));
        statement_tree('D', test('j', 10));
        statement_tree('E', set('s', op(IL_ADD, t('s'), t('j'))));
        statement_tree('E', set('j', op(IL_ADD, t('j'), k(1))));
        if (extra)
            statement_tree('F', set('s', k(0)));
        statement_tree('F', set('i', op(IL_ADD, t('i'), k(1))));
        // Has to come last: the loops that outer() reads are found from the finished graph and its
        // statements.
        analyse();
    }
    // Valid after build() only. The outer loop is the single child of the root loop, and the inner
    // loop is its first child.
    Loop* outer() { return current_scope->RootLoop->FirstChildLoop; }
};

TEST_F(Nest, PerfectNestingNeedsNothingBetweenTheLoops)
{
    build(false);
    Loop* inner = outer()->FirstChildLoop;
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(Hopt_IsDoFormLoop(outer()));
    EXPECT_TRUE(Hopt_IsDoFormLoop(inner));
    // The inner loop is left through D>F alone, so F, where i is stepped, is its exit block.
    EXPECT_EQ(Hopt_GetLoopExitBBlock(inner), block('F'));
    /* C stands in front of the inner loop */
    if (!inner->LoopPreheader)
        inner->LoopPreheader = block('C');
    // Between the loops stand j = 0 in C and i = i + 1 in F. Both belong to the loops themselves
    // and do not break the nesting.
    EXPECT_TRUE(Hopt_CheckPerfectNesting(inner));
    EXPECT_TRUE(Hopt_IsPerfectNest(outer()));
    EXPECT_EQ(Hopt_GetPerfectNestTop(outer()), outer());

    // A second program within one test needs the fixture taken down and set up by hand. The named
    // map is emptied in between so that no entry of the old program is used in the new one.
    TearDown();
    named.clear();
    SetUp();
    build(true);
    Loop* in = outer()->FirstChildLoop;
    if (!in->LoopPreheader)
        in->LoopPreheader = block('C');
    // The s = 0 in F belongs to neither loop's control, and one such statement is enough for a no.
    EXPECT_FALSE(Hopt_CheckPerfectNesting(in));
}

TEST_F(Nest, ReductionScalarsAreLeftOutOfTheVectors)
{
    // The array data flow has to be started before the dependence questions below and is ended
    // after the last of them.
    Init_Aflow_For_Function();
    build(false);
    Loop* nest = outer();
    struct Case {
        char var;
        bool accumulator;
    } const cases[] = {
        {'s', true},  /* only s = s + j in the inner loop */
        {'j', false}, /* read by s = s + j */
        {'i', false}, /* referenced in the outer loop */
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hopt_IsAccumulatorOfNest(obj(c.var), nest), c.accumulator) << c.var;
    // An object without references has no RefBlocks, so the lambda gives null for it; the check on
    // s below makes sure that the later questions are about a real reference.
    auto first_ref = [](Object* o) { return o->RefBlocks ? o->RefBlocks->FirstRefPoint : nullptr; };
    ASSERT_NE(first_ref(obj('s')), nullptr);
    // Marks the references of the accumulators found above: s is in, j is not. The set lives on
    // between calls until it is destroyed, as the check after that shows.
    Hopt_CollectReductionObjects(nest);
    EXPECT_TRUE(Hopt_IsRefInMarkedSets(first_ref(obj('s'))));
    EXPECT_FALSE(Hopt_IsRefInMarkedSets(first_ref(obj('j'))));
    Hopt_DestroyReductionObjectSet();
    EXPECT_FALSE(Hopt_IsRefInMarkedSets(first_ref(obj('s'))));
    /* a statement put in the excluded set takes its references with it */
    ILNode* update = Hopt_GetLoopUpdateStmt(nest->FirstChildLoop);
    Hopt_AddExcludedStmt(update);
    // Operand 1 is the j that j = j + 1 writes. No reference of j was marked by the reduction set,
    // so a yes comes from the excluded statement.
    EXPECT_TRUE(Hopt_IsRefInMarkedSets(IL_Op(update, 1)));
    Hopt_DestroyExcludedStmtSet();
    EXPECT_FALSE(Hopt_IsRefInMarkedSets(IL_Op(update, 1)));

    /* the band question leaves neither the reduction set nor the set made
     * without the reduction scalars behind; asked again, the nest's set is
     * the array data flow's, exact */
    Hopt_IsFullyPermutableBand(nest, 1, 2);
    // The question builds both sets for its own use. If the marks stayed, later questions would
    // skip s; if the vectors stayed, they would be taken for those of the whole nest.
    EXPECT_FALSE(Hopt_IsRefInMarkedSets(first_ref(obj('s'))));
    EXPECT_EQ(Hopt_GetDepVectorPrecision(nest), DEP_PRECISION_NONE);
    Hopt_GetNestDepVectorSet(nest);
    EXPECT_EQ(Hopt_GetDepVectorPrecision(nest), DEP_PRECISION_EXACT);
    EXPECT_TRUE(Hopt_IsSubscriptInfoUsable(nest));
    // Started at the root loop, the reset must reach the nest below it and drop the flag and the
    // vectors together.
    Hopt_ResetAllLoopNestInfo(current_scope->RootLoop);
    EXPECT_FALSE(Hopt_IsSubscriptInfoUsable(nest));
    EXPECT_EQ(Hopt_GetDepVectorPrecision(nest), DEP_PRECISION_NONE);
    Terminate_Aflow_For_Function();
}

TEST_F(Nest, FullyPermutableBands)
{
    Init_Aflow_For_Function();
    /* s = 0 in the outer loop: no reduction scalar, the given set is used */
    build(true);
    Loop* nest = outer();
    // A band may be permuted when no distance inside it can be negative, unless a level outside
    // the band already carries the dependence. Distances 0 and 1 pass for levels 1 to 2; 1 and -1
    // fail because of level 2.
    struct Case {
        int32_t min1, max1, min2, max2;
        int32_t from, to;
        bool permutable;
    } const cases[] = {
        {0, 0, 1, 1, 1, 2, true},
        {1, 1, -1, -1, 1, 2, false},
        {1, 1, -1, -1, 2, 2, true}, /* carried by level 1 */
        {0, 1, -1, 0, 2, 2, false}, /* level 1 need not carry it */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min1 << ":" << c.max1 << " " << c.min2 << ":" << c.max2 << " from "
                                        << c.from);
        // A new set for each case takes the place of the last one, so no vector of an earlier case
        // can influence the answer.
        DEP_Vector_Set* set = Create_DEP_Vector_Set();
        DEP_Vector* v = Create_DEP_Vector(2);
        // Elements count from 0 while from and to count levels from 1: Element[0] is level 1, the
        // outer loop.
        v->Element[0].Min_Distance = c.min1;
        v->Element[0].Max_Distance = c.max1;
        v->Element[1].Min_Distance = c.min2;
        v->Element[1].Max_Distance = c.max2;
        Add_DEP_Vector_To_Set(v, set);
        Hopt_SetNestDepVectorSet(nest, set);
        Hopt_SetDepVectorPrecision(nest, DEP_PRECISION_EXACT);
        // For 1 and -1 the answer turns with the band: from level 1 it is no, from level 2 yes,
        // since the outer loop's 1 orders the iterations already. With 0:1 at level 1 the distance
        // may be 0, and then the -1 at level 2 counts.
        EXPECT_EQ(Hopt_IsFullyPermutableBand(nest, c.from, c.to), c.permutable);
    }
    Hopt_ResetAllLoopNestInfo(current_scope->RootLoop);
    Terminate_Aflow_For_Function();
}

/* for (i...) { u = i + 1; w = u * 2; for (j...) s = s + w; }: both
 * statements before the inner loop are substituted away, and undone */
TEST_F(Nest, SubstitutionMakesTheNestPerfectAndIsUndone)
{
    graph("A>B B>C B>X C>D D>E D>F E>D F>B");
    statement_tree('A', set('i', k(0)));
    statement_tree('B', test('i', 10));
    // The two statements form a chain: w reads u, and the inner loop reads w. Removing both means
    // putting u into w first or carrying the result through, which the expected text of E shows.
    statement_tree('C', set('u', op(IL_ADD, t('i'), k(1))));
    statement_tree('C', set('w', op(IL_MUL, t('u'), k(2))));
    statement_tree('C', set('j', k(0)));
    statement_tree('D', test('j', 10));
    statement_tree('E', set('s', op(IL_ADD, t('s'), t('w'))));
    statement_tree('E', set('j', op(IL_ADD, t('j'), k(1))));
    statement_tree('F', set('i', op(IL_ADD, t('i'), k(1))));
    // Reads s after the nest, so the sum is a value the program still uses.
    statement_tree('X', set('r', t('s')));
    analyse();
    // Joins the text of a block's statements, so that one comparison covers their number, order
    // and form. The list holds heads, and operand 1 of a head is the statement.
    auto texts = [](const BBlock* b) {
        std::string out;
        for (ILNode* head : IL_Stmts(b))
            out += Hopt_TreeText(IL_Op(head, 1)) + ";";
        return out;
    };
    auto v = [](char x) { return "t" + std::to_string(1000 + x); };
    // Taken before any change; the undo is measured against these texts.
    const std::string c_before = texts(block('C'));
    const std::string e_before = texts(block('E'));
    Loop* nest = outer();
    Loop* inner = nest->FirstChildLoop;
    if (!inner->LoopPreheader)
        inner->LoopPreheader = block('C');
    // The assignments to u and w stand between the loop headers, so the starting point must be a
    // nest that is not perfect. Otherwise the later yes would prove nothing.
    ASSERT_FALSE(Hopt_IsPerfectlyNestedInParent(inner));

    const int32_t saved[] = {opt_hopt_substitute, opt_hopt_undo_substitute};
    // With the option off there is no list, and nothing may have been changed, since the next call
    // starts from the same code.
    opt_hopt_substitute = 0;
    EXPECT_EQ(Variable_Substitution_for_NonPerfect(nest), nullptr);
    opt_hopt_substitute = 1;
    HoptSubstHead* records = Variable_Substitution_for_NonPerfect(nest);
    ASSERT_NE(records, nullptr);
    // Two records, one each for u and w, and no third: j = 0 is the inner loop's own start and
    // stays in C.
    ASSERT_NE(records->next, nullptr);
    EXPECT_EQ(records->next->next, nullptr);
    EXPECT_EQ(texts(block('C')), v('j') + " = 0;");
    // Here w has become u * 2 with u replaced by i + 1 in turn, so the inner loop reads (i + 1) *
    // 2 and neither temporary.
    EXPECT_EQ(texts(block('E')), v('s') + " = (" + v('s') + " + ((" + v('i') + " + 1) * 2));" + v('j') + " = (" +
                                     v('j') + " + 1);");
    EXPECT_TRUE(Hopt_IsPerfectlyNestedInParent(inner));

    /* with undo_substitute off the list and the code stay */
    opt_hopt_undo_substitute = 0;
    // The call with the undo off must leave the records usable as well, because the same list is
    // undone for real right after it.
    const std::string substituted = texts(block('E'));
    Undo_Variable_Substitution(records);
    EXPECT_EQ(texts(block('E')), substituted);
    opt_hopt_undo_substitute = 1;
    Undo_Variable_Substitution(records);
    EXPECT_EQ(texts(block('C')), c_before);
    EXPECT_EQ(texts(block('E')), e_before);
    opt_hopt_substitute = saved[0];
    opt_hopt_undo_substitute = saved[1];
}

TEST_F(Nest, NoSubstitutionOfAValueTheInnerLoopChanges)
{
    /* u = i + n before the inner loop, whose body reads u and then steps n */
    graph("A>B B>C B>X C>D D>E D>F E>D F>B");
    statement_tree('A', set('i', k(0)));
    statement_tree('B', test('i', 10));
    // Suppose i = 0 and n = 3 at the start: u is 3 in all iterations of the inner loop, but i + n
    // read there would be 3, then 4, then 5. The value may not be moved past the step of n.
    statement_tree('C', set('u', op(IL_ADD, t('i'), t('n'))));
    statement_tree('C', set('j', k(0)));
    statement_tree('D', test('j', 10));
    statement_tree('E', set('s', op(IL_ADD, t('s'), t('u'))));
    statement_tree('E', set('n', op(IL_ADD, t('n'), k(1))));
    statement_tree('E', set('j', op(IL_ADD, t('j'), k(1))));
    statement_tree('F', set('i', op(IL_ADD, t('i'), k(1))));
    statement_tree('X', set('r', t('s')));
    analyse();
    // Takes the first statement of C, the assignment to u. Null means refused, and the count that
    // follows shows that the statement was not removed either.
    EXPECT_EQ(Forward_Substitution(IL_Op(IL_ListFirst(block('C')->Stmt), 1), outer()), nullptr);
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), 2);
}

/* for (i = i0; i < 10; i += s) { u = k; k = k + c; w = k; } with k = k0
 * before the loop: u and w become forms of i */
struct InductionSubst : Nest {
    // Builds the loop from i's start and step and from k's start and step. In iteration (i - i0) /
    // s, u must equal k0 + (i - i0) / s * c, and w, read after the update, c more. For 1, 2, 5, 6
    // and i = 3 that is u = 11 and w = 17.
    void build(int64_t i0, int64_t s, int64_t k0, int64_t c)
    {
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(i0)));
        statement_tree('A', set('k', k(k0)));
        statement_tree('B', test('i', 10));
        // One use stands before the update and one after it, so a form that is right for u alone
        // would give w a value one step behind.
        statement_tree('C', set('u', t('k')));
        statement_tree('C', set('k', op(IL_ADD, t('k'), k(c))));
        statement_tree('C', set('w', t('k')));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(s))));
        // Reads u and w but not k. As k has no use after the loop, its update can go without a
        // final value being stored.
        statement_tree('X', set('r', op(IL_ADD, t('u'), t('w'))));
        analyse();
    }
    /* k = n before the loop, stepped by 2 in it; with n_changed, n = 5
     * follows k = n in A */
    void kLoopFromN(bool n_changed)
    {
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('A', set('k', t('n')));
        // After this, n no longer holds what k started with, so the forms cannot read n in place
        // of k's entry value.
        if (n_changed)
            statement_tree('A', set('n', k(5)));
        statement_tree('B', test('i', 10));
        statement_tree('C', set('u', t('k')));
        statement_tree('C', set('k', op(IL_ADD, t('k'), k(2))));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(1))));
        statement_tree('X', set('r', t('u')));
        analyse();
    }
    Loop* loop() { return current_scope->RootLoop->FirstChildLoop; }
    /* the value of the tree for a value of i */
    static int64_t eval(const ILNode* n, int64_t i, char control = 'i')
    {
        // Works the tree out with ordinary integer arithmetic, so tests can compare values and
        // leave open how a form is written. Division and remainder cut towards zero, as in C++.
        switch (IL_Kind(n)) {
        case IL_CONST: return Hopt_GetConstNodeAsInt64(n);
        case IL_ADD: return eval(IL_Op(n, 1), i, control) + eval(IL_Op(n, 2), i, control);
        case IL_SUB: return eval(IL_Op(n, 1), i, control) - eval(IL_Op(n, 2), i, control);
        case IL_MUL: return eval(IL_Op(n, 1), i, control) * eval(IL_Op(n, 2), i, control);
        case IL_MINUS: return -eval(IL_Op(n, 1), i, control);
        case IL_DIV: return eval(IL_Op(n, 1), i, control) / eval(IL_Op(n, 2), i, control);
        case IL_MOD: return eval(IL_Op(n, 1), i, control) % eval(IL_Op(n, 2), i, control);
        default:
            // The control variable is the one name allowed. A leftover k or a captured temporary
            // is reported as a failure, which also proves that the form depends on nothing else.
            if (Hopt_IsRefOfObject(n, obj(control)))
                return i;
            ADD_FAILURE() << "node kind " << IL_Kind(n) << ": " << Hopt_TreeText(n);
            return 0;
        }
    }
    // Finds statement number k of a block, counting from 0, or null when the block has fewer; the
    // position shifts when a substitution removes a statement.
    ILNode* statement(char b, int k)
    {
        int at = 0;
        for (ILNode* head : IL_Stmts(block(b)))
            if (at++ == k)
                return IL_Op(head, 1);
        return nullptr;
    }
    static std::string texts(const BBlock* b)
    {
        std::string out;
        for (ILNode* head : IL_Stmts(b))
            out += Hopt_TreeText(IL_Op(head, 1)) + ";";
        return out;
    }
};

TEST_F(InductionSubst, UsesBecomeFormsOfTheControlVariable)
{
    struct Case {
        int64_t i0, s, k0, c;
    } const cases[] = {
        {0, 1, 0, 4},  /* u = 4i, w = 4i + 4 */
        {1, 2, 5, 6},  /* u = 5 + (i - 1) * 3 */
        {0, 1, 7, -3}, /* a falling variable */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "i0 " << c.i0 << " step " << c.s << " k0 " << c.k0 << " c " << c.c);
        // Each case changes the code, so it gets a program of its own.
        TearDown();
        named.clear();
        SetUp();
        build(c.i0, c.s, c.k0, c.c);
        // Both blocks are recorded because the substitution touches both: it rewrites the uses in
        // C and removes the start of k from A.
        const std::string before = texts(block('C'));
        const std::string a_before = texts(block('A'));
        // The single record expected below stands for k, the one variable besides i that is
        // stepped in the loop.
        HoptSubstHead* records = Hopt_SubstituteInductionVariables(loop());
        ASSERT_NE(records, nullptr);
        EXPECT_EQ(records->next, nullptr);
        /* the update is gone: u = form; w = form; i = i + s */
        ASSERT_EQ(Hopt_CountStmtsInBBlock(block('C')), 3);
        const ILNode* u = IL_Op(statement('C', 0), 2);
        const ILNode* w = IL_Op(statement('C', 1), 2);
        // Runs k beside i as the loop did before. With start 7 and step -3, i = 2 must give u = 1
        // and w = -2.
        int64_t k = c.k0;
        for (int64_t i = c.i0; i < 10; i += c.s) {
            EXPECT_EQ(eval(u, i), k) << "u at i = " << i;
            EXPECT_EQ(eval(w, i), k + c.c) << "w at i = " << i;
            k += c.c;
        }
        /* nothing was captured: the entry values are constants; k = k0 goes,
         * its value went to the loop only */
        EXPECT_EQ(Hopt_CountStmtsInBBlock(block('A')), 1);
        // The substitution returns the common head type, while this undo works on induction
        // records, hence the cast; it fits here because the list was made by the induction
        // substitution.
        Hopt_UndoInductionSubstitution(reinterpret_cast<HoptInductionRecord*>(records));
        EXPECT_EQ(texts(block('C')), before);
        EXPECT_EQ(texts(block('A')), a_before);
    }
}

TEST_F(InductionSubst, ANestsDependenceVectorsFollowTheSubstitution)
{
    /* asked for its dependence vectors first, a nest has its induction
     * variables substituted (under hopt,induction): the update of k goes */
    Init_Aflow_For_Function();
    build(0, 1, 0, 4);
    const int32_t saved = opt_hopt_induction;
    // Off has to come first, since the run with the option on rewrites C. The block keeps its 4
    // statements in the first round and has 3 after the second.
    for (int32_t on : {0, 1}) {
        opt_hopt_induction = on;
        Hopt_GetNestDepVectorSet(loop());
        EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), on ? 3 : 4) << "induction " << on;
        // Without this the second question would be answered from the cached set, and the
        // substitution would not be tried.
        Hopt_FreeNestDepVectorSets(loop());
    }
    opt_hopt_induction = saved;
    // The question returns vectors, not records, so the substitution it made is reached through
    // the global list. The records are freed without an undo, and the pointer is cleared so that
    // the next user starts with an empty list.
    Hopt_FreeSubstitutionRecords(Hopt_SubstitutionList);
    Hopt_SubstitutionList = nullptr;
    Terminate_Aflow_For_Function();
}

TEST_F(InductionSubst, StepsTwiceAnIterationAndStepsGrowingWithTheControlVariable)
{
    /* for (i = 0; i < 10; i++) { u = k; k = k + step1; w = k; k = k + step2; }
     * with k = 5 before: u and w follow k, and the undo puts both steps back
     * in their places */
    struct Case {
        const char* name;
        bool second_order; /* step1 = i * 3 - 1, else 2 */
    } const cases[] = {{"two constant steps", false}, {"a step of 3 * i - 1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('A', set('k', k(5)));
        statement_tree('B', test('i', 10));
        statement_tree('C', set('u', t('k')));
        // With the growing step the change per iteration is 3 * i - 2 after the second update is
        // counted in, so u is no longer linear in i: it runs 5, 3, 4 for i = 0, 1, 2.
        ILNode* step1 = c.second_order ? op(IL_SUB, op(IL_MUL, t('i'), k(3)), k(1)) : k(2);
        statement_tree('C', set('k', op(IL_ADD, t('k'), step1)));
        statement_tree('C', set('w', t('k')));
        // The second update is written as a subtraction, so both forms of a step have to be
        // recognised. With constant steps the net change is 2 - 1 = 1, giving u = 5 + i and w = 7
        // + i.
        statement_tree('C', set('k', op(IL_SUB, t('k'), k(1))));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(1))));
        statement_tree('X', set('r', op(IL_ADD, t('u'), t('w'))));
        analyse();
        const std::string before = texts(block('C'));
        HoptSubstHead* records = Hopt_SubstituteInductionVariables(loop());
        ASSERT_NE(records, nullptr);
        // Of five statements the two updates of k go, which leaves u, w and the step of i.
        ASSERT_EQ(Hopt_CountStmtsInBBlock(block('C')), 3) << texts(block('C'));
        const ILNode* u = IL_Op(statement('C', 0), 2);
        const ILNode* w = IL_Op(statement('C', 1), 2);
        int64_t kv = 5;
        for (int64_t i = 0; i < 10; ++i) {
            EXPECT_EQ(eval(u, i), kv) << "u at i = " << i << ": " << Hopt_TreeText(u);
            // The reference value takes the first step between the checks of u and w and the
            // second after both, the order of the statements in the block.
            kv += c.second_order ? 3 * i - 1 : 2;
            EXPECT_EQ(eval(w, i), kv) << "w at i = " << i << ": " << Hopt_TreeText(w);
            kv -= 1;
        }
        Hopt_UndoInductionSubstitution(reinterpret_cast<HoptInductionRecord*>(records));
        EXPECT_EQ(texts(block('C')), before);
    }
}

TEST_F(InductionSubst, VariablesThatStayUnsubstituted)
{
    struct Case {
        const char* name;
        // Here s is the step of i and c the step of k. With 2 and 3, k would be 3 / 2 times i,
        // which has no whole factor.
        int64_t s, c;
        bool live_after;
    } const cases[] = {
        {"3 is not a multiple of 2", 2, 3, false},
        {"used after the loop, which gets its final value", 1, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('A', set('k', k(0)));
        statement_tree('B', test('i', 10));
        statement_tree('C', set('u', t('k')));
        statement_tree('C', set('k', op(IL_ADD, t('k'), k(c.c))));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(c.s))));
        // Chooses what is read after the loop: k itself, which then needs its final value there,
        // or u, which leaves k without a later use.
        statement_tree('X', set('r', c.live_after ? t('k') : t('u')));
        analyse();
        const std::string before = texts(block('C'));
        if (c.live_after) {
            /* read after the loop: substituted, with its final value 10 * 4 first at the exit */
            EXPECT_TRUE(Hopt_IsInductionCandidate(obj('k'), loop(), nullptr));
            EXPECT_NE(Hopt_SubstituteInductionVariables(loop()), nullptr);
            // The final value has to stand in the block the loop leaves to, ahead of the statement
            // that reads k. Ten iterations of 4 from 0 make 40.
            BBlock* exit = CflowExitEdgeList(loop())->first;
            const std::string final_value = texts(exit).substr(0, texts(exit).find(';') + 1);
            // Cut from the first space on, the text no longer contains the name of the target, so
            // just the assigned value is compared.
            EXPECT_EQ(final_value.substr(final_value.find(' ')), " = 40;") << texts(exit);
            continue;
        }
        EXPECT_FALSE(Hopt_IsInductionCandidate(obj('k'), loop(), nullptr));
        EXPECT_EQ(Hopt_SubstituteInductionVariables(loop()), nullptr);
        EXPECT_EQ(texts(block('C')), before);
    }
    // The step of k must be a whole multiple of the step of i: 6 by 2 and -4 by -2 pass, 3 by 2
    // does not. INT32_MIN by -1 divides evenly but is refused, as its quotient does not fit in 32
    // bits.
    struct Step {
        int64_t c, s;
        bool compatible;
    } const steps[] = {
        {3, 1, true}, {-2, -1, true}, {INT32_MIN, -1, false}, {6, 2, true}, {3, 2, false}, {-4, -2, true},
    };
    for (const Step& st : steps)
        EXPECT_EQ(Hopt_IsStepCompatible(st.c, st.s), st.compatible) << st.c << " by " << st.s;
}

TEST_F(InductionSubst, AnUnknownEntryValueIsCaptured)
{
    /* k = n before the loop, n changed after it: k's entry value is taken
     * into a temporary at the end of A, and the undo takes it out again */
    kLoopFromN(true);
    const std::string a_before = texts(block('A'));
    const std::string c_before = texts(block('C'));
    HoptSubstHead* records = Hopt_SubstituteInductionVariables(loop());
    ASSERT_NE(records, nullptr);
    // The three statements i = 0, k = n and n = 5, and the capture. k = n has to stay this time
    // because the capture reads k.
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('A')), 4);
    ASSERT_EQ(Hopt_CountStmtsInBBlock(block('C')), 2);
    /* u = t + i * 2 with t the capture's temporary */
    const ILNode* capture = statement('A', 3);
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(Hopt_IsRefOfObject(IL_Op(capture, 2), obj('k')));
    const ILNode* u = IL_Op(statement('C', 0), 2);
    const Object* temp = RP(IL_Op(capture, 1))->Object;
    // Looks for the temporary anywhere in the tree, so the check does not depend on how the sum is
    // arranged.
    EXPECT_TRUE(IL_AnyNode(u, [temp](const ILNode* n) { return Hopt_IsRefOfObject(n, temp); }))
        << Hopt_TreeText(u);
    Hopt_UndoInductionSubstitution(reinterpret_cast<HoptInductionRecord*>(records));
    EXPECT_EQ(texts(block('A')), a_before);
    EXPECT_EQ(texts(block('C')), c_before);
}

TEST_F(InductionSubst, AStartTheLoopLeavesAloneStandsInTheForms)
{
    /* k = n before the loop, nothing changing n: the forms read n, k = n
     * leaves A, nothing is captured, and the undo puts k = n back */
    kLoopFromN(false);
    const std::string a_before = texts(block('A'));
    const std::string c_before = texts(block('C'));
    HoptSubstHead* records = Hopt_SubstituteInductionVariables(loop());
    ASSERT_NE(records, nullptr);
    // Two statements went in and one is left. The count also shows that no capture was added in
    // place of k = n.
    ASSERT_EQ(Hopt_CountStmtsInBBlock(block('A')), 1);
    EXPECT_TRUE(Hopt_IsRefOfObject(IL_Op(statement('A', 0), 1), obj('i')));
    ASSERT_EQ(Hopt_CountStmtsInBBlock(block('C')), 2);
    const ILNode* u = IL_Op(statement('C', 0), 2);
    // Both halves are needed: the form must read n, and it must not read k, whose assignment no
    // longer stands in A.
    EXPECT_TRUE(IL_AnyNode(u, [this](const ILNode* n) { return Hopt_IsRefOfObject(n, obj('n')); }))
        << Hopt_TreeText(u);
    EXPECT_FALSE(IL_AnyNode(u, [this](const ILNode* n) { return Hopt_IsRefOfObject(n, obj('k')); }))
        << Hopt_TreeText(u);
    Hopt_UndoInductionSubstitution(reinterpret_cast<HoptInductionRecord*>(records));
    EXPECT_EQ(texts(block('A')), a_before);
    EXPECT_EQ(texts(block('C')), c_before);
}

TEST_F(InductionSubst, AStatementBeforeTheInnerLoopIsSubstitutedAway)
{
    /* for (i...) { k = 0; for (j...) { s = s + k; k = k + 2; } }: forward
     * substitution cannot take k = 0 away (k is stepped in the inner loop);
     * induction variable substitution of the statement can */
    graph("A>B B>C B>X C>D D>E D>F E>D F>B");
    statement_tree('A', set('i', k(0)));
    statement_tree('B', test('i', 10));
    statement_tree('C', set('k', k(0)));
    statement_tree('C', set('j', k(0)));
    statement_tree('D', test('j', 10));
    statement_tree('E', set('s', op(IL_ADD, t('s'), t('k'))));
    statement_tree('E', set('k', op(IL_ADD, t('k'), k(2))));
    statement_tree('E', set('j', op(IL_ADD, t('j'), k(1))));
    statement_tree('F', set('i', op(IL_ADD, t('i'), k(1))));
    statement_tree('X', set('r', t('s')));
    analyse();
    const std::string c_before = texts(block('C'));
    const std::string e_before = texts(block('E'));
    Loop* nest = loop();
    Loop* inner = nest->FirstChildLoop;
    if (!inner->LoopPreheader)
        inner->LoopPreheader = block('C');
    const int32_t saved[] = {opt_hopt_substitute, opt_hopt_undo_substitute, opt_hopt_induction};
    opt_hopt_substitute = 1;
    opt_hopt_undo_substitute = 1;
    // With induction off, just forward substitution is tried. It must give no list and leave C as
    // it was, so the success that follows is due to the other method.
    opt_hopt_induction = 0;
    HoptSubstHead* none = Variable_Substitution_for_NonPerfect(nest);
    EXPECT_EQ(none, nullptr);
    Hopt_FreeSubstitutionRecords(none);
    EXPECT_EQ(texts(block('C')), c_before);
    opt_hopt_induction = 1;
    HoptSubstHead* records = Variable_Substitution_for_NonPerfect(nest);
    ASSERT_NE(records, nullptr);
    // The kind in the record tells the undo which method made the change, as one list type serves
    // both.
    EXPECT_EQ(records->kind, HOPT_SUBST_INDUCTION);
    EXPECT_EQ(Hopt_CountStmtsInBBlock(block('C')), 1);
    ASSERT_EQ(Hopt_CountStmtsInBBlock(block('E')), 2);
    // The statement is now s = s + form. Operand 2 of the sum replaces k and must be 2 * j, for
    // example 10 at j = 5; the control variable is therefore j here.
    const ILNode* sum = IL_Op(statement('E', 0), 2);
    for (int64_t j : {0, 1, 5})
        EXPECT_EQ(eval(IL_Op(sum, 2), j, 'j'), 2 * j) << Hopt_TreeText(sum);
    EXPECT_TRUE(Hopt_IsPerfectlyNestedInParent(inner));
    Undo_Variable_Substitution(records);
    EXPECT_EQ(texts(block('C')), c_before);
    EXPECT_EQ(texts(block('E')), e_before);
    // With k = 0 back in C the nest is imperfect again. A yes here would be an answer remembered
    // from before the undo.
    EXPECT_FALSE(Hopt_IsPerfectlyNestedInParent(inner));
    opt_hopt_substitute = saved[0];
    opt_hopt_undo_substitute = saved[1];
    opt_hopt_induction = saved[2];
}

/* A 2-deep nest of 3 by 4 iterations, run by walking its blocks:
 * A: i = 0; B: if (i < 3); C: j = init; D: if (j < limit) (or its negation
 * towards the exit); E: s = s * 5 + j; j = j + step; F: i = i + 1.  Each
 * run of the assignment to s records (i, j), in whatever block it stands. */
struct Reorder : Nest {
    // A null argument takes the plain value, which gives start 0, limit 4 and step 1. Trees passed
    // in may read i, which makes the inner bounds depend on the outer loop.
    void build(ILNode* init = nullptr, ILNode* limit = nullptr, ILNode* step = nullptr, bool exit_when_true = false)
    {
        graph(exit_when_true ? "A>B B>C B>X C>D D>F D>E E>D F>B" : "A>B B>C B>X C>D D>E D>F E>D F>B");
        statement_tree('A', set('i', k(0)));
        statement_tree('B', test('i', 3));
        statement_tree('C', set('j', init ? init : k(0)));
        ILNode* comp = op(IL_COMP, t('j'), limit ? limit : k(4));
        // When the edges of D trade places, the condition turns from < to >= with them, so the
        // same iterations run in both forms.
        IL_SetWord32(comp, 3, exit_when_true ? COND_GE : COND_LT);
        statement_tree('D', unary(IL_IF, comp));
        // Multiplying by 5 first makes the result depend on the order of the visits; a plain sum
        // would be the same for rows and columns.
        statement_tree('E', set('s', op(IL_ADD, op(IL_MUL, t('s'), k(5)), t('j'))));
        statement_tree('E', set('j', op(IL_ADD, t('j'), step ? step : k(1))));
        statement_tree('F', set('i', op(IL_ADD, t('i'), k(1))));
        analyse();
    }
    // Values by variable letter. A name not yet assigned reads as 0, which is how s starts, since
    // no block gives it a first value.
    std::map<char, int64_t> env;
    static char variable(const ILNode* n)
    {
        for (char c : {'i', 'j', 's'})
            if (Hopt_IsRefOfObject(n, obj(c)))
                return c;
        ADD_FAILURE() << "not a variable of the nest: " << Hopt_TreeText(n);
        return '?';
    }
    int64_t value(const ILNode* n)
    {
        switch (IL_Kind(n)) {
        case IL_CONST: return Hopt_GetConstNodeAsInt64(n);
        case IL_TEMP:
        case IL_OPT_TEMP: return env[variable(n)];
        case IL_ADD: return value(IL_Op(n, 1)) + value(IL_Op(n, 2));
        case IL_MUL: return value(IL_Op(n, 1)) * value(IL_Op(n, 2));
        case IL_COMP: {
            const int64_t a = value(IL_Op(n, 1)), b = value(IL_Op(n, 2));
            // Just the two conditions that build() uses are worked out; another one falls through
            // to the failure below.
            switch (IL_Word32(n, 3)) {
            case COND_LT: return a < b;
            case COND_GE: return a >= b;
            }
        }
        }
        ADD_FAILURE() << "node kind " << IL_Kind(n);
        return 0;
    }
    /* The visits of E in order, and s at the end. */
    std::vector<std::pair<int64_t, int64_t>> run(int64_t* s_out)
    {
        // Starting empty makes runs comparable: s begins at 0 again, before and after the code is
        // changed.
        env.clear();
        std::vector<std::pair<int64_t, int64_t>> visits;
        const BBlock* b = pro->HeadSuccList->BBlock_;
        // The limit on steps ends the walk if changed edges never reach the epilogue; the visit
        // count then exposes it.
        for (int steps = 0; b != epi && steps < 1000; ++steps) {
            // A block without a test leaves along its first edge. An IL_IF overrides this choice,
            // and the statements behind it are still run before the block is left.
            const BBlockEdge* next = b->HeadSuccList;
            for (ILNode* head : IL_Stmts(b)) {
                ILNode* st = IL_Op(head, 1);
                if (IL_Kind(st) == IL_ASSIGN) {
                    const char v = variable(IL_Op(st, 1));
                    // The visit is noted before the value is stored, and by the target of the
                    // assignment, not by the block, so it still works when statements have moved.
                    if (v == 's')
                        visits.emplace_back(env['i'], env['j']);
                    env[v] = value(IL_Op(st, 2));
                } else if (IL_Kind(st) == IL_IF) {
                    const int32_t kind = value(IL_Op(st, 1)) ? EDGE_TAKEN : EDGE_NOT_TAKEN;
                    // Looks for the edge by its kind, not its position, and ends with null when
                    // the block has none of that kind, which is reported below.
                    for (next = b->HeadSuccList; next && next->Kind != kind; next = next->Next) {
                    }
                }
            }
            if (!next) {
                ADD_FAILURE() << "block " << b->Number << " has no way on";
                break;
            }
            b = next->BBlock_;
        }
        *s_out = env['s'];
        return visits;
    }
    static std::string texts(const BBlock* b) { return InductionSubst::texts(b); }
};

// Makes a loop order from a plain list. Elements are numbered from 1, so {2, 1} stores 2 in
// element 1 and 1 in element 2.
IntVector* order_of(std::initializer_list<int32_t> levels)
{
    IntVector* v = Hopt_NewVector((int32_t)levels.size());
    int32_t k = 1;
    for (int32_t l : levels)
        Hopt_VectorAt(v, k++) = l;
    return v;
}

TEST_F(Reorder, ExchangedNestRunsColumnsFirst)
{
    Init_Aflow_For_Function();
    build();
    Loop* nest = outer();
    Loop* inner = nest->FirstChildLoop;
    if (!inner->LoopPreheader)
        inner->LoopPreheader = block('C');
    int64_t s_rows = 0;
    // The visits before the exchange, 3 times 4 of them, and s with them serve as the row order to
    // compare against.
    const auto rows = run(&s_rows);
    ASSERT_EQ(rows.size(), 12u);

    /* the identity keeps the code and the items, drops the subscript flag and
     * the uniform sets, and rebuilds the vectors */
    DEP_Vector_Set* set = Create_DEP_Vector_Set();
    DEP_Vector* v = Create_DEP_Vector(2);
    // Distance 0 at the outer level and 1:2 at the inner one: two different ranges, so it can be
    // seen whether the elements trade places.
    v->Element[0] = {0, 0, nest, 0};
    v->Element[1] = {1, 2, inner, 0};
    Add_DEP_Vector_To_Set(v, set);
    Hopt_SetNestDepVectorSet(nest, set);
    Hopt_SetDepVectorPrecision(nest, DEP_PRECISION_EXACT);
    // Turned on beforehand, so that finding it off after the exchange means something.
    Hopt_SetSubscriptInfoUsable(nest, 1);
    const std::string before = texts(block('A')) + texts(block('B')) + texts(block('C')) + texts(block('D')) +
                               texts(block('E')) + texts(block('F'));
    ASSERT_TRUE(Hopt_ExchangeLoops(nest, order_of({1, 2})));
    EXPECT_EQ(texts(block('A')) + texts(block('B')) + texts(block('C')) + texts(block('D')) + texts(block('E')) +
                  texts(block('F')),
              before);
    EXPECT_EQ(Hopt_GetLoopControlVar(nest), obj('i'));
    EXPECT_FALSE(Hopt_IsSubscriptInfoUsable(nest));
    auto* x = Hopt_ExtendedLoop(nest);
    ASSERT_NE(x->Nest.DepVectorSet, nullptr);
    // Rebuilt, not kept: even the identity order puts another set object in the record. Just the
    // addresses are compared.
    EXPECT_NE(x->Nest.DepVectorSet, set);

    /* (2, 1): the tests, initializations and updates trade places, and so do
     * the vectors' elements */
    ASSERT_TRUE(Hopt_AreExchangedBoundsIndependent(nest, order_of({2, 1})));
    ASSERT_TRUE(Hopt_ExchangeLoops(nest, order_of({2, 1})));
    // In the expected texts t1105 is i and t1106 is j.
    const std::string ti = "t" + std::to_string(1000 + 'i'), tj = "t" + std::to_string(1000 + 'j');
    EXPECT_NE(texts(block('B')).find(tj), std::string::npos) << texts(block('B'));
    EXPECT_NE(texts(block('D')).find(ti), std::string::npos) << texts(block('D'));
    EXPECT_EQ(texts(block('A')), tj + " = 0;");
    EXPECT_EQ(texts(block('C')), ti + " = 0;");
    EXPECT_EQ(texts(block('F')), tj + " = (" + tj + " + 1);");
    // The Loop objects keep their places and just their contents change: nest is still the outer
    // loop but now counts j, and inner counts i.
    EXPECT_EQ(Hopt_GetLoopControlVar(nest), obj('j'));
    EXPECT_EQ(Hopt_GetLoopControlVar(inner), obj('i'));
    // The step of i has to stand last in E, where the step of j stood, so that it comes after the
    // use of both variables in the body.
    EXPECT_EQ(Hopt_GetLoopUpdateStmt(inner), IL_Op(IL_ListLast(block('E')->Stmt), 1));
    EXPECT_EQ(Hopt_GetDepVectorPrecision(nest), DEP_PRECISION_EXACT);
    const auto* swapped = static_cast<const DEP_Vector_Set*>(x->Nest.DepVectorSet);
    ASSERT_NE(swapped, nullptr);
    ASSERT_NE(swapped->First, nullptr);
    // The range 1:2 has moved from the inner to the outer level. Its Loop is nest, so that pointer
    // goes with the position and not with the distance.
    EXPECT_EQ(swapped->First->Element[0].Min_Distance, 1);
    EXPECT_EQ(swapped->First->Element[0].Max_Distance, 2);
    EXPECT_EQ(swapped->First->Element[0].Loop, nest);
    EXPECT_EQ(swapped->First->Element[1].Max_Distance, 0);

    int64_t s_columns = 0;
    const auto columns = run(&s_columns);
    ASSERT_EQ(columns.size(), rows.size());
    for (size_t n = 0; n < columns.size(); ++n) {
        // The order is now all i for one j. Visit 4 is the second of column 1: i = 4 % 3 = 1 and j
        // = 4 / 3 = 1.
        EXPECT_EQ(columns[n].first, (int64_t)n % 3) << n;
        EXPECT_EQ(columns[n].second, (int64_t)n / 3) << n;
    }
    EXPECT_NE(s_columns, s_rows); /* s = s * 5 + j sees the other order */
    Hopt_ResetAllLoopNestInfo(current_scope->RootLoop);
    Terminate_Aflow_For_Function();
}

TEST_F(Reorder, BoundsThatReadTheOuterVariable)
{
    struct Case {
        const char* name;
        // Each of the three bounds is made to read i in turn. After an exchange the loop on j runs
        // outside, where i has no value yet, so one such read is enough for a no.
        int reads; /* 0 none, 1 init, 2 limit, 3 step */
        bool independent;
    } const cases[] = {
        {"rectangular", 0, true},
        {"triangular start j = i", 1, false},
        {"limit j < i + 4", 2, false},
        {"step j += i + 1", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        build(c.reads == 1 ? t('i') : nullptr, c.reads == 2 ? op(IL_ADD, t('i'), k(4)) : nullptr,
              c.reads == 3 ? op(IL_ADD, t('i'), k(1)) : nullptr);
        Loop* nest = outer();
        ASSERT_TRUE(Hopt_IsDoFormLoop(nest->FirstChildLoop));
        EXPECT_EQ(Hopt_AreExchangedBoundsIndependent(nest, order_of({2, 1})), c.independent);
        // The order {1, 2} moves no loop, so even bounds that read i are fine.
        EXPECT_TRUE(Hopt_AreExchangedBoundsIndependent(nest, order_of({1, 2})));
    }
}

TEST_F(Reorder, TestsThatLeaveAlongOtherEdgesAreNotExchanged)
{
    // D now leaves the loop when its test holds, while B leaves when its test fails. Trading the
    // tests alone would turn the sense of both loops around.
    build(nullptr, nullptr, nullptr, true);
    Loop* nest = outer();
    Loop* inner = nest->FirstChildLoop;
    if (!inner->LoopPreheader)
        inner->LoopPreheader = block('C');
    // The inner loop is a proper DO loop all the same, so the refusal below comes from the edges
    // and not from its form.
    ASSERT_TRUE(Hopt_IsDoFormLoop(inner));
    const std::string b = texts(block('B')), d = texts(block('D'));
    EXPECT_FALSE(Hopt_ExchangeLoops(nest, order_of({2, 1})));
    // A refusal must come before any change: the tests still stand where they were, and nest still
    // counts i.
    EXPECT_EQ(texts(block('B')), b);
    EXPECT_EQ(texts(block('D')), d);
    EXPECT_EQ(Hopt_GetLoopControlVar(nest), obj('i'));
}

TEST_F(Reorder, ReplicatedLoopsRunInTurn)
{
    // Zero copies is a valid request, which must succeed and change nothing; the others copy a
    // whole nest and an inner loop.
    struct Case {
        bool outer_loop;
        int32_t n;
    } const cases[] = {{true, 0}, {true, 2}, {false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.outer_loop ? "outer" : "inner") << " loop, " << c.n << " copies");
        TearDown();
        named.clear();
        SetUp();
        build();
        Loop* nest = outer();
        Loop* inner = nest->FirstChildLoop;
        if (!inner->LoopPreheader)
            inner->LoopPreheader = block('C');
        int64_t s_once = 0;
        const auto once = run(&s_once);
        Loop* l = c.outer_loop ? nest : inner;
        ASSERT_TRUE(Hopt_ReplicateLoop(l, c.n));
        int64_t s = 0;
        const auto visits = run(&s);
        /* the copies run the same iterations again; replicating the inner
         * loop runs its iterations twice per outer iteration */
        ASSERT_EQ(visits.size(), once.size() * (size_t)(c.n + 1));
        // The copied nest repeats the 12 visits in a row. A copied inner loop makes 8 visits per
        // outer iteration, two rounds of 4: visit 13 belongs to iteration 13 / 8 = 1 and round
        // position 13 % 4 = 1, which is once[5].
        if (c.outer_loop)
            for (size_t m = 0; m < visits.size(); ++m)
                EXPECT_EQ(visits[m], once[m % once.size()]) << m;
        else
            for (size_t m = 0; m < visits.size(); ++m)
                EXPECT_EQ(visits[m], once[(m / 8) * 4 + m % 4]) << m;
        /* the copies follow the loop in the order they run, each a DO loop
         * on the same variable */
        int32_t copies = 0;
        // Walks the chain of exit blocks. The exit block of one loop holds nothing but the start
        // of the control variable for the next copy and has that copy's header as its sole
        // successor.
        const BBlock* expected = Hopt_GetLoopExitBBlock(l);
        for (Loop* k = l->NextLoop; k; k = k->NextLoop, ++copies) {
            EXPECT_TRUE(Hopt_IsDoFormLoop(k));
            EXPECT_EQ(Hopt_GetLoopControlVar(k), Hopt_GetLoopControlVar(l));
            ASSERT_EQ(BBlock_NumSucc(expected), 1);
            EXPECT_EQ(expected->HeadSuccList->BBlock_, k->LoopHeader);
            EXPECT_EQ(texts(expected), Hopt_TreeText(Hopt_GetLoopInitStmt(l)) + ";");
            // The next copy must hang on the exit of this one, so a copy linked in the wrong place
            // or order fails on the next round.
            expected = Hopt_GetLoopExitBBlock(k);
        }
        EXPECT_EQ(copies, c.n);
    }
}

/* One loop i = from, from + step, ... while i stays below (above) the limit,
 * whose body adds i to s; run by walking its blocks. */
struct SoftLoop : Nest {
    void build(int64_t from, int64_t limit, int64_t step, bool second_header_stmt = false)
    {
        graph("A>B B>C B>X C>B");
        statement_tree('A', set('s', k(0)));
        statement_tree('A', set('i', k(from)));
        // Puts a statement in front of the test in the header, where it would also run on the
        // final, failing test.
        if (second_header_stmt)
            statement_tree('B', set('u', t('s')));
        ILNode* comp = op(IL_COMP, t('i'), k(limit));
        // Upward the loop runs while i < limit, downward while i >= limit. From 299 to 0 by -1 it
        // therefore includes 0 and makes 300 iterations.
        IL_SetWord32(comp, 3, step > 0 ? COND_LT : COND_GE);
        statement_tree('B', unary(IL_IF, comp));
        statement_tree('C', set('s', op(IL_ADD, t('s'), t('i'))));
        statement_tree('C', set('i', op(IL_ADD, t('i'), k(step))));
        analyse();
    }
    Loop* loop() { return current_scope->RootLoop->FirstChildLoop; }
    // Keyed by object and not by letter, because the change brings in variables of its own that
    // the walk must follow too.
    std::map<const Object*, int64_t> env;
    int64_t value(const ILNode* n)
    {
        // The operands are worked out first, as many as the shape of the node has. Leaves skip
        // this and keep 0, so the recursion ends at constants and variables.
        const int64_t a = IL_Shape(n) >= IL_SHAPE_UNARY && IL_Shape(n) <= IL_SHAPE_TERNARY ? value(IL_Op(n, 1)) : 0;
        const int64_t b = IL_Shape(n) >= IL_SHAPE_BINARY && IL_Shape(n) <= IL_SHAPE_TERNARY ? value(IL_Op(n, 2)) : 0;
        switch (IL_Kind(n)) {
        case IL_CONST: return Hopt_GetConstNodeAsInt64(n);
        case IL_ADD: return a + b;
        case IL_SUB: return a - b;
        case IL_MUL: return a * b;
        case IL_DIV: return a / b;
        case IL_MOD: return a % b;
        case IL_MINUS: return -a;
        case IL_MAX: return a > b ? a : b;
        case IL_COMP:
            // The condition is taken from the low four bits of the word; other bits may be set
            // there and do not matter for the comparison.
            switch (IL_Word32(n, 3) & 0xF) {
            case COND_LT: return a < b;
            case COND_LE: return a <= b;
            case COND_GT: return a > b;
            case COND_GE: return a >= b;
            }
            break;
        default:
            // Reads a variable through its object, 0 if it was never assigned. A node that is
            // neither a variable nor a known operation ends in the failure below.
            if (const Object* o = Hopt_IsOptVarNode(n) ? Get_Object_Of_Node(n) : nullptr)
                return env[o];
        }
        ADD_FAILURE() << "node kind " << IL_Kind(n) << ": " << Hopt_TreeText(n);
        return 0;
    }
    /* The values of i the body sees, pass by pass (a pass begins at each
     * entry into the initialization's block), and s at the end. */
    std::vector<std::vector<int64_t>> run(int64_t* s_out)
    {
        env.clear();
        std::vector<std::vector<int64_t>> passes;
        const BBlock* b = pro->HeadSuccList->BBlock_;
        for (int steps = 0; b != epi && steps < 10000; ++steps) {
            // Before the change A is entered once, so there is one pass. Afterwards control comes
            // back to A for each piece, and the pieces can be told apart here.
            if (b == block('A'))
                passes.emplace_back();
            // Noted on entry to the body, before its statements step i.
            if (b == block('C') && !passes.empty())
                passes.back().push_back(env[obj('i')]);
            const BBlockEdge* next = b->HeadSuccList;
            for (ILNode* head : IL_Stmts(b)) {
                ILNode* st = IL_Op(head, 1);
                if (IL_Kind(st) == IL_ASSIGN) {
                    env[Get_Object_Of_Node(IL_Op(st, 1))] = value(IL_Op(st, 2));
                } else if (IL_Kind(st) == IL_IF) {
                    const int32_t kind = value(IL_Op(st, 1)) ? EDGE_TAKEN : EDGE_NOT_TAKEN;
                    for (next = b->HeadSuccList; next && next->Kind != kind; next = next->Next) {
                    }
                }
            }
            if (!next) {
                ADD_FAILURE() << "block " << b->Number << " has no way on";
                break;
            }
            b = next->BBlock_;
        }
        *s_out = env[obj('s')];
        return passes;
    }
};

TEST_F(SoftLoop, CandidatesAndTheirLengths)
{
    struct Case {
        const char* name;
        int64_t from, limit, step;
        bool second_header_stmt;
        int32_t candidate, may_be_long;
        // A short loop reports its own trip count, 100. The loops of 1000 and 300 iterations count
        // as possibly long and both report 131 instead, so the length does not grow with them.
        int64_t length;
    } const cases[] = {
        {"a trip of 100", 0, 100, 1, false, 1, 0, 100},
        {"a trip of 1000", 0, 1000, 1, false, 1, 1, 131},
        {"counting down 300", 299, 0, -1, false, 1, 1, 131},
        {"step 2", 0, 1000, 2, false, 0, 0, 0},
        {"a second statement in the header", 0, 1000, 1, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        build(c.from, c.limit, c.step, c.second_header_stmt);
        int32_t may_be_long = -1;
        int64_t length = -1;
        EXPECT_EQ(Hopt_IsSoftLoopCandidate(loop(), &may_be_long, &length), c.candidate);
        // The two results are compared for candidates alone; for a refused loop nothing is
        // expected of them.
        if (c.candidate) {
            EXPECT_EQ(may_be_long, c.may_be_long);
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST_F(SoftLoop, PassesRunTheRemainderFirstThenTheControlLength)
{
    struct Case {
        const char* name;
        int64_t from, limit, step;
        // Iterations per pass, the odd part first: 1000 = 104 + 7 * 128 and 300 = 44 + 2 * 128.
        // For 256 nothing is left over, and the first pass is still made but runs no body. A loop
        // without iterations makes that empty pass and no other.
        std::vector<size_t> passes;
    } const cases[] = {
        {"1000 up", 0, 1000, 1, {104, 128, 128, 128, 128, 128, 128, 128}},
        {"300 down", 299, 0, -1, {44, 128, 128}},
        {"256 up", 0, 256, 1, {0, 128, 128}},
        {"none", 5, 5, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        build(c.from, c.limit, c.step);
        int64_t s_before = 0;
        // Run before the change to get the values of i in order; a single pass confirms that
        // passes are counted as expected.
        const auto plain = run(&s_before);
        ASSERT_EQ(plain.size(), 1u);
        Hopt_ApplySoftLoopControl(loop());
        int64_t s_after = 0;
        const auto passes = run(&s_after);
        std::vector<size_t> lengths;
        std::vector<int64_t> all;
        for (const auto& p : passes) {
            lengths.push_back(p.size());
            all.insert(all.end(), p.begin(), p.end());
        }
        EXPECT_EQ(lengths, c.passes);
        // Joined together, the passes must give the same values of i in the same order, none lost
        // or doubled at a border between two passes.
        EXPECT_EQ(all, plain[0]);
        EXPECT_EQ(s_after, s_before);
    }
}

/* A loop of one block that tests at its end: i = 0; do { body; i++; } while (i < trip). */
struct Estimate : Nest {
    // The test stands at the end of the block, so the body runs at least once. The trees in body
    // must have been made after the latest SetUp, since they become part of that program.
    void build(int64_t trip, const std::vector<ILNode*>& body)
    {
        graph("A>B B>B B>X");
        statement_tree('A', set('i', k(0)));
        for (ILNode* st : body)
            statement_tree('B', st);
        statement_tree('B', set('i', op(IL_ADD, t('i'), k(1))));
        statement_tree('B', test('i', trip));
        analyse();
    }
    Loop* loop() { return current_scope->RootLoop->FirstChildLoop; }
    static ILNode* f(char c)
    {
        ILNode* n = typed(IL_TEMP, ATTR_FLOAT_8);
        // Numbers from 2000 keep a floating variable apart from the integer one with the same
        // letter: 'x' is 2120 here and 1120 there.
        IL_SetWord32(n, IL_WORD_TEMP, 2000 + c);
        return n;
    }
    void SetUp() override
    {
        Nest::SetUp();
        // Saved on each SetUp, so a test that goes through several programs has to set its options
        // after SetUp; set earlier, the changed value would be saved as the one to restore.
        saved_swpl_kind = opt_hopt_swpl_kind;
    }
    void TearDown() override
    {
        // TearDown between two cases also puts the options back, so no case sees the choice of the
        // one before.
        opt_hopt_swpl_kind = saved_swpl_kind;
        opt_hopt_apply_swpl_to_int_loop = 0;
        opt_hopt_max_gregs_for_op = 4;
        Nest::TearDown();
    }
    char* saved_swpl_kind = nullptr;
};

TEST_F(Estimate, IntegerConstantsOutsideTheImmediateCostARegister)
{
    struct Case {
        int64_t value;
        int32_t cost;
    } const cases[] = {{-16, 0}, {15, 0}, {16, 1}, {-17, 1}};
    // The range -16 to 15 costs nothing, and the cases stand on both sides of each end. The limit
    // 40 in the loop test lies outside it too, yet 15 still gives 0, so that constant is not
    // counted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TearDown();
        named.clear();
        SetUp();
        build(40, {set('s', op(IL_ADD, t('s'), k(c.value)))});
        ASSERT_TRUE(Hopt_IsDoFormLoop(loop()));
        SwplRegEstimate e{};
        ASSERT_EQ(Hopt_EstimateLoopRegisters(loop(), &e), 1);
        EXPECT_EQ(e.w[SwplRegEstimate::GR_CONST], c.cost);
        /* s and i, one register each, and the two additions */
        EXPECT_EQ(e.w[SwplRegEstimate::GR_LEAF], 2);
        // The sum of the parts: 2 variables, 2 additions and the constant, so 5 registers for 16
        // and 4 for 15.
        EXPECT_EQ(e.w[SwplRegEstimate::GREGS], 2 + 2 + c.cost);
    }
}

TEST_F(Estimate, AmountsAndTheSwplAssumption)
{
    const int32_t max = opt_hopt_unroll_max_amount;
    struct Case {
        const char* name;
        int64_t trip;
        bool floating, int_swpl;
        const char* swpl_kind;
        // An amount of -1 stands for no exact value: the maximum is then held against the option,
        // and the other is checked just by its place between 1 and the maximum.
        int32_t max_amount, reasonable;
        int32_t swpl;
    } const cases[] = {
        /* nothing but the control variable: the registers leave the whole maximum */
        {"integer body", 1000, false, false, nullptr, -1, -1, 0},
        {"integer body left to pipelining", 1000, false, true, nullptr, 8, -1, 1},
        {"floating body of 40 trips", 40, true, false, nullptr, -1, -1, 0},
        {"floating body of 1000 trips", 1000, true, false, nullptr, -1, -1, 1},
        {"modulo pipelining", 1000, true, false, "modulo", -1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        named.clear();
        SetUp();
        opt_hopt_apply_swpl_to_int_loop = c.int_swpl;
        // The option is a plain char pointer, so the literal needs a cast; null means that no kind
        // is given.
        opt_hopt_swpl_kind = const_cast<char*>(c.swpl_kind);
        // The floating body is x = x * y. The integer case has an empty body, leaving the step of
        // i and the test.
        if (c.floating)
            build(c.trip, {binary(IL_ASSIGN, f('x'), op(IL_MUL, f('x'), f('y'), ATTR_FLOAT_8))});
        else
            build(c.trip, {});
        int32_t a = 0, b = 0, two = -1;
        Hopt_EstimateUnrollAmountForSwpl(loop(), &a, &b, &two);
        EXPECT_EQ(Hopt_IsSWPLAssumed(loop()), c.swpl != 0);
        // It started as -1, so the 0 must have been written by the call.
        EXPECT_EQ(two, 0);
        if (c.max_amount > 0) {
            EXPECT_EQ(a, c.max_amount);
        } else {
            EXPECT_LE(a, max);
        }
        if (c.reasonable > 0) {
            EXPECT_EQ(b, c.reasonable);
        }
        // Holds for all cases: at least one copy, and the reasonable amount never above the
        // maximum.
        EXPECT_GE(a, b);
        EXPECT_GE(b, 1);
    }
}

TEST_F(Estimate, AnOverflowLeavesOneCopy)
{
    opt_hopt_max_gregs_for_op = 1000;
    // Each of the 26 statements multiplies by one constant and adds another. All 52 are different
    // and far above 15, so each wants a register on top of those for the variables.
    std::vector<ILNode*> body;
    for (char c = 'a'; c <= 'z'; ++c)
        body.push_back(set(c, op(IL_ADD, op(IL_MUL, t(c), k(1000 + c)), k(3000 + c))));
    build(1000, body);
    SwplRegEstimate e{};
    // The result 0 reports the overflow, where a loop that fits gives 1.
    EXPECT_EQ(Hopt_EstimateLoopRegisters(loop(), &e), 0);
    int32_t a = 0, b = 0, two = 0;
    // The same overflow must turn into amounts of 1, that is, no unrolling; an amount of 0 would
    // leave no copy of the body at all.
    Hopt_EstimateUnrollAmountForSwpl(loop(), &a, &b, &two);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

} // namespace
