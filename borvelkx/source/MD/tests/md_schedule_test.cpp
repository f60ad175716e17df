/* Class tables, reservation tables, resource units and latencies of the KX
 * model families. */
#include "MD/tests/md_builder.h"

namespace {

// Builds the small statements that the tests pass to the scheduler queries. Register numbers are
// mostly fixed, while the object numbers are parameters, because the KXG latencies below depend on
// whether two operands carry the same object.
struct MdScheduleTest : MdFixture {
    ILNode* add(int dest = 3, int object = 0) { return assign(optreg(dest, object), op(IL_INT_ADD, {optreg(4), optreg(5)})); }
    ILNode* copy() { return assign(optreg(3), op(IL_INT_COPY, {optreg(4)})); }
    ILNode* load(int dest, int dest_object, int base_object)
    {
        // The base is register 6 in each load, so a load that defines register 3 can be tied to
        // the base of another one through the object number alone.
        return assign(optreg(dest, dest_object), memory(IL_LOAD, ATTR_KIND_INTEGER, optreg(6, base_object), imm(0)));
    }
    ILNode* store(int data_object, int64_t disp = 0)
    {
        // The memory operand is the destination and register 3 is the data being stored, so
        // data_object names the object of a value the store reads.
        return assign(memory(IL_STORE, ATTR_KIND_INTEGER, optreg(6), imm(disp)), optreg(3, data_object));
    }
};

TEST_F(MdScheduleTest, ClassTableRowsOfEachFamily)
{
    // Each row lists the eight words in the order issue group, unused flag, pattern, final, write,
    // result, read and last read stage. Class 0 is all zeros, and that is why the well-formedness
    // test below starts at class 1.
    const struct {
        const char* value;
        int instr_class;
        MD_InstrClassInfo row;
    } cases[] = {
        {"kxa", 1, {4, 1, 7, 5, 2, 3, 2, 2}},      {"kxe", 1, {4, 1, 7, 5, 2, 3, 2, 2}},
        {"kxg", 1, {4, 1, 7, 7, 6, 5, 3, 3}},      {"kxm", 1, {4, 1, 7, 5, 2, 3, 2, 2}},
        {"kxa", 38, {2, 1, 1, 3, 2, 2, 2, 2}},     {"kxe", 38, {2, 1, 1, 5, 2, 2, 2, 2}},
        {"kxgl", 38, {2, 1, 1, 7, 6, 4, 4, 4}},    {"kxmfpu", 38, {2, 1, 1, 5, 2, 2, 2, 2}},
        {"kxa", 39, {2, 1, 48, 9, 2, 5, 2, 2}},    {"kxe", 39, {2, 1, 48, 8, 2, 5, 2, 2}},
        {"kxgldsp", 39, {2, 1, 48, 7, 6, 6, 4, 4}}, {"kxm", 39, {2, 1, 48, 8, 2, 3, 2, 2}},
        {"kxa", 47, {1, 1, 5, 3, 2, 2, 2, 2}},     {"kxe", 47, {1, 1, 5, 5, 2, 2, 2, 2}},
        {"kxg", 47, {1, 1, 5, 7, 6, 4, 3, 3}},     {"kxm", 47, {1, 1, 5, 5, 2, 2, 2, 2}},
        {"kxa", 80, {5, 1, 60, 26, 2, 26, 3, 2}},  {"kxg", 80, {5, 1, 60, 45, 40, 40, 4, 4}},
        {"kxe", 91, {5, 0, 55, 12, 2, 12, 2, 2}},  {"kxg", 91, {5, 0, 55, 28, 24, 24, 4, 4}},
        {"kxa", 123, {1, 1, 2, 5, 4, 4, 4, 4}},    {"kxg", 123, {1, 1, 2, 9, 8, 6, 6, 6}},
        {"kxbdsp", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        model(c.value);
        const MD_InstrClassInfo& r = MD_CurrentClassTable()[c.instr_class];
        // Both arrays must name the members in the same order, since they are compared by index. A
        // failure counts words from 1: "kxg class 1 word 4" points to final_stage, expected to be
        // 7.
        const int got[8] = {r.issue_group, r.unused_flag, r.pattern, r.final_stage,
                            r.write_stage, r.result_stage, r.read_stage, r.last_read_stage};
        const int want[8] = {c.row.issue_group, c.row.unused_flag, c.row.pattern, c.row.final_stage,
                             c.row.write_stage, c.row.result_stage, c.row.read_stage, c.row.last_read_stage};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], want[i]) << c.value << " class " << c.instr_class << " word " << i + 1;
    }
}

