// Typed allocator: the chunk path's buffers and free list, the block path's
// splitting, whole-area hand-out and coalescing, block return, the dump and
// the internal errors.
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "Option/kx_option.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct SwplMemTest : ::testing::Test {
    void SetUp() override
    {
        opt_lopt_dump_modulo_memory_info = 0;
        opt_lopt_dag_min_memory_block_size = 7168;
        SwplMem_ReleaseAll();
    }
    void TearDown() override
    {
        opt_lopt_dump_modulo_memory_info = 0;
        SwplMem_ReleaseAll();
    }
};

constexpr uint32_t kSize = 0x00ffffffu;

TEST_F(SwplMemTest, NeedRoundsAndCountsTheAreaHeader)
{
    const struct { int32_t n, need; } cases[] = {{1, 48}, {7, 48}, {8, 56}, {100, 144}, {7128, 7176}};
    for (const auto& c : cases) EXPECT_EQ(SwplMem_Need(c.n), c.need) << c.n;
}

TEST_F(SwplMemTest, FirstBlockRequestSplitsFromTheHighEnd)
{
    char* p = static_cast<char*>(SwplMem_Alloc(100, "int[]"));
    ASSERT_EQ(SwplMem_BlockCount(), 1);
    EXPECT_EQ(SwplMem_BlockDataSize(0), 7168);
    EXPECT_EQ(SwplMem_HeaderWord(p) & kSize, 112u);
    EXPECT_EQ(SwplMem_HeaderWord(p) >> 24, 2u); // in use, not a chunk
    // the free area keeps the low end: 7136 - 144 data bytes, then p's header
    char* q = static_cast<char*>(SwplMem_Alloc(100, "int[]"));
    EXPECT_EQ(p - q, 144);
    // the block piece ends right after p's 112 bytes: nothing beyond is handed out
    EXPECT_EQ(SwplMem_BlockCount(), 1);
}

TEST_F(SwplMemTest, SmallRestIsHandedOutWhole)
{
    // 7136 data bytes; need(7072) = 7120: 7136 <= 7120 + 64, so the whole area goes
    void* p = SwplMem_Alloc(7072, "x");
    EXPECT_EQ(SwplMem_HeaderWord(p) & kSize, 7136u);
    void* q = SwplMem_Alloc(24, "x"); // no free area left: a second block
    EXPECT_EQ(SwplMem_BlockCount(), 2);
    SwplMem_Free(q, "x");
    SwplMem_Free(p, "x");
    EXPECT_EQ(SwplMem_BlockCount(), 0);
}

TEST_F(SwplMemTest, LargeRequestGetsItsOwnBlock)
{
    void* p = SwplMem_Alloc(10000, "big");
    EXPECT_EQ(SwplMem_BlockDataSize(0), SwplMem_Need(10000));
    EXPECT_EQ(SwplMem_HeaderWord(p) & kSize, static_cast<uint32_t>(SwplMem_Need(10000) - 32));
}

TEST_F(SwplMemTest, FreeCoalescesNeighboursAndReturnsEmptyBlocks)
{
    void* keep = SwplMem_Alloc(40, "k"); // high end of the block
    void* a = SwplMem_Alloc(100, "a");
    void* b = SwplMem_Alloc(100, "b");
    void* c = SwplMem_Alloc(100, "c");
    SwplMem_Free(a, "a");
    SwplMem_Free(c, "c"); // c merges with the low free area
    SwplMem_Free(b, "b"); // between two free areas: one area remains
    EXPECT_EQ(SwplMem_BlockCount(), 1);
    // the free area again spans everything below keep: taking it whole shows its size
    const int32_t rest = 7136 - SwplMem_Need(40);
    void* all = SwplMem_Alloc(rest - 8, "all");
    EXPECT_EQ(SwplMem_HeaderWord(all) & kSize, static_cast<uint32_t>(rest));
    SwplMem_Free(all, "all");
    SwplMem_Free(keep, "k");
    EXPECT_EQ(SwplMem_BlockCount(), 0);
}

TEST_F(SwplMemTest, ChunkClassBuffersAndFreeList)
{
    SwplMem_RegisterChunkSize(12, 300);
    std::vector<void*> live;
    for (int i = 0; i < 300; ++i) live.push_back(SwplMem_Alloc(1 + i % 16, "DAGNodeImplementation"));
    EXPECT_EQ(SwplMem_ChunkBuffers(16), 1);
    EXPECT_EQ(SwplMem_HeaderWord(live[0]), (1u << 24) | 16u);
    live.push_back(SwplMem_Alloc(16, "DAGNodeImplementation"));
    EXPECT_EQ(SwplMem_ChunkBuffers(16), 2);
    SwplMem_Free(live[7], "DAGNodeImplementation");
    EXPECT_EQ(SwplMem_Alloc(4, "DAGEdgeImplementation"), live[7]);
    EXPECT_EQ(SwplMem_BlockCount(), 0);
    // the class outlives ReleaseAll, with no buffers
    SwplMem_ReleaseAll();
    EXPECT_EQ(SwplMem_ChunkBuffers(16), 0);
    SwplMem_Alloc(9, "again");
    EXPECT_EQ(SwplMem_ChunkBuffers(16), 1);
    EXPECT_EQ(SwplMem_BlockCount(), 0);
}

std::string dumpText()
{
    FILE* f = std::tmpfile();
    Swpl_DumpFile = f;
    SwplMem_Dump();
    Swpl_DumpFile = nullptr;
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) text += buf;
    std::fclose(f);
    return text;
}

TEST_F(SwplMemTest, DumpCountsPerTypeAndBlock)
{
    opt_lopt_dump_modulo_memory_info = 1;
    SwplMem_RegisterChunkSize(12, 300);
    void* a = SwplMem_Alloc(100, "int[]");
    SwplMem_Alloc(200, "int[]");
    SwplMem_Alloc(10, "DAGNodeImplementation");
    SwplMem_Free(a, "int[]");
    const std::string text = dumpText();
    EXPECT_NE(text.find("CHUNKS:<<\n    16: [alloc=    1/free=    0/buf_alloc=    1/elem= 300/size=7216]\n>>\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(":   3[  1 used/  2 free]/Size 7168[216 used/6856 free]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BLOCKS:<<[alloc=2/free=1]\n>>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Type Alloc Info:<<\n  DAGNodeImplementation:\n"
                        "      Size   16/ Block [alloc=    0/free=    0]/ Chunk [alloc=    1/free=    0]\n"
                        "  int[]:\n"
                        "      Size  216/ Block [alloc=    1/free=    0]/ Chunk [alloc=    0/free=    0]\n"
                        "      Size  112/ Block [alloc=    1/free=    1]/ Chunk [alloc=    0/free=    0]\n>>\n"),
              std::string::npos)
        << text;
}

TEST_F(SwplMemTest, InternalErrors)
{
    EXPECT_EXIT(SwplMem_Alloc(0, "x"), ::testing::ExitedWithCode(11), "memory alloc size must be >0");
    EXPECT_EXIT(
        {
            void* p = SwplMem_Alloc(100, "x");
            SwplMem_Alloc(100, "x"); // keeps the block alive
            SwplMem_Free(p, "x");
            SwplMem_Free(p, "x");
        },
        ::testing::ExitedWithCode(11), "Can't free free block");
}

} // namespace
