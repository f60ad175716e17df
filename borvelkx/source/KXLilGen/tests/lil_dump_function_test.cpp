/* The LIL dump of a whole function: its attribute line, the block order in
 * and outside a scope, the block marks, the statement prefixes, the
 * statement-tree file and the option listing after the function. */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/tests/lil_dump_text.h"
#include "MD/md_lil_fields.h"
#include "MilGen/cif_unit.h"

namespace {

// Checks the text that the LIL dumpers print, comparing it with exact strings built from a small
// function of start, prologue, epilogue and end blocks. SetUp names the function "main" and gives
// every block a trip count that prints nothing; the tests then change flags, statements or scope
// and dump again. Text captures what a dumper writes to a FILE, and Dump applies it to the whole
// function. The dumpers read global options and pointers, so each test undoes what it points at
// local data, and TearDown resets the shared options.
struct LilDumpFunctionTest : IrFixture {
    // Raw storage for an identifier whose text follows its header. The eight extra bytes hold the
    // name, and the alignment makes the cast to DictIdent valid.
    alignas(8) unsigned char ident[sizeof(DictIdent) + 8] = {};
    DictSymbol symbol{};
    void SetUp() override
    {
        IrFixture::SetUp();
        opt_lilgen_dump_attr = 1;
        auto* id = reinterpret_cast<DictIdent*>(ident);
        // The length delimits the name; "main" is copied without its terminator.
        id->length = 4;
        std::memcpy(id->text, "main", 4);
        symbol.Ident = id;
        func.Symbol = &symbol;
        // A count of -1 suppresses the count comment that 0 would print, as the block-mark test
        // shows, so the expected block texts can leave it out.
        for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
            b->TripCount = -1.0f;
    }
    void TearDown() override
    {
        // These options are globals and would otherwise change the dumps of the tests that follow.
        opt_lilgen_stmtdump = opt_lilgen_kxc_dump_lilgen_option = opt_lopt_line_no_dump = 0;
        opt_lopt_dfn_dump = 1;
        current_scope = nullptr;
        // The symbol is a member of this fixture, so the function must not keep pointing at it.
        func.Symbol = nullptr;
        IrFixture::TearDown();
    }
    std::string Dump() { return Text([&](FILE* f) { LIL_DumpFunction(f, &func); }); }
    std::string Bb(const BBlock* b) { return "BB" + std::to_string(b->Number) + ":\t"; }
    /* a statement head with a return, numbered no */
    static ILNode* Statement(int32_t no)
    {
        ILNode* head = IL_NewNode(IL_LIL_STMT_HEAD);
        IL_SetWord32(head, LIL_WORD_STMT_NO, no);
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_SetOp(head, 1, ret);
        return head;
    }
};

TEST_F(LilDumpFunctionTest, AttributeLine)
{
    // The symbol's own text is taken from its dumper, which keeps this test independent of how a
    // name is printed.
    const std::string name = Text([&](FILE* f) { LIL_DumpSymbol(f, &symbol); });
    const struct {
        uint32_t attr, work, align;
        int32_t max_sp;
        const char* line;
    } cases[] = {
        {0, 0, 0, 0, "(MaxSP:0)()\n{\n"},
        {0, 0, 0, 24, "(MaxSP:24)()\n{\n"},
        {FRA_ENT | FRA_INLINE_ASM, FRW_ENDLESS | FRW_TAIL_CALL, 0, 0, "(MaxSP:0)(Ent)(Endless)(InlineAsm)(TailCall)()\n{\n"},
        {FRA_INTERRUPT, 0, 0, 0, "(MaxSP:0)(Interrupt)()\n{\n"},
        {FRA_INTERRUPT | FRA_VECT | FRA_STACK | FRA_RESBANK, 0, 0, 0, "(MaxSP:0)(Interrupt[Vect][Stack][Resbank])()\n{\n"},
        {FRA_VECT, 0, 0, 0, "(MaxSP:0)()\n{\n"}, /* the sub-flags print only for an interrupt function */
        {0, 0, 1, 0, "(MaxSP:0)(Align4=A)()\n{\n"},
        {0, 0, 2, 0, "(MaxSP:0)(Align4=L)()\n{\n"},
        {0, 0, 3, 0, "(MaxSP:0)(Align4=I)()\n{\n"},
        {0, 0, 5, 0, "(MaxSP:0)()\n{\n"},
    };
    for (const auto& c : cases) {
        func.RegAttrFlags = c.attr;
        func.RegWorkFlags = c.work;
        // The alignment code sits in Flags4 from bit 26 upward. Codes 1, 2 and 3 print A, L and I,
        // while 5 must print nothing, which shows that it is not cut down to its low bits and
        // taken for 1.
        func.Flags4 = c.align << 26;
        func.MaxSP = c.max_sp;
        const std::string out = Dump();
        // Only the beginning is compared, as the blocks follow the opening brace.
        EXPECT_EQ(out.substr(0, name.size() + std::strlen(c.line)), name + c.line) << c.line;
    }
    func.RegAttrFlags = func.RegWorkFlags = func.Flags4 = 0;
    func.MaxSP = 0;

    /* a function without blocks: the frame alone */
    BBlock* first = func.FirstBBlock;
    // The chain is detached only for this one dump and put back afterwards, since the fixture
    // still owns its blocks.
    func.FirstBBlock = nullptr;
    EXPECT_EQ(Dump(), name + "(MaxSP:0)()\n{\n\n}\n\n");
    func.FirstBBlock = first;
}

TEST_F(LilDumpFunctionTest, BlocksInChainOrDepthFirstOrder)
{
    const std::string chain_order = Dump();
    const size_t s = chain_order.find(Bb(start)), p = chain_order.find(Bb(pro)), e = chain_order.find(Bb(epi)),
                 n = chain_order.find(Bb(end));
    // The end block needs its own check: a missing one yields npos, the largest value, and would
    // satisfy e < n below. A missing earlier block makes one of the comparisons fail by itself.
    ASSERT_NE(n, std::string::npos) << chain_order;
    EXPECT_TRUE(s < p && p < e && e < n) << chain_order;
    // A block without statements still shows its unconditional successor as a goto.
    EXPECT_NE(chain_order.find(Bb(start) + "/* start */\n    (goto BB" + std::to_string(pro->Number) + ";)\n\n"),
              std::string::npos)
        << chain_order;
    EXPECT_EQ(chain_order.substr(chain_order.size() - 4), "\n}\n\n");

    /* inside a scope walk: the scope's depth-first order, END first here */
    ExtendedBBlock xs[2] = {};
    Scope scope{};
    // The depth-first list runs from END to the prologue, the reverse of the chain, so the output
    // order proves which links were followed. START is not linked and must be absent.
    scope.DFN_FirstBB = end;
    end->Ext = &xs[0];
    xs[0].DFN_Next = pro;
    pro->Ext = &xs[1];
    current_scope = &scope;
    const std::string dfn = Dump();
    EXPECT_LT(dfn.find(Bb(end)), dfn.find(Bb(pro))) << dfn;
    EXPECT_EQ(dfn.find(Bb(start)), std::string::npos) << dfn;
    /* the banner form of the scheduler prints the same blocks */
    const std::string banner = Text([&](FILE* f) { LIL_DumpScopeInDfnOrder(f, &func); });
    EXPECT_NE(banner.find("()\n{\n" + Bb(end)), std::string::npos) << banner;
    /* with dfn_dump off, the chain again */
    opt_lopt_dfn_dump = 0;
    // current_scope is still set here, so the option alone brings back the chain order.
    EXPECT_EQ(Dump(), chain_order);
    // The extensions live in a local array, so the blocks must let go of them before the test
    // returns.
    end->Ext = pro->Ext = nullptr;
}

TEST_F(LilDumpFunctionTest, BlockMarksAndStatementPrefixes)
{
    pro->Words[0] = (1u << 6) | (1u << 7) | (1u << 8);
    // The cast through uint32_t leaves the upper half zero where uintptr_t is 64 bits wide: the
    // word holds 0xFFFFFFF8, and the dump must still print it as -8.
    pro->Words[1] = (uintptr_t)(uint32_t)-8;
    pro->Words[2] = 1;
    pro->TripCount = 0.0f;
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpBBlock(f, pro); }),
              Bb(pro) + "/* count = 0 */ /* func prolog */<swi><sp:-8><TailCall><InInnerMostLoop>\n    (goto BB" +
                  std::to_string(epi->Number) + ";)\n\n");
    pro->Words[0] = pro->Words[1] = pro->Words[2] = 0;
    pro->TripCount = -1.0f;

    ILNode* list = IL_NewNode(IL_LIL_STMT_LIST);
    // Number -1 stands for a statement without a source position and must print dashes in place of
    // a line.
    IL_ListAppend(list, Statement(-1));
    IL_ListAppend(list, Statement(2));
    pro->Stmt = list;
    // Two words per statement: statement 2 has its pair at index 4. The line is stored above the
    // low eight bits, so 17u << 8 prints as 00017.
    uint32_t positions[6] = {0, 0, 0, 0, 17u << 8, 0};
    CifFileInfo info{};
    info.NumOfStmts = 3;
    // Both globals are about to point at locals, so their old values are saved and put back before
    // the next dump.
    uint32_t* saved_positions = StatementPositionTable;
    CifFileInfo* saved_info = MilGen_FileInfo;
    StatementPositionTable = positions;
    MilGen_FileInfo = &info;
    opt_lopt_line_no_dump = 1;
    const std::string lines = Text([&](FILE* f) { LIL_DumpBBlock(f, pro); });
    EXPECT_NE(lines.find("\n(-0001)[-----]:return ();\n(00002)[00017]:return ();\n"), std::string::npos) << lines;
    opt_lopt_line_no_dump = 0;
    StatementPositionTable = saved_positions;
    MilGen_FileInfo = saved_info;
    // This option switches the prefix from the source line to the statement's identity, printed as
    // a hexadecimal number.
    opt_lilgen_stmtdump = 1;
    const std::string ids = Text([&](FILE* f) { LIL_DumpBBlock(f, pro); });
    EXPECT_NE(ids.find("\n -0001 [0x"), std::string::npos) << ids;
    EXPECT_NE(ids.find("] : return ();\n"), std::string::npos) << ids;
    pro->Stmt = nullptr;
}

