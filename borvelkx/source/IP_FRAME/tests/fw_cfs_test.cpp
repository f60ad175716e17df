/*
 * Checks the control-flow structures (CFSInfo) built for call-graph nodes, and with them the
 * call-site scan, the resolution of pointer calls and the copying of functions for clones, on
 * small block graphs made by hand. CfsTest starts the framework with a fresh information
 * directory; PointerCallTest adds a little program with calls through parameters, and
 * CloneBodyTest a clone node on top of that. GraphParts and LoopFixture supply symbols, calls and
 * loop records. Most structures are flattened into strings, so that one comparison covers order,
 * edges and marks. Internal errors are expected to end a child process with exit code 11.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_kinds.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_FRAME/fw_cfs.h"
#include "MilGen/cif_unit.h"

namespace {

/* A function START, FUNC-PRO, FUNC-EPI, END in memory, a call-graph node for
 * it, and the framework with its information files in a fresh directory. */
class CfsTest : public IrFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because it makes func and its blocks, which the node refers
        // to. The information directory is set before the framework starts. The node is created
        // without a function, so func and CGN_DEF are filled in by hand here.
        IrFixture::SetUp();
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/fwcfsXXXXXX";
        dir = mkdtemp(pattern);
        setenv("IP_INFO_DIR", dir.c_str(), 1);
        FW_Initialize();
        cg = FW_CreateCGNode(nullptr, "f", nullptr);
        cg->func = &func;
        cg->flags |= CGN_DEF;
        kind = FW_Get_IPAnalyzeId("CFS");
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the framework ends while its directory still
        // exists, and the base fixture goes last.
        FW_TermCommonSection();
        FW_Finalize();
        unsetenv("IP_INFO_DIR");
        std::string cmd = "rm -rf " + dir;
        (void)std::system(cmd.c_str());
        IrFixture::TearDown();
    }
    /* A call of a named callee with the given arguments, and its call site. */
    ILNode* call(const char* callee, ILNode* arg, int32_t site_no)
    {
        ILNode* args = IL_NewNode(IL_ARG_LIST);
        if (arg) IL_ListAppend(args, arg);
        ILNode* c = binary(IL_CALL, args, leaf(IL_ID));
        CGEdge* e = FW_AddEdge(cg, FW_CreateCGNode(nullptr, callee, nullptr));
        CGCallSite* s = FW_CreateCallSite(nullptr, e, site_no);
        FW_LinkCallSite(s, e);
        s->Mil = c;
        // Entered only once Mil is set, because the hash finds a site by the call tree it belongs
        // to.
        FW_Hash_Enter_CallSite(s);
        return c;
    }
    /* while (t) body: the test in b1 (statement 1), the body b2 */
    void top_tested_loop(BBlock*& b1, BBlock*& b2)
    {
        b1 = BBlock_New();
        b2 = BBlock_New();
        // The fixture's direct edge from prolog to epilog goes first, so that the loop lies on the
        // only way through the function.
        BBlock_DeleteEdge(pro, epi);
        BBlock_Connect(pro, b1, EDGE_UNCOND);
        BBlock_Connect(b1, b2, EDGE_TAKEN);
        BBlock_Connect(b1, epi, EDGE_NOT_TAKEN);
        BBlock_Connect(b2, b1, EDGE_UNCOND);
        add_stmt(b1, unary(IL_IF, leaf(IL_TEMP)), 1);
    }
    void add_stmt(BBlock* b, ILNode* stmt, int32_t no)
    {
        // The list is made with the first statement, so a block without statements has a null
        // Stmt. The list also names its block; the clone tests check that this back reference
        // leads to the copied block.
        if (!b->Stmt) {
            b->Stmt = IL_NewNode(IL_STMT_LIST);
            IL_SetWordPtr(b->Stmt, IL_WORD_BBLOCK, b);
        }
        ILNode* head = unary(IL_STMT_HEAD, stmt);
        IL_SetWord32(head, IL_WORD_STMT_NO, no);
        IL_ListAppend(b->Stmt, head);
    }
    /* The main order of a structure: per node its type, serial, dfn, flags,
     * statement kinds, call site and successors by serial. */
    static std::vector<std::string> picture(const CFSInfo* cfs)
    {
        std::vector<std::string> v;
        // Following dfn_next from the entry shows just the main order: deleted nodes are missing,
        // and a loop appears as its loop node without the nodes of its body.
        for (const CFS_NODE* n = cfs->table->entry; n; n = n->dfn_next) {
            std::string s = std::string(FW_CFS_TypeName(n)) + "@" + std::to_string(n->serial_no) + " dfn"
                + std::to_string(n->dfn) + " f" + std::to_string(n->flags) + " *" + std::to_string(n->marked_no);
            // Not every node has a part, hence the test. In the pictures below s1 stands in the
            // node before a call, s0 on the call itself, s2 where the result is defined and s3 for
            // a plain statement.
            if (n->part)
                for (const CFS_STMTLIST* st = n->part->first_stmt; st; st = st->next)
                    s += " s" + std::to_string(st->type);
            if (n->type == CFS_CALL) s += " site" + std::to_string(n->callsite ? n->callsite->site_no : 0);
            if (n->type == CFS_ENTRY) s += std::string(" cg=") + (n->cg_node ? n->cg_node->name : "-");
            s += " ->";
            for (const CFS_NODELIST* e = n->succ; e; e = e->next) s += " " + std::to_string(e->CFSNode->serial_no);
            s += " <-";
            for (const CFS_NODELIST* e = n->pred; e; e = e->next) s += " " + std::to_string(e->CFSNode->serial_no);
            v.push_back(s);
        }
        return v;
    }
    /* x = g(h(a)); y = b; in the epilog block. */
    void two_calls_and_a_plain_statement()
    {
        // h is an argument of g, so it has to be evaluated first and gets site 1, the outer call
        // site 2. Both calls belong to statement 7, which is what call_stmt_no is compared with
        // later.
        ILNode* inner = call("h", leaf(IL_TEMP), 1);
        ILNode* outer = call("g", inner, 2);
        add_stmt(epi, binary(IL_ASSIGN, leaf(IL_TEMP), outer), 7);
        add_stmt(epi, binary(IL_ASSIGN, leaf(IL_TEMP), leaf(IL_TEMP)), 8);
    }
    std::vector<uint8_t> file_bytes(const std::string& name)
    {
        std::vector<uint8_t> out;
        FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
        // A file that is missing and a file that is empty both give an empty vector. A test that
        // must tell them apart has to open the file itself.
        if (!f) return out;
        for (int c; (c = std::fgetc(f)) != EOF;) out.push_back((uint8_t)c);
        std::fclose(f);
        return out;
    }
    std::string dir;
    CG_Node* cg = nullptr;
    int32_t kind = 0;
};

TEST_F(CfsTest, EveryCallOfAStatementGetsItsOwnCallNode)
{
    two_calls_and_a_plain_statement();
    // The last two arguments are switches: the third asks for a condensed structure, the fourth
    // for a persistent one. Both are off here, so all nodes stay in the order and nothing is
    // archived.
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
    ASSERT_NE(cfs, nullptr);
    /* the inner call first; the arguments used before each call, the result
     * defined after the last; the plain statement stays in the tail */
    EXPECT_THAT(picture(cfs),
        ::testing::ElementsAre("VIRTUAL_ENTRY@1 dfn1 f2 *1 -> 2 <-", "ENTRY@2 dfn2 f2 *2 cg=f -> 3 <- 1",
            "BB_HEAD@3 dfn3 f0 *0 s1 -> 4 <- 2", "CALL@4 dfn4 f2 *3 s0 site1 -> 5 <- 3",
            "BB_PART@5 dfn5 f0 *0 s1 -> 6 <- 4", "CALL@6 dfn6 f2 *4 s0 site2 -> 7 <- 5",
            "BB_TAIL@7 dfn7 f0 *0 s2 s3 -> 8 <- 6", "VIRTUAL_EXIT@8 dfn8 f2 *5 -> <- 7"));
    EXPECT_EQ(FW_CFS_Number_Of_CFSNodes(cfs), 8);
    // The two virtual ends, the entry and the two calls carry a mark; the three pieces of the
    // epilog block do not.
    EXPECT_EQ(FW_CFS_Number_Of_Marked_CFSNodes(cfs), 5);
    // The chain of 8 nodes has 7 edges, and an edge takes one list entry at its source and one at
    // its target, which makes 14.
    EXPECT_EQ(FW_CFS_Number_Of_CFSNodeLists(cfs), 14);
    // One statement list each on the head, the two calls and the middle part, and two on the tail:
    // 4 + 2 = 6.
    EXPECT_EQ(cfs->table->Number_Of_CFSStmtLists, 6);
    EXPECT_EQ(FW_CFS_Get_CFSNode(4, cfs)->call_stmt_no, 7);
    /* the traced form of the first call with its neighbours */
    char* text = nullptr;
    size_t size = 0;
    FILE* m = open_memstream(&text, &size);
    FW_CFS_Print_Node_Around(m, FW_CFS_Get_CFSNode(4, cfs), 1);
    // open_memstream brings text and size up to date when the stream is flushed or closed, so the
    // text is read after this line and freed by the test.
    std::fclose(m);
    const std::string epi_bb = "BB\\(" + std::to_string(epi->Number) + "\\)";
    EXPECT_THAT(text,
        ::testing::MatchesRegex("<#CFS_NODE\\*\\([0-9a-f]+,@4,#[0-9]+\\)Type\\(CALL\\)" + epi_bb
            + "DFN\\(0x4\\)Val\\(0\\)Stmt\\([0-9a-f]+\\)Owner\\(BB\\(0\\)loopDepth\\(0\\)>\n"
              "--Pred\\[1\\]<#CFS_NODE\\([0-9a-f]+,@3,.*Type\\(BB_HEAD\\).*\n"
              "--PredMarked=<NULL>\n"
              "--Succ\\[1\\]<#CFS_NODE\\([0-9a-f]+,@5,.*Type\\(BB_PART\\).*\n"
              "--SuccMarked=<NULL>\n"));
    std::free(text);
    FW_Close_CFS(cfs);
    FW_Close_CFS(cfs); /* a closed structure is left alone */
    /* not persistent: nothing was written and the node forgot it */
    EXPECT_TRUE(file_bytes("f.CFS").empty());
    EXPECT_EQ(cg->info[kind], nullptr);
}

TEST_F(CfsTest, EdgesAreMadeOnceAndNumbersStartAtOne)
{
    CFSInfo* h = FW_New_CFSInfo();
    FW_Create_CFSTable(h, nullptr);
    CFS_NODE* a = FW_CFS_New_Node(start, h);
    CFS_NODE* b = FW_CFS_New_Node(end, h);
    CFS_NODELIST* e1 = FW_CFS_Connect(a, b);
    // Connecting the same pair again hands back the first entry. Neither the successor list of a
    // nor the predecessor list of b may grow.
    EXPECT_EQ(FW_CFS_Connect(a, b), e1);
    EXPECT_EQ(e1->next, nullptr);
    EXPECT_EQ(b->pred->next, nullptr);
    // The two entries of an edge point at each other, which lets a disconnect from one side find
    // the entry on the other.
    EXPECT_EQ(e1->opposite->opposite, e1);
    EXPECT_EQ(FW_CFS_Find_Node_By_BBlock(end, h), b);
    FW_CFS_Disconnect(a, b);
    EXPECT_EQ(a->succ, nullptr);
    EXPECT_EQ(b->pred, nullptr);
    EXPECT_EQ(a->creation_no + 1, b->creation_no);
    FW_Unlink_CFSTable(h->table);
    // EXPECT_EXIT runs its statement in a child process, so the failing second unlink leaves the
    // state of the test itself untouched.
    EXPECT_EXIT(FW_Unlink_CFSTable(h->table), ::testing::ExitedWithCode(11), ::testing::HasSubstr("CFS"));
}

TEST_F(CfsTest, PersistentArchiveRoundTrip)
{
    two_calls_and_a_plain_statement();
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 1);
    // The picture is taken while the statements are still there; the structure read back later has
    // none, so the expectation is derived from this copy.
    const std::vector<std::string> before = picture(cfs);
    FW_Close_CFS(cfs);
    /* a second open of a persistent structure gives the same handle */
    EXPECT_EQ(FW_Create_CFS_For_CGNode(cg, kind, 0, 1), cfs);
    // Detached while still open: the handle stays usable, as the next check shows, and it is
    // closed before the flush writes the archive.
    FW_Detach_CFS_Of_CGNode(cg);
    EXPECT_EQ(cfs->table->detached, 1);
    FW_Close_CFS(cfs);
    FW_Flush_IPAnalyzeInfo(cg->info[kind]);
    const std::vector<uint8_t> bytes = file_bytes("f.CFS");
    ASSERT_GT(bytes.size(), (size_t)FW_INFO_HEADER_BYTES + 8);
    const uint8_t* p = bytes.data() + FW_INFO_HEADER_BYTES;
    // The first word is 0xEEEEEE01 with its least significant byte first, hence 01 EE EE EE,
    // followed by a zero word.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t> { 0x01, 0xEE, 0xEE, 0xEE, 0, 0, 0, 0 }));
    /* header, 8 nodes (the entry node with its name "f", two calls with two
     * words more), 14 node lists, no loop info */
    EXPECT_EQ(bytes.size(), (size_t)FW_INFO_HEADER_BYTES + 18 * 4 + 8 * 12 * 4 + (4 + 1) + 2 * 2 * 4 + 14 * 10 * 4);

    CFSInfo* back = FW_Create_CFS_For_CGNode(cg, kind, 0, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->table->detached, 1);
    EXPECT_EQ(back->table->first_loop, nullptr);
    EXPECT_EQ(back->table->last_loop, nullptr);
    EXPECT_EQ(FW_CFS_Number_Of_CFSNodes(back), 8);
    EXPECT_EQ(FW_CFS_Number_Of_CFSNodeLists(back), 14);
    /* the same graph without statements (they are never archived) */
    std::vector<std::string> expected;
    for (std::string s : before) {
        // The patterns need a digit right after the s, so the " site1" of a call node survives the
        // erasing. Each hit is three characters long.
        for (const char* st : { " s0", " s1", " s2", " s3" })
            for (size_t at; (at = s.find(st)) != std::string::npos;) s.erase(at, 3);
        expected.push_back(s);
    }
    EXPECT_EQ(picture(back), expected);
    FW_Free_CFS(back); /* no work section: nothing to do */
    // The call node refers to the very site object of the graph again, found through its number 1,
    // and not to a copy made while reading.
    EXPECT_EQ(FW_CFS_Get_CFSNode(4, back)->callsite, FW_Find_CallSite_By_No(cg, 1));
    FW_Close_CFS(back);
}

