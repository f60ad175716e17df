/*
 * Drives the IP_FRAME framework through its public functions with GoogleTest, from hash tables,
 * chip memory and information files to the call graph and procedure cloning. Most tests run in a
 * fixture that brings the framework up on a fresh temporary directory and shuts it down again,
 * because the functions share state in FW_COMMON_PART and in environment variables. Graph tests
 * start from a small call graph, change it by adding edges, cloning or copying, and then follow
 * the cell lists and serial numbers to see what moved. Internal errors end the process with exit
 * code 11, so those calls run inside EXPECT_EXIT, whose child process leaves the test's own state
 * as it was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"
#include "platform/mbcs.h"

namespace {

// The framework's messages come out in Shift-JIS while the literals here are UTF-8, so expected
// Japanese text is converted before the byte-wise substring match.
std::string Sjis(const std::string& utf8) { return Plat_ToShiftJis(utf8); }

/* Objects of the hash tests: a key and the chain link. */
struct Obj {
    uint32_t key;
    const char* name;
    // The link lives in the object itself, so an object can sit in one chain at a time and must
    // outlive its stay in the table.
    Obj* next;
};
// True means equal, unlike strcmp. The first argument is a bare key and the second a whole object,
// so the order matters.
bool obj_compare(const void* key, const void* o) { return *static_cast<const uint32_t*>(key) == static_cast<const Obj*>(o)->key; }
// The table reaches the link through this and obj_set_next, which lets it chain objects whose
// layout it does not know.
void* obj_next(const void* o) { return static_cast<const Obj*>(o)->next; }
void obj_set_next(void* o, void* n) { static_cast<Obj*>(o)->next = static_cast<Obj*>(n); }

// Gives each test its own directory and a newly initialized framework. Tests that set further
// environment variables have to unset them themselves, since TearDown clears just IP_INFO_DIR.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/fwtestXXXXXX";
        dir = mkdtemp(pattern);
        // Set before FW_Initialize, so the directory is already known whenever the framework looks
        // for it.
        setenv("IP_INFO_DIR", dir.c_str(), 1);
        FW_Initialize();
    }
    void TearDown() override
    {
        FW_TermCommonSection();
        FW_Finalize();
        unsetenv("IP_INFO_DIR");
        // The directory is removed after FW_Finalize, so files still written during shutdown go
        // with it.
        std::string cmd = "rm -rf " + dir;
        (void)std::system(cmd.c_str());
    }
    // Reads a file of the test directory whole. A file that cannot be opened gives an empty
    // vector, so callers check the size before they index.
    std::vector<uint8_t> file_bytes(const std::string& name)
    {
        std::vector<uint8_t> out;
        FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
        if (!f)
            return out;
        // An int, not a char: otherwise a data byte 0xFF could be taken for EOF and cut the file
        // short.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            out.push_back((uint8_t)c);
        std::fclose(f);
        return out;
    }
    std::string dir;
};

TEST_F(FrameworkTest, HashBucketsOfStringAndIntegerKeys)
{
    // The hash functions need no more than the bucket count here, so a zeroed table with a size is
    // enough.
    FW_HASHTABLE t{};
    t.size = 64;
    // The characters are summed and reduced by the table size: 97 + 98 = 195, and 195 mod 64 = 3.
    EXPECT_EQ(FW_Hash_String("ab", &t), 3u);
    // An integer key is hashed by its bytes, not by its value: 258 is 0x0102, so 2 + 1 = 3,
    // whereas 258 mod 64 would be 2.
    const uint32_t k = 258;
    EXPECT_EQ(FW_Hash_Int(&k, &t), 3u);
    /* characters count as signed bytes: 0xFF is -1 */
    EXPECT_EQ(FW_Hash_String("\x41\xff", &t), (65u - 1u) % 64u);
}

TEST_F(FrameworkTest, HashChainPutsNewObjectsSecondAndUnsetsTheFirstMatch)
{
    FW_HASHTABLE* t = FW_CreateHashTable(FW_COMMON_PART.hashtable_mem_section, 64, obj_compare, obj_next,
                                         obj_set_next, FW_Hash_Int);
    // The keys 258, 3 and 67 differ but share bucket 3: their byte sums are 3, 3 and 67, and 67
    // mod 64 = 3. That forces all the objects into one chain.
    Obj a{258, "A", nullptr}, b{3, "B", nullptr}, c{67, "C", nullptr}, a2{258, "A2", nullptr};
    for (Obj* o : {&a, &b, &c})
        FW_SetHashTable(&o->key, o, t);
    std::string chain;
    for (Obj* o = static_cast<Obj*>(t->bucket[3]); o; o = o->next)
        chain += o->name;
    // A new object goes in right behind the head, which stays in place: A, then A B, then A C B.
    EXPECT_EQ(chain, "ACB");
    EXPECT_EQ(t->count, 3);
    // The chain is now A, A2, C, B. A duplicate key is accepted, and the older object hides the
    // newer one until it is unset.
    FW_SetHashTable(&a2.key, &a2, t);
    /* the first of two objects with the key in chain order goes */
    EXPECT_EQ(FW_UnsetHashTable(&a.key, &a2, t), &a);
    // With A gone, the same key finds A2, which had been hidden behind it.
    EXPECT_EQ(FW_GetHashTable(&a.key, t), &a2);
    EXPECT_EQ(t->count, 3);
    const uint32_t missing = 7;
    // Unsetting a key that is not in the table is an internal error and not a quiet no-op, so
    // callers must know that the key is present.
    EXPECT_EXIT(FW_UnsetHashTable(&missing, &a, t), ::testing::ExitedWithCode(11), "UnsetHash Failed");
}