TEST_F(LilDumpFunctionTest, StatementTreeFileAndOptionListing)
{
    ILNode* list = IL_NewNode(IL_LIL_STMT_LIST);
    ILNode* head = Statement(5);
    IL_ListAppend(list, head);
    pro->Stmt = list;

    // The dump writes its tree files into the current directory, so the test moves into a fresh
    // one where no other files can match.
    char dir[] = "/tmp/lil_dump_functionXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(dir), 0);
    opt_lilgen_stmtdump = 1;
    opt_lilgen_kxc_dump_lilgen_option = 1;
    const std::string first = Dump();
    Dump();
    /* inside a scope with dfn_dump on, no file and the counter stays */
    Scope scope{};
    current_scope = &scope;
    Dump();
    current_scope = nullptr;
    Dump();
    /* the counter runs for the whole process: earlier tests may have moved it */
    std::string found[3];
    // The starting number is unknown, so the first three names that exist between 1 and 99 are
    // collected in ascending order.
    for (int n = 1, i = 0; n <= 99 && i < 3; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "stmtdump_%03d_main", n);
        if (access(name, F_OK) == 0)
            found[i++] = name;
    }
    std::stringstream tree;
    // The first file is read before the clean-up removes it; it belongs to the dump kept in first.
    tree << std::ifstream(found[0]).rdbuf();
    for (const std::string& name : found)
        if (!name.empty())
            std::remove(name.c_str());
    // Leaving and removing the directory comes before the checks on the files, so that a failed
    // check does not leave them behind.
    ASSERT_EQ(chdir(old), 0);
    rmdir(dir);
    pro->Stmt = nullptr;

    // This has to stop the test, because substr(9, 3) on an empty name would throw.
    ASSERT_FALSE(found[2].empty()) << "three files, one a dump outside the scope";
    // "stmtdump_" is nine characters long, so the three digits start at index 9:
    // "stmtdump_007_main" gives 7.
    const int a = std::stoi(found[0].substr(9, 3)), b = std::stoi(found[1].substr(9, 3)),
              c = std::stoi(found[2].substr(9, 3));
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1) << "the dump inside the scope took no number";
    /* the statement's identity is the same in the prefix and in the file */
    const size_t at = first.find(" 00005 [0x");
    ASSERT_NE(at, std::string::npos) << first;
    // The 22 characters are the ten of the searched prefix and twelve more of the identity, enough
    // to tie the dump line to the same node in the tree file.
    EXPECT_NE(tree.str().find(first.substr(at, 22)), std::string::npos) << tree.str();
    EXPECT_NE(tree.str().find("\nBB" + std::to_string(pro->Number) + ":\n"), std::string::npos) << tree.str();
    /* the option listing follows the closing brace */
    EXPECT_NE(first.find("\n}\n\n\nLilGen_Option_KXC_Division = "), std::string::npos) << first;
    EXPECT_NE(first.find("\nLilGen_Option_KXC_Double_2_Regs= FALSE\n"), std::string::npos) << first;
}

} // namespace