/* Archive words after the framework header, written as a file of this run. */
void write_archive(const std::string& path, const std::vector<uint32_t>& words, const std::vector<uint8_t>& tail = {})
{
    // Words go out least significant byte first. The payload is put together first because its
    // length belongs in the header in front of it.
    std::vector<uint8_t> payload;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) payload.push_back((uint8_t)(w >> (8 * i)));
    payload.insert(payload.end(), tail.begin(), tail.end());
    std::vector<uint8_t> file;
    // The header carries the stamp of the current run, so the framework takes the file for one of
    // its own and gets as far as parsing the payload; the damage under test lies behind it.
    for (uint32_t w : { FW_RunStamp[0], FW_RunStamp[1], FW_RunStamp[2], (uint32_t)payload.size() })
        for (int i = 0; i < 4; ++i) file.push_back((uint8_t)(w >> (8 * i)));
    file.insert(file.end(), payload.begin(), payload.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
}

std::vector<uint32_t> header(uint32_t nodes, uint32_t created_nodes, uint32_t tag = 0xEEEEEE01u)
{
    // Eighteen words, the 72 bytes counted in the round trip. Those that vary are the tag in word
    // 0, the node count in word 7 and the number of nodes created in word 14.
    return { tag, 0, 1, 1, 0, 0, 0, nodes, 0, 0, 0, 0, 0, 0, created_nodes, 0, 0, 0 };
}

TEST_F(CfsTest, BadArchivesAreRefusedBeforeTheyDriveAllocation)
{
    /* one plain node: tag, pred, succ, dfn_next, dfn_prev, client, serial,
     * type, dfn, marked, flags, owner */
    const std::vector<uint32_t> node = { 0xEEEEEE02u, 0, 0, 0, 0, 0, 1, CFS_VIRTUAL_ENTRY, 1, 0, 2, 0 };
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        const char* message;
    };
    // Cases 0 to 3 fail on the header alone. Cases 4 to 7 start from a good or nearly good header
    // and get their node words appended below by index, so a new case belongs at the end of this
    // list.
    std::vector<Case> cases = {
        { "bad header tag", header(1, 1, 0xEEEEEE05u), "!CFS_Tag Unmatch" },
        { "node count beyond the file", header(0x7FFFFFFF, 0x7FFFFFFF), "XXX" },
        { "created count beyond the limit", header(1, 0x40000000), "XXX" },
        { "created count below the count", header(2, 1), "XXX" },
        { "bad node tag", header(1, 1, 0xEEEEEE01u), "!CFS_Tag Unmatch" },
        { "reference beyond the table", header(1, 1), "XXX" },
        { "serial zero", header(1, 1), "XXX" },
        { "entry name over 255 bytes", header(1, 1), "XXX" },
    };
    // The node starts with a tag ending in 03 where a node needs 02; its remaining words do not
    // matter for the refusal.
    cases[4].words.insert(cases[4].words.end(), { 0xEEEEEE03u, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0 });
    std::vector<uint32_t> far = node;
    // Word 3 is dfn_next. It names node 9 in a table that holds a single node.
    far[3] = 9;
    cases[5].words.insert(cases[5].words.end(), far.begin(), far.end());
    std::vector<uint32_t> zero = node;
    // Word 6 is the serial number. Numbers start at 1 and 0 stands for no reference, so a node may
    // not carry it.
    zero[6] = 0;
    cases[6].words.insert(cases[6].words.end(), zero.begin(), zero.end());
    // For an entry node the word after the type is the length of its name: 1000, over the limit of
    // 255, with no such text in the file.
    cases[7].words.insert(cases[7].words.end(), { 0xEEEEEE02u, 0, 0, 0, 0, 0, 1, CFS_ENTRY, 1000, 0, 0, 0, 0 });
    for (const Case& c : cases) {
        // Each case overwrites the same file. The read happens in a child process, so one refused
        // archive leaves nothing behind for the next case.
        write_archive(dir + "/f.CFS", c.words);
        EXPECT_EXIT(
            FW_Create_CFS_For_CGNode(cg, kind, 0, 1), ::testing::ExitedWithCode(11), ::testing::HasSubstr(c.message))
            << c.name;
    }
    /* a well-formed one-node archive reads */
    std::vector<uint32_t> good = header(1, 1);
    good.insert(good.end(), node.begin(), node.end());
    write_archive(dir + "/f.CFS", good);
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 1);
    ASSERT_NE(cfs, nullptr);
    EXPECT_EQ(cfs->table->entry, FW_CFS_Get_CFSNode(1, cfs));
    // With a single node the entry and the exit are the same one. This also shows that the
    // refusals above come from the damaged words and not from the way the file is written.
    EXPECT_EQ(cfs->table->exit, cfs->table->entry);
    FW_Close_CFS(cfs);
}

TEST_F(CfsTest, LoopNodesDumpOfAStructureWithoutLoopsIsEmpty)
{
    two_calls_and_a_plain_statement();
    char cwd[4096];
    // The dump files are written to the current directory, so the test moves into its own
    // directory for the build and goes back before any check that could end it.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    FW_COMMON_PART.dump_cfs = 1;
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
    // Switched off right after the build, so that no later one dumps.
    FW_COMMON_PART.dump_cfs = 0;
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_NE(cfs, nullptr);
    /* without condensing only the loop-nodes dump is written */
    std::vector<uint8_t> loop_nodes = file_bytes("f#LoopNodesMapped.cfs_dump");
    EXPECT_TRUE(loop_nodes.empty());
    // Opened directly because file_bytes gives the same result for an empty file and a missing
    // one. The loop-nodes dump has to exist with no contents, the main dump must not exist.
    FILE* f = std::fopen((dir + "/f#LoopNodesMapped.cfs_dump").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    f = std::fopen((dir + "/f#Main#Mapped.cfs_dump").c_str(), "rb");
    EXPECT_EQ(f, nullptr);
    if (f) std::fclose(f);
    FW_Close_CFS(cfs);
}

TEST_F(CfsTest, UnreachedNodesGoWithoutTheirNeighbours)
{
    /* a block that only leads into the epilog: it gets a node, is never
     * numbered and is deleted; the epilog keeps its other predecessor */
    BBlock* orphan = BBlock_New();
    // The epilog now has two predecessors, but nothing leads to the orphan, so the numbering from
    // the entry passes it by.
    BBlock_Connect(orphan, epi, EDGE_UNCOND);
    ::testing::internal::CaptureStdout();
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, ::testing::StartsWith("#Delete node=<CFS_NODE "));
    // Neither the orphan's node nor its edge into the epilog is left: node 3 has the entry as its
    // sole predecessor, and the serial numbers run from 1 to 4 without a gap.
    EXPECT_THAT(picture(cfs),
        ::testing::ElementsAre("VIRTUAL_ENTRY@1 dfn1 f2 *1 -> 2 <-", "ENTRY@2 dfn2 f2 *2 cg=f -> 3 <- 1",
            "ENTIRE_BB@3 dfn3 f0 *0 -> 4 <- 2", "VIRTUAL_EXIT@4 dfn4 f2 *3 -> <- 3"));
    EXPECT_EQ(FW_CFS_Find_Node_By_BBlock(orphan, cfs), nullptr);
    FW_Close_CFS(cfs);
}

TEST_F(CfsTest, BackEdgeBetweenPlainBlocksIsReportedAndRemoved)
{
    BBlock* b1 = BBlock_New();
    BBlock* b2 = BBlock_New();
    BBlock_Connect(pro, b1, EDGE_UNCOND);
    BBlock_Connect(b1, b2, EDGE_UNCOND);
    // Closes a cycle between b1 and b2 for which no loop record exists. Both blocks therefore
    // count as belonging to loop 0, which is what the message prints.
    BBlock_Connect(b2, b1, EDGE_TAKEN);
    BBlock_Connect(b2, epi, EDGE_NOT_TAKEN);
    ::testing::internal::CaptureStderr();
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = "info:仮想ループでバックエッジを検出しました (f) cfs_key(ENTIRE_BB)\n\t  BB"
        + std::to_string(b2->Number) + "@Loop#0->BB" + std::to_string(b1->Number) + "@Loop#0\n";
    // Two lines are expected: the edge that was found, then a warning that no loop table goes with
    // it. The comparison is exact, so any further output on the error stream fails the test.
    EXPECT_EQ(err, line + "warn:バックエッジが検出されたのに対応するループテーブルが存在しない\n");
    /* acyclic: the latch goes to the region end, the header comes from its start */
    const CFS_NODE* n1 = FW_CFS_Find_Node_By_BBlock(b1, cfs);
    const CFS_NODE* n2 = FW_CFS_Find_Node_By_BBlock(b2, cfs);
    // In an acyclic order an edge leads from a lower dfn to a higher one; a back edge left in
    // place would break this.
    for (const CFS_NODE* n = cfs->table->entry; n; n = n->dfn_next)
        for (const CFS_NODELIST* e = n->succ; e; e = e->next) EXPECT_LT(n->dfn, e->CFSNode->dfn) << FW_CFS_TypeName(n);
    std::vector<int32_t> succ2, pred1;
    for (const CFS_NODELIST* e = n2->succ; e; e = e->next) succ2.push_back(e->CFSNode->type);
    for (const CFS_NODELIST* e = n1->pred; e; e = e->next) pred1.push_back(e->CFSNode->type);
    // The removed edge from b2 to b1 is replaced by one from b2 to the virtual exit and one from
    // the virtual entry to b1. Both blocks thus stay connected to the ends of the region, next to
    // their real neighbours.
    EXPECT_EQ(succ2, (std::vector<int32_t> { CFS_ENTIRE_BBLOCK, CFS_VIRTUAL_EXIT }));
    EXPECT_EQ(pred1, (std::vector<int32_t> { CFS_ENTRY, CFS_VIRTUAL_ENTRY }));
    FW_Close_CFS(cfs);
}

TEST_F(CfsTest, ClosingWithWriteAndFlushOnClose)
{
    /* the descriptor writes and lets go of its memory while it is closed:
     * the structure is then gone from it, and a persistent one is on file */
    FW_TermCommonSection();
    // The fixture has already started the framework without the two switches. It is ended and
    // started again so that they take effect, and TearDown later ends this second run.
    FW_Finalize();
    setenv("IP_FRAME_SERIAL", "1", 1);
    setenv("IP_FRAME_FLUSH", "1", 1);
    FW_Initialize();
    // Cleared as soon as the framework is up, so that the tests that follow start without them.
    unsetenv("IP_FRAME_SERIAL");
    unsetenv("IP_FRAME_FLUSH");
    // The old node went with the first run of the framework; node, flags and kind have to be set
    // up again, as in SetUp.
    cg = FW_CreateCGNode(nullptr, "f", nullptr);
    cg->func = &func;
    cg->flags |= CGN_DEF;
    kind = FW_Get_IPAnalyzeId("CFS");
    two_calls_and_a_plain_statement();
    // The order of the rounds matters: both use the same file, and the first expects it to hold
    // the bare header before the second writes an archive into it.
    for (int persistent : { 0, 1 }) {
        CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, persistent);
        ASSERT_NE(cfs, nullptr);
        FW_Close_CFS(cfs);
        const std::vector<uint8_t> bytes = file_bytes("f.CFS");
        if (!persistent) {
            EXPECT_EQ(cg->info[kind], nullptr);
            /* written, but holding no archive */
            EXPECT_EQ(bytes.size(), (size_t)FW_INFO_HEADER_BYTES);
            continue;
        }
        ASSERT_GT(bytes.size(), (size_t)FW_INFO_HEADER_BYTES + 4);
        EXPECT_EQ(bytes[FW_INFO_HEADER_BYTES], 0x01);
        // The closed structure is gone from memory, so this one comes from the file. That is why
        // detached is 1 even though the test did not detach anything.
        CFSInfo* back = FW_Create_CFS_For_CGNode(cg, kind, 0, 1);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(FW_CFS_Number_Of_CFSNodes(back), 8);
        EXPECT_EQ(back->table->detached, 1);
        FW_Close_CFS(back);
    }
}

TEST_F(CfsTest, CallWithoutCallSiteIsWarnedOnlyForANamedCallee)
{
    struct Case {
        const char* name;
        int callee_kind;
        bool warned;
    };
    const Case cases[] = { { "named callee", IL_ID, true }, { "callee through an expression", IL_TEMP, false } };
    for (const Case& c : cases) {
        // Each case starts with an empty epilog; the call of the case before would otherwise be
        // found and counted as well.
        epi->Stmt = nullptr;
        ILNode* args = IL_NewNode(IL_ARG_LIST);
        add_stmt(epi, binary(IL_CALL, args, leaf(c.callee_kind)), 3);
        ::testing::internal::CaptureStderr();
        CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The warning depends on the callee operand: an IL_ID names a function that should have
        // had a site, a computed callee does not. In both cases the call still gets its node, with
        // a null callsite.
        EXPECT_EQ(err.find("警告! この手続呼出ノード(") != std::string::npos, c.warned) << c.name << ": " << err;
        int calls = 0;
        for (const CFS_NODE* n = cfs->table->entry; n; n = n->dfn_next)
            if (n->type == CFS_CALL) {
                ++calls;
                EXPECT_EQ(n->callsite, nullptr) << c.name;
            }
        EXPECT_EQ(calls, 1) << c.name;
        FW_Close_CFS(cfs);
    }
}

