#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "MilGen/cif_unit.h"
#include "Parallelize/par_entry.h"
#include "Parallelize/stf.h"
#include "par_fixture.h"

namespace {

TEST(StfFileName, DirectoryPartIsCutAtEitherSeparator)
{
    struct Case {
        const char* source;
        const char* name;
    } cases[] = {
        {"t.c", "t.c.stf"},
        {"src/t.c", "t.c.stf"},
        {"/a/b/t.c", "t.c.stf"},
        {"a\\b\\t.c", "t.c.stf"},
        {"a/b\\c/t.c", "t.c.stf"},
        {"a\\b/t.c", "t.c.stf"},
        {"", ".stf"},
    };
    for (const Case& c : cases) {
        char name[64];
        Par_StfFileName(c.source, name, sizeof name);
        EXPECT_STREQ(name, c.name) << c.source;
    }
}

TEST(StfWord, LittleEndianWhateverTheValue)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    Par_StfPutWord(f, 0x01020304);
    Par_StfPutWord(f, -2);
    std::rewind(f);
    unsigned char b[8] = {};
    ASSERT_EQ(std::fread(b, 1, 8, f), 8u);
    std::fclose(f);
    const unsigned char expected[8] = {4, 3, 2, 1, 0xfe, 0xff, 0xff, 0xff};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b[i], expected[i]) << "byte " << i;
}

struct StfTest : ParFixture {
    Scope scope{};
    Scope* saved_scope = nullptr;
    const char* saved_source = nullptr;
    uint32_t* saved_positions = nullptr;
    CifFileInfo* saved_info = nullptr;
    CifFileInfo info{};
    /* statement n is at line 10 * n */
    uint32_t positions[2 * 8] = {};
    int32_t saved_put_stf = 0;
    char dir[64] = "/tmp/stf_testXXXXXX";
    std::string old_cwd;
    Loop* root = nullptr;

    void SetUp() override
    {
        ParFixture::SetUp();
        saved_scope = current_scope;
        current_scope = &scope;
        saved_source = UnitSourceName;
        UnitSourceName = "src/t.c";
        saved_positions = StatementPositionTable;
        saved_info = MilGen_FileInfo;
        for (uint32_t n = 1; n < 8; ++n)
            positions[2 * n] = (10 * n) << 8;
        info.NumOfStmts = 8;
        StatementPositionTable = positions;
        MilGen_FileInfo = &info;
        saved_put_stf = opt_par_put_stf;
        opt_par_put_stf = 1;
        ASSERT_NE(mkdtemp(dir), nullptr);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        ASSERT_EQ(chdir(dir), 0);
        root = loop();
        root->LoopFlags |= LOOP_IS_DUMMY_LOOP;
        scope.RootLoop = root;
    }
    void TearDown() override
    {
        Par_StfEndUnit();
        std::remove("t.c.stf");
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        rmdir(dir);
        opt_par_put_stf = saved_put_stf;
        StatementPositionTable = saved_positions;
        MilGen_FileInfo = saved_info;
        UnitSourceName = saved_source;
        current_scope = saved_scope;
        ParFixture::TearDown();
    }
    Loop* at(Loop* parent, int32_t statement)
    {
        Loop* l = loop(parent);
        l->StatementNum = statement;
        return l;
    }
    static void create_empty(void) { std::fclose(std::fopen("t.c.stf", "wb")); }
    static std::vector<int32_t> words(void)
    {
        std::ifstream in("t.c.stf", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int32_t> w;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            uint32_t v = 0;
            for (int k = 3; k >= 0; --k)
                v = v << 8 | (unsigned char)bytes[i + k];
            w.push_back((int32_t)v);
        }
        return w;
    }
};

/* kind, length, identifier word, line, end line, depth, label */
std::vector<int32_t> loop_record(int32_t id, int32_t line, int32_t depth)
{
    return {STF_KIND_LOOP, 20, id << 16, line, 0, depth, 0};
}

std::vector<int32_t> concat(std::initializer_list<std::vector<int32_t>> parts)
{
    std::vector<int32_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(StfTest, LoopsOfEachScopeFollowTheHeaderParentsFirst)
{
    Loop* outer = at(root, 1);
    Loop* inner = at(outer, 2);
    at(root, 0); /* no line: no record */
    Loop* second = at(root, 3);
    create_empty();
    Par_StfBegin();
    EXPECT_EQ(inner->StfIdWord, 2u << 16);
    EXPECT_EQ(root->StfIdWord, 0u);
    /* the next scope of the unit goes on counting */
    Loop* other = at(nullptr, 4);
    Loop* other_root = loop();
    other_root->LoopFlags |= LOOP_IS_DUMMY_LOOP;
    other_root->FirstChildLoop = other;
    scope.RootLoop = other_root;
    Par_StfBegin();
    const std::vector<int32_t> open = words();
    Par_StfEndUnit();
    EXPECT_EQ(outer->StfIdWord, 1u << 16);
    EXPECT_EQ(second->StfIdWord, 3u << 16);
    const auto records = concat({loop_record(1, 10, 2), loop_record(2, 20, 1), loop_record(3, 30, 1),
                                 loop_record(4, 40, 1)});
    EXPECT_EQ(open, concat({{STF_KIND_HEADER, 4, 0}, records})) << "before the unit ends";
    EXPECT_EQ(words(), concat({{STF_KIND_HEADER, 4, 4}, records})) << "after the unit ends";
}

TEST_F(StfTest, EachUnitAppendsItsOwnRunCountedFromOne)
{
    at(root, 1);
    at(root, 2);
    create_empty();
    for (int unit = 0; unit < 2; ++unit) {
        Par_StfBegin();
        Par_StfEndUnit();
    }
    const auto run = concat({{STF_KIND_HEADER, 4, 2}, loop_record(1, 10, 1), loop_record(2, 20, 1)});
    EXPECT_EQ(words(), concat({run, run}));
}

TEST_F(StfTest, NothingIsWrittenOffOrForAParallelFunction)
{
    at(root, 1);
    create_empty();
    struct Case {
        const char* name;
        int32_t put_stf;
        int32_t is_parallel;
    } cases[] = {{"option off", 0, 0}, {"parallel function", 1, 1}};
    for (const Case& c : cases) {
        opt_par_put_stf = c.put_stf;
        func.IsParallelFunction = c.is_parallel;
        Par_StfBegin();
        Par_StfVectorResults();
        Par_StfEndUnit();
        EXPECT_TRUE(words().empty()) << c.name;
    }
    func.IsParallelFunction = 0;
}

TEST_F(StfTest, MissingFileIsReportedOnceAndNotCreated)
{
    at(root, 1);
    testing::internal::CaptureStderr();
    Par_StfBegin();
    Par_StfBegin();
    Par_StfEndUnit();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("STF"), std::string::npos);
    EXPECT_EQ(err.find("STF"), err.rfind("STF")) << "reported once per unit";
    EXPECT_EQ(std::fopen("t.c.stf", "rb"), nullptr);
}

TEST_F(StfTest, NestDepthCountsTheDeepestInnerChain)
{
    Loop* a = at(root, 1);
    Loop* b = at(a, 2);
    at(a, 3);
    Loop* d = at(b, 4);
    EXPECT_EQ(Par_StfNestDepth(d), 1);
    EXPECT_EQ(Par_StfNestDepth(b), 2);
    EXPECT_EQ(Par_StfNestDepth(a), 3);
}

} // namespace