// A chip's size is the request rounded up to a multiple of 8, plus 8 bytes: 13 becomes 16 + 8 =
// 24. The expected sizes and the choice of free chips below all follow from this.
TEST_F(FrameworkTest, LocalMemoryChipsBlocksAndMerging)
{
    // A request for nothing still gets a usable chip of the smallest size, 8 + 8 bytes.
    void* z = FW_LM_Alloc(0);
    EXPECT_EQ(FW_LM_ChipSize(z), 16);
    EXPECT_EQ(FW_LM_ChipSize(FW_LM_Alloc(13)), 24);
    /* 2041 bytes round to 2048, a chip of 2056: a block of its own */
    void* big = FW_LM_Alloc(2041);
    EXPECT_EQ(FW_LM_ChipSize(big), 2056);
    // Writes the full requested length before the chip is freed, so the whole range must be usable
    // memory.
    std::memset(big, 0x5a, 2041);
    FW_LM_FreeChip(big);

    /* chips of 64, 48 and 32 bytes freed apart from each other: 40 takes 48 */
    void* p64 = FW_LM_Alloc(56);
    // The 8-byte chips s1, s2 and s3 stay allocated between the freed ones. Without them
    // neighbouring free chips would merge and the sizes 64, 48 and 32 would not exist.
    void* s1 = FW_LM_Alloc(8);
    void* p48 = FW_LM_Alloc(40);
    void* s2 = FW_LM_Alloc(8);
    void* p32 = FW_LM_Alloc(24);
    void* s3 = FW_LM_Alloc(8);
    FW_LM_FreeChip(p64);
    FW_LM_FreeChip(p48);
    FW_LM_FreeChip(p32);
    // A request of 32 needs a chip of 40. The free chip of 32 is too small and 64 fits less
    // tightly than 48, so the best fit wins over the first one freed.
    EXPECT_EQ(FW_LM_Alloc(32), p48);

    /* two neighbours freed in either order become one chip */
    for (int order = 0; order < 2; ++order) {
        // 100 rounds to 104 and makes a chip of 112, so the merged pair measures 224, starting at
        // x. The guard keeps y from also merging with free space behind it, which would make the
        // result larger.
        void* x = FW_LM_Alloc(100);
        void* y = FW_LM_Alloc(100);
        void* guard = FW_LM_Alloc(150); /* larger than every free fragment: it follows y */
        FW_LM_FreeChip(order ? y : x);
        FW_LM_FreeChip(order ? x : y);
        EXPECT_EQ(FW_LM_ChipSize(x), 224) << "order " << order;
        // 200 + 8 = 208 fits into the merged 224 but into neither half of 112, so getting x back
        // proves that the merged chip is really on offer. It stays allocated, so the second round
        // works on new chips.
        EXPECT_EQ(FW_LM_Alloc(200), x) << "order " << order;
        (void)guard;
    }
    (void)s1;
    (void)s2;
    (void)s3;
    // Lies within an allocated block but is not the start of a chip. It is refused with another
    // message than an address outside all blocks, such as that of the local variable below.
    char* inside = static_cast<char*>(FW_LM_Alloc(64)) + 8;
    EXPECT_EXIT(FW_LM_FreeChip(inside), ::testing::ExitedWithCode(11),
                ::testing::HasSubstr(Sjis("FW_LM_FreeChip:解放するエントリのアドレスが不当")));
    int outside = 0;
    EXPECT_EXIT(FW_LM_FreeChip(&outside), ::testing::ExitedWithCode(11),
                ::testing::HasSubstr(Sjis("確保したブロックの範囲外")));
}