TEST_F(CfsTest, CallWithoutCallSiteGetsADynamicOneWhenAsked)
{
    /* the same call met by two builds: made once, then its IL updated; the
     * data flow hears of it once */
    FW_COMMON_PART.create_callsite_if_not_exist = 1;
    auto* flow = IPD_New_Node_Info();
    cg->DflowInfo = flow;
    CG_Node* h = FW_CreateCGNode(nullptr, "h", nullptr);
    DictSymbol t{};
    t.Ident = Dict_NewIdent("h");
    ILNode* id = leaf(IL_ID);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, Dict_NewSymbol(&t));
    add_stmt(epi, binary(IL_CALL, IL_NewNode(IL_ARG_LIST), id), 3);
    // The first build reports that it makes the site, the second that it met an existing dynamic
    // one. Both texts are matched at the very start of the output.
    const char* const notices[] = { "お知らせ:手続呼出ノード(", "お知らせ:存在する動的コールサイト(" };
    CGCallSite* first = nullptr;
    for (const char* notice : notices) {
        ::testing::internal::CaptureStderr();
        CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, ::testing::StartsWith(notice));
        EXPECT_EQ(err.find("警告!"), std::string::npos) << err;
        CGCallSite* site = nullptr;
        for (const CFS_NODE* n = cfs->table->entry; n; n = n->dfn_next)
            if (n->type == CFS_CALL) site = n->callsite;
        ASSERT_NE(site, nullptr) << notice;
        // In the second round the site arrives with CGS_INVALID set and without MIL. Finding just
        // CGS_DYNAMIC shows that the build took it up again, and the lookup by its new MIL shows
        // that it was entered in the hash.
        EXPECT_EQ(site->flags & (CGS_DYNAMIC | CGS_INVALID), CGS_DYNAMIC);
        EXPECT_EQ(site->site_no, 1);
        EXPECT_EQ(site->edge->callee, h);
        EXPECT_EQ(FW_Hash_Find_CallSite(cg, site->Mil), site);
        if (!first) first = site;
        EXPECT_EQ(site, first) << notice;
        EXPECT_EQ(site->edge->callsites->next, nullptr);
        EXPECT_NE(site->DflowInfo, nullptr) << notice;
        EXPECT_NE(site->edge->DflowInfo, nullptr) << notice;
        EXPECT_EQ(flow->NumOfCallSites, 1) << notice;
        FW_Close_CFS(cfs);
        /* as when the unit is unmapped: the site forgets its IL */
        FW_Hash_Remove_CallSite(site);
        site->Mil = nullptr;
        site->flags |= CGS_INVALID;
    }
    EXPECT_EQ(first->flags & CGS_INVALID, CGS_INVALID);
    /* a dynamic site is not taken for the scan's site of the same number */
    EXPECT_EQ(FW_Find_CallSite_By_No(cg, 1), nullptr);
}

TEST_F(CfsTest, AlternateEntriesGetNodesBehindTheirFunction)
{
    /* sub with entries e1 (two parameters) and e2, mapped twice */
    DictSymbol t{};
    auto symbol = [&t](const char* name) {
        // t is just a template: it is filled with the next name while the symbols made from it
        // earlier stay in use.
        t.Ident = Dict_NewIdent(name);
        return Dict_NewSymbol(&t);
    };
    func.Symbol = symbol("sub");
    DictEntry e2{};
    e2.EntrySymbol = symbol("e2");
    e2.Function = &func;
    DictEntry e1{};
    e1.EntrySymbol = symbol("e1");
    e1.Function = &func;
    e1.NumOfParams = 2;
    e1.Next = &e2;
    func.FirstEntry = &e1;
    // The functions of a unit hang on the NextDecl chain of its root record. The root is a local
    // here, so the global is put back before the test ends.
    FunctionRecord root{};
    root.NextDecl = &func;
    FunctionRecord* const saved_root = unit_root;
    unit_root = &root;
    /* a unit record of its own: none of the run's list, which the end flushes */
    char unit_name[] = "u/e.cif";
    CIF_INFO unit_record{};
    unit_record.cif_name = unit_name;
    CIF_INFO* unit = &unit_record;
    // The second round maps the unit again. The same entry nodes must be found and linked anew;
    // appending would give the chain e1, e2, e1, e2.
    for (int mapping = 1; mapping <= 2; ++mapping) {
        FW_CreateCGNodesOfUnit(unit);
        CG_Node* sub = FW_Find_CGNode("sub");
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->type, OPT_PROC);
        EXPECT_EQ(sub->flags & CGN_ENTRY, 0u);
        std::vector<std::string> chain;
        for (CG_Node* x = sub->next_entry; x; x = x->next_entry) {
            chain.push_back(x->name);
            EXPECT_EQ(x->type, OPT_PROC) << x->name;
            EXPECT_EQ(x->flags & (CGN_ENTRY | CGN_DEF | CGN_EXT), CGN_ENTRY | CGN_DEF | CGN_EXT) << x->name;
            EXPECT_EQ(x->primary, sub) << x->name;
            EXPECT_EQ(x->cif, unit) << x->name;
        }
        EXPECT_THAT(chain, ::testing::ElementsAre("e1", "e2")) << "mapping " << mapping;
        // The func of an entry node holds its entry symbol, not a function record. Code that reads
        // func has to look at CGN_ENTRY first.
        EXPECT_EQ(FW_Find_CGNode("e1")->func, e1.EntrySymbol);
        /* an entry's parameters are its own */
        EXPECT_EQ(FW_Node_FormalCount(FW_Find_CGNode("e1")), 2);
        EXPECT_EQ(FW_Node_FormalCount(FW_Find_CGNode("e2")), 0);
    }
    unit_root = saved_root;
}

TEST_F(CfsTest, CallsOfContainedFunctionsGoToTheirNodes)
{
    /* f is contained in p; g is contained in f, s in p */
    FunctionRecord g{}, sf{};
    CG_Node* p = FW_CreateCGNode(nullptr, "p", nullptr);
    CG_Node* fg = FW_CreateCGNode(&g, "f#g", nullptr);
    CG_Node* ps = FW_CreateCGNode(&sf, "p#s", nullptr);
    fg->parent = cg;
    // Two levels of nesting: g hangs under f, while f and s are siblings under p, linked through
    // next_contained.
    cg->contained = fg;
    cg->parent = ps->parent = p;
    p->contained = cg;
    cg->next_contained = ps;
    struct Case {
        const char* callee;
        const char* node;
    };
    // The callee's plain name is looked up from the inside out: g is found in the caller itself
    // and s beside it in p. No contained function is called h, so that call goes to a node of that
    // plain name.
    const Case cases[] = {{"g", "f#g"}, {"s", "p#s"}, {"h", "h"}};
    int32_t no = 1;
    for (const Case& c : cases) {
        DictSymbol t{};
        t.Ident = Dict_NewIdent(c.callee);
        ILNode* id = leaf(IL_ID);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, Dict_NewSymbol(&t));
        add_stmt(epi, binary(IL_CALL, IL_NewNode(IL_ARG_LIST), id), no++);
    }
    FW_ScanCallSites(cg);
    for (const Case& c : cases) {
        CG_Node* target = FW_Find_CGNode(c.node);
        ASSERT_NE(target, nullptr) << c.callee;
        EXPECT_NE(CG_Find_CGEdge(cg, target), nullptr) << c.callee << " -> " << c.node;
    }
    // Had the scan missed the contained functions, it would have made plain nodes under these
    // names.
    EXPECT_EQ(FW_Find_CGNode("g"), nullptr);
    EXPECT_EQ(FW_Find_CGNode("s"), nullptr);
}

TEST_F(CfsTest, DynamicCallSiteOfAnUnknownCalleeIsAnInternalError)
{
    FW_COMMON_PART.create_callsite_if_not_exist = 1;
    DictSymbol t{};
    // No node of this name exists, so there is no callee to which a dynamic site could be
    // attached.
    t.Ident = Dict_NewIdent("nowhere");
    ILNode* id = leaf(IL_ID);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, Dict_NewSymbol(&t));
    add_stmt(epi, binary(IL_CALL, IL_NewNode(IL_ARG_LIST), id), 3);
    // The match looks for the FILE line of the error text, so printing is switched on around the
    // child process and off again for the tests after it.
    setenv("ORVEL_PRINT_ERROR", "1", 1);
    EXPECT_EXIT(FW_Create_CFS_For_CGNode(cg, kind, 0, 0), ::testing::ExitedWithCode(11),
        ::testing::HasSubstr("FILE: IP_FRAME/fw_cfs_split"));
    unsetenv("ORVEL_PRINT_ERROR");
}

} // namespace

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"

