/*
 * Checks the records of a loop's variables: a list, newest first, and a table that finds them by
 * object, both reached through the loop's info. Further tests check what a reset of a loop tree
 * clears or keeps, and which variable types count as reductions. Objects serve only as keys here,
 * so the addresses of plain ints will do.
 */
#include <gtest/gtest.h>

#include "Parallelize/tests/par_fixture.h"

namespace {

using ParRecordsTest = ParFixture;

int objects[4];

TEST_F(ParRecordsTest, VariablesAreListedNewestFirstAndFoundByObject)
{
    Loop* l = loop();
    // For a lookup, neither a missing table nor an empty one is an error.
    EXPECT_EQ(Par_FindVarInfo(&objects[0], l), nullptr) << "no table yet";
    Par_CreateVarTable(l);
    EXPECT_EQ(Par_FindVarInfo(&objects[0], l), nullptr) << "empty table";
    EXPECT_EQ(Par_LoopInfo(l)->variables, nullptr);

    ParVarInfo* a = Par_NewVarInfo(&objects[0], l);
    ParVarInfo* b = Par_NewVarInfo(&objects[1], l);
    ParVarInfo* a2 = Par_NewVarInfo(&objects[0], l);
    EXPECT_EQ(Par_LoopInfo(l)->variables, a2);
    EXPECT_EQ(a2->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(Par_FindVarInfo(&objects[0], l), a2) << "the newer record of an object is found";
    EXPECT_EQ(Par_FindVarInfo(&objects[1], l), b);
    EXPECT_EQ(a->var_type, SERIAL);
    EXPECT_EQ(a->flags, 0u);

    Par_ChangeVarObject(b, l, &objects[2]);
    EXPECT_EQ(b->object, &objects[2]);
    EXPECT_EQ(Par_FindVarInfo(&objects[1], l), nullptr);
    EXPECT_EQ(Par_FindVarInfo(&objects[2], l), b);

    /* moving the older record of an object leaves the newer one in the table */
    Par_ChangeVarObject(a, l, &objects[3]);
    // Two records had objects[0] and the table held a2, the newer, so moving a to objects[3] must
    // not remove that entry.
    EXPECT_EQ(Par_FindVarInfo(&objects[0], l), a2);
    EXPECT_EQ(Par_FindVarInfo(&objects[3], l), a);
}

// The variables, their table and the first word of ExtendedLoopHopt are cleared in each case. With
// opt_ips_exec on, ips_loop stays, and in the PAR_IPS_RDFN pass flags, reasons and granularity
// stay as well.
TEST_F(ParRecordsTest, ResetReturnsTheLoopTreeToZero)
{
    struct Case {
        const char* name;
        int32_t ips_exec, pass;
        bool kept, ips_loop_kept;
    } cases[] = {
        {"off", 0, PAR_IPS_NONE, false, false},
        {"ppt", 1, PAR_IPS_PPT, false, true},
        {"rdfn", 1, PAR_IPS_RDFN, true, true},
    };
    for (const Case& c : cases) {
        Loop* outer = loop();
        Loop* inner = loop(outer);
        Loop* second = loop(outer);
        // A grandchild beside two children makes the reset go down the tree as well as across it.
        Loop* deep = loop(inner);
        int ips_record = 0;
        for (Loop* l : {outer, inner, second, deep}) {
            Par_NewVarInfo(&objects[0], l);
            IntraParLoopInfo* info = Par_LoopInfo(l);
            info->flags = IntraParLoopInfo::is_parallel | IntraParLoopInfo::analysed;
            info->reasons = IntraParLoopInfo::has_call;
            info->granularity = 30.0;
            info->ips_loop = &ips_record;
            static_cast<int32_t*>(l->ExtendedLoopHopt)[0] = 7;
        }
        opt_ips_exec = c.ips_exec;
        Par_IpsPass = c.pass;
        Par_ResetLoopTree(outer);
        for (Loop* l : {outer, inner, second, deep}) {
            const IntraParLoopInfo* info = Par_LoopInfo(l);
            EXPECT_EQ(info->variables, nullptr) << c.name;
            EXPECT_EQ(info->variable_table, nullptr) << c.name;
            EXPECT_EQ(Par_FindVarInfo(&objects[0], l), nullptr) << c.name;
            EXPECT_EQ(static_cast<int32_t*>(l->ExtendedLoopHopt)[0], 0) << c.name;
            EXPECT_EQ(info->flags, c.kept ? IntraParLoopInfo::is_parallel | IntraParLoopInfo::analysed : 0u) << c.name;
            EXPECT_EQ(info->reasons, c.kept ? IntraParLoopInfo::has_call : 0u) << c.name;
            EXPECT_EQ(info->granularity, c.kept ? 30.0 : 0.0) << c.name;
            EXPECT_EQ(info->ips_loop, c.ips_loop_kept ? &ips_record : nullptr) << c.name;
        }
    }
}

TEST(ParVarTypeTest, ReductionsAreFourToTwelve)
{
    // The range runs one past the last reduction, so 13 tests the upper end. The literal 4 and 12
    // pin the numbering: a type inserted before or among the reductions fails here.
    for (int32_t t = SERIAL; t <= REDUCTION_MAX_MIN_LOC + 1; ++t)
        EXPECT_EQ(Par_IsReduction(t), t >= 4 && t <= 12) << t;
    EXPECT_EQ(INDUCTION, 3);
    EXPECT_EQ(REDUCTION_MAX_MIN_LOC, 12);
}

} // namespace