/* Integers and a long block through the file and back. */
std::vector<uint32_t> read_back;
// The two results are kept at namespace scope because the callback receives just the information
// handle and has no other way to hand values to the test.
std::vector<uint8_t> long_back;
// Write callback given to FW_Open_IPAnalyzeInfo. It puts down 1 + 1 + 4 + 2 + 10000 + 3 = 10011
// bytes, and read_sample must ask for the same widths in the same order, as the data carries no
// field marks.
void write_sample(IPAnalyzeInfo* d)
{
    FW_Put_IPA_Info_Buffer_As_Integer(d, 1, 1);
    FW_Put_IPA_Info_Buffer_As_Integer(d, 1, 255);
    FW_Put_IPA_Info_Buffer_As_Integer(d, 4, 258);
    // Wider than its field: the low two bytes are kept, so 0x12345 comes back as 0x2345.
    FW_Put_IPA_Info_Buffer_As_Integer(d, 2, 0x12345);
    FW_Put_IPA_Info_Buffer_As_Integer(d, 5, 99); /* no such width: nothing */
    std::vector<uint8_t> block(10000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (uint8_t)(i * 7);
    FW_Put_IPAnalyzeInfo_Buffer(d, (int32_t)block.size(), block.data());
    FW_Put_IPA_Info_Buffer_As_Integer(d, 3, 0xABCDEF);
}
// Read callback: takes the fields in the order of write_sample, then returns to two of them by
// seeking. Clearing read_back first keeps values of an earlier run out of the comparison.
void read_sample(IPAnalyzeInfo* d)
{
    read_back.clear();
    read_back.push_back(FW_Get_IPAnalyzeInfo_Buffer_As_Integer(d, 1));
    read_back.push_back(FW_Get_IPAnalyzeInfo_Buffer_As_Integer(d, 1));
    read_back.push_back(FW_Get_IPAnalyzeInfo_Buffer_As_Integer(d, 4));
    read_back.push_back(FW_Get_IPAnalyzeInfo_Buffer_As_Integer(d, 2));
    long_back.assign(10000, 0);
    // The block read returns the number of bytes delivered, which goes into the list as 10000.
    read_back.push_back((uint32_t)FW_Get_IPAnalyzeInfo_Buffer(d, 10000, long_back.data()));
    read_back.push_back(FW_Get_IPAnalyzeInfo_Buffer_As_Integer(d, 3));
    // Origin 0 counts from the first data byte, not from the start of the file. Offset 2 skips the
    // two one-byte fields and lands on the four-byte 258.
    FW_Seek_IPAnalyzeInfo_Buffer(d, 2, 0);
    read_back.push_back(FW_Get_IPAnalyzeInfo_Buffer_As_Integer(d, 4));
    // Origin 2 counts from the end of the data, so -3 lands on the last three-byte field,
    // 0xABCDEF.
    FW_Seek_IPAnalyzeInfo_Buffer(d, -3, 2);
    read_back.push_back(FW_Get_IPAnalyzeInfo_Buffer_As_Integer(d, 3));
    FW_Seek_IPAnalyzeInfo_Buffer(d, 0, 2); /* the end is a place */
}

// Follows one kind of information through its life: a refused read, a write, the bytes on disk,
// the read back, and a leftover file with a foreign run stamp.
TEST_F(FrameworkTest, AnalysisInformationWidthsByteOrderAndRunStamp)
{
    CG_Node* main = FW_CreateCGNode(nullptr, "main", nullptr);
    const int32_t kind = FW_Get_IPAnalyzeId("CFS");
    // Asking again for a known name returns the same id and uses up no new one.
    EXPECT_EQ(FW_Get_IPAnalyzeId("CFS"), kind);
    /* nothing yet: a READ open is an error */
    EXPECT_EXIT(FW_Open_IPAnalyzeInfo(main, kind, IPA_READ, write_sample, read_sample, nullptr),
                ::testing::ExitedWithCode(11), ::testing::HasSubstr("FW_Open_IPAnalyzeInfo:READ/UPDATE"));
    IPAnalyzeInfo* d = FW_Open_IPAnalyzeInfo(main, kind, IPA_WRITE, write_sample, read_sample, nullptr);
    FW_Close_IPAnalyzeInfo(d);
    // The file is inspected after the flush, since closing alone is not relied on to bring the
    // data to disk. The file is named after the node and the kind, here main.CFS.
    FW_Flush_IPAnalyzeInfo(d);
    const std::vector<uint8_t> bytes = file_bytes("main.CFS");
    // Fatal on purpose: the lines below index into the bytes and would run past the end of a
    // missing or short file.
    ASSERT_EQ(bytes.size(), (size_t)FW_INFO_HEADER_BYTES + 1 + 1 + 4 + 2 + 10000 + 3);
    const uint8_t* p = bytes.data() + FW_INFO_HEADER_BYTES;
    // Integers are stored with the low byte first: 258 in four bytes is 02 01 00 00, and 0x12345
    // in two bytes is 45 23.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{0x01, 0xFF, 0x02, 0x01, 0x00, 0x00, 0x45, 0x23}));
    /* the header: the run stamp, then the count of the kind's bytes */
    EXPECT_EQ(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((uint32_t)bytes[7] << 24), FW_RunStamp[1]);
    // Counts the data without the header. 10011 is 0x271B, so the two low bytes are needed and are
    // enough.
    EXPECT_EQ(bytes[12] | (bytes[13] << 8), 10011);

    d = FW_Open_IPAnalyzeInfo(main, kind, IPA_READ, write_sample, read_sample, nullptr);
    FW_Close_IPAnalyzeInfo(d);
    // The first six values come from reading straight through, the last two from the seeks. The
    // ignored width 5 has left no trace between 0x2345 and the block.
    EXPECT_EQ(read_back, (std::vector<uint32_t>{1, 255, 258, 0x2345, 10000, 0xABCDEF, 258, 0xABCDEF}));
    for (size_t i = 0; i < long_back.size(); ++i)
        ASSERT_EQ(long_back[i], (uint8_t)(i * 7)) << "byte " << i;

    /* a file of another run in the directory is not this run's information */
    FILE* stale = std::fopen((dir + "/old.CFS").c_str(), "wb");
    // A complete header with two data bytes behind it. The count at offset 12 is 2 and matches
    // them, so the stamp at offset 4 is what sets the file apart from this run's.
    const uint8_t header[FW_INFO_HEADER_BYTES + 2] = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 7, 7};
    std::fwrite(header, 1, sizeof header, stale);
    std::fclose(stale);
    CG_Node* old = FW_CreateCGNode(nullptr, "old", nullptr);
    EXPECT_EXIT(FW_Open_IPAnalyzeInfo(old, kind, IPA_READ, write_sample, read_sample, nullptr),
                ::testing::ExitedWithCode(11), ::testing::HasSubstr("FW_Open_IPAnalyzeInfo:READ/UPDATE"));
    // The leftover file is no obstacle to writing: the same node and kind can be opened with
    // IPA_WRITE.
    IPAnalyzeInfo* o = FW_Open_IPAnalyzeInfo(old, kind, IPA_WRITE, write_sample, read_sample, nullptr);
    EXPECT_EQ(o->state, IPA_WRITE);
    FW_Close_IPAnalyzeInfo(o);
}

// Ids are handed out in order of first use, from 0 to 15. Expecting 0 for the first name relies on
// the fixture starting with no kinds registered by earlier tests.
TEST_F(FrameworkTest, SeventeenthKindIsRefused)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(FW_Get_IPAnalyzeId(("K" + std::to_string(i)).c_str()), i);
    EXPECT_EXIT(FW_Get_IPAnalyzeId("K16"), ::testing::ExitedWithCode(11),
                ::testing::HasSubstr(Sjis("entry_IPAnalyzeId:解析識別子の種類が多すぎる")));
}

// An entry number and a unit serial share 32 bits. The highest serial, 7, needs 3 bits, so 29
// remain for the entry and 30 is one too many.
TEST_F(FrameworkTest, UnitTableBitsAndEnvironmentIntegers)
{
    /* five units, serial numbers 3 to 7: three serial bits leave 29 */
    FW_CheckCIFtableEntry(29, 7);
    EXPECT_EXIT(FW_CheckCIFtableEntry(30, 7), ::testing::ExitedWithCode(11),
                ::testing::HasSubstr(Sjis("辞書エントリの数が多過ぎる")));
    EXPECT_EQ(FW_SignificantBits((1u << 29) - 1), 29);

    struct Case {
        const char* value;
        std::vector<int32_t> want;
    };
    // Both colon and comma separate fields. An empty field before a colon becomes the largest
    // int32, one before a comma becomes 0, and fields missing at the end become 0.
    const Case cases[] = {{"5", {5, 0, 0}},       {"1:2,3", {1, 2, 3}}, {":7", {2147483647, 7, 0}},
                          {",7", {0, 7, 0}},      {"", {0, 0, 0}}};
    for (const Case& c : cases) {
        setenv("FW_TEST_INTS", c.value, 1);
        // Filled with -1, which none of the cases expects, so a slot the function leaves untouched
        // shows up.
        std::vector<int32_t> got(3, -1);
        // The result tells whether the variable exists, not whether it holds a number: an empty
        // value still gives 1, and an unset variable gives 0.
        EXPECT_EQ(FW_GetEnvInts("FW_TEST_INTS", got.data(), 3), 1) << c.value;
        EXPECT_EQ(got, c.want) << "value \"" << c.value << "\"";
    }
    unsetenv("FW_TEST_INTS");
    int32_t v;
    EXPECT_EQ(FW_GetEnvInts("FW_TEST_INTS", &v, 1), 0);
}