TEST_F(MdScheduleTest, EveryKxModelHasWellFormedTables)
{
    for (const char* value : {"kxa", "kxb", "kxbf", "kxbdsp", "kxd", "kxddsp", "kxe", "kxgl", "kxgldsp", "kxg",
                              "kxm", "kxmfpu"}) {
        // The expectations below print no model of their own, so the trace is what ties a failure
        // to one of the twelve values.
        SCOPED_TRACE(value);
        model(value);
        const MD_InstrClassInfo* table = MD_CurrentClassTable();
        for (int c = 1; c < MD_CLASS_COUNT; ++c) {
            EXPECT_GE(table[c].issue_group, 1);
            EXPECT_LE(table[c].issue_group, 6);
            // The pattern is used as a row index into the reservation tables, so a class with a
            // number outside 0 to MD_PATTERN_COUNT - 1 would select a row that does not exist.
            EXPECT_GE(table[c].pattern, 0);
            EXPECT_LT(table[c].pattern, MD_PATTERN_COUNT);
            // Class 91 is the one exception, matching the two class 91 rows with a 0 in second
            // place in the test above.
            EXPECT_EQ(table[c].unused_flag, c == 91 ? 0 : 1);
        }
        for (int p = 0; p < MD_PATTERN_COUNT; ++p)
            for (int cycle = 0; cycle < MD_CYCLE_COUNT; ++cycle)
                for (const MD_ResourceEntry* e = MD_ResourceCell(p, cycle); e->resource; ++e) {
                    EXPECT_LE(e->resource, 57);
                    EXPECT_TRUE(e->value == 1 || e->value == 2);
                }
    }
}