namespace {

// The first of the two free pointers handed to the walk carries the result vector; the second is
// not used.
void record_loop(Loop* loop, void* a, void*) { static_cast<std::vector<int32_t>*>(a)->push_back(loop->LoopNumber); }

TEST(CfsLoopWalk, PostOrderIsInnermostAndLaterSiblingsFirstPreOrderIsTopDown)
{
    /* root(0) with children A(1) then B(2); A has A1(3) */
    Loop root {}, a {}, b {}, a1 {};
    root.LoopNumber = 0;
    a.LoopNumber = 1;
    b.LoopNumber = 2;
    a1.LoopNumber = 3;
    root.FirstChildLoop = &a;
    a.NextLoop = &b;
    b.PreviousLoop = &a;
    a.FirstChildLoop = &a1;
    a.ParentLoop = b.ParentLoop = &root;
    a1.ParentLoop = &a;
    std::vector<int32_t> post, pre;
    FW_Walk_Loops_PostOrder(&root, record_loop, &post, nullptr);
    FW_Walk_Loops_PreOrder(&root, record_loop, &pre, nullptr);
    // In post-order a later sibling comes before an earlier one but after that one's children: 3
    // lies under 1 and leads, then 2, then 1 and at last the root.
    EXPECT_EQ(post, (std::vector<int32_t> { 3, 2, 1, 0 }));
    EXPECT_EQ(pre, (std::vector<int32_t> { 0, 1, 3, 2 }));
}

TEST_F(CfsTest, CallTestsOfTreesAndLoops)
{
    struct Case {
        const char* name;
        ILNode* stmt;
        int expected;
    };
    // A library call counts like an ordinary one, and it is found at any depth: here it lies under
    // an IL_ABS under the assignment.
    const Case cases[] = {
        { "plain assignment", binary(IL_ASSIGN, leaf(IL_TEMP), leaf(IL_TEMP)), 0 },
        { "library call deep inside", binary(IL_ASSIGN, leaf(IL_TEMP), unary(IL_ABS, unary(IL_LIB_CALL, leaf(IL_ID)))),
            1 },
        { "call", unary(IL_CALL, leaf(IL_ID)), 1 },
    };
    for (const Case& c : cases) EXPECT_EQ(FW_IL_Has_Call(c.stmt), c.expected) << c.name;
    /* a loop over a block without statements and a block whose second
     * statement holds the library call */
    BBlock* empty = BBlock_New();
    add_stmt(epi, cases[0].stmt, 1);
    Loop loop {};
    // The list is built from its end: first holds the empty block and leads to second, which holds
    // epi. The block with a null Stmt is met first and must neither stop the search nor be read.
    BBlockListNode second { nullptr, epi, nullptr, nullptr };
    BBlockListNode first { &second, empty, nullptr, nullptr };
    loop.BBlockList = &first;
    EXPECT_EQ(FW_Loop_Has_Call(&loop), 0);
    // The same loop now answers 1 because of the second statement of its second block, so the
    // search may not end at the first statement or block.
    add_stmt(epi, cases[1].stmt, 2);
    EXPECT_EQ(FW_Loop_Has_Call(&loop), 1);
}

/* A loop of the given blocks under a root loop, headed by the first, with the
 * blocks' loop set; the records live in the fixture. */
struct LoopFixture {
    Loop root {};
    Loop loop {};
    // Sized once in the constructor. The list links and the blocks' Ext point into these vectors,
    // and the two loop records point at each other, so the fixture must not grow, be copied or go
    // away while its blocks are in use.
    std::vector<BBlockListNode> blocks, exits;
    std::vector<ExtendedBBlock> ext;
    LoopFixture(std::vector<BBlock*> body, std::vector<BBlock*> outs)
        : blocks(body.size())
        , exits(outs.size())
        , ext(body.size())
    {
        root.FirstChildLoop = &loop;
        loop.ParentLoop = &root;
        loop.LoopNumber = 1;
        // The body may not be empty, and its first block becomes the header whatever the edges
        // between the blocks say.
        loop.LoopHeader = body[0];
        for (size_t i = 0; i < body.size(); ++i) {
            blocks[i].block = body[i];
            blocks[i].next = i + 1 < body.size() ? &blocks[i + 1] : nullptr;
            ext[i].BelongingLoop = &loop;
            // A block remembers one loop, the one set last. For nested loops that list the same
            // block, the outer fixture has to be made before the inner one, or the block would
            // belong to the wrong loop.
            body[i]->Ext = &ext[i];
        }
        for (size_t i = 0; i < outs.size(); ++i) {
            exits[i].block = outs[i];
            exits[i].next = i + 1 < outs.size() ? &exits[i + 1] : nullptr;
        }
        loop.BBlockList = &blocks[0];
        loop.LoopExitList = outs.empty() ? nullptr : &exits[0];
    }
};

bool edge(const CFS_NODE* a, const CFS_NODE* b)
{
    for (const CFS_NODELIST* e = a->succ; e; e = e->next)
        if (e->CFSNode == b) return true;
    return false;
}

/* The body of a loop in its order from the loop entry to its exit, by type. */
std::vector<std::string> body_order(const CFS_NODE* ln)
{
    std::vector<std::string> v;
    // The walk ends at loop_exit whatever its dfn_next holds, and a null loop_entry gives an empty
    // list.
    for (const CFS_NODE* n = ln->loop_entry; n; n = n == ln->loop_exit ? nullptr : n->dfn_next)
        v.push_back((n->flags & CFSN_DUMMY_TAIL) ? "TAIL" : FW_CFS_TypeName(n));
    return v;
}

TEST_F(CfsTest, TopTestedLoopsEndTheirHeaderInATestThatLeaves)
{
    BBlock* b1 = BBlock_New();
    BBlock* b2 = BBlock_New();
    BBlock_Connect(b1, b2, EDGE_TAKEN);
    BBlock_Connect(b1, epi, EDGE_NOT_TAKEN);
    LoopFixture lf({ b1, b2 }, { epi });
    struct Case {
        const char* name;
        ILNode* last;
        uint32_t marks;
        int expected;
    };
    const Case cases[] = {
        { "test that leaves", unary(IL_IF, leaf(IL_TEMP)), 0, 1 },
        { "irreducible", unary(IL_IF, leaf(IL_TEMP)), LOOP_MARK_IS_IRREDUCIBLE_LOOP, 0 },
        { "test holding a call", unary(IL_IF, unary(IL_CALL, leaf(IL_ID))), 0, 0 },
        { "no test", binary(IL_ASSIGN, leaf(IL_TEMP), leaf(IL_TEMP)), 0, 0 },
    };
    for (const Case& c : cases) {
        // The block is filled afresh in each case: a plain statement first, then the one under
        // test as the last, which is the one that decides.
        b1->Stmt = nullptr;
        add_stmt(b1, binary(IL_ASSIGN, leaf(IL_TEMP), leaf(IL_TEMP)), 1);
        add_stmt(b1, c.last, 2);
        lf.loop.LoopMarks = c.marks;
        EXPECT_EQ(FW_CFS_Is_Top_Tested_Loop(&lf.loop), c.expected) << c.name;
    }
    /* neither successor leaves the loop */
    lf.loop.LoopMarks = 0;
    lf.loop.LoopExitList = nullptr;
    EXPECT_EQ(FW_CFS_Is_Top_Tested_Loop(&lf.loop), 0);
}

TEST_F(CfsTest, SingleBlockLoopGetsItsBodyWithoutSelfEdge)
{
    BBlock* b1 = BBlock_New();
    BBlock_DeleteEdge(pro, epi);
    BBlock_Connect(pro, b1, EDGE_UNCOND);
    BBlock_Connect(b1, b1, EDGE_TAKEN);
    BBlock_Connect(b1, epi, EDGE_NOT_TAKEN);
    // Built before the loop records exist, so the structure has no loop nodes yet. The test then
    // runs the building of the loops and their passes by hand and can look at the state between
    // the two.
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
    ASSERT_NE(cfs, nullptr);
    LoopFixture lf({ b1 }, { epi });
    const int32_t loops_before = cfs->table->created_loops;
    FW_CFS_Build_All_Loops(&lf.root, cfs);
    /* the root gets no loop node; a second build finds the one made */
    EXPECT_EQ(cfs->table->created_loops, loops_before + 1);
    FW_CFS_Build_All_Loops(&lf.root, cfs);
    EXPECT_EQ(cfs->table->created_loops, loops_before + 1);
    CFS_NODE* ln = FW_CFS_Find_LoopNode(b1, cfs);
    ASSERT_NE(ln, nullptr);
    EXPECT_EQ(ln->type, CFS_LOOP);
    EXPECT_EQ(ln->loop_info->No, 1);
    EXPECT_EQ(ln->loop_info->node, ln);
    CFS_NODE* hn = FW_CFS_Find_Node_By_BBlock(b1, cfs);
    // Block b1 now stands for two nodes: the loop node in the region outside, and its own node
    // inside the body. The two lookup routines keep them apart.
    ASSERT_NE(hn, ln);
    CFS_NODE* header = ln->loop_header;
    CFS_NODE* tail = ln->part->dummy_tail;
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(header->type, CFS_LOOP_HEADER);
    EXPECT_EQ(ln->loop_entry->type, CFS_LOOP_VIRTUAL_ENTRY);
    EXPECT_EQ(ln->loop_exit->type, CFS_LOOP_VIRTUAL_EXIT);
    for (CFS_NODE* n : { hn, header, tail, ln->loop_entry, ln->loop_exit })
        EXPECT_EQ(n->loop_owner, ln) << FW_CFS_TypeName(n);
    struct Edge {
        const char* name;
        CFS_NODE* from;
        CFS_NODE* to;
        bool expected;
    };
    // Expected chain of the body: virtual entry, block node, loop header, dummy tail, virtual
    // exit. The edge of the block to itself may not return in any form, because the body has to be
    // acyclic.
    const Edge edges[] = {
        { "entry to header node", ln->loop_entry, hn, true },
        { "header node to header", hn, header, true },
        { "header to dummy tail", header, tail, true },
        { "dummy tail to exit", tail, ln->loop_exit, true },
        { "header node self edge", hn, hn, false },
        { "header to header node", header, hn, false },
    };
    for (const Edge& e : edges) EXPECT_EQ(edge(e.from, e.to), e.expected) << e.name;
    /* the passes drop the loop node's self edge and the lone dummy tail */
    FW_CFS_Loop_Passes(&lf.root, cfs);
    // The loop node took over the edges of its block, the one back to itself among them, and a
    // loop node must not follow itself.
    EXPECT_FALSE(edge(ln, ln));
    EXPECT_EQ(ln->part->dummy_tail, nullptr);
    // With the dummy tail gone, the header takes over its edge to the exit; without that the body
    // would lose its way out.
    EXPECT_TRUE(edge(header, ln->loop_exit));
    EXPECT_THAT(
        body_order(ln), ::testing::ElementsAre("LOOP_VIRTUAL_ENTRY", "ENTIRE_BB", "LOOP_HEADER", "LOOP_VIRTUAL_EXIT"));
    FW_Close_CFS(cfs);
}

TEST_F(CfsTest, TopTestedLoopBodyStartsAfterItsTest)
{
    BBlock *b1 = nullptr, *b2 = nullptr;
    top_tested_loop(b1, b2);
    add_stmt(b2, unary(IL_CALL, leaf(IL_ID)), 2);
    // Made before the structure, unlike in the single-block test: the build finds the loop through
    // the blocks and makes its nodes itself.
    LoopFixture lf({ b1, b2 }, { epi });
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
    ASSERT_NE(cfs, nullptr);
    CFS_NODE* ln = FW_CFS_Find_LoopNode(b1, cfs);
    ASSERT_NE(ln, nullptr);
    /* the test block's node heads the body; the loop node's own header is a
     * copy of it without block or edges, of the same owner */
    CFS_NODE* test_node = FW_CFS_Find_Node_By_BBlock(b1, cfs);
    ASSERT_NE(test_node, nullptr);
    EXPECT_EQ(test_node->type, CFS_LOOP_HEADER);
    EXPECT_NE(ln->loop_header, test_node);
    EXPECT_EQ(ln->loop_header->type, CFS_LOOP_HEADER);
    // The copy stands for the header on the loop node without taking part in the flow. Looking for
    // edges there finds none; the connected header is test_node.
    EXPECT_EQ(ln->loop_header->part->block, nullptr);
    EXPECT_EQ(ln->loop_header->loop_owner, test_node->loop_owner);
    EXPECT_EQ(ln->loop_header->pred, nullptr);
    EXPECT_EQ(ln->loop_header->succ, nullptr);
    EXPECT_NE(test_node->flags & CFSN_MARKED, 0u);
    /* a call inside marks the loop node and its body's bounds */
    EXPECT_NE(ln->flags & CFSN_MARKED, 0u);
    EXPECT_NE(ln->loop_entry->flags & CFSN_MARKED, 0u);
    EXPECT_NE(ln->loop_header->flags & CFSN_MARKED, 0u);
    /* the body's block is split at its call like any other */
    EXPECT_THAT(body_order(ln),
        ::testing::ElementsAre("LOOP_VIRTUAL_ENTRY", "BB_HEAD", "CALL", "BB_TAIL", "LOOP_HEADER", "LOOP_VIRTUAL_EXIT"));
    EXPECT_EQ(ln->loop_entry->succ->CFSNode, FW_CFS_Find_Node_By_BBlock(b2, cfs));
    EXPECT_EQ(FW_CFS_Number_Of_CFSLoopInfos(cfs), 1);
    EXPECT_EQ(FW_CFS_Number_Of_Marked_CFSLoopNodes(cfs), 1);
    /* the loop node stands for the loop in the procedure's region */
    EXPECT_TRUE(edge(ln, FW_CFS_Find_Node_By_BBlock(epi, cfs)));
    EXPECT_FALSE(edge(ln, FW_CFS_Find_Node_By_BBlock(b2, cfs)));
    std::vector<std::string> main_order;
    for (const CFS_NODE* n = cfs->table->entry; n; n = n->dfn_next) main_order.push_back(FW_CFS_TypeName(n));
    // One LOOP node replaces b1 and b2 in the order of the procedure; the ENTIRE_BB behind it is
    // the epilog.
    EXPECT_THAT(main_order, ::testing::ElementsAre("VIRTUAL_ENTRY", "ENTRY", "LOOP", "ENTIRE_BB", "VIRTUAL_EXIT"));
    FW_Close_CFS(cfs);
}

TEST_F(CfsTest, EndlessLoopNodeLeadsToTheProcedureExit)
{
    BBlock* b1 = BBlock_New();
    BBlock* b2 = BBlock_New();
    BBlock_DeleteEdge(pro, epi);
    BBlock_Connect(pro, b1, EDGE_UNCOND);
    BBlock_Connect(b1, b2, EDGE_UNCOND);
    BBlock_Connect(b2, b1, EDGE_UNCOND);
    /* the loops made after the structure: numbering drops fixed edges */
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
    ASSERT_NE(cfs, nullptr);
    // An empty exit list makes LoopExitList null, which is how a loop without a way out is
    // described.
    LoopFixture lf({ b1, b2 }, {});
    FW_CFS_Build_All_Loops(&lf.root, cfs);
    FW_CFS_Loop_Passes(&lf.root, cfs);
    CFS_NODE* ln = FW_CFS_Find_LoopNode(b1, cfs);
    ASSERT_NE(ln, nullptr);
    EXPECT_EQ(ln->flags & CFSN_MARKED, 0u);
    ASSERT_NE(ln->succ, nullptr);
    // No edge leaves the loop, so the exit of the procedure would not be reached through it. The
    // loop node gets one edge there instead, marked as fixed because no block edge stands behind
    // it.
    EXPECT_EQ(ln->succ->CFSNode, cfs->table->exit);
    EXPECT_EQ(ln->succ->fixed, 1);
    EXPECT_EQ(ln->succ->next, nullptr);
    EXPECT_THAT(body_order(ln),
        ::testing::ElementsAre("LOOP_VIRTUAL_ENTRY", "ENTIRE_BB", "ENTIRE_BB", "LOOP_HEADER", "LOOP_VIRTUAL_EXIT"));
    FW_Close_CFS(cfs);
}

TEST_F(CfsTest, DroppingTheDummyTailLeadsItsPredecessorsToTheExit)
{
    BBlock* b1 = BBlock_New();
    BBlock_Connect(pro, b1, EDGE_UNCOND);
    BBlock_Connect(b1, b1, EDGE_TAKEN);
    BBlock_Connect(b1, epi, EDGE_NOT_TAKEN);
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
    ASSERT_NE(cfs, nullptr);
    LoopFixture lf({ b1 }, { epi });
    FW_CFS_Build_All_Loops(&lf.root, cfs);
    CFS_NODE* ln = FW_CFS_Find_LoopNode(b1, cfs);
    ASSERT_NE(ln, nullptr);
    CFS_NODE* tail = ln->part->dummy_tail;
    // The routine is given the virtual exit and finds the loop and its dummy tail from there.
    FW_CFS_Drop_DummyTail(ln->loop_exit);
    EXPECT_EQ(ln->part->dummy_tail, nullptr);
    // The dropped node is only marked as deleted, so the pointer fetched before can still be read.
    EXPECT_NE(tail->deleted, 0);
    EXPECT_TRUE(edge(ln->loop_header, ln->loop_exit));
    EXPECT_THAT(
        body_order(ln), ::testing::ElementsAre("LOOP_VIRTUAL_ENTRY", "ENTIRE_BB", "LOOP_HEADER", "LOOP_VIRTUAL_EXIT"));
    /* a second drop does nothing */
    FW_CFS_Drop_DummyTail(ln->loop_exit);
    EXPECT_TRUE(edge(ln->loop_header, ln->loop_exit));
    FW_Close_CFS(cfs);
}

TEST_F(CfsTest, InnerLoopNodeLiesInTheOuterLoopBody)
{
    BBlock* b1 = BBlock_New();
    BBlock* b2 = BBlock_New();
    BBlock* b3 = BBlock_New();
    BBlock_DeleteEdge(pro, epi);
    BBlock_Connect(pro, b1, EDGE_UNCOND);
    BBlock_Connect(b1, b2, EDGE_UNCOND);
    BBlock_Connect(b2, b2, EDGE_TAKEN);
    BBlock_Connect(b2, b3, EDGE_NOT_TAKEN);
    BBlock_Connect(b3, b1, EDGE_TAKEN);
    BBlock_Connect(b3, epi, EDGE_NOT_TAKEN);
    add_stmt(b2, unary(IL_CALL, leaf(IL_ID)), 1);
    // b2 is listed by both loops. The inner fixture is made second, so b2 ends up belonging to the
    // inner loop.
    LoopFixture outer({ b1, b2, b3 }, { epi });
    LoopFixture inner({ b2 }, { b3 });
    /* the inner loop under the outer one */
    outer.loop.FirstChildLoop = &inner.loop;
    inner.loop.ParentLoop = &outer.loop;
    inner.loop.LoopNumber = 2;
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
    ASSERT_NE(cfs, nullptr);
    CFS_NODE* l1 = FW_CFS_Find_LoopNode(b1, cfs);
    CFS_NODE* l2 = FW_CFS_Find_LoopNode(b2, cfs);
    ASSERT_NE(l1, nullptr);
    ASSERT_NE(l2, nullptr);
    // Depth counts the loops around a node, so the outermost loop node has 0 and the one within it
    // 1.
    EXPECT_EQ(l1->part->loop_depth, 0);
    EXPECT_EQ(l2->part->loop_depth, 1);
    EXPECT_EQ(l1->loop_owner, nullptr);
    EXPECT_EQ(l2->loop_owner, l1);
    EXPECT_EQ(l2->loop_info->parent, l1->loop_info);
    EXPECT_EQ(l1->loop_info->child, l2->loop_info);
    /* the call inside the inner loop marks both loop nodes */
    EXPECT_NE(l2->flags & CFSN_MARKED, 0u);
    EXPECT_NE(l1->flags & CFSN_MARKED, 0u);
    /* an uncondensed body drops its dummy tail: its predecessors lead to
     * the body's exit */
    EXPECT_THAT(body_order(l1),
        ::testing::ElementsAre("LOOP_VIRTUAL_ENTRY", "ENTIRE_BB", "LOOP", "ENTIRE_BB", "LOOP_HEADER", "LOOP_VIRTUAL_EXIT"));
    EXPECT_EQ(l1->part->dummy_tail, nullptr);
    EXPECT_TRUE(edge(FW_CFS_Find_Node_By_BBlock(b3, cfs), l1->loop_exit));
    /* loop infos numbered outer first, both marked, in their tables */
    const CFSTable* t = cfs->table;
    EXPECT_EQ(FW_CFS_Number_Of_CFSLoopInfos(cfs), 2);
    EXPECT_EQ(FW_CFS_Number_Of_Marked_CFSLoopNodes(cfs), 2);
    EXPECT_EQ(t->first_loop, l1->loop_info);
    EXPECT_EQ(t->first_loop->chain_next, l2->loop_info);
    EXPECT_EQ(t->last_loop, l2->loop_info);
    // The tables are read from index 1, the same as the serial and marked numbers: the outer loop
    // is 1, the inner one 2.
    EXPECT_EQ(t->loop_table[1], l1->loop_info);
    EXPECT_EQ(t->loop_dfn_table[2], l2->loop_info);
    EXPECT_EQ(t->marked_loop_table[2], l2->loop_info);
    EXPECT_EQ(l2->loop_info->serial_no, 2);
    EXPECT_EQ(l2->loop_info->marked_no, 2);
    // The block edge from b3 to the epilog would join two regions. Inside the body b3 leads to the
    // loop's exit, and outside the loop node leads to the epilog.
    EXPECT_FALSE(edge(FW_CFS_Find_Node_By_BBlock(b3, cfs), FW_CFS_Find_Node_By_BBlock(epi, cfs)));
    EXPECT_TRUE(edge(l1, FW_CFS_Find_Node_By_BBlock(epi, cfs)));
    EXPECT_THAT(body_order(l2),
        ::testing::ElementsAre("LOOP_VIRTUAL_ENTRY", "BB_HEAD", "CALL", "BB_TAIL", "LOOP_HEADER", "LOOP_VIRTUAL_EXIT"));
    FW_Close_CFS(cfs);
}

/* The loop tree lists an exit only on the innermost loop it leaves; a
 * jump from an inner loop's header past the loop around it must still
 * leave through that loop, not stay an edge between two regions. */
TEST_F(CfsTest, HeaderJumpOutOfTwoLoopsLeavesThroughTheMiddleLoop)
{
    // Slot 0 stays null so that the indexes agree with the block numbers used in the edges below.
    BBlock* b[8] = {};
    for (int i = 1; i <= 7; ++i) b[i] = BBlock_New();
    BBlock_DeleteEdge(pro, epi);
    BBlock_Connect(pro, b[1], EDGE_UNCOND);
    BBlock_Connect(b[1], b[2], EDGE_UNCOND);
    BBlock_Connect(b[2], b[3], EDGE_UNCOND);
    BBlock_Connect(b[3], b[6], EDGE_TAKEN);
    BBlock_Connect(b[3], b[4], EDGE_NOT_TAKEN); /* out of the inner and middle loops */
    BBlock_Connect(b[6], b[3], EDGE_TAKEN);
    BBlock_Connect(b[6], b[5], EDGE_NOT_TAKEN);
    BBlock_Connect(b[5], b[2], EDGE_TAKEN);
    BBlock_Connect(b[5], b[7], EDGE_NOT_TAKEN);
    BBlock_Connect(b[7], b[4], EDGE_UNCOND);
    BBlock_Connect(b[4], b[1], EDGE_TAKEN);
    BBlock_Connect(b[4], epi, EDGE_NOT_TAKEN);
    // Here each loop lists just its own blocks, without those of the loops inside it: {1, 7, 4},
    // {2, 5} and {3, 6}.
    LoopFixture outer({ b[1], b[7], b[4] }, { epi });
    LoopFixture middle({ b[2], b[5] }, { b[7] });
    // Block 4 is listed as an exit here, but not on the middle loop, although the jump from block
    // 3 leaves that one too. This is the case under test.
    LoopFixture inner({ b[3], b[6] }, { b[5], b[4] });
    outer.loop.FirstChildLoop = &middle.loop;
    middle.loop.ParentLoop = &outer.loop;
    middle.loop.FirstChildLoop = &inner.loop;
    inner.loop.ParentLoop = &middle.loop;
    middle.loop.LoopNumber = 2;
    inner.loop.LoopNumber = 3;
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 0, 0);
    ASSERT_NE(cfs, nullptr);
    CFS_NODE* l2 = FW_CFS_Find_LoopNode(b[2], cfs);
    CFS_NODE* l3 = FW_CFS_Find_LoopNode(b[3], cfs);
    CFS_NODE* n4 = FW_CFS_Find_Node_By_BBlock(b[4], cfs);
    ASSERT_NE(l2, nullptr);
    ASSERT_NE(l3, nullptr);
    ASSERT_NE(n4, nullptr);
    EXPECT_EQ(l3->loop_owner, l2);
    EXPECT_FALSE(edge(l3, n4));
    // Each successor of the inner loop node has to lie in the middle body, so the jump first leads
    // to that body's end.
    for (const CFS_NODELIST* e = l3->succ; e; e = e->next)
        EXPECT_EQ(e->CFSNode->loop_owner, l2) << FW_CFS_TypeName(e->CFSNode);
    // The second half of the jump: the middle loop node carries it on to block 4 in the outer
    // body.
    EXPECT_TRUE(edge(l2, n4));
    /* the middle body's order holds its own nodes only */
    for (const CFS_NODE* n = l2->loop_entry; n; n = n == l2->loop_exit ? nullptr : n->dfn_next)
        EXPECT_EQ(n->loop_owner, l2) << FW_CFS_TypeName(n) << " dfn" << n->dfn;
    FW_Close_CFS(cfs);
}

} // namespace