// Builds a graph with a cycle, an alternate entry and an unreachable node, then checks the
// depth-first list and the numbers given along it.
TEST_F(FrameworkTest, DepthFirstListAndNumbering)
{
    // Until a traversal has been made, asking for the last node is an internal error and does not
    // return null.
    EXPECT_EXIT(FW_Last_DFN_Node(), ::testing::ExitedWithCode(11), "Sort in DFN has not yet been performed");
    CG_Node* m = FW_CreateCGNode(nullptr, "main", nullptr);
    CG_Node* a = FW_CreateCGNode(nullptr, "a", nullptr);
    CG_Node* b = FW_CreateCGNode(nullptr, "b", nullptr);
    CG_Node* lone = FW_CreateCGNode(nullptr, "lone", nullptr);
    CG_Node* e = FW_CreateCGNode(nullptr, "a_entry", nullptr);
    e->flags |= CGN_ENTRY;
    FW_AddEdge(m, a);
    FW_AddEdge(m, b);
    FW_AddEdge(a, b);
    FW_AddEdge(b, a); /* a cycle */
    FW_AddEdge(a, e);
    // Adding an edge that exists returns the existing one, so a caller and a callee share one edge
    // however often it is added.
    EXPECT_EQ(FW_AddEdge(m, a), CG_Find_CGEdge(m, a));
    // The traversal begins at cg_root, so the root has to be set before the reset. A node that
    // cannot be reached from it, like lone, stays out of the list.
    FW_COMMON_PART.cg_root = m;
    m->is_main = 1;
    FW_Reset_CGNode_Traversal();
    EXPECT_EQ(FW_COMMON_PART.cg_modified, 0);
    std::string order;
    for (CG_Node* n = FW_COMMON_PART.dfn_head; n; n = n->cg_dfn_next)
        order += std::string(n->name) + " ";
    // b comes before a although the edge to a was added first. a is then reached through b, and
    // the edge back to b does not list it twice.
    EXPECT_EQ(order, "main b a a_entry ");
    // With 0, entry nodes get no number: main is 1, b is 2 and a is 3, the last. With 1, the entry
    // is counted too and becomes 4.
    EXPECT_EQ(FW_Number_CGNodes(0), a);
    EXPECT_EQ(a->dfn, 3);
    EXPECT_EQ(FW_Number_CGNodes(1), e);
    EXPECT_EQ(e->dfn, 4);
    // 0 marks a node without a number, which is why numbering starts at 1.
    EXPECT_EQ(lone->dfn, 0);
    EXPECT_EQ(FW_Last_DFN_Node(), e);
}

// Checks how one definition file is turned into switch records, which record a name and kind get,
// and that the records of several matching lines are not merged.
TEST_F(FrameworkTest, SwitchDefinitionFilePrefersTheSpecificAndTheLatest)
{
    const std::string file = dir + "/switches";
    FILE* f = std::fopen(file.c_str(), "w");
    // The lone B ends the O section, so the last line belongs to the events. The line of 256
    // characters is the sixth; it is reported and skipped, and the lines after it still count.
    std::fprintf(f, "# comment\nfoo*.K ; FL MURMUR\nfoo.K ; !FLUSH\nbar ;\n.K ; OVER\n%s\nB\nfoo ; READ\n",
                 std::string(256, 'x').c_str());
    std::fclose(f);
    setenv("IP_FRAME_ENV", file.c_str(), 1);
    setenv("IP_FRAME_FLUSH", "", 1);
    // The message about the long line is printed while the file is read, so the capture has to
    // start before the switches are initialized.
    testing::internal::CaptureStdout();
    // SetUp has already initialized the switches without these variables, so they are dropped and
    // read afresh.
    FW_TermSwitches();
    FW_InitSwitches();
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("IP_FRAME_ENV");
    unsetenv("IP_FRAME_FLUSH");
    EXPECT_THAT(out, ::testing::HasSubstr("too long line. error line is 6 !!"));
    /* an empty IP_FRAME_FLUSH still sets the global switch */
    EXPECT_TRUE(FW_GlobalSwitch()->bytes[3] & 0x02);
    // The expected columns run byte 3, byte 4, byte 2. For foobar, 0x82 is FLUSH (0x02) together
    // with MURMUR (0x80), while foo gets 0x01 from !FLUSH and nothing from the prefix line.
    struct Case {
        const char* name;
        const char* kind;
        char section;
        uint8_t byte3, byte4, byte2;
    };
    const Case cases[] = {
        {"foo", "K", 'O', 0x01, 0, 0},         /* the later exact line wins for foo */
        {"foobar", "K", 'O', 0x82, 0, 0},      /* the prefix line: FL is FLUSH */
        {"bar", "Z", 'O', 0, 0, 0},            /* a line without keywords hides the global switches */
        {"other", "K", 'O', 0, 0x40, 0},       /* kind only: OVER is OVERWRITE */
        {"foo", "K", 'B', 0, 0, 0x10},         /* the event section */
    };
    for (const Case& c : cases) {
        const FW_SWITCH* sw = FW_Find_Switch((int32_t)std::strlen(c.name), c.name, c.kind, c.section);
        ASSERT_NE(sw, nullptr) << c.name;
        // A record of its own must come back even when its bytes are all 0, as for bar. Otherwise
        // the global FLUSH would show through.
        EXPECT_NE(sw, FW_GlobalSwitch()) << c.name;
        EXPECT_EQ(sw->bytes[3], c.byte3) << c.name << "." << c.kind;
        EXPECT_EQ(sw->bytes[4], c.byte4) << c.name << "." << c.kind;
        EXPECT_EQ(sw->bytes[2], c.byte2) << c.name << "." << c.kind;
    }
    /* no entry for it: the global record */
    EXPECT_EQ(FW_Find_Switch(4, "none", "Z", 'O'), FW_GlobalSwitch());
}

TEST_F(FrameworkTest, NamesOverTheLimitAreRefused)
{
    // One byte more than the limit, for the terminating zero.
    char buffer[FW_NAME_MAX + 1];
    const std::string a(200, 'a'), b(54, 'b');
    // One character joins the parts: 200 + 1 + 54 = 255 just fits, while 55 at the end makes 256
    // and is refused, not cut off.
    EXPECT_EQ(std::strlen(FW_JoinNames(buffer, a.c_str(), b.c_str())), 255u);
    EXPECT_STREQ(FW_SymbolName(buffer, nullptr), "NULL_SYMBOL");
    EXPECT_STREQ(FW_FunctionName(buffer, nullptr), "NULL_FUNC");
    const std::string longer(55, 'b');
    EXPECT_EXIT(FW_JoinNames(buffer, a.c_str(), longer.c_str()), ::testing::ExitedWithCode(11),
                ::testing::HasSubstr(Sjis("名前が255バイトを超えている")));
}

