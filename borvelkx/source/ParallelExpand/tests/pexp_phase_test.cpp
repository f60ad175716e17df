/* The parallel expansion's gate, the life cycle of its tables, its deferred
 * deletions and its table dumps, on functions built in memory. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "../../BBlock/tests/ir_fixture.h"
#include "ParallelExpand/pexp_dump.h"
#include "ParallelExpand/pexp_entry.h"
#include "ParallelExpand/pexp_tables.h"

namespace {

// Functions are built by appending blocks and statements to the base fixture's graph. The option
// that switches the expansion on is global, so it is saved here and restored after each test.
struct PexpTest : IrFixture {
    int32_t saved_exec = 0;
    void SetUp() override
    {
        IrFixture::SetUp();
        saved_exec = opt_pexp_exec;
    }
    void TearDown() override
    {
        opt_pexp_exec = saved_exec;
        IrFixture::TearDown();
    }
    // The statement gets an ID and a TEMP as operands whatever its kind, so the same helper plants
    // ordinary assignments and the IL_SECTION_LIST that opens a region.
    ILNode* stmt(BBlock* b, int kind = IL_ASSIGN)
    {
        ILNode* s = binary(kind, leaf(IL_ID), leaf(IL_TEMP));
        BBlock_InsertStmt(nullptr, s, b, 0);
        return s;
    }
    /* A block after the last one made, before FUNC-EPI. */
    BBlock* last = nullptr;
    BBlock* body()
    {
        // The new block is put on the edge from the last block to FUNC-EPI, or from FUNC-PRO when
        // there is none yet. Two calls thus give PRO, first, second, EPI.
        last = BBlock_InsertOnEdge(last ? last : pro, epi);
        return last;
    }
    static int count(const BBlock* b)
    {
        int n = 0;
        // A block without statements may have a null Stmt, which counts as 0.
        if (b->Stmt)
            for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h))
                ++n;
        return n;
    }
};

// These are the addresses of the global table pointers, so that a test can both read a pointer
// after finalization and overwrite one table's pointer by index.
HashTable** const TABLES[] = {&TmpRefPointListHashTable, &SymRefPointHashTable, &ParalCntrlHashTable,
                              &NoTlocalHashTable,        &MayHasAliasHashTable, &SymTlocalJudgeTable,
                              &TempTlocalJudgeTable};

TEST_F(PexpTest, TablesLiveFromInitializeToFinalize)
{
    Pexp_Initialize();
    EXPECT_NE(ParalExpMemSection, nullptr);
    EXPECT_NE(PexpHashMemSection, nullptr);
    for (HashTable** t : TABLES)
        EXPECT_NE(*t, nullptr) << (t - TABLES[0]);
    Pexp_Finalize();
    EXPECT_EQ(ParalExpMemSection, nullptr);
    EXPECT_EQ(PexpHashMemSection, nullptr);
    for (HashTable** t : TABLES)
        EXPECT_EQ(*t, nullptr);
    /* a second function starts afresh */
    Pexp_Initialize();
    Pexp_Finalize();
}

TEST_F(PexpTest, EveryTableMadeTwiceOrReleasedUnmadeIsAnInternalError)
{
    // Each table is tried alone, so the check is shown to cover that table and not just the first
    // one in the list.
    for (size_t i = 0; i < std::size(TABLES); ++i) {
        SCOPED_TRACE(i);
        HashTable dummy{};
        // EXPECT_EXIT runs the block in a child process, so the planted dummy does not reach the
        // next round. If the creation returned, exit(0) would end the child with the wrong code
        // and fail the test.
        EXPECT_EXIT(
            {
                *TABLES[i] = &dummy;
                Pexp_CreateHashTables();
                std::exit(0);
            },
            ::testing::ExitedWithCode(11), "");
        // The opposite case: the tables exist, one pointer is then cleared, and the release has to
        // notice the gap.
        EXPECT_EXIT(
            {
                Pexp_CreateHashTables();
                *TABLES[i] = nullptr;
                Pexp_DestroyHashTables();
                std::exit(0);
            },
            ::testing::ExitedWithCode(11), "");
    }
    EXPECT_EXIT(
        {
            Pexp_CreateHashTables();
            Pexp_CreateHashTables();
            std::exit(0);
        },
        ::testing::ExitedWithCode(11), "");
}