namespace {

/* The main graph of a condensed structure: per marked node its type and the
 * types of the path hung on each of its successor edges. */
std::vector<std::string> condensed(const CFSInfo* cfs)
{
    std::vector<std::string> v;
    for (const CFS_NODE* n = cfs->table->entry; n; n = n->dfn_next) {
        std::string s = std::string(FW_CFS_TypeName(n)) + " dfn" + std::to_string(n->dfn);
        for (const CFS_NODELIST* e = n->succ; e; e = e->next) {
            s += " ->" + std::to_string(e->CFSNode->dfn);
            // An edge without a hung path prints the target's dfn alone, as in "->7"; with one the
            // path follows in brackets, as in "->5[BB_HEAD]".
            if (!e->HeadCFSNode) continue;
            s += "[";
            // A path runs from HeadCFSNode to TailCFSNode, both included. It must stop at the
            // tail, since dfn_next can lead on from there.
            for (const CFS_NODE* x = e->HeadCFSNode; x; x = x == e->TailCFSNode ? nullptr : x->dfn_next)
                s += std::string(x == e->HeadCFSNode ? "" : " ") + FW_CFS_TypeName(x);
            s += "]";
        }
        v.push_back(s);
    }
    return v;
}

/* What holds in every condensed region: only marked nodes in the main order,
 * in increasing dfn; only a merge joins and only a fork branches; every
 * hung path is unmarked. */
void expect_condensed(const CFSInfo* cfs)
{
    int32_t last = 0;
    for (const CFS_NODE* n = cfs->table->entry; n; n = n->dfn_next) {
        const std::string name = FW_CFS_TypeName(n);
        EXPECT_TRUE(n->flags & CFSN_MARKED) << name;
        // Strictly increasing, but gaps are allowed here; the exact numbers are checked by the
        // tests themselves.
        EXPECT_GT(n->dfn, last) << name;
        last = n->dfn;
        int np = 0, ns = 0;
        for (const CFS_NODELIST* e = n->pred; e; e = e->next) ++np;
        for (const CFS_NODELIST* e = n->succ; e; e = e->next) {
            ++ns;
            EXPECT_TRUE(e->CFSNode->flags & CFSN_MARKED) << name;
            for (const CFS_NODE* x = e->HeadCFSNode; x; x = x == e->TailCFSNode ? nullptr : x->dfn_next)
                EXPECT_FALSE(x->flags & CFSN_MARKED) << name << " path " << FW_CFS_TypeName(x);
        }
        // A control node is either a merge, with CFSN_MERGE, or a fork, without it. Every other
        // node has at most one neighbour on each side, so joins and branches can be handled at
        // control nodes alone.
        if (n->type != CFS_CONTROL || !(n->flags & CFSN_MERGE)) {
            EXPECT_LT(np, 2) << name;
        }
        if (n->type != CFS_CONTROL || (n->flags & CFSN_MERGE)) {
            EXPECT_LT(ns, 2) << name;
        }
    }
}

} // namespace

TEST_F(CfsTest, CondensedStructureKeepsMarkedNodesAndHangsPathsOnTheirEdges)
{
    /* if (c) g(); then the join: the test forks, the join merges, the call
     * stays, and the plain blocks hang on the edges between them */
    BBlock* test = BBlock_New();
    BBlock* arm = BBlock_New();
    BBlock* join = BBlock_New();
    // The prolog keeps the fixture's edge to the epilog, so it now has two successors. That is
    // where the first fork and the last merge in the expected order come from.
    BBlock_Connect(pro, test, EDGE_UNCOND);
    BBlock_Connect(test, arm, EDGE_NOT_TAKEN);
    BBlock_Connect(test, join, EDGE_TAKEN);
    BBlock_Connect(arm, join, EDGE_UNCOND);
    BBlock_Connect(join, epi, EDGE_UNCOND);
    add_stmt(arm, call("g", nullptr, 1), 3);
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 1, 0);
    expect_condensed(cfs);
    /* the prolog also leads straight to the epilog: a generated fork after
     * the entry, and the epilog merges both ways */
    EXPECT_THAT(condensed(cfs),
        ::testing::ElementsAre("VIRTUAL_ENTRY dfn1 ->2", "ENTRY dfn2 ->3", "CONTROL(fork) dfn3 ->7 ->4",
            "CONTROL(fork) dfn4 ->6 ->5[BB_HEAD]", "CALL dfn5 ->6[BB_TAIL]", "CONTROL(merge) dfn6 ->7",
            "CONTROL(merge) dfn7 ->8", "VIRTUAL_EXIT dfn8"));
    EXPECT_TRUE(cfs->table->entry->flags & CFSN_ORDERED);
    EXPECT_EQ(FW_CFS_Find_Node_By_BBlock(test, cfs)->type, CFS_CONTROL);
    EXPECT_EQ(FW_CFS_Find_Node_By_BBlock(join, cfs)->flags & CFSN_MERGE, CFSN_MERGE);
    FW_Close_CFS(cfs);
}

TEST_F(CfsTest, CondensedStructureSplitsANodeThatJoinsAndBranches)
{
    /* two ways into a block and two ways out of it, calls on all four */
    BBlock* a = BBlock_New();
    BBlock* b = BBlock_New();
    BBlock* mid = BBlock_New();
    BBlock* c = BBlock_New();
    BBlock* d = BBlock_New();
    // With the fixture's edge to the epilog the prolog has three ways out, which is why dfn3 has
    // three successors: the epilog's merge dfn10 and the calls dfn5 and dfn4.
    BBlock_Connect(pro, a, EDGE_TAKEN);
    BBlock_Connect(pro, b, EDGE_NOT_TAKEN);
    BBlock_Connect(a, mid, EDGE_UNCOND);
    BBlock_Connect(b, mid, EDGE_UNCOND);
    BBlock_Connect(mid, c, EDGE_TAKEN);
    BBlock_Connect(mid, d, EDGE_NOT_TAKEN);
    BBlock_Connect(c, epi, EDGE_UNCOND);
    BBlock_Connect(d, epi, EDGE_UNCOND);
    add_stmt(a, call("g1", nullptr, 1), 3);
    add_stmt(b, call("g2", nullptr, 2), 4);
    add_stmt(c, call("g3", nullptr, 3), 5);
    add_stmt(d, call("g4", nullptr, 4), 6);
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 1, 0);
    expect_condensed(cfs);
    /* the middle block merges; a generated fork after it branches */
    EXPECT_THAT(condensed(cfs),
        ::testing::ElementsAre("VIRTUAL_ENTRY dfn1 ->2", "ENTRY dfn2 ->3",
            "CONTROL(fork) dfn3 ->10 ->5[BB_HEAD] ->4[BB_HEAD]", "CALL dfn4 ->6[BB_TAIL]", "CALL dfn5 ->6[BB_TAIL]",
            "CONTROL(merge) dfn6 ->7", "CONTROL(fork) dfn7 ->9[BB_HEAD] ->8[BB_HEAD]", "CALL dfn8 ->10[BB_TAIL]",
            "CALL dfn9 ->10[BB_TAIL]", "CONTROL(merge) dfn10 ->11", "VIRTUAL_EXIT dfn11"));
    const CFS_NODE* m = FW_CFS_Find_Node_By_BBlock(mid, cfs);
    // The middle block cannot be merge and fork in one. It stays the merge dfn6 with a single
    // successor, the generated fork dfn7, from which the calls in c and d are reached.
    ASSERT_TRUE(m->succ && !m->succ->next);
    EXPECT_TRUE(m->succ->CFSNode->flags & CFSN_GENERATED);
    // The main order holds marked nodes and no others, so this count equals the last dfn, 11.
    EXPECT_EQ(FW_CFS_Number_Of_Marked_CFSNodes(cfs), 11);
    FW_Close_CFS(cfs);
}

TEST_F(CfsTest, CondensedLoopBodyOfALoopWithACall)
{
    /* while (t) g(); : the marked loop's body is condensed like the
     * procedure, the loop node stands in the procedure's marked order */
    BBlock *b1 = nullptr, *b2 = nullptr;
    top_tested_loop(b1, b2);
    add_stmt(b2, call("g", nullptr, 1), 2);
    LoopFixture lf({ b1, b2 }, { epi });
    CFSInfo* cfs = FW_Create_CFS_For_CGNode(cg, kind, 1, 0);
    expect_condensed(cfs);
    EXPECT_THAT(condensed(cfs),
        ::testing::ElementsAre("VIRTUAL_ENTRY dfn1 ->2", "ENTRY dfn2 ->3", "LOOP dfn3 ->4[ENTIRE_BB]", "VIRTUAL_EXIT dfn4"));
    const CFS_NODE* ln = FW_CFS_Find_LoopNode(b1, cfs);
    ASSERT_NE(ln, nullptr);
    std::vector<std::string> body;
    // Followed to the end of the chain without a stop at loop_exit: the body's marked order has to
    // end there by itself.
    for (const CFS_NODE* n = ln->loop_entry; n; n = n->dfn_next) {
        EXPECT_TRUE(n->flags & CFSN_MARKED) << FW_CFS_TypeName(n);
        body.push_back(FW_CFS_TypeName(n));
    }
    EXPECT_THAT(body, ::testing::ElementsAre("LOOP_VIRTUAL_ENTRY", "CALL", "LOOP_HEADER", "LOOP_VIRTUAL_EXIT"));
    FW_Close_CFS(cfs);
}

namespace {

std::string printed(const std::function<void(FILE*)>& print)
{
    FILE* f = std::tmpfile();
    // The printers write to a FILE, so the text goes through a temporary file that is read back
    // from its start.
    print(f);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += (char)c;
    std::fclose(f);
    return s;
}

std::string hex(const void* p)
{
    char b[32];
    // Formatted like the printers' own addresses, with %lx and no prefix, so that the expected
    // strings can be put together from it.
    std::snprintf(b, sizeof b, "%lx", (unsigned long)(uintptr_t)p);
    return b;
}

} // namespace