/* A small graph: main calls f twice and g once; f calls g; e is an
 * alternate entry; "gone" is a node whose unit was unmapped. */
struct SmallGraph {
    // The nodes point at these members, so the object must live as long as they are searched, and
    // a copy would still refer to the records of the first.
    FunctionRecord main_func {}, f_func {}, g_func {};
    DictSymbol entry_sym {};
    CG_Node *m, *f, *g, *e, *gone;
    CGCallSite *m_f1, *m_f2, *m_g, *f_g;

    SmallGraph()
    {
        m = FW_CreateCGNode(nullptr, "main", nullptr);
        f = FW_CreateCGNode(nullptr, "f", nullptr);
        g = FW_CreateCGNode(nullptr, "g", nullptr);
        e = FW_CreateCGNode(nullptr, "f_entry", nullptr);
        gone = FW_CreateCGNode(nullptr, "gone", nullptr);
        m->func = &main_func;
        f->func = &f_func;
        g->func = &g_func;
        // func holds a DictSymbol for an entry node and a FunctionRecord for the others. CGN_ENTRY
        // tells which, so the two have to be set together.
        e->func = &entry_sym;
        e->flags |= CGN_ENTRY;
        m_f1 = site(m, f, 1);
        m_f2 = site(m, f, 2);
        m_g = site(m, g, 3);
        f_g = site(f, g, 1);
    }
    // Adds one call. The edge is created on the first call and reused afterwards, so m_f1 and m_f2
    // hang on the same edge. Creating a site does not put it in the edge's list; FW_LinkCallSite
    // does.
    static CGCallSite* site(CG_Node* caller, CG_Node* callee, int32_t no)
    {
        CGEdge* edge = FW_AddEdge(caller, callee);
        CGCallSite* s = FW_CreateCallSite(nullptr, edge, no);
        FW_LinkCallSite(s, edge);
        return s;
    }
};

TEST_F(FrameworkTest, NodesAndCallSitesAreFoundBySymbolAndSerial)
{
    SmallGraph cg;
    FunctionRecord unknown {};
    DictSymbol other_entry {};
    const struct {
        const char* what;
        const FunctionRecord* func;
        const DictSymbol* entry;
        CG_Node* want;
    } by_symbol[] = {
        { "function", &cg.f_func, nullptr, cg.f },
        { "first node", &cg.main_func, nullptr, cg.m },
        { "entry", nullptr, &cg.entry_sym, cg.e },
        /* an entry symbol given as function matches no entry node */
        { "entry as function", reinterpret_cast<const FunctionRecord*>(&cg.entry_sym), nullptr, nullptr },
        { "unknown function", &unknown, nullptr, nullptr },
        { "unknown entry", nullptr, &other_entry, nullptr },
        /* neither argument: the unmapped node without func must not answer */
        { "nothing", nullptr, nullptr, nullptr },
    };
    // All the misses return null and do not end the process, so callers have to test the result.
    for (const auto& c : by_symbol)
        EXPECT_EQ(CG_Find_CGNode_By_Symbol(c.func, c.entry), c.want) << c.what;

    const struct {
        int32_t serial;
        CGCallSite* want;
    } by_serial[] = {
        { cg.m_f1->serial_no, cg.m_f1 },
        { cg.m_f2->serial_no, cg.m_f2 },
        { cg.f_g->serial_no, cg.f_g }, /* a site of a later caller */
        { cg.f_g->serial_no + 1, nullptr },
        { 0, nullptr },
    };
    for (const auto& c : by_serial)
        EXPECT_EQ(FW_Find_CallSite_By_Serial(c.serial), c.want) << c.serial;
}