namespace {

TEST_F(LilDumpFunctionTest, CallPrintsItsLiveRegisters)
{
    opt_lilgen_kxc_dump_reg_live_range = 1; /* the option's default */
    ILNode* call = IL_NewNode(IL_MACHINE_CALL);
    // Word 0 holds the number of bits and four words of bits follow. Register 98 lands in word 1 +
    // 3, bit 2.
    uint32_t live[1 + 4] = {102, 0, 0, 0, 0};
    for (uint32_t reg : {1u, 5u, 16u, 17u, 98u})
        live[1 + reg / 32] |= 1u << (reg % 32);
    IL_SetWordPtr(call, LIL_WORD_CALL_LIVE_REGISTERS, live);
    const std::string out = Text([&](FILE* f) { LIL_DumpCall(f, call); });
    // Register numbers are one above the printed names: 1 is r0, 5 is r4 and 16 is sp. Registers
    // 17 and 98 are set but must not be listed.
    EXPECT_NE(out.find("[LiveReg: r0, r4, sp, ])"), std::string::npos) << out;
    // With only the unlisted registers set, the mark still appears, but empty.
    uint32_t bits_only[1 + 4] = {102, 1u << 17, 0, 0, 1u << (98 % 32)};
    IL_SetWordPtr(call, LIL_WORD_CALL_LIVE_REGISTERS, bits_only);
    EXPECT_NE(Text([&](FILE* f) { LIL_DumpCall(f, call); }).find("[LiveReg: ])"), std::string::npos);
    opt_lilgen_kxc_dump_reg_live_range = 0;
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpCall(f, call); }).find("LiveReg"), std::string::npos);
    // The option is switched on again so that the null set alone accounts for the missing mark in
    // the last check.
    opt_lilgen_kxc_dump_reg_live_range = 1;
    IL_SetWordPtr(call, LIL_WORD_CALL_LIVE_REGISTERS, nullptr);
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpCall(f, call); }).find("LiveReg"), std::string::npos);
}

} // namespace