TEST_F(CfsTest, LoopAndBlockHolderPrinters)
{
    /* a loop with a parent, a header, nine blocks (a line break after the
     * eighth) and one exit; a null loop prints nothing */
    Loop parent {}, loop {};
    parent.LoopNumber = 1;
    loop.LoopNumber = 2;
    loop.ParentLoop = &parent;
    loop.LoopHeader = pro;
    std::vector<BBlockListNode> cells(9);
    for (size_t i = 0; i < cells.size(); ++i) {
        // All nine cells name the same block, which keeps the expected text to one repeated piece:
        // eight on the first line, the ninth on the next.
        cells[i].block = epi;
        cells[i].next = i + 1 < cells.size() ? &cells[i + 1] : nullptr;
    }
    loop.BBlockList = &cells[0];
    BBlockListNode exit_cell { nullptr, end, nullptr, nullptr };
    loop.LoopExitList = &exit_cell;
    const std::string e = "#(" + std::to_string(epi->Number) + ")";
    std::string blocks;
    for (int i = 0; i < 8; ++i) blocks += e;
    EXPECT_EQ(printed([&](FILE* f) { FW_CFS_Print_Loop(f, &loop); }),
        "<Loop(" + hex(&loop) + "):No(2)>\n\t-parent(" + hex(&parent) + ",1)\n\t-header(#" + std::to_string(pro->Number)
            + ")\n\t BBlocks in loop...\n" + blocks + "\n" + e + "\n\t BBlocks in loop End...\n"
            + "\t Exit BBlocks in loop...\n#(" + std::to_string(end->Number) + ")\n\t Exit BBlocks in loop End...\n");
    EXPECT_EQ(printed([&](FILE* f) { FW_CFS_Print_Loop(f, nullptr); }), "");
    /* the walk's holders print through their own routine */
    FW_SetWalkFunction(&func);
    // The holders have to be open before the walk, which marks its blocks in them. They are closed
    // after the last look at h, since closing frees it.
    FW_Holders_Open();
    FW_WalkBlocks(start, nullptr, [](ILNode*, ILNode*, void*) {}, nullptr);
    const void* h = FW_Find_BBlockHolder(pro);
    ASSERT_NE(h, nullptr);
    /* a holder begins with its print routine and number like every record */
    struct Head {
        FW_PrintProc print;
        int32_t serial_no;
    };
    char want[128];
    std::snprintf(want, sizeof want, "<BBlockHolder%s(#%2d):bblock(#%2d %s @BBLOCK_FUNC_PROLOG)>", hex(h).c_str(),
        static_cast<const Head*>(h)->serial_no, pro->Number, hex(pro).c_str());
    EXPECT_GT(static_cast<const Head*>(h)->serial_no, 0);
    EXPECT_EQ(printed([&](FILE* f) { FW_Print_Record(f, h); }), want);
    FW_Holders_Close();
}

TEST_F(CfsTest, UnlinkingAnEntryKeepsTheNodesItNames)
{
    CFSInfo* cfs = FW_New_CFSInfo();
    FW_Create_CFSTable(cfs, nullptr);
    CFS_NODE* a = FW_CFS_New_Node(pro, cfs);
    CFS_NODE* b = FW_CFS_New_Node(epi, cfs);
    CFS_NODE* c = FW_CFS_New_Node(end, cfs);
    FW_CFS_Connect(a, b);
    FW_CFS_Connect(a, c);
    CFS_NODELIST* first = a->succ;
    // The entry names c as the start of a hung path, besides b as its target. Unlinking may touch
    // neither of the two nodes.
    first->HeadCFSNode = c;
    FW_CFS_Unlink_NodeList(first, &a->succ);
    ASSERT_NE(a->succ, nullptr);
    EXPECT_EQ(a->succ->CFSNode, c);
    EXPECT_EQ(a->succ->next, nullptr);
    EXPECT_EQ(b->deleted, 0);
    EXPECT_EQ(c->deleted, 0);
    // Both references are cleared before the entry goes to the free list, so the next user does
    // not inherit them.
    EXPECT_EQ(first->CFSNode, nullptr);
    EXPECT_EQ(first->HeadCFSNode, nullptr);
    /* the entry went to the free list: the next entry reuses it */
    EXPECT_EQ(FW_CFS_New_NodeList(b, cfs->table), first);
    FW_Close_CFS(cfs);
}

namespace {

/* Symbols, calls and nodes of the call-graph fixtures of units of another
 * language than C. */
struct GraphParts {
    DictSymbol t {};
    DictSymbol* symbol(const char* name, int32_t kind, void* func = nullptr)
    {
        // Cleared for each symbol, so that no kind, type or function of the one before carries
        // over.
        t = DictSymbol {};
        t.Ident = Dict_NewIdent(name);
        Sym_SetKind(&t, kind);
        // Parameters are made pointers because the tests call through them.
        if (kind == KIND_PARAMETER) Sym_SetDeclaredType(&t, DT_POINTER);
        t.Func = func;
        return Dict_NewSymbol(&t);
    }
    static ILNode* id(DictSymbol* s)
    {
        ILNode* n = IrFixture::leaf(IL_ID);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, s);
        return n;
    }
    /* callee(args...), each argument an ARG over the ID of its symbol */
    static ILNode* call(DictSymbol* callee, std::vector<DictSymbol*> args)
    {
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        for (DictSymbol* a : args) IL_ListAppend(list, IrFixture::unary(IL_ARG, id(a)));
        return IrFixture::binary(IL_CALL, list, id(callee));
    }
    /* a site of caller -> callee over the call, numbered on */
    static CGCallSite* site(CG_Node* caller, CG_Node* callee, ILNode* call)
    {
        CGEdge* e = FW_AddEdge(caller, callee);
        // The number continues the caller's own count, so a site added by hand after a scan gets
        // the next free one.
        CGCallSite* s = FW_CreateCallSite(nullptr, e, ++caller->callsite_count);
        FW_LinkCallSite(s, e);
        s->Mil = call;
        FW_Hash_Enter_CallSite(s);
        return s;
    }
};

TEST_F(CfsTest, EntryNodeScansTheCallsReachedFromItsOwnProlog)
{
    /* sub: START -> FUNC-PRO (h) -> FUNC-EPI (k) -> END, and START ->
     * ENTRY-PRO of e1 (g) -> FUNC-EPI */
    GraphParts parts;
    func.Symbol = parts.symbol("sub", KIND_FUNCTION, &func);
    DictEntry e1 {};
    e1.EntrySymbol = parts.symbol("e1", KIND_ENTRY);
    e1.Function = &func;
    func.FirstEntry = &e1;
    BBlock* ep = BBlock_New();
    ep->Kind = BB_ENTRY_PRO;
    // The Func field of an ENTRY-PRO block holds the entry record instead of a function record,
    // hence the cast. Code that reads Func has to look at the kind of the block first.
    ep->Func = reinterpret_cast<FunctionRecord*>(&e1);
    BBlock_Connect(start, ep, EDGE_UNCOND);
    BBlock_Connect(ep, epi, EDGE_UNCOND);
    int32_t no = 1;
    for (auto [block, callee] : { std::pair { pro, "h" }, { ep, "g" }, { epi, "k" } })
        add_stmt(block, parts.call(parts.symbol(callee, KIND_FUNCTION), {}), no++);
    FunctionRecord root {};
    root.NextDecl = &func;
    FunctionRecord* const saved_root = unit_root;
    unit_root = &root;
    char unit_name[] = "u/e.cif";
    CIF_INFO unit {};
    unit.cif_name = unit_name;
    FW_CreateCGNodesOfUnit(&unit);
    CG_Node* sub = FW_Find_CGNode("sub");
    CG_Node* entry = FW_Find_CGNode("e1");
    ASSERT_TRUE(sub && entry);
    // Scanning twice must give the same numbers and a single site per edge; a second site on an
    // edge would mean that the first was not recognised.
    for (int scan = 1; scan <= 2; ++scan) {
        FW_ScanCallSites(sub);
        FW_ScanCallSites(entry);
        struct Case {
            CG_Node* caller;
            const char* callee;
            int32_t site_no; /* 0: no edge */
        };
        // Numbers follow the walk over the blocks. From START the prolog comes first and leads on
        // to the epilog, so h is 1 and k is 2; ENTRY-PRO comes after that with g as 3. The entry
        // starts at its own prolog: g is 1, k is 2, and h is not reached.
        const Case cases[] = { { sub, "h", 1 }, { sub, "g", 3 }, { sub, "k", 2 }, { entry, "g", 1 }, { entry, "k", 2 },
            { entry, "h", 0 } };
        for (const Case& c : cases) {
            CGEdge* e = CG_Find_CGEdge(c.caller, FW_Find_CGNode(c.callee));
            ASSERT_EQ(e != nullptr, c.site_no != 0) << c.caller->name << "->" << c.callee;
            if (!e) continue;
            ASSERT_NE(e->callsites, nullptr);
            EXPECT_EQ(static_cast<CGCallSite*>(e->callsites->value)->site_no, c.site_no)
                << c.caller->name << "->" << c.callee << " scan " << scan;
            EXPECT_EQ(e->callsites->next, nullptr) << "a second scan reuses its sites";
        }
        EXPECT_EQ(entry->callsite_count, 2);
    }
    unit_root = saved_root;
}

TEST_F(CfsTest, ModuleOfAFunctionNamesItsNodesOutsideCUnits)
{
    /* m's initialiser lists sub, which contains inner; sub calls itself */
    GraphParts parts;
    func.Symbol = parts.symbol("sub", KIND_FUNCTION, &func);
    FunctionRecord inner {};
    inner.Symbol = parts.symbol("inner", KIND_FUNCTION, &inner);
    func.FirstNested = &inner;
    DictSymbol* m = parts.symbol("m", KIND_OBJECT);
    // The initializer of m refers to sub, and m heads the root's StaticInitSymbolList. That is the
    // way from a function to the module its name is built from.
    ILNode* list = IL_NewNode(IL_INIT_LIST);
    IL_ListAppend(list, unary(IL_INIT, parts.id(func.Symbol)));
    m->Init_IL_Tree = list;
    add_stmt(epi, parts.call(func.Symbol, {}), 1);
    FunctionRecord root {};
    root.NextDecl = &func;
    root.StaticInitSymbolList = m;
    FunctionRecord* const saved_root = unit_root;
    unit_root = &root;
    struct Case {
        int32_t language;
        const char* function_node;
        const char* inner_node;
        DictSymbol* module;
    };
    // Language 2 puts the module's name in front of the function and of what it contains; language
    // 1 leaves it out and sets no module, although the initializer is the same.
    const Case cases[] = { { 2, "m#sub", "m#sub#inner", m }, { 1, "sub", "sub#inner", nullptr } };
    for (const Case& c : cases) {
        char unit_name[] = "u/m.cif";
        CIF_INFO unit {};
        unit.cif_name = unit_name;
        unit.language = c.language;
        FW_COMMON_PART.current_cif_info = &unit;
        FW_CreateCGNodesOfUnit(&unit);
        CG_Node* n = FW_Find_CGNode(c.function_node);
        CG_Node* in = FW_Find_CGNode(c.inner_node);
        ASSERT_TRUE(n && in) << c.function_node;
        EXPECT_EQ(n->module, c.module) << c.function_node;
        EXPECT_EQ(in->module, c.module) << c.inner_node;
        EXPECT_EQ(in->parent, n) << c.inner_node;
        FW_ScanCallSites(n);
        // The callee's symbol is plain "sub", yet the edge must lead back to the node named
        // "m#sub". A search by the symbol's text alone would miss it.
        EXPECT_NE(CG_Find_CGEdge(n, n), nullptr) << "a call of " << c.function_node << " by its symbol";
        // The unit record ends with this round, so the framework may not keep a pointer to it.
        FW_COMMON_PART.current_cif_info = nullptr;
    }
    unit_root = saved_root;
}

/* f(p) calls through p and passes p on to h(q), which calls through q; a
 * calls f(t1) and f(t2). */
class PointerCallTest : public CfsTest {
protected:
    void SetUp() override
    {
        CfsTest::SetUp();
        unit.cif_name = unit_name;
        unit.language = 2;
        for (CG_Node* n : { cg }) n->cif = &unit;
        func.Symbol = parts.symbol("f", KIND_FUNCTION, &func);
        p = parts.symbol("p", KIND_PARAMETER);
        // DefParams is an array of symbol pointers. With a single parameter the address of the
        // member p serves as that array, so p has to live as long as func.
        func.DefParams = &p;
        func.NumOfParams = 1;
        fh.Symbol = parts.symbol("h", KIND_FUNCTION, &fh);
        q = parts.symbol("q", KIND_PARAMETER);
        fh.DefParams = &q;
        fh.NumOfParams = 1;
        for (auto [record, name] : { std::pair { &ft1, "t1" }, { &ft2, "t2" } }) record->Symbol = parts.symbol(name, KIND_FUNCTION, record);
        a = procedure("a", &fa);
        h = procedure("h", &fh);
        t1 = procedure("t1", &ft1);
        t2 = procedure("t2", &ft2);
        cg->type = OPT_PROC;
        FW_COMMON_PART.main_node = a;
        add_stmt(epi, binary(IL_ASSIGN, leaf(IL_TEMP), parts.call(p, {})), 5);
        add_stmt(epi, parts.call(fh.Symbol, { p }), 6);
        // Numbers the sites of f: 1 for the call through p, 2 for the call of h. Later tests build
        // on both numbers.
        FW_ScanCallSites(cg); /* f#p and h */
        // h has no blocks to scan, so its call through q is described by hand, with the pointer
        // node named and typed as a scan would do it.
        parts.site(h, FW_CreateCGNode(nullptr, "h#q", nullptr), parts.call(q, {}))->edge->callee->type = DUMMY_PROC;
        // Two sites on the one edge from a to f, each passing a different procedure. Both have to
        // be looked at to find both targets.
        parts.site(a, cg, parts.call(func.Symbol, { ft1.Symbol }));
        parts.site(a, cg, parts.call(func.Symbol, { ft2.Symbol }));
    }
    CG_Node* procedure(const char* name, FunctionRecord* record)
    {
        CG_Node* n = FW_CreateCGNode(record, name, nullptr);
        n->type = OPT_PROC;
        n->cif = &unit;
        return n;
    }
    /* the names of the valid targets of a pointer node, sorted */
    static std::vector<std::string> targets(const CG_Node* pointer)
    {
        std::vector<std::string> v;
        for (FW_Cell* c = pointer->callee_edges; c; c = c->next) v.push_back(static_cast<CGEdge*>(c->value)->callee->name);
        // Sorted because the order in which the targets were found is of no interest.
        std::sort(v.begin(), v.end());
        return v;
    }
    char unit_name[8] = "u/p.cif";
    CIF_INFO unit {};
    GraphParts parts;
    FunctionRecord fa {}, fh {}, ft1 {}, ft2 {};
    DictSymbol *p = nullptr, *q = nullptr;
    CG_Node *a = nullptr, *h = nullptr, *t1 = nullptr, *t2 = nullptr;
};