// A copy gets edges and site records of its own with the old site numbers, and the node it was
// copied from is left unchanged.
TEST_F(FrameworkTest, CalleeEdgesAreCopiedWithTheirSiteNumbers)
{
    SmallGraph cg;
    CG_Node* clone = FW_CreateCGNode(nullptr, "main#clone", nullptr);
    // Cleared by hand, because building the graph has already changed it; the 1 below then comes
    // from the copying.
    FW_COMMON_PART.cg_modified = 0;
    FW_CopyCalleeEdges(cg.m, clone);
    EXPECT_EQ(FW_COMMON_PART.cg_modified, 1);
    // Also checks that a site points back at the edge that lists it. A missing edge gives an empty
    // list, and sorting keeps the order of the links out of the comparison.
    auto site_numbers = [](const CGEdge* edge) {
        std::vector<int32_t> out;
        for (const FW_Cell* c = edge ? edge->callsites : nullptr; c; c = c->next) {
            const auto* s = static_cast<const CGCallSite*>(c->value);
            EXPECT_EQ(s->edge, edge);
            EXPECT_EQ(s->Mil, nullptr);
            out.push_back(s->site_no);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(site_numbers(CG_Find_CGEdge(clone, cg.f)), (std::vector<int32_t> { 1, 2 }));
    EXPECT_EQ(site_numbers(CG_Find_CGEdge(clone, cg.g)), (std::vector<int32_t> { 3 }));
    int32_t edges = 0;
    for (const FW_Cell* c = clone->callee_edges; c; c = c->next)
        ++edges;
    EXPECT_EQ(edges, 2);
    /* the origin keeps its own edges and sites */
    EXPECT_EQ(site_numbers(CG_Find_CGEdge(cg.m, cg.f)), (std::vector<int32_t> { 1, 2 }));
    EXPECT_EQ(cg.m_f1->edge, CG_Find_CGEdge(cg.m, cg.f));
    /* the copies are new sites: each serial leads to its own record */
    EXPECT_EQ(FW_Find_CallSite_By_Serial(cg.m_f1->serial_no), cg.m_f1);
    /* a node without callees copies nothing */
    CG_Node* leaf_clone = FW_CreateCGNode(nullptr, "g#clone", nullptr);
    FW_CopyCalleeEdges(cg.g, leaf_clone);
    EXPECT_EQ(leaf_clone->callee_edges, nullptr);
}

TEST_F(FrameworkTest, ControlFlowStructureEdgesAndTheirCallGraphNodes)
{
    SmallGraph cg;
    /* entry -> call -> exit, and a pred entry of exit without its twin in
     * call's succ list, so that each search shows which list it reads */
    CFS_NODE entry {}, call {}, exit {}, lone {};
    CFS_NODELIST entry_succ {}, call_pred {}, call_succ {}, exit_pred {};
    entry_succ.CFSNode = &call;
    entry.succ = &entry_succ;
    call_pred.CFSNode = &entry;
    call.pred = &call_pred;
    call_succ.CFSNode = &exit; /* only in call's succ list */
    call.succ = &call_succ;
    exit_pred.CFSNode = &lone; /* only in exit's pred list */
    exit.pred = &exit_pred;
    // The From search looks for the target in the source's succ list, the To search for the source
    // in the target's pred list. For call-exit the first finds call_succ and the second nothing,
    // as exit's pred list names lone.
    const struct {
        const char* what;
        const CFS_NODE *from, *to;
        CFS_NODELIST *by_from, *by_to;
    } edges[] = {
        { "entry-call", &entry, &call, &entry_succ, &call_pred },
        { "call-exit", &call, &exit, &call_succ, nullptr },
        { "lone-exit", &lone, &exit, nullptr, &exit_pred },
        { "call-entry", &call, &entry, nullptr, nullptr },
        { "entry-exit", &entry, &exit, nullptr, nullptr },
    };
    for (const auto& c : edges) {
        EXPECT_EQ(FW_Find_CFSEdge_From(c.from, c.to), c.by_from) << c.what;
        EXPECT_EQ(FW_Find_CFSEdge_To(c.from, c.to), c.by_to) << c.what;
    }

    CGEdge callerless {};
    callerless.callee = cg.g;
    CGCallSite unlinked {};
    CGCallSite orphan {};
    orphan.edge = &callerless;
    // The call site goes before the node's own cg_node: its caller is taken, or the callee if the
    // edge has no caller. A site without an edge falls back to the own node.
    const struct {
        const char* what;
        CG_Node* own;
        CGCallSite* site;
        CG_Node* want;
    } owners[] = {
        { "call site's caller", cg.g, cg.f_g, cg.f },
        { "callee of an edge without caller", nullptr, &orphan, cg.g },
        { "site without edge", cg.m, &unlinked, cg.m },
        { "own node", cg.e, nullptr, cg.e },
        { "none", nullptr, nullptr, nullptr },
    };
    for (const auto& c : owners) {
        CFS_NODE n {};
        n.cg_node = c.own;
        n.callsite = c.site;
        EXPECT_EQ(FW_CFSNode_CGNode(&n), c.want) << c.what;
        // Serial 0 stands for no call-graph node, so the function can be called on any of these
        // nodes without a check first.
        EXPECT_EQ(FW_CFSNode_CGSerial(&n), c.want ? c.want->serial_no : 0) << c.what;
    }
}

} // namespace

namespace {
// Returns the sites in list order, without sorting. A null edge gives an empty vector, so a failed
// edge search ends in a failed comparison and not in a crash.
std::vector<CGCallSite*> sites_of(const CGEdge* edge)
{
    std::vector<CGCallSite*> out;
    for (const FW_Cell* c = edge ? edge->callsites : nullptr; c; c = c->next)
        out.push_back(static_cast<CGCallSite*>(c->value));
    return out;
}
} // namespace

TEST_F(FrameworkTest, CloningOffMakesNoNodeAndKeepsTheEdges)
{
    SmallGraph cg;
    FW_COMMON_PART.do_clone = 0;
    const int32_t nodes = FW_CGNode_Count();
    // With cloning off, null is a normal answer and the site passed in stays on its old edge, so
    // callers must not use the result unchecked.
    EXPECT_EQ(FW_Clone_CGNode(FW_NewCell(cg.m_f1, nullptr), nullptr, nullptr, FW_CLONE_TEST), nullptr);
    EXPECT_EQ(FW_CGNode_Count(), nodes);
    EXPECT_EQ(cg.m_f1->edge, CG_Find_CGEdge(cg.m, cg.f));
    EXPECT_EQ(cg.f->clones, nullptr);
}

// Moves the two calls of f to two clones one after the other, because the origin's edges are
// treated differently when the last call leaves.
TEST_F(FrameworkTest, ClonesTakeTheirCallSitesAndCopyTheOriginsCalls)
{
    SmallGraph cg;
    FW_COMMON_PART.do_clone = 1;
    CGEdge* m_f = CG_Find_CGEdge(cg.m, cg.f);
    CGEdge* f_g = CG_Find_CGEdge(cg.f, cg.g);
    /* the origin is taken from the site's edge */
    CG_Node* first = FW_Clone_CGNode(FW_NewCell(cg.m_f1, nullptr), nullptr, nullptr, FW_CLONE_TEST);
    ASSERT_NE(first, nullptr);
    // The name is made of the generation, the number of the reason and the origin's name. The
    // second clone below is generation 2 for another reason, hence Clone2_22_f.
    EXPECT_STREQ(first->name, "Clone1_20_f");
    EXPECT_EQ(first->type, OPT_PROC);
    ASSERT_NE(first->clone_info, nullptr);
    EXPECT_EQ(first->clone_info->Origin, cg.f);
    EXPECT_EQ(first->clone_info->Generation, 1);
    // Cloning moves the site record itself to a new edge from the same caller, so cg.m_f1 stays
    // valid but its edge changes.
    EXPECT_EQ(cg.m_f1->edge, CG_Find_CGEdge(cg.m, first));
    /* some sites moved: the edge stays valid with the rest */
    EXPECT_EQ(sites_of(m_f), (std::vector<CGCallSite*> { cg.m_f2 }));
    EXPECT_EQ(m_f->flags & (CGE_INVALID | CGE_CLONED), 0u);
    /* the clone calls what its origin calls, sites numbered alike, no IL */
    auto copied = sites_of(CG_Find_CGEdge(first, cg.g));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0]->site_no, cg.f_g->site_no);
    EXPECT_EQ(copied[0]->Mil, nullptr);

    // Here the origin is given explicitly, which has the same effect as taking it from the site's
    // edge.
    CG_Node* second = FW_Clone_CGNode(FW_NewCell(cg.m_f2, nullptr), nullptr, cg.f, FW_CLONE_VALUE);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->name, "Clone2_22_f");
    EXPECT_EQ(second->clone_info->Generation, 2);
    const auto* list = static_cast<const CloneList*>(cg.f->clones);
    ASSERT_NE(list, nullptr);
    // The origin keeps its clones in a doubly linked list in the order of their making, and the
    // generation is the position in it.
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(list->first, first->clone_info);
    EXPECT_EQ(list->last, second->clone_info);
    EXPECT_EQ(first->clone_info->Next, second->clone_info);
    EXPECT_EQ(second->clone_info->Prev, first->clone_info);
    EXPECT_EQ(first->clone_info->Prev, nullptr);
    EXPECT_EQ(FW_First_Clone_Of_Reason(cg.f, FW_CLONE_VALUE), second);
    /* the last site moved: the edge is invalid and replaced, and the origin,
     * called no more, no longer calls what it called */
    EXPECT_TRUE(sites_of(m_f).empty());
    EXPECT_EQ(m_f->flags & (CGE_INVALID | CGE_CLONED), CGE_INVALID | CGE_CLONED);
    // With no caller left, f's own edge to g and the site on it become invalid too. They are
    // flagged, not deleted, so code that walks the graph has to look at the flags.
    EXPECT_TRUE(f_g->flags & CGE_INVALID);
    EXPECT_TRUE(cg.f_g->flags & CGS_INVALID);
    EXPECT_FALSE(CG_Find_CGEdge(cg.m, cg.g)->flags & CGE_INVALID);

    /* a clone of a clone is named after it */
    CG_Node* inner = FW_Clone_CGNode(FW_NewCell(cg.m_f1, nullptr), nullptr, nullptr, FW_CLONE_TEST);
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner->name, "Clone1_20_Clone1_20_f");
    EXPECT_EQ(inner->clone_info->Origin, first);
    // The search goes from inner to first to f, the node that has a function record.
    EXPECT_EQ(FW_Get_Def_CGNode(inner), cg.f) << "the first ancestor with a body";
}