TEST_F(MdScheduleTest, ReservationCellsAndResourceEntries)
{
    model("kxa");
    ILNode* s = add();
    // The first three cases are the reservations of the add: resource 1 in cycle 0, 3 in cycle 1
    // and 4 in cycle 2. The others ask for a resource in a cycle that does not hold it and expect
    // 0 rather than an error, up to cycle 44, the last one accepted.
    const struct {
        int cycle, resource, value;
    } cases[] = {{0, 1, 1}, {1, 3, 1}, {2, 4, 1}, {1, 1, 0}, {3, 4, 0}, {44, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MD_GetResourceValue(s, c.cycle, c.resource, 0, 0), c.value) << c.cycle << "/" << c.resource;
    /* the class argument wins over the statement's own class */
    EXPECT_EQ(MD_GetClassResourceEntries(s, nullptr, 0), 3);
    // Class 39 uses pattern 48 on kxa, as the class table test shows, and that row has 9 entries
    // against the 3 of the add.
    EXPECT_EQ(MD_GetClassResourceEntries(s, nullptr, 39), 9);
    // EXPECT_EXIT runs the call in a child process, so the exit with code 11 does not end the test
    // program. Cycles -1 and 45 are the nearest values on either side of the valid range.
    EXPECT_EXIT(MD_GetResourceValue(s, -1, 1, 0, 0), ::testing::ExitedWithCode(11), "invalid cycle\\.");
    EXPECT_EXIT(MD_GetResourceValue(s, 45, 1, 0, 0), ::testing::ExitedWithCode(11), "invalid cycle\\.");
}

TEST_F(MdScheduleTest, ResourceUnitsPerModel)
{
    // The unit count belongs to the pair of model and resource: resource 4 has two units on kxe
    // and kxm but one on kxa and kxg, while resource 2 has one on kxe and two on kxg.
    const struct {
        const char* value;
        int resource, units;
    } cases[] = {{"kxbdsp", 1, 1}, {"kxbdsp", 19, 1}, {"kxa", 4, 1},  {"kxe", 1, 2},   {"kxe", 4, 2},
                 {"kxe", 19, 2},   {"kxe", 2, 1},     {"kxgl", 12, 2}, {"kxg", 2, 2},  {"kxg", 4, 1},
                 {"kxm", 4, 2},    {"kxmfpu", 11, 1}};
    for (const auto& c : cases) {
        model(c.value);
        EXPECT_EQ(MD_GetResourceUsage(c.resource), c.units) << c.value << " " << c.resource;
    }
    // Choosing one of these models succeeds; the error comes from the first query that needs KX
    // tables, so model() stays outside the exit checks.
    for (const char* value : {"601", "marlow"}) {
        model(value);
        EXPECT_EXIT(MD_GetResourceUsage(1), ::testing::ExitedWithCode(11), "invalid machine\\.");
        EXPECT_EXIT(MD_InstallModelTables(), ::testing::ExitedWithCode(11), "invalid machine model");
    }
}

TEST_F(MdScheduleTest, LatencyByFamily)
{
    const struct {
        const char* what;
        const char* value;
        int a_stmt, b_stmt; /* 0 add, 1 copy, 2 load, 3 store */
        // The dependence is stated by the caller and not found in the operands: the load defines
        // register 3 while the add reads 4 and 5, yet MD_DEP_FLOW still yields the load delay of
        // 2. When MD_DEP_ANTI is set as well, the shorter anti latency is expected, 1 instead of 2
        // on kxa.
        int kind, expected;
    } cases[] = {
        {"scalar, no dependence", "kxa", 0, 0, 0, 1},
        {"scalar load to add", "kxa", 2, 0, MD_DEP_FLOW, 2},
        {"scalar anti", "kxa", 2, 0, MD_DEP_FLOW | MD_DEP_ANTI, 1},
        {"dsp family as scalar", "kxbdsp", 2, 0, MD_DEP_FLOW, 2},
        {"dual issue, copy feeds anything", "kxe", 1, 0, MD_DEP_FLOW, 0},
        {"dual issue, two adds", "kxe", 0, 0, 0, 1},
        {"dual issue, copy pairs with add", "kxe", 1, 0, 0, 0},
        {"dual issue, load to add", "kxe", 2, 0, MD_DEP_FLOW, 2},
        {"kxg store to load", "kxg", 3, 2, MD_DEP_FLOW, 2},
        {"kxg store to load, anti decides", "kxg", 3, 2, MD_DEP_FLOW | MD_DEP_ANTI, 0},
        {"kxg output", "kxg", 2, 0, MD_DEP_OUTPUT, 0},
        {"kxm no dependence", "kxm", 0, 0, 0, 0},
        {"kxm copy", "kxm", 1, 0, MD_DEP_FLOW, 0},
        {"kxm store to load", "kxmfpu", 3, 2, MD_DEP_FLOW, 2},
        {"kxm load to add", "kxm", 2, 0, MD_DEP_FLOW, 2},
    };
    for (const auto& c : cases) {
        model(c.value);
        auto build = [&](int which) -> ILNode* {
            switch (which) {
            case 0: return add();
            case 1: return copy();
            case 2: return load(3, 0, 0);
            default: return store(0);
            }
        };
        // The first statement is the earlier one and the second the one that waits for it. An
        // expected 0 means that both may start in the same cycle.
        EXPECT_EQ(MD_GetLatency(build(c.a_stmt), build(c.b_stmt), c.kind), c.expected) << c.what;
    }
}

TEST_F(MdScheduleTest, KxgLatencyFollowsTheDefinedRegister)
{
    model("kxg");
    /* a load that defines the base of the next load waits for the address stage */
    EXPECT_EQ(MD_GetLatency(load(3, 1, 0), load(4, 0, 1), MD_DEP_FLOW), 5);
    // Same registers as above, but the base now carries object 2 while the load defines object 1,
    // so the ordinary load delay of 3 applies instead of 5.
    EXPECT_EQ(MD_GetLatency(load(3, 1, 0), load(4, 0, 2), MD_DEP_FLOW), 3);
    /* a store takes its data late: an add that defines the stored register costs
     * result - final stage, below zero here, while an unrelated add is an ordinary
     * flow dependence */
    EXPECT_EQ(MD_GetLatency(add(3, 1), store(1), MD_DEP_FLOW), 0);
    // The register number is 3 on both sides, just as in the case before; the differing objects 1
    // and 2 alone make this add unrelated to the stored value.
    EXPECT_EQ(MD_GetLatency(add(3, 1), store(2), MD_DEP_FLOW), 1);
}

TEST_F(MdScheduleTest, LatencyOnOtherFamiliesIsInternalError)
{
    model("604");
    // The statements are valid and the model is not, so the error shows that the query rejects the
    // family instead of falling back to some default latency.
    EXPECT_EXIT(MD_GetLatency(add(), add(), MD_DEP_FLOW), ::testing::ExitedWithCode(11), "invalid machine model");
}

} // namespace
