/* The resource entries of the instruction classes, checked against copies of
 * the reservation rows and the per-set summary that the design gives. */
#include <set>
#include <sstream>

#include <algorithm>
#include <vector>

#include "MD/md_neighbours.h"
#include "MD/tests/md_builder.h"

namespace {

struct MdResourceEntryTest : MdFixture {
    void TearDown() override
    {
        Lopt_AfterGRA = 0;
        MdFixture::TearDown();
    }
    /* "1, 3, 18-24" -> {1, 3, 18, ..., 24} */
    static std::set<int> Parse(const char* text)
    {
        std::set<int> out;
        std::stringstream in(text);
        std::string item;
        while (std::getline(in, item, ',')) {
            int a = 0, b = 0;
            if (std::sscanf(item.c_str(), " %d-%d", &a, &b) == 2)
                for (int i = a; i <= b; ++i)
                    out.insert(i);
            else if (std::sscanf(item.c_str(), " %d", &a) == 1)
                out.insert(a);
        }
        return out;
    }
};

TEST_F(MdResourceEntryTest, EverySetAgreesWithItsSummary)
{
    struct Summary { const char* model; const char* value1; const char* value2; int rows; int highest; };
    static const Summary sets[] = {
        {"kxa", "1, 3, 4, 18, 19, 20, 40, 46, 52, 54, 55, 57", "1, 3, 4, 19, 52", 60, 8},
        {"kxb", "1, 3, 4, 18-24, 34, 40, 46, 52, 54, 55, 57", "1, 3, 4, 19, 52", 56, 24},
        {"kxd", "1, 3, 4, 10, 16, 18, 19, 20, 40, 46, 52, 54, 55, 57", "1, 3, 4, 13, 14, 19, 52", 58, 7},
        {"kxe", "1, 3, 4, 5, 10, 14, 16, 18, 19, 21-24, 34, 40, 46, 52, 54, 55, 57", "1, 3, 4, 13, 14, 19, 22, 52",
         60, 25},
        {"kxgl", "1-5, 7-19, 22-34, 36-55, 57", "1, 2, 3, 5, 13, 14, 17, 18, 19, 36, 42, 48-55", 60, 44},
        {"kxm", "1, 3, 4, 5, 10, 12, 13, 14, 16, 18-24, 34, 57", "3, 12, 14", 58, 37},
    };
    for (const Summary& s : sets) {
        model(s.model);
        const MD_InstrClassInfo* classes = MD_CurrentClassTable();
        std::set<int> rows;
        for (int c = 1; c < MD_CLASS_COUNT; ++c)
            if (classes[c].pattern)
                rows.insert(classes[c].pattern);
        std::set<int> value1, value2;
        int highest = -1;
        for (int row : rows)
            for (int cycle = 0; cycle < MD_CYCLE_COUNT; ++cycle) {
                const MD_ResourceEntry* list = MD_ResourceCell(row, cycle);
                for (int i = 0; i < MD_CELL_PAIRS && list[i].resource; ++i) {
                    (list[i].value == 2 ? value2 : value1).insert(list[i].resource);
                    highest = std::max(highest, cycle);
                    EXPECT_TRUE(list[i].value == 1 || list[i].value == 2) << s.model;
                    EXPECT_LT(i, 8) << s.model << " row " << row << " cycle " << cycle;
                }
            }
        EXPECT_EQ(value1, Parse(s.value1)) << s.model;
        EXPECT_EQ(value2, Parse(s.value2)) << s.model;
        EXPECT_EQ((int)rows.size(), s.rows) << s.model;
        EXPECT_EQ(highest, s.highest) << s.model;
    }
}

/* Rows of set D (kxe) as (cycle: resource/value, ...), with the classes that use them. */
TEST_F(MdResourceEntryTest, KxeRowsAreTheGivenOnes)
{
    struct Row { int row; const char* classes; const char* entries; };
    static const Row rows[] = {
        {7, "1, 2, 3, 7, 8, 12, 13, 15, 21, 22, 26, 27, 30, 31, 32, 53, 55, 65, 94, 101",
         "0: 1/1; 1: 3/2; 2: 4/1; 3: 18/1, 14/2; 4: 19/1"},
        {1, "38, 45, 48-52, 54, 58, 64, 83, 102, 121, 122, 126-130", "0: 1/1; 1: 3/2; 2: 4/1; 3: 16/1, 14/2; 4: 19/1"},
        {37, "69, 99", "0: 1/1; 1: 3/1, 57/1; 2: 4/1, 3/1; 3: 16/1, 5/1, 14/1; 4: 19/1, 5/1"},
        {52, "77, 79, 82, 87, 89, 93, 107, 108", "0: 1/1; 1: 3/2; 2: 22/1; 3: 23/1, 14/2; 4: 34/1"},
        {60, "80",
         "0: 1/1; 1: 3/2; 2: 22/1, 24/1; 3: 23/1, 24/1, 14/2; 4: 34/1, 24/1; 5-20: 24/1; 21: 24/1, 22/1; "
         "22: 24/1, 23/1, 22/1; 23: 34/1, 23/1, 22/1; 24: 34/1, 23/1; 25: 34/1"},
        {64, "100", "0: 1/1"},
    };
    model("kxe");
    const MD_InstrClassInfo* classes = MD_CurrentClassTable();
    for (const Row& r : rows) {
        for (int c : Parse(r.classes))
            EXPECT_EQ(classes[c].pattern, r.row) << "class " << c;
        /* expand the entries text into cycle -> list */
        std::vector<std::vector<std::pair<int, int>>> want(MD_CYCLE_COUNT);
        std::stringstream in(r.entries);
        std::string group;
        while (std::getline(in, group, ';')) {
            const size_t colon = group.find(':');
            int first = 0, last = 0;
            if (std::sscanf(group.c_str(), " %d-%d", &first, &last) != 2)
                last = first = std::atoi(group.c_str());
            std::stringstream pairs(group.substr(colon + 1));
            std::string pair;
            std::vector<std::pair<int, int>> list;
            while (std::getline(pairs, pair, ',')) {
                int res = 0, val = 0;
                std::sscanf(pair.c_str(), " %d/%d", &res, &val);
                list.push_back({res, val});
            }
            for (int cycle = first; cycle <= last; ++cycle)
                want[cycle] = list;
        }
        const int any_class = *Parse(r.classes).begin();
        for (int cycle = 0; cycle < MD_CYCLE_COUNT; ++cycle) {
            std::vector<std::pair<int, int>> have;
            for (int slot = 0;; ++slot) {
                const MD_ResourceEntry* list = MD_ResourceCell(r.row, cycle);
                if (slot >= MD_CELL_PAIRS || !list[slot].resource)
                    break;
                have.push_back({list[slot].resource, list[slot].value});
            }
            EXPECT_EQ(have, want[cycle]) << "row " << r.row << " cycle " << cycle;
            for (const auto& [res, val] : want[cycle])
                EXPECT_EQ(MD_GetClassResourceValue(nullptr, cycle, res, 0, any_class), val);
        }
    }
    EXPECT_EQ(MD_GetClassTotalCycles(nullptr, 0, 80), 26);
    EXPECT_EQ(MD_GetClassTotalCycles(nullptr, 0, 1), 5);
    EXPECT_EQ(MD_GetClassTotalCycles(nullptr, 0, 100), 5);
    EXPECT_EQ(MD_GetClassResourceValue(nullptr, 1, 3, 0, 7), 2);
    EXPECT_EQ(MD_GetClassResourceValue(nullptr, 1, 4, 0, 7), 0);
    for (int res = 1; res <= 62; ++res)
        EXPECT_EQ(MD_GetClassResourceValue(nullptr, 5, res, 0, 7), 0);
    EXPECT_EXIT(MD_GetClassResourceValue(nullptr, -1, 1, 0, 7), ::testing::ExitedWithCode(11), "invalid cycle\\.");
    // the pipeliner's use word: bit 16 for a use, its kind below
    EXPECT_EQ(MD_GetClassResourceUse(nullptr, 1, 3, 7), 0x10002);
    EXPECT_EQ(MD_GetClassResourceUse(nullptr, 1, 4, 7), 0);
    EXPECT_EQ(MD_GetClassResourceUse(nullptr, 5, 3, 7), 0);
    // no stage description: success, an empty handle, no stages and no use
    MD_StageRecord* handle = nullptr;
    EXPECT_EQ(MD_GetStageInfo(nullptr, &handle), 1);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(MD_GetStageTotalCycles(&handle), 0);
    EXPECT_EQ(MD_GetStageResourceUsage(&handle, 1, 3, 0), 0);
}

TEST_F(MdResourceEntryTest, PreservedRegisterWriteTakesResource57AfterAllocation)
{
    model("kxe");
    /* a class whose row lists one entry at cycle 0: row 64 (class 100) */
    struct Case { int after_gra; int kind; int reg; bool extra; };
    static const Case cases[] = {
        {1, IL_OPT_REG, LILREG_R8, true}, {0, IL_OPT_REG, LILREG_R8, false},
        {1, IL_REG, LILREG_R8, false},    {1, IL_OPT_REG, LILREG_R1, false},
    };
    for (const Case& c : cases) {
        Lopt_AfterGRA = c.after_gra;
        ILNode* dest = c.kind == IL_OPT_REG ? optreg(c.reg) : reg(c.reg);
        ILNode* s = assign(dest, op(IL_INT_COPY, {reg(LILREG_R1)}));
        const int32_t cls = MD_ClassOfLilStatement(s);
        const MD_ResourceEntry* list = MD_ResourceCell(MD_CurrentClassTable()[cls].pattern, 0);
        int n = 0;
        while (list[n].resource)
            ++n;
        std::vector<std::pair<int, int>> have;
        for (int slot = 0;; ++slot) {
            const MD_ResourceEntry e = MD_GetClassResourceEntry(s, 0, slot);
            if (!e.resource)
                break;
            have.push_back({e.resource, e.value});
        }
        ASSERT_EQ((int)have.size(), n + (c.extra ? 1 : 0)) << c.reg << " after " << c.after_gra;
        if (c.extra) {
            EXPECT_EQ(have.back(), std::make_pair(57, 1));
        }
    }
}

TEST_F(MdResourceEntryTest, StageAccessorsWithoutRecords)
{
    MD_StageEntry e1{4, 5, -2};
    MD_StageEntry* entries[] = {&e1};
    MD_Stage stage{entries, 1};
    MD_StageRecord record{&stage, 1};
    MD_StageRecord* handle = &record;
    EXPECT_EQ(MD_GetStageCount(&handle), 1);
    EXPECT_EQ(MD_GetStageEntryStatus(&handle, 1, 4, 5), (int32_t)0xFFFFFFFE | 0x10000);
    EXPECT_EQ(MD_GetStageEntryStatus(&handle, 1, 4, 6), 0);
    EXPECT_EQ(MD_GetStageEntryStatus(&handle, 2, 4, 5), 0);
    MD_StageRecord* none = nullptr;
    EXPECT_EQ(MD_AlwaysTrue(&none), 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(MD_GetStageCount(&none), 0);
}

} // namespace