TEST_F(PexpTest, DeferredDeletionsHappenAtTheFlush)
{
    BBlock* b = body();
    BBlock* gone = body();
    ILNode* first = stmt(b);
    stmt(b);
    ILNode* third = stmt(b);
    Pexp_Initialize();
    // Three statements are in b and two of them are queued. The count stays 3 until the flush and
    // then drops to 1.
    Pexp_QueueStmtDelete(first);
    Pexp_QueueStmtDelete(third);
    Pexp_QueueBBlockDelete(gone);
    EXPECT_EQ(count(b), 3);
    Pexp_FlushStmtDeletes();
    EXPECT_EQ(count(b), 1);
    // The chain is measured after the statements' flush, so the difference of one belongs to the
    // block's flush alone.
    const int before = (int)chain().size();
    Pexp_FlushBBlockDeletes();
    EXPECT_EQ((int)chain().size(), before - 1);
    /* flushed lists are empty: flushing again deletes nothing twice */
    Pexp_FlushStmtDeletes();
    Pexp_FlushBBlockDeletes();
    EXPECT_EQ(count(b), 1);
    EXPECT_EQ((int)chain().size(), before - 1);
    Pexp_Finalize();
}

TEST_F(PexpTest, TheGateAndParallelSections)
{
    BBlock* b = body();
    stmt(b);
    EXPECT_FALSE(Pexp_HasParallelSections(&func));
    /* a region's opening statement anywhere in a block's statements */
    BBlock* r = body();
    stmt(r);
    // The section list is the second statement of r, so a search that looked at a block's first
    // statement alone would miss it.
    stmt(r, IL_SECTION_LIST);
    EXPECT_TRUE(Pexp_HasParallelSections(&func));

    /* off: nothing happens, whatever the function holds */
    opt_pexp_exec = 0;
    ParallelExpand();
    EXPECT_EQ(ParalExpMemSection, nullptr);
    /* a generated function is never expanded again */
    opt_pexp_exec = 1;
    func.IsParallelFunction = 1;
    ParallelExpand();
    EXPECT_EQ(ParalExpMemSection, nullptr);
    // A null memory section cannot tell a skipped run from a finished one, since Pexp_Finalize()
    // clears it too. The two statements still in r show that nothing was expanded.
    EXPECT_EQ(count(r), 2);
    func.IsParallelFunction = 0;
}

TEST_F(PexpTest, WithoutSectionsEveryPassRunsAndTheFunctionStays)
{
    BBlock* b = body();
    stmt(b);
    // The chain of blocks is kept to compare it whole afterwards: same blocks, same order.
    const auto blocks = chain();
    opt_pexp_exec = 1;
    ParallelExpand();
    EXPECT_EQ(chain(), blocks);
    EXPECT_EQ(count(b), 1);
    EXPECT_EQ(ParalExpMemSection, nullptr);
    EXPECT_EQ(PexpHashMemSection, nullptr);
}

