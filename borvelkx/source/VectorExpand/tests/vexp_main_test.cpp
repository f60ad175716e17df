/* The vector expansion's phase driver: which functions it walks, the order in
 * which the passes see blocks and statements while they insert and split, the
 * dump file across the functions of a unit, and constant values. */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BBlock/tests/ir_fixture.h"
#include "Dict/dict_builders.h"
#include "VectorExpand/vexp_entry.h"
#include "VectorExpand/vexp_services.h"

namespace {

std::vector<int> pass1_blocks;
std::vector<ILNode*> pass2_stmts;
ILNode* split_before = nullptr; /* pass 1 splits its block before this statement */
ILNode* insert_around = nullptr; /* pass 2 inserts before and after this one */
bool work_section_seen = false;

ILNode* NewAssign()
{
    return IrFixture::binary(IL_ASSIGN, IrFixture::leaf(IL_TEMP), IrFixture::leaf(IL_TEMP));
}

void RecordBlock(BBlock* b)
{
    pass1_blocks.push_back(b->Number);
    work_section_seen = VectorExpandPhaseWork && VectorExpandLineCache;
    if (split_before && IL_GetBBlockOfNode(split_before) == b) {
        BBlock_Split(b, split_before);
        split_before = nullptr;
    }
}

void RecordStmt(ILNode* s)
{
    pass2_stmts.push_back(s);
    if (s == insert_around) {
        BBlock* b = IL_GetBBlockOfNode(s);
        BBlock_InsertStmt(s, NewAssign(), b, 1);
        BBlock_InsertStmt(s, NewAssign(), b, 0);
    }
}

const VexpPasses recording{RecordBlock, RecordStmt};

struct VexpMain : IrFixture {
    BBlock* body = nullptr;
    ILNode *s1 = nullptr, *s2 = nullptr, *s3 = nullptr;
    char dir[64] = "/tmp/vexp_main_XXXXXX";
    std::string old_dir;

    void SetUp() override
    {
        IrFixture::SetUp();
        body = BBlock_InsertOnEdge(pro, epi);
        for (ILNode** s : {&s1, &s2, &s3}) {
            *s = NewAssign();
            BBlock_InsertStmt(nullptr, *s, body, 0);
        }
        func.Flags1 |= FR1_USES_ARRAYS;
        pass1_blocks.clear();
        pass2_stmts.clear();
        split_before = insert_around = nullptr;
        work_section_seen = false;
        opt_vexp_ignore = opt_vexp_nopass2 = opt_vexp_dump = 0;
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        old_dir = cwd;
        ASSERT_TRUE(mkdtemp(dir));
        ASSERT_EQ(chdir(dir), 0);
    }
    void TearDown() override
    {
        opt_vexp_ignore = opt_vexp_nopass2 = opt_vexp_dump = 0;
        first_function_pending = 0;
        std::remove("Vec_DUMP");
        EXPECT_EQ(chdir(old_dir.c_str()), 0);
        rmdir(dir);
        IrFixture::TearDown();
    }
    static std::string dump_text()
    {
        std::ifstream in("Vec_DUMP");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static size_t count(const std::string& text, const std::string& word)
    {
        size_t n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++n;
        return n;
    }
};

TEST_F(VexpMain, WalksEveryBlockAndStatementOnceWhileTheyChange)
{
    split_before = s3;     /* pass 1 on the body makes a block that comes next */
    insert_around = s1;    /* what pass 2 inserts next to s1 is not visited */
    const std::vector<int> before = chain();
    VectorExpand_Run(recording);
    std::vector<int> expected = before;
    const int made = chain()[3];
    expected.insert(expected.begin() + 3, made);
    EXPECT_EQ(pass1_blocks, expected);
    EXPECT_EQ(pass2_stmts, (std::vector<ILNode*>{s1, s2, s3}));
    EXPECT_EQ(IL_ListLength(body->Stmt), 4); /* s1 with its two neighbours, s2 */
    EXPECT_TRUE(work_section_seen);
    EXPECT_EQ(VectorExpandPhaseWork, nullptr);
    EXPECT_EQ(VectorExpandLineCache, nullptr);
}

TEST_F(VexpMain, OptionsAndTheFunctionFlagDecideWhatRuns)
{
    const struct {
        const char* name;
        bool flagged, ignore, nopass2;
        size_t blocks, stmts;
    } cases[] = {
        {"flagged", true, false, false, 5, 3},
        {"nopass2", true, false, true, 5, 0},
        {"ignore", true, true, false, 0, 0},
        {"not flagged", false, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        pass1_blocks.clear();
        pass2_stmts.clear();
        func.Flags1 = c.flagged ? FR1_USES_ARRAYS : 0;
        opt_vexp_ignore = c.ignore;
        opt_vexp_nopass2 = c.nopass2;
        VectorExpand_Run(recording);
        EXPECT_EQ(pass1_blocks.size(), c.blocks) << c.name;
        EXPECT_EQ(pass2_stmts.size(), c.stmts) << c.name;
    }
}

TEST_F(VexpMain, DumpStartsWithTheUnitsFirstFunction)
{
    opt_vexp_dump = 1;
    DictSymbol templ{};
    func.Symbol = Dict_NewSymbol(&templ);
    func.Symbol->Ident = Dict_NewIdent("vexp_first");
    first_function_pending = 1;
    VectorExpand_Run(recording);
    /* the second function is not flagged: its text is written all the same */
    func.Flags1 = 0;
    func.Symbol->Ident = Dict_NewIdent("vexp_second");
    first_function_pending = 0;
    VectorExpand_Run(recording);
    std::string text = dump_text();
    const size_t first = text.find("vexp_first"), second = text.find("vexp_second");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    /* a new unit writes the file afresh */
    first_function_pending = 1;
    func.Symbol->Ident = Dict_NewIdent("vexp_third");
    VectorExpand_Run(recording);
    text = dump_text();
    EXPECT_EQ(count(text, "vexp_first") + count(text, "vexp_second"), 0u);
    EXPECT_NE(text.find("vexp_third"), std::string::npos);
}

TEST_F(VexpMain, ConstValueOfEachLength)
{
    const struct {
        int32_t code;
        uint32_t low, high;
        int32_t value;
    } cases[] = {
        {ATTR_SIGNED_INT_1, 0xFF, 0, -1},
        {ATTR_UNSIGNED_INT_1, 0xFF, 0, 255},
        {ATTR_SIGNED_INT_2, 0x8000, 0, -32768},
        {ATTR_UNSIGNED_INT_2, 0xFFFF, 0, 65535},
        {ATTR_SIGNED_INT_4, 0xFFFFFFFFu, 0xFFFFFFFFu, -1},
        {ATTR_SIGNED_INT_8, 5, 1, 5}, /* 2^32 + 5: the low word */
        {ATTR_UNSIGNED_INT_8, 0x80000000u, 0, (int32_t)0x80000000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VectorExpand_ConstValue(Dict_LookupIntConst(c.code, c.low, c.high)), c.value)
            << Attr_CodeName(c.code) << " " << c.low;
    Csym* odd = Dict_LookupIntConst(ATTR_SIGNED_INT_4, 1, 0);
    Csym copy = *odd;
    copy.ByteSize = 3;
    EXPECT_DEATH(VectorExpand_ConstValue(&copy), "");
}

} // namespace