TEST_F(PointerCallTest, ProceduresPassedDownReachThePointerCalls)
{
    CG_Node* fp = FW_Find_CGNode("f#p");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fp->type, DUMMY_PROC);
    FW_Propagate_FuncParams();
    // t1 and t2 come in at the two calls in a and reach p directly. They reach q a step later,
    // because f passes its own p on to h.
    EXPECT_THAT(targets(fp), ::testing::ElementsAre("t1", "t2"));
    EXPECT_THAT(targets(FW_Find_CGNode("h#q")), ::testing::ElementsAre("t1", "t2"));
    /* once more: every fact is known, nothing is added */
    FW_Propagate_FuncParams();
    EXPECT_EQ(targets(fp).size(), 2u);
}

/* A call through an address an expression computes has a call site too, on
 * the caller's pointer node for such calls, which may reach any procedure
 * (in a unit of any language) and which no parameter gives targets. */
TEST_F(PointerCallTest, ACallThroughAComputedAddressHasItsSiteOnAPointerOfTheCaller)
{
    // The callee operand is a sum and names no symbol, so the node cannot be named after a
    // parameter or a function.
    ILNode* call = binary(IL_CALL, IL_NewNode(IL_ARG_LIST), binary(IL_ADD, leaf(IL_TEMP), leaf(IL_TEMP)));
    add_stmt(epi, call, 7);
    // A second scan of f, after the one in SetUp. The two known sites keep 1 and 2, and the new
    // call gets 3.
    FW_ScanCallSites(cg);
    CGCallSite* site = FW_Find_CallSite(cg, call);
    ASSERT_NE(site, nullptr);
    ASSERT_TRUE(site->edge && site->edge->callee);
    EXPECT_STREQ(site->edge->callee->name, "f#Anonym#Callee");
    EXPECT_EQ(site->edge->callee->type, FUNC_POINTER);
    EXPECT_EQ(site->site_no, 3) << "behind f#p and h";
    FW_Propagate_FuncParams();
    EXPECT_TRUE(targets(site->edge->callee).empty());
    EXPECT_THAT(targets(FW_Find_CGNode("f#p")), ::testing::ElementsAre("t1", "t2"));
}

TEST_F(PointerCallTest, ResolvedPointerCallBecomesATestedChainOfDirectCalls)
{
    FW_Propagate_FuncParams();
    // The order is fixed: propagation finds the targets, resolution turns them into direct edges
    // with new sites, and the expansion below rewrites the blocks for those sites.
    FW_Resolve_FuncPointers();
    CG_Node* fp = FW_Find_CGNode("f#p");
    EXPECT_NE(fp->flags & CGN_RESOLVED, 0u);
    CGEdge* through = CG_Find_CGEdge(cg, fp);
    EXPECT_EQ(through->flags, CGE_INVALID | CGE_EXPANDED);
    // Sites 1 and 2 are taken by the calls through p and of h, so the direct calls made for this
    // edge start at 3. The expansion finds them again through this number.
    EXPECT_EQ(through->first_new_site, 3);
    auto* pointer_site = static_cast<CGCallSite*>(through->callsites->value);
    EXPECT_EQ(pointer_site->flags, CGS_INVALID | CGS_EXPAND);
    for (CG_Node* t : { t1, t2 }) {
        CGEdge* direct = CG_Find_CGEdge(cg, t);
        ASSERT_NE(direct, nullptr) << t->name;
        EXPECT_EQ(direct->flags, CGE_RESOLUTION) << t->name;
        EXPECT_EQ(CG_Find_CGEdge(fp, t)->flags, CGE_INVALID | CGE_EXPANDED) << t->name;
    }
    /* h#q's targets are h's: h itself is no caller of f#p */
    EXPECT_EQ(CG_Find_CGEdge(h, t1)->flags, CGE_RESOLUTION);

    FW_Expand_PointerCalls(cg);
    // The call tree through the pointer no longer exists in the function, so the old site may not
    // refer to it.
    EXPECT_EQ(pointer_site->Mil, nullptr);
    /* epi: IF (p == &first) -> taken: first(); not taken: last(); both join */
    ILNode* test = IL_Op(IL_ListLast(epi->Stmt), 1);
    ASSERT_EQ(IL_Kind(test), IL_IF);
    ILNode* comp = IL_Op(test, 1);
    ASSERT_EQ(IL_Kind(comp), IL_COMP);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(comp, 1), IL_WORD_SYMBOL), p);
    // The second operand of the comparison wraps the function's ID, hence one more step down than
    // for p on the other side.
    const auto* tested = IL_WordPtr<DictSymbol>(IL_Op(IL_Op(comp, 2), 1), IL_WORD_SYMBOL);
    BBlock *taken = nullptr, *other = nullptr;
    // Two targets need one test: if the pointer is not the first target it has to be the last,
    // which is called without a test of its own.
    for (BBlockEdge* e = epi->HeadSuccList; e; e = e->Next) (e->Kind == EDGE_TAKEN ? taken : other) = e->BBlock_;
    ASSERT_TRUE(taken && other);
    EXPECT_EQ(BBlock_NumSucc(epi), 2);
    ASSERT_EQ(BBlock_NumSucc(taken), 1);
    ASSERT_EQ(BBlock_NumSucc(other), 1);
    BBlock* join = taken->HeadSuccList->BBlock_;
    EXPECT_EQ(other->HeadSuccList->BBlock_, join);
    // The block was split: epi keeps what stood before the call and ends in the test, while the
    // rest moves to a new block, which takes over the kind of the epilog.
    EXPECT_EQ(join->Kind, BB_FUNC_EPI);
    std::vector<std::string> called;
    for (BBlock* b : { taken, other }) {
        // The whole assignment is copied into each arm, so the call is its second operand and the
        // statement number 5 is kept in both.
        ILNode* call = IL_Op(IL_Op(IL_ListFirst(b->Stmt), 1), 2);
        ASSERT_EQ(IL_Kind(call), IL_CALL);
        const auto* s = IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL);
        called.push_back(s->Ident->text);
        /* the site of the call is the one of its target, found by its MIL */
        CGCallSite* site = FW_Find_CallSite(cg, call);
        ASSERT_NE(site, nullptr) << s->Ident->text;
        EXPECT_STREQ(site->edge->callee->name, s->Ident->text);
        EXPECT_EQ(IL_Word32(IL_ListFirst(b->Stmt), IL_WORD_STMT_NO), 5);
        // The taken arm must call the very function whose address was compared. Which of the two
        // targets comes first is left open.
        if (b == taken) {
            EXPECT_EQ(tested->Ident->text, std::string(s->Ident->text));
        }
    }
    std::sort(called.begin(), called.end());
    EXPECT_THAT(called, ::testing::ElementsAre("t1", "t2"));
    /* the call of h that followed went with the rest of the block */
    EXPECT_EQ(IL_Word32(IL_ListFirst(join->Stmt), IL_WORD_STMT_NO), 6);
    /* expanded once: no call through the pointer is left */
    FW_Expand_PointerCalls(cg);
    EXPECT_EQ(BBlock_NumSucc(epi), 2);
}

TEST_F(PointerCallTest, ExpansionWithoutTheResolutionsCallSiteIsAnInternalError)
{
    FW_Propagate_FuncParams();
    FW_Resolve_FuncPointers();
    // No site of f has the number 9, so the expansion cannot find the direct calls that the
    // resolution made.
    CG_Find_CGEdge(cg, FW_Find_CGNode("f#p"))->first_new_site = 9;
    setenv("ORVEL_PRINT_ERROR", "1", 1);
    EXPECT_EXIT(FW_Expand_PointerCalls(cg), ::testing::ExitedWithCode(11),
        ::testing::HasSubstr("FILE: IP_FRAME/fw_callgraph"));
    unsetenv("ORVEL_PRINT_ERROR");
}

} // namespace

namespace {

TEST_F(CfsTest, CloneCopiesOfEntriesAndTreesLeadToTheCopies)
{
    GraphParts parts;
    DictSymbol* a = parts.symbol("a", KIND_OBJECT);
    Sym_SetClass(a, CLASS_AUTO);
    DictSymbol* s = parts.symbol("s", KIND_OBJECT);
    s->TypeInfo |= TI_IS_STRUCT;
    DictSymbol* m1 = parts.symbol("m1", KIND_TYPE_MEMBER);
    DictSymbol* m2 = parts.symbol("m2", KIND_TYPE_MEMBER);
    m1->Next = m2;
    m1->Parent = m2->Parent = s;
    s->MemberList = m1;
    DictSymbol* v = parts.symbol("v", KIND_OBJECT);
    v->TypeInfo |= TI_HAS_INIT_VALUE;
    ILNode* list = IL_NewNode(IL_INIT_LIST);
    IL_ListAppend(list, unary(IL_INIT, parts.id(a)));
    v->Init_IL_Tree = list;
    MemSection* section = nullptr;
    CreateMemSection(&section, "&cloneMGTMemSection");
    // The map remembers which copy belongs to which symbol. Everything below that compares with ca
    // depends on its being the same map throughout.
    CloneMGT* map = FW_New_CloneMap(section);

    const int32_t before = Dict_SymbolCounter;
    DictSymbol* ca = FW_Clone_Copy_DictEntry(a, map);
    EXPECT_NE(ca, a);
    // The copy is a symbol in its own right, with the next number, and the last one in the
    // dictionary.
    EXPECT_EQ(ca->dict_no, before + 1);
    EXPECT_EQ(Dict_LastSymbol, ca);
    EXPECT_EQ(Sym_Class(ca), CLASS_AUTO);
    EXPECT_EQ(FW_Clone_Copy_DictEntry(a, map), ca) << "copied once";
    /* an aggregate's members are its own, in order */
    DictSymbol* cs = FW_Clone_Copy_DictEntry(s, map);
    ASSERT_TRUE(cs->MemberList && cs->MemberList->Next);
    EXPECT_NE(cs->MemberList, m1);
    EXPECT_STREQ(cs->MemberList->Ident->text, "m1");
    EXPECT_STREQ(cs->MemberList->Next->Ident->text, "m2");
    EXPECT_EQ(cs->MemberList->Next->Next, nullptr);
    // The members' Parent leads to the new aggregate, while those of the original still lead to s:
    // copying must not relink what it copies.
    EXPECT_EQ(cs->MemberList->Parent, cs);
    EXPECT_EQ(m1->Parent, s);
    /* an initializer is copied, its reference to a leads to a's copy */
    DictSymbol* cv = FW_Clone_Copy_DictEntry(v, map);
    ASSERT_NE(cv->Init_IL_Tree, v->Init_IL_Tree);
    ILNode* init = IL_ListFirst(static_cast<ILNode*>(cv->Init_IL_Tree));
    // a was copied earlier, so the reference inside the copied initializer leads to that same
    // copy. The original tree keeps naming a, as the next line checks.
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(init, 1), IL_WORD_SYMBOL), ca);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(IL_ListFirst(list), 1), IL_WORD_SYMBOL), a);
    /* trees: remapped through the map, as they are without one */
    struct Case {
        const char* name;
        const CloneMGT* map;
        DictSymbol* expected;
    };
    const Case cases[] = { { "with map", map, ca }, { "without map", nullptr, a } };
    ILNode* tree = binary(IL_ASSIGN, parts.id(a), parts.id(v));
    for (const Case& c : cases) {
        ILNode* copy = FW_Clone_Copy_IL_Tree(tree, c.map);
        EXPECT_NE(copy, tree) << c.name;
        EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(copy, 1), IL_WORD_SYMBOL), c.expected) << c.name;
    }
    // The map is what makes copying happen once; without it there is nothing to find the earlier
    // copy in.
    EXPECT_NE(FW_Clone_Copy_DictEntry(a, nullptr), ca) << "without map every copy is new";
    /* a local chain: a copy without storage class is a static local */
    Sym_SetClass(v, CLASS_EXTERN_DEF);
    a->Next = v;
    DictSymbol* chain = FW_CopyLocalSymbolChain(a, FW_Clone_Copy_DictEntry, map);
    ASSERT_TRUE(chain && chain->Next);
    // a is already in the map, so the chain begins with its known copy instead of a second one.
    EXPECT_EQ(chain, ca);
    EXPECT_EQ(Sym_Class(chain), CLASS_AUTO);
    EXPECT_EQ(Sym_Class(chain->Next), CLASS_STATIC);
    EXPECT_EQ(chain->Next->Next, nullptr);
    DeleteMemSection(section);
}

TEST_F(CfsTest, CloneRecordsComeBackZeroedFromTheirFreeLists)
{
    CLONEINFO* c = FW_New_CloneInfo();
    c->Reason = 10;
    FW_Free_CloneInfo(c);
    CLONEINFO* again = FW_New_CloneInfo();
    // The freed record comes back at the same address with its fields cleared, so a caller need
    // not reset them.
    EXPECT_EQ(again, c);
    EXPECT_EQ(again->Reason, 0);
    CloneList* l = FW_New_CloneList();
    l->count = 2;
    FW_Free_CloneList(l);
    EXPECT_EQ(FW_New_CloneList(), l);
    EXPECT_EQ(l->count, 0);
    // c is in use again by now, so the next request has to give a different record.
    EXPECT_NE(FW_New_CloneInfo(), c);
}

/* A clone of f made for the calls from a, before its function exists: its
 * node, its record and the site of its call of h without MIL. */