// The dumps go to fixed names in the current directory. Each test that reads them therefore works
// in a fresh directory of its own, which is left and removed when the object goes out of scope.
struct InDir {
    std::string old, dir;
    InDir()
    {
        char buf[4096];
        old = getcwd(buf, sizeof buf);
        char tmpl[] = "/tmp/pexp_dumpXXXXXX";
        dir = mkdtemp(tmpl);
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDir()
    {
        // The old directory is entered again before the temporary one is removed, so the process
        // does not stay in a directory that no longer exists.
        EXPECT_EQ(chdir(old.c_str()), 0);
        std::string cmd = "rm -rf " + dir;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // A file that cannot be opened gives an empty string, so a dump that was not written shows up
    // as missing text in the test.
    static std::string read(const char* name)
    {
        std::ifstream f(name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(PexpTest, TableDumpShowsRegionsSectionsAndJudges)
{
    InDir in;
    BBlock* b = body();
    Pexp_Initialize();
    // RegionEndBB stays null on purpose: the dump has to print NULL for it and the block's number
    // for RegionStartBB.
    ParallelRegion region{};
    region.RegionStartBB = b;
    region.RegionStartLineNo = 12;
    ParallelSection section{};
    section.SectionStartBB = b;
    section.LogicalProcNo = 3;
    section.LabelNo = 40;
    section.ParallelBBRegion = &region;
    region.sections = &section;
    ParallelRegionTable = &region;
    /* the region's "tlocal" items, one named, one not */
    DictIdent name{1, {'x'}};
    DictSymbol named{}, unnamed{};
    named.Ident = &name;
    ILNode* items = IL_NewNode(IL_PRAGMA);
    // The item for the unnamed symbol must still show in the dump, as empty brackets after <x>.
    for (DictSymbol* sym : {&named, &unnamed}) {
        ILNode* item = IL_NewNode(IL_DIRECTIVE_ID);
        IL_SetWordPtr(item, 2, sym);
        IL_ListAppend(items, item);
    }
    region.DirectiveTaskLocalize = items;
    TlocalJudge judge{};
    judge.key = 7;
    judge.RefCount = 2;
    judge.IsManyParallelRegionAppeared = 1;
    ParallelRegionRef rr{};
    rr.ParallelRefType = 9; /* outside the kinds */
    judge.regions = &rr;
    // The table's key and the judge's own key are both 7, and the dump shows that number as
    // TempNo.
    HashInsert(TempTlocalJudgeTable, 7, (HashWord)&judge);
    first_function_pending = 1;
    Pexp_DumpTables(3);
    const std::string d = InDir::read("pexptbl.dump3");
    const std::string n = std::to_string(b->Number);
    // The expected lines are looked up one by one, so the order and the rest of the dump do not
    // matter here.
    for (const std::string& line :
         {std::string(" [RegionStartBB]              : ") + n + "\n", std::string(" [RegionEndBB]                : NULL\n"),
          std::string(" [RegionStartLineNo]          : 12\n"),
          std::string(" [DirectiveTaskLocalize]      : <x> <> \n"),
          std::string(" [DirectiveNoTaskLocalize]    : NULL \n"),
          std::string(" [SectionStartBB]             : ") + n + "\n", std::string(" [LogicalProcNo]              : 3\n"),
          std::string(" [LabelNo]                    : 40\n"), std::string(" [ParalExpFuncDict]           : NULL\n"),
          std::string(" [TempNo]                     : 7\n"), std::string(" [RefCount]                   : 2\n"),
          std::string(" [IsManyParallelRegionAppeared]:  ON \n"),
          std::string(" [IsDynamicAllocateArray]     :  OFF\n"),
          std::string("   [ParallelRefType]          : ERROR\n")})
        EXPECT_NE(d.find(line), std::string::npos) << line << "in\n" << d;
    /* the symbol table's judges print a copy line, the TEMP table's do not */
    EXPECT_EQ(d.find("[TlocalSymbol]"), std::string::npos);
    /* a judge stored under another key is a broken table */
    HashInsert(SymTlocalJudgeTable, 5, (HashWord)&judge);
    EXPECT_EXIT(
        {
            Pexp_DumpTables(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(11), "");
    // The region lies on this test's stack, so the global must not keep pointing to it after the
    // test returns.
    ParallelRegionTable = nullptr;
    Pexp_Finalize();
}

TEST_F(PexpTest, HashDumpChecksItsSets)
{
    InDir in;
    Pexp_Initialize();
    // Counts the heading of one table, which stands for the number of dumps the file holds. Each
    // search starts one character after the last hit.
    auto runs = [] {
        const std::string d = InDir::read("pexphash.dump1");
        int n = 0;
        for (size_t at = d.find("***** SymRefPointHashTable *****"); at != std::string::npos;
             at = d.find("***** SymRefPointHashTable *****", at + 1))
            ++n;
        return n;
    };
    // The first dump starts the file and the second, with the flag at 0, is appended: two
    // headings. Setting the flag to 1 again brings the count back to one.
    first_function_pending = 1;
    Pexp_DumpHashTables(1);
    first_function_pending = 0;
    Pexp_DumpHashTables(1);
    EXPECT_EQ(runs(), 2);
    /* the first function of the next run starts the file afresh */
    first_function_pending = 1;
    Pexp_DumpHashTables(1);
    EXPECT_EQ(runs(), 1);
    static int key, other;
    // The entry maps one address to a different one, which the dump must reject.
    HashInsert(NoTlocalHashTable, (HashWord)&key, (HashWord)&other);
    EXPECT_EXIT(
        {
            Pexp_DumpHashTables(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(11), "");
    Pexp_Finalize();
}

} // namespace
