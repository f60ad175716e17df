// Throughput of the IR core: IL nodes allocated per second (fresh from the
// section, and recycled through the free lists), trees copied, and basic blocks
// made and connected.  Usage: borvelkx_ir_bench [millions of nodes, default 20]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/node_mgr.h"
#include "../borvelkx-common/block_bench.h"

namespace {

using block_bench::seconds_since;

ILNode* expression(int depth)
{
    if (depth == 0)
        return IL_NewNode(IL_ID);
    ILNode* n = IL_NewNode(IL_ADD);
    ILNode* a = expression(depth - 1);
    ILNode* b = expression(depth - 1);
    IL_SetOp(n, 1, a);
    IL_SetParent(a, n);
    IL_SetOp(n, 2, b);
    IL_SetParent(b, n);
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    const long millions = argc > 1 ? std::atol(argv[1]) : 20;
    const long total = millions * 1000000L;
    CreateMemSection(&IL_StaticInitTreeMemSection, "&IL_StaticInitTreeMemSection");
    CreateMemSection(&IL_TreeMemSection, "&IL_TreeMemSection");

    /* Fresh nodes: the section grows page by page. */
    auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < total; ++i)
        IL_NewNode(i & 1 ? IL_ADD : IL_ID);
    const double fresh = seconds_since(t0);
    std::printf("fresh nodes      %6.1f M/s  (%ld nodes, section %d bytes)\n", total / fresh / 1e6, total,
                (int)GetMemSectionSize(IL_TreeMemSection));
    FlushMemSection(IL_TreeMemSection);
    IL_ClearNodeFreeLists();

    /* Recycled nodes: trees of 1023 nodes built and freed. */
    long made = 0;
    t0 = std::chrono::steady_clock::now();
    while (made < total) {
        ILNode* t = expression(9);
        IL_FreeTree(t);
        made += 1023;
    }
    const double recycled = seconds_since(t0);
    std::printf("recycled nodes   %6.1f M/s  (build and free, section %d bytes)\n", made / recycled / 1e6,
                (int)GetMemSectionSize(IL_TreeMemSection));

    /* Tree copies. */
    ILNode* src = expression(9);
    made = 0;
    t0 = std::chrono::steady_clock::now();
    while (made < total / 2) {
        IL_FreeTree(IL_CopyTree(src));
        made += 1023;
    }
    const double copied = seconds_since(t0);
    std::printf("copied nodes     %6.1f M/s\n", made / copied / 1e6);

    /* Basic blocks made and connected in a chain. */
    CreateMemSection(&BBlockMemSection, "&BBlockMemSection");
    FunctionRecord f{};
    current_function = &f;
    const long blocks = total / 20;
    t0 = std::chrono::steady_clock::now();
    BBlock* prev = BBlock_New();
    for (long i = 1; i < blocks; ++i) {
        BBlock* b = BBlock_New();
        BBlock_Connect(prev, b, EDGE_UNCOND);
        prev = b;
    }
    const double bb = seconds_since(t0);
    std::printf("blocks+edges     %6.1f M/s  (%ld blocks)\n", blocks / bb / 1e6, blocks);
    DeleteMemSection(BBlockMemSection);
    DeleteMemSection(IL_TreeMemSection);
    DeleteMemSection(IL_StaticInitTreeMemSection);
    return 0;
}
