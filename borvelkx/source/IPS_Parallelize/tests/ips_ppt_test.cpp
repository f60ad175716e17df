#include <gtest/gtest.h>

#include "IPS_Parallelize/ips_ppt.h"
#include "ips_fixture.h"

namespace {

struct IpsPPTTest : IpsFixture {};

/* The last pass meets each variable of a loop under the record the first
 * pass made for it.  A variable without one (an interprocedural record the
 * first pass never filed, or an Object with none at all, even beside a
 * first-pass record that has none either) takes no other variable's class:
 * in a loop the decision settled it stays shared and the loop serial; in a
 * loop tested afresh it is left to the new test. */
TEST_F(IpsPPTTest, UnrecordedVariablesNeverTakeAnotherVariablesVerdict)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);

    IP_Object ip_known{}, ip_unfiled{};
    Object known{}, unfiled{}, keyless{}, keyless_then{};
    known.IP_Object = &ip_known;
    unfiled.IP_Object = &ip_unfiled;
    /* made after the data flow's set-up: no interprocedural record */
    struct SetupCount {
        int32_t saved = IPD_Setup_Object_Count;
        ~SetupCount() { IPD_Setup_Object_Count = saved; }
    } restore;
    IPD_Setup_Object_Count = 1;
    keyless.ObjectNo = keyless_then.ObjectNo = 2;
    ParVarInfo old_known{}, old_keyless{};
    old_known.object = &known;
    old_known.var_type = PRIVATE;
    old_keyless.object = &keyless_then;
    old_keyless.var_type = REDUCTION_SUM;
    ASSERT_NE(IPS_AddParVarInfo(a, &old_known), nullptr);
    IPS_ParVarInfo* keyless_record = IPS_AddParVarInfo(a, &old_keyless);
    ASSERT_NE(keyless_record, nullptr);
    EXPECT_EQ(keyless_record->IPObject, nullptr);

    Par_IpsPass = PAR_IPS_PPT;
    IPS_ParLoop* rec = IPS_GetParLoop(a);
    IntraParLoopInfo* info = Par_LoopInfo(a);
    EXPECT_EQ(IPS_GetParVarInfoOfObject(a, &keyless), nullptr) << "a missing key matches no record";
    EXPECT_EQ(IPS_GetParVarInfoOfObject(a, &unfiled), nullptr);

    constexpr uint32_t parallel = IntraParLoopInfo::is_parallel | IntraParLoopInfo::is_parallel_nest;
    const struct {
        const char* name;
        Object* object;
        bool decided; /* the loop has a call: the decision settled it */
        int32_t var_type;
        bool serialized;
    } cases[] = {
        {"recorded, decided", &known, true, PRIVATE, false},
        {"unfiled record, decided", &unfiled, true, SERIAL, true},
        {"no record, decided", &keyless, true, SERIAL, true},
        {"recorded, tested afresh", &known, false, SERIAL, false},
        {"unfiled record, tested afresh", &unfiled, false, SHARED, false},
        {"no record, tested afresh", &keyless, false, SHARED, false},
    };
    for (const auto& c : cases) {
        rec->flags = c.decided ? (uint32_t)IPS_Has_Call_In_Loop : 0u;
        info->flags = (info->flags & ~(parallel | IntraParLoopInfo::no_parallel)) | parallel;
        ParVarInfo now{};
        now.object = c.object;
        now.var_type = SHARED;
        IPS_CarryParVarInfo(a, &now);
        EXPECT_EQ(now.var_type, c.var_type) << c.name;
        EXPECT_EQ((info->flags & parallel) == 0, c.serialized) << c.name;
        EXPECT_EQ((info->flags & IntraParLoopInfo::no_parallel) != 0, c.serialized) << c.name;
    }
    EXPECT_EQ(old_keyless.object, &keyless_then) << "the keyless record was never taken";
}

/* The variables only the interprocedural records know are added in the
 * last pass alone; a record that met the new analysis, or has no
 * interprocedural object to find the variable by, gets nothing. */
TEST_F(IpsPPTTest, InterproceduralOnlyVariablesAreAddedInTheLastPass)
{
    Loop* r = root();
    Loop* a = cfs_loop(r, 1, 3);
    IPS_BuildLoopTables(r);
    EXPECT_EXIT(IPS_AddIPSOnlyVars(a), ::testing::ExitedWithCode(11), "") << "first pass";
    ParVarInfo met{}, keyless{}, plain{};
    IP_Object ip{};
    met.var_type = keyless.var_type = REDUCTION_SUM;
    plain.var_type = PRIVATE;
    IPS_ParVarGroup* sums = IPS_NewParVarGroupOfLoop(a, REDUCTION_SUM);
    IPS_ParVarGroup* privates = IPS_NewParVarGroupOfLoop(a, PRIVATE);
    IPS_NewParVarInfo(&met, a, sums)->IPObject = &ip; /* met by the new analysis */
    IPS_NewParVarInfo(&keyless, a, sums)->flags = 0;
    IPS_ParVarInfo* p = IPS_NewParVarInfo(&plain, a, privates);
    p->IPObject = &ip;
    p->flags = 0; /* no value to carry in or out */
    Par_IpsPass = PAR_IPS_PPT;
    IPS_AddIPSOnlyVars(a);
    EXPECT_EQ(Par_LoopInfo(a)->variables, nullptr);
}

} // namespace