namespace {

/* The list kinds hold their elements themselves: a return prints its
 * registers, the entry its parameters, a combined instruction its parts. */
TEST_F(LilDumpFunctionTest, ListKindsPrintTheirElements)
{
    // Builds a four-byte signed integer temporary. A required register of 0 prints no register
    // mark, while 1 prints r0 and 5 prints r4.
    auto temp = [](int32_t no, int32_t reg) {
        ILNode* t = IL_NewNode(IL_LIL_TEMP);
        IL_SetNodeType(t, (4u << 20) | 2u, ATTR_KIND_INTEGER);
        IL_SetWord32(t, IL_WORD_LIL_TEMP, no);
        Lil_SetField(t, LF_LilTempRequiredRegNo, reg);
        Lil_SetField(t, LF_LilTempRequiredRegPart, 4);
        return t;
    };
    ILNode* ret = IL_NewNode(IL_LIL_RETURN);
    IL_ListAppend(ret, temp(9, 1));
    // A return puts a separator after every element, the last one included; the entry below
    // separates its elements without a trailing comma.
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpNode(f, ret); }), "return (temp[#9][si4][i][L][r0], );");

    ILNode* entry = IL_NewNode(IL_ENTRY_INFO);
    IL_ListAppend(entry, temp(1, 5));
    IL_ListAppend(entry, temp(2, 6));
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpNode(f, entry); }),
              "entry_info(temp[#1][si4][i][L][r4], temp[#2][si4][i][L][r5]);");

    ILNode* combine = IL_NewNode(IL_COMBINE);
    // Type 7 prints as [update] in both the start and the end marker, with the combined parts on
    // indented lines in between.
    Lil_SetField(combine, LF_CombineType, 7);
    ILNode* assign = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(assign, 1, temp(3, 0));
    IL_SetOp(assign, 2, temp(4, 0));
    IL_ListAppend(combine, assign);
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpNode(f, combine); }),
              "/* [update] combine_start */\n    |    temp[#3][si4][i][L] = temp[#4][si4][i][L];\n"
              "    /* [update] combine_end */");
}

} // namespace