// A procedure that can be called from outside must stay as it is, so its optimized callers are
// sent to a clone and the origin is marked as not to be optimized.
TEST_F(FrameworkTest, ExternalProceduresAreClonedForTheirOptimizedCallers)
{
    SmallGraph cg;
    FW_COMMON_PART.do_clone = 1;
    cg.m->type = OPT_PROC;
    cg.f->type = OPT_PROC;
    FW_Clone_External_Proc(cg.f);
    EXPECT_EQ(cg.f->type, NO_OPT_PROC);
    EXPECT_TRUE(cg.f->flags & CGN_NO_OPT);
    CG_Node* clone = FW_First_Clone_Of_Reason(cg.f, FW_CLONE_EXTERNAL);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->name, "Clone1_10_f");
    // Both calls from main go over to one shared clone, not to one clone each.
    EXPECT_EQ(sites_of(CG_Find_CGEdge(cg.m, clone)).size(), 2u);
    /* a caller that is no optimized procedure keeps calling the origin */
    CG_Node* outside = FW_CreateCGNode(nullptr, "outside", nullptr);
    outside->type = NO_OPT_PROC;
    CG_Node* h = FW_CreateCGNode(nullptr, "h", nullptr);
    h->type = OPT_PROC;
    SmallGraph::site(outside, h, 1);
    const int32_t nodes = FW_CGNode_Count();
    FW_Clone_External_Proc(h);
    EXPECT_EQ(h->clones, nullptr);
    EXPECT_EQ(FW_CGNode_Count(), nodes);
    // The origin is marked even when there was no caller to clone it for.
    EXPECT_EQ(h->type, NO_OPT_PROC);
    EXPECT_TRUE(h->flags & CGN_NO_OPT);
}

// f starts with three sites. Two passes each move one site to a new clone and the third finds a
// single site left and stops, which gives three opening messages, two plain endings and one
// Nothing.
TEST_F(FrameworkTest, CloningTestLeavesOneCallSitePerProcedure)
{
    SmallGraph cg;
    FW_COMMON_PART.do_clone = 1;
    SmallGraph::site(cg.g, cg.f, 1); /* f: three call sites */
    ::testing::internal::CaptureStdout();
    FW_doCloning(cg.f);
    const std::string out = ::testing::internal::GetCapturedStdout();
    auto count = [&](const std::string& what) {
        int32_t n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(">>FW_doCloning node="), 3) << out;
    // The newline is part of the text searched for; without it the Nothing ending would be counted
    // here as well.
    EXPECT_EQ(count("<<FW_doCloning...\n"), 2) << out;
    EXPECT_EQ(count("<<FW_doCloning...Nothing \n"), 1) << out;
    const auto* list = static_cast<const CloneList*>(cg.f->clones);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 2);
    int32_t left = 0;
    // Sums over all caller edges, as the remaining site may hang on the edge from m or from g.
    // Edges that lost their sites add 0.
    for (const FW_Cell* c = cg.f->caller_edges; c; c = c->next)
        left += (int32_t)sites_of(static_cast<CGEdge*>(c->value)).size();
    EXPECT_EQ(left, 1);
}

TEST_F(FrameworkTest, ExternalizedNamesJoinParentNodeAndNameAsSymbols)
{
    SmallGraph cg;
    // The parts are parent, node and name, joined by dollar signs. A node without a parent leaves
    // its part empty, so the dollar sign directly follows the prefix.
    EXPECT_STREQ(FW_Make_Externalized_Name("count", cg.f), "_EXTERNALIZED_$f$count");
    CG_Node* inner = FW_CreateCGNode(nullptr, "main#inner", nullptr);
    inner->parent = cg.m;
    const char* first = FW_Make_Externalized_Name("n", inner);
    EXPECT_STREQ(first, "_EXTERNALIZED_main$main_inner$n") << "a symbol has no '#'";
    CG_Node* unit_static = FW_CreateCGNode(nullptr, "u.cif#g", nullptr);
    // A dot is replaced by an underscore just as the hash sign is, so u.cif#g becomes u_cif_g.
    EXPECT_STREQ(FW_Make_Externalized_Name("calls", unit_static), "_EXTERNALIZED_$u_cif_g$calls");
    // The next call overwrites the text behind first, so a caller that needs two names at once has
    // to copy the first.
    const char* second = FW_Make_Externalized_Name("k", cg.f);
    EXPECT_EQ(first, second) << "one buffer, overwritten";
}