class CloneBodyTest : public PointerCallTest {
protected:
    void SetUp() override
    {
        PointerCallTest::SetUp();
        saved_max = MaxFncdfNo;
        saved_trees = IL_TreeMemTbl;
        saved_blocks = BBlockMemTbl;
        // The next function number to be given out. The tables have two slots, 0 and 1; a copy
        // numbered 2 needs them enlarged, which the copying has to do itself.
        MaxFncdfNo = 2;
        IL_TreeMemTbl = static_cast<MemSection**>(AllocSectionMemArrayZero(BackMainMemSection, 2, (int32_t)sizeof(MemSection*)));
        BBlockMemTbl = static_cast<MemSection**>(AllocSectionMemArrayZero(BackMainMemSection, 2, (int32_t)sizeof(MemSection*)));
        // Slot 1 belongs to the original function and names the sections now in use.
        IL_TreeMemTbl[1] = IL_TreeMemSection;
        BBlockMemTbl[1] = BBlockMemSection;
        clone = FW_CreateCGNode(nullptr, "f$1", nullptr);
        clone->cif = &unit;
        CLONEINFO* info = FW_New_CloneInfo();
        *info = CLONEINFO { nullptr, nullptr, nullptr, 1, FW_CLONE_EXTERNAL, clone, cg };
        clone->clone_info = info;
        CGEdge* e = FW_AddEdge(clone, h);
        // Number 2 is the number of the call of h in f. The copying pairs the clone's sites with
        // the original's by that number to give them their MIL.
        h_site = FW_CreateCallSite(nullptr, e, 2);
        FW_LinkCallSite(h_site, e);
    }
    void TearDown() override
    {
        // Numbers from 2 up were given out by the test, and their sections are deleted before the
        // saved tables come back. If nothing was copied, MaxFncdfNo is still 2 and the loop does
        // nothing.
        for (int32_t i = 2; i < MaxFncdfNo; ++i) {
            DeleteMemSection(IL_TreeMemTbl[i]);
            DeleteMemSection(BBlockMemTbl[i]);
        }
        MaxFncdfNo = saved_max;
        IL_TreeMemTbl = saved_trees;
        BBlockMemTbl = saved_blocks;
        PointerCallTest::TearDown();
    }
    /* every block of a function in chain order: its kind and its
     * successors' kinds */
    static std::vector<std::string> shape(const FunctionRecord* f)
    {
        std::vector<std::string> v;
        for (const BBlock* b = f->FirstBBlock; b; b = b->Sequence) {
            std::string s = std::to_string(b->Kind) + ":";
            for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next) s += " " + std::to_string(e->BBlock_->Kind);
            s += " <-";
            // Predecessors are listed too, in list order, so a copy that has the right edges in
            // another order is also noticed.
            for (const BBlockEdge* e = b->HeadPredList; e; e = e->Next) s += " " + std::to_string(e->BBlock_->Kind);
            v.push_back(s);
        }
        return v;
    }
    int32_t saved_max = 0;
    MemSection** saved_trees = nullptr;
    MemSection** saved_blocks = nullptr;
    CG_Node* clone = nullptr;
    CGCallSite* h_site = nullptr;
};

TEST_F(CloneBodyTest, CloneGetsACopyOfItsOriginsFunctionInSectionsOfItsOwn)
{
    MemSection* const trees = IL_TreeMemSection;
    ILNode* const origin_h_call = FW_Find_CallSite_By_No(cg, 2)->Mil;
    p->FuncNo = func.FuncNo;
    /* arr(n), n declared after it, named by a directive of the prolog */
    DictSymbol* arr = parts.symbol("arr", KIND_OBJECT);
    DictSymbol* n = parts.symbol("n", KIND_OBJECT);
    arr->TypeInfo |= TI_IS_ARRAY;
    // n comes after arr in the chain. When arr is copied, n has no copy yet, so its bound can be
    // set to the right symbol only with the later copies taken into account.
    arr->Next = n;
    func.AutoSymbolList = arr;
    auto* dims = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(ArrayDict)));
    dims->NumOfDims = 1;
    dims->Dims[0].Flags = 2;
    // The upper bound holds a pointer to the symbol n, stored as an integer. Copied as a plain
    // number it would still lead to the original's n.
    dims->Dims[0].UpperBound = reinterpret_cast<intptr_t>(n);
    dims->Dims[0].LowerBound = 1;
    arr->Array = dims;
    ILNode* pragma = IL_NewNode(IL_PRAGMA);
    ILNode* directive = IL_NewNode(IL_DIRECTIVE_ID);
    // The directive names both the array symbol and its dimension table, and in the copy both
    // references have to change together.
    IL_SetWordPtr(directive, 2, arr);
    IL_SetWordPtr(directive, 3, dims);
    IL_ListAppend(pragma, directive);
    add_stmt(pro, pragma, 4);
    /* an alternate entry e1: START -> ENTRY-PRO -> FUNC-EPI */
    DictEntry e1 {};
    e1.EntrySymbol = parts.symbol("e1", KIND_ENTRY);
    e1.EntrySymbol->Entry = &e1;
    e1.Function = &func;
    func.FirstEntry = &e1;
    BBlock* ep = BBlock_New();
    ep->Kind = BB_ENTRY_PRO;
    ep->Func = reinterpret_cast<FunctionRecord*>(&e1);
    BBlock_Connect(start, ep, EDGE_UNCOND);
    BBlock_Connect(ep, epi, EDGE_UNCOND);
    // Taken before the copying, so the comparison also fails if the original itself was changed.
    const std::vector<std::string> origin_shape = shape(&func);
    FW_Clone_Copy_Function_Body(clone);
    auto* copy = static_cast<FunctionRecord*>(clone->func);
    ASSERT_TRUE(copy && copy != &func);
    EXPECT_EQ(clone->type, OPT_PROC);
    EXPECT_NE(clone->flags & CGN_DEF, 0u);
    /* its own number and sections, chained after the origin */
    EXPECT_EQ(copy->FuncNo, 2);
    EXPECT_EQ(MaxFncdfNo, 3);
    EXPECT_EQ(IL_TreeMemTbl[1], trees);
    ASSERT_NE(IL_TreeMemTbl[2], nullptr);
    EXPECT_NE(IL_TreeMemTbl[2], trees);
    EXPECT_EQ(IL_TreeMemSection, trees) << "the sections in use come back";
    EXPECT_EQ(func.NextDecl, copy);
    EXPECT_EQ(func.NextCompile, copy);
    EXPECT_STREQ(copy->Symbol->Ident->text, "f$1");
    EXPECT_STREQ(func.Symbol->Ident->text, "f");
    EXPECT_EQ(copy->Symbol->Func, copy);
    /* the same blocks and edges, all of them the copy's */
    EXPECT_EQ(shape(copy), origin_shape);
    std::vector<const BBlock*> origin_blocks;
    for (const BBlock* b = func.FirstBBlock; b; b = b->Sequence) origin_blocks.push_back(b);
    DictEntry* ce = copy->FirstEntry;
    ASSERT_TRUE(ce && ce != &e1);
    EXPECT_EQ(ce->Function, copy);
    EXPECT_NE(ce->EntrySymbol, e1.EntrySymbol);
    EXPECT_EQ(ce->EntrySymbol->Entry, ce);
    EXPECT_EQ(e1.Function, &func);
    for (const BBlock* b = copy->FirstBBlock; b; b = b->Sequence) {
        // In the copied ENTRY-PRO block Func must lead to the copied entry record; in the other
        // blocks it leads to the new function.
        EXPECT_EQ(b->Func, b->Kind == BB_ENTRY_PRO ? reinterpret_cast<FunctionRecord*>(ce) : copy);
        EXPECT_EQ(std::count(origin_blocks.begin(), origin_blocks.end(), b), 0);
        for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            EXPECT_EQ(std::count(origin_blocks.begin(), origin_blocks.end(), e->BBlock_), 0);
        if (b->Stmt) {
            EXPECT_EQ(IL_WordPtr<BBlock>(b->Stmt, IL_WORD_BBLOCK), b);
        }
    }
    EXPECT_EQ(copy->LastBBlock->Kind, BB_END);
    /* the parameter is the copy's own, in the calls too; h is shared */
    ASSERT_EQ(copy->NumOfParams, 1);
    DictSymbol* cp = copy->DefParams[0];
    EXPECT_NE(cp, p);
    EXPECT_EQ(cp->FuncNo, 2);
    EXPECT_EQ(p->FuncNo, 1);
    ASSERT_NE(h_site->Mil, nullptr) << "the clone's site gets the copy's call";
    EXPECT_NE(h_site->Mil, origin_h_call);
    // The original's site still has its own call tree: the clone's site was given the copy's, not
    // moved over.
    EXPECT_EQ(FW_Find_CallSite_By_No(cg, 2)->Mil, origin_h_call);
    // Functions are not copied along with the body, so the callee is the same symbol. The
    // argument, a parameter, is the copy's own, as the next line checks.
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(h_site->Mil, 2), IL_WORD_SYMBOL), fh.Symbol);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(IL_ListFirst(IL_Op(h_site->Mil, 1)), 1), IL_WORD_SYMBOL), cp);
    /* the array's table is the copy's own, its bound the copy of n */
    DictSymbol* carr = copy->AutoSymbolList;
    ASSERT_TRUE(carr && carr != arr && carr->Next);
    ASSERT_TRUE(carr->Array && carr->Array != dims);
    // The bound leads to the symbol next to the copied array, which is the copy of n.
    EXPECT_EQ(carr->Array->Dims[0].UpperBound, reinterpret_cast<intptr_t>(carr->Next));
    EXPECT_EQ(carr->Array->Dims[0].LowerBound, 1);
    EXPECT_EQ(dims->Dims[0].UpperBound, reinterpret_cast<intptr_t>(n));
    const BBlock* cpro = copy->FirstBBlock;
    while (cpro && cpro->Kind != BB_FUNC_PRO) cpro = cpro->Sequence;
    ASSERT_TRUE(cpro && cpro->Stmt);
    ILNode* cdirective = IL_ListFirst(IL_Op(IL_ListFirst(cpro->Stmt), 1));
    ASSERT_EQ(IL_Kind(cdirective), IL_DIRECTIVE_ID);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(cdirective, 2), carr);
    EXPECT_EQ(IL_WordPtr<ArrayDict>(cdirective, 3), carr->Array);
    /* the call through the parameter names the clone's pointer node */
    CG_Node* pointer = FW_Find_CGNode("f$1#p");
    ASSERT_NE(pointer, nullptr);
    EXPECT_NE(CG_Find_CGEdge(clone, pointer), nullptr);
}

TEST_F(CloneBodyTest, CopyWithoutAnOriginBodyOrInsideAnotherIsAnInternalError)
{
    setenv("ORVEL_PRINT_ERROR", "1", 1);
    // A node whose function has no blocks offers nothing to copy, and this is refused instead of
    // giving an empty clone.
    clone->clone_info->Origin = h; /* h has no blocks */
    EXPECT_EXIT(FW_Clone_Copy_Function_Body(clone), ::testing::ExitedWithCode(11),
        ::testing::HasSubstr("FILE: IP_FRAME/fw_clone_mgr"));
    // One map can be open at a time. The second request is made in a child process, so the map of
    // the test itself is still there to be deleted.
    CloneMGT* map = FW_Create_CloneMGT();
    EXPECT_EXIT(FW_Create_CloneMGT(), ::testing::ExitedWithCode(11), ::testing::HasSubstr("FILE: IP_FRAME/fw_clone_mgr"));
    FW_Delete_CloneMGT(map);
    /* once deleted, a new one can be made */
    FW_Delete_CloneMGT(FW_Create_CloneMGT());
    unsetenv("ORVEL_PRINT_ERROR");
}

TEST_F(CloneBodyTest, CallersDeclareTheCloneUnderItsName)
{
    FunctionRecord g_decl {};
    g_decl.ItemFlags = FR_ITEM_VARIADIC;
    g_decl.FuncNo = 0;
    DictSymbol* g = parts.symbol("g", KIND_FUNCTION, &g_decl);
    Sym_SetClass(g, CLASS_EXTERN_DECL);
    g_decl.Symbol = g;
    FunctionRecord other {};
    fa.FuncNo = 4;
    fa.FuncDeclList = &other;
    // Makes the declaration a caller needs: g's symbol renamed to the clone, with a function
    // record of its own, placed in the caller fa.
    DictSymbol* s = FW_Clone_Make_Function_Symbol(g, clone, &fa);
    ASSERT_NE(s, g);
    EXPECT_STREQ(s->Ident->text, "f$1");
    EXPECT_STREQ(g->Ident->text, "g");
    EXPECT_EQ(Sym_Class(s), CLASS_EXTERN_DECL);
    // The number comes from the caller, 4, not from g's record, which has 0.
    EXPECT_EQ(s->FuncNo, 4);
    auto* f = static_cast<FunctionRecord*>(s->Func);
    ASSERT_TRUE(f && f != &g_decl);
    EXPECT_EQ(f->ItemFlags, FR_ITEM_VARIADIC);
    EXPECT_EQ(f->Symbol, s);
    EXPECT_EQ(g_decl.Symbol, g);
    /* last of the caller's declared functions */
    EXPECT_EQ(fa.FuncDeclList, &other);
    // Appended behind the declarations already there, so the head of the caller's list stays the
    // same.
    EXPECT_EQ(other.NextDecl, f);
    EXPECT_EQ(f->NextDecl, nullptr);
}

TEST_F(PointerCallTest, ProcedureKeptForOutsideCallersIsPassedAsItsExternalClone)
{
    /* t1 serves callers outside the program; its clone, the program's */
    t1->type = NO_OPT_PROC;
    CG_Node* t1c = procedure("t1$1", nullptr);
    CloneList* list = FW_New_CloneList();
    // The clone and its original are linked both ways: t1 lists its clones, and the record names
    // the clone and t1 as its origin.
    t1->clones = list;
    CLONEINFO* info = FW_New_CloneInfo();
    list->first = list->last = info;
    list->count = 1;
    t1c->clone_info = info;
    *info = CLONEINFO { nullptr, nullptr, nullptr, 1, 0, t1c, t1 };
    struct Case {
        int32_t callee_type;
        int32_t reason;
        std::vector<std::string> targets;
    };
    // The clone is passed in place of t1 only if both conditions hold: f has the type NO_OPT_PROC
    // and the clone was made with the reason FW_CLONE_EXTERNAL. The other two cases change one
    // condition each. t2 has no clone and stays itself.
    const Case cases[] = {
        { NO_OPT_PROC, FW_CLONE_EXTERNAL, { "t1$1", "t2" } },
        { NO_OPT_PROC, FW_CLONE_TEST, { "t1", "t2" } },
        { OPT_PROC, FW_CLONE_EXTERNAL, { "t1", "t2" } },
    };
    CG_Node* fp = FW_Find_CGNode("f#p");
    for (const Case& c : cases) {
        // Propagation adds targets and does not take any away, so the edges found in the case
        // before are removed first.
        for (CG_Node* pointer : { fp, FW_Find_CGNode("h#q") })
            while (pointer->callee_edges) FW_RemoveEdge(static_cast<CGEdge*>(pointer->callee_edges->value));
        cg->type = c.callee_type;
        info->Reason = c.reason;
        FW_Propagate_FuncParams();
        EXPECT_EQ(targets(fp), c.targets) << "callee type " << c.callee_type << ", reason " << c.reason;
    }
}

} // namespace