namespace {

/* The tree-code names the dump prints: both ends of the table, the two
 * lower-case codes, a code from each row, and the unnamed codes past it. */
TEST(FrameworkCilNames, NamesOfTreeCodes)
{
    FW_Dump_Init();
    const struct {
        int code;
        const char* name;
    } rows[] = {{0, "FNCDF"},  {9, "LOOPE"},   {19, "RETURN"}, {29, "BCOMP"}, {39, "BCONV"}, {42, "EXPLST"},
                {56, "ASFTR"}, {69, "ID"},     {70, "CNST"},   {81, "IREPEAT"}, {82, "null"}, {83, "end"},
                {89, "LABL"},  {99, "ITEML"},  {102, "DO_INFO"}, {104, "IBLOCK"}};
    for (const auto& r : rows) {
        ASSERT_NE(FW_CIL_Node_Name(r.code), nullptr) << r.code;
        EXPECT_STREQ(FW_CIL_Node_Name(r.code), r.name) << r.code;
    }
    // Codes outside 0 to 104, negative ones included, give null and not a placeholder text, so a
    // caller has to check before printing.
    for (int code : {-1, 105, 109, 110, 255}) EXPECT_EQ(FW_CIL_Node_Name(code), nullptr) << code;
}

} // namespace

#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"

namespace {

/* The unit's allocator state is kept while the call-graph one is current and
 * comes back whole: its static section and its free link nodes, neither
 * taken over by the other context. */
TEST_F(FrameworkTest, TheUnitsILContextComesBackAfterTheCallGraphsOne)
{
    MemSection* unit_section = nullptr;
    MemSection* graph_section = nullptr;
    CreateMemSection(&unit_section, "&fw_test_unit_nodes");
    CreateMemSection(&graph_section, "&fw_test_graph_nodes");
    // The two globals are put back at the end, before the sections are deleted, so that neither is
    // left pointing at a deleted section or at a local variable.
    MemSection* const kept_section = IL_StaticInitTreeMemSection;
    void* const kept_links = IL_LinkNodeFreeList;
    // Their addresses serve as distinct list heads. They are compared but not followed, so no real
    // link nodes are needed.
    int unit_links = 0, graph_links = 0;
    IL_StaticInitTreeMemSection = unit_section;
    IL_LinkNodeFreeList = &unit_links;

    FW_Save_IL_Context(&FW_COMMON_PART.unit_il_context);
    // The order is static section first, then free link nodes, the same pair that the save reads
    // from the globals and the activation writes back to them.
    FW_IL_Context graph{graph_section, &graph_links};
    FW_Activate_IL_Context(&graph);
    struct Now {
        const char* when;
        MemSection* section;
        void* links;
    };
    std::vector<Now> seen{{"the call graph's", IL_StaticInitTreeMemSection, IL_LinkNodeFreeList}};
    IL_LinkNodeFreeList = nullptr; /* the call graph's context took its one free node */
    // Saving again is what records the emptied list. Without it the last activation would bring
    // back graph_links, a node already taken.
    FW_Save_IL_Context(&graph);
    FW_Activate_IL_Context(&FW_COMMON_PART.unit_il_context);
    seen.push_back({"the unit's again", IL_StaticInitTreeMemSection, IL_LinkNodeFreeList});
    FW_Activate_IL_Context(&graph);
    seen.push_back({"the call graph's as it was left", IL_StaticInitTreeMemSection, IL_LinkNodeFreeList});

    const Now expected[] = {
        {"the call graph's", graph_section, &graph_links},
        {"the unit's again", unit_section, &unit_links},
        {"the call graph's as it was left", graph_section, nullptr},
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].section, expected[i].section) << expected[i].when;
        EXPECT_EQ(seen[i].links, expected[i].links) << expected[i].when;
    }
    IL_StaticInitTreeMemSection = kept_section;
    IL_LinkNodeFreeList = kept_links;
    DeleteMemSection(graph_section);
    DeleteMemSection(unit_section);
}

} // namespace

namespace {

/* The calls of an edge into a clone are pointed at the clone's name; an edge
 * whose calls all went over to another clone has none to point, while a
 * call whose callee cannot be found is an internal error. */
TEST_F(FrameworkTest, RedirectingAnEdgeIntoACloneNeedsACalleeOnlyWhenItHasCalls)
{
    struct Case {
        // The nodes of the first round are still in the graph during the second, so each round
        // uses names of its own.
        const char* what;
        int sites;
        bool stops;
    };
    const Case cases[] = {{"all its calls moved on", 0, false}, {"a call without its callee", 1, true}};
    for (const Case& c : cases) {
        CG_Node* caller = FW_CreateCGNode(nullptr, c.stops ? "caller2" : "caller1", nullptr);
        caller->type = NO_OPT_PROC;
        CG_Node* origin = FW_CreateCGNode(nullptr, c.stops ? "f2" : "f1", nullptr);
        CG_Node* clone = FW_CreateCGNode(nullptr, c.stops ? "Clone1_22_f2" : "Clone1_22_f1", nullptr);
        // Lives for one round while the node lives on, which is why clone_info is cleared at the
        // end of the loop.
        CLONEINFO info{};
        info.Origin = origin;
        info.Self = clone;
        info.Reason = 22;
        clone->clone_info = &info;
        CGEdge* edge = FW_AddEdge(caller, clone);
        // With 0 sites the loop adds none and the edge stays empty. With 1 there is a call to
        // redirect, but neither the origin nor the clone has a function record from which to get
        // the callee.
        for (int i = 0; i < c.sites; ++i) FW_LinkCallSite(FW_CreateCallSite(nullptr, edge, i + 1), edge);
        if (c.stops) {
            EXPECT_EXIT(FW_Redirect_Calls_Of_Edge(edge), ::testing::ExitedWithCode(11), "func_symbol == NULL") << c.what;
        } else {
            FW_Redirect_Calls_Of_Edge(edge);
            // An edge without calls returns before a callee is needed, and its symbol stays null.
            EXPECT_EQ(edge->cloneFuncSymbol, nullptr) << c.what;
        }
        clone->clone_info = nullptr;
    }
}

} // namespace
