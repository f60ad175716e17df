/*
 * Pair accesses after slide-register allocation.  A pair load or store
 * moves two doubles through an aligned register pair (an even register of
 * the floating-point file, then the next one); the slide registers written
 * into its two leaves may not form one, and then the access is split into
 * two 8-byte accesses: the statement keeps the first register and the
 * address, a copy after it takes the second at the address plus 8.
 */
#include "KXLOPT/SWPL/MODULO/swpl_pvp_fixups.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_pvp.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "MD/md_regs.h"
#include "Option/kx_option.h"

#include <cstdio>
#include <vector>

namespace {

ILNode* parentThroughLink(const ILNode* n)
{
    ILNode* p = n ? IL_Parent(n) : nullptr;
    return p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD ? IL_Parent(p) : p;
}

bool aligned(int32_t r1, int32_t r2)
{
    const int32_t F = LILREG_FR0;
    return (r1 - F) % 2 == 0 && (r2 - F) % 2 != 0 && r1 == r2 - 1;
}

/* The access becomes an 8-byte one. */
void narrow(ILNode* access)
{
    IL_SetWord(access, 2, (IL_Word(access, 2) & ~uintptr_t{6}) | 1u);
    IL_SetWord(access, 3, (IL_Word(access, 3) & ~uintptr_t{7}) | 8u);
}

ILNode* constantOf(int64_t v)
{
    if (ILNode* n = SwplLil_MakeSmallImmediate(v)) return n;
    if (v >= INT32_MIN && v <= INT32_MAX) return SwplLil_MakeIntConst(static_cast<int32_t>(v));
    return SwplLil_MakeConst64(v);
}

void replace(ILNode* old, ILNode* fresh)
{
    IL_SwapNodes(old, fresh);
    IL_FreeTree(old);
}

} // namespace

int32_t Swpl_RegisterOfLeaf(const ILNode* node) { return node ? Swpl_GetLeafRegNo(node) : 0; }

void PVPAlloc_PartitionStmt(ILNode* X)
{
    if (!X || (IL_Kind(X) != IL_LOAD && IL_Kind(X) != IL_STORE)) return;
    const bool store = IL_Kind(X) == IL_STORE;
    ILNode* A = parentThroughLink(X);
    if (!A || IL_Kind(A) != IL_LIL_ASSIGN) return;
    ILNode* pair = store ? IL_Op(A, 2) : IL_Op(A, 1);
    if (!pair || IL_Kind(pair) != IL_PAIR) return;
    std::vector<ILNode*> elements;
    for (ILNode* e : IL_Elements(pair)) elements.push_back(e);
    if (elements.size() > 2) LogicalError(__FILE__, __LINE__, 1, "too many child of pair", nullptr);
    if (elements.size() < 2) return;
    ILNode* a = elements[0];
    ILNode* b = elements[1];
    const int32_t ra = Swpl_RegisterOfLeaf(a);
    const int32_t rb = Swpl_RegisterOfLeaf(b);
    if (ra == 0 || rb == 0 || aligned(ra, rb)) return;
    ILNode* head = IL_GetStmtHead(A);
    BBlock* block = IL_GetBBlockOfNode(A);
    if (opt_lopt_modulo_schedule_pvp_trace_level > 5) {
        FILE* f = Swpl_Dump();
        std::fprintf(f, "; partition stmt: ");
        LIL_DumpNode(f, A);
        std::fprintf(f, "\n");
    }
    ILNode* C = IL_CopyTree(A);
    ILNode* Y = store ? IL_Op(C, 1) : IL_Op(C, 2);
    narrow(X);
    narrow(Y);
    if (ILNode* ref = IL_Op(X, 3)) {
        ILNode* first = nullptr;
        ILNode* second = nullptr;
        if (RP(ref) && (RP(ref)->RefFlagWord & RF_CoalescingMask)) {
            Split_Coalesced_RefPoint(ref, &first, &second);
        } else {
            /* a reference outside the data flow, or one not marked as a
             * pair, has no halves to name: both accesses keep it */
            first = IL_CopyTree(ref);
            second = IL_CopyTree(ref);
        }
        if (!store && RP(first)) RP(first)->AccessMethod &= ~uint32_t{0x88};
        replace(IL_Op(Y, 3), second);
        replace(ref, first);
    }
    /* the elements take the places of the two pairs */
    ILNode* pairC = store ? IL_Op(C, 2) : IL_Op(C, 1);
    IL_DetachNode(a);
    IL_DetachNode(b);
    IL_SwapNodes(pair, a);
    IL_FreeTree(pair);
    IL_SwapNodes(pairC, b);
    IL_FreeTree(pairC);
    BBlock_InsertStmt(head, C, block, 0);
    ILNode* address = IL_Op(Y, 2);
    if (address && SwplLil_IsConstLeaf(address)) {
        replace(address, constantOf(SwplLil_GetConstValue(address) + 8));
    } else if (address) {
        ILNode* t = SwplLil_NewTempLike(address);
        ILNode* eight = SwplLil_MakeSmallImmediate(8);
        ILNode* d = IL_CopyTree(t);
        if (RP(d)) Set_RefPoint_Kind_Only(d, REF_DEFINE);
        BBlock_InsertStmt(head, SwplLil_MakeAdd(d, address, eight), block, 0);
        ILNode* u = IL_CopyTree(t);
        if (RP(u)) Set_RefPoint_Kind_Only(u, REF_USE);
        replace(address, u);
        IL_FreeTree(eight);
        IL_FreeTree(t);
    }
    if (opt_lopt_modulo_schedule_dump_pvp_statistics) {
        if (store) ++PVPAlloc_LoopCounts.qst;
        else ++PVPAlloc_LoopCounts.qld;
    }
}

void PVPAlloc_PartitionBlock(BBlock* block)
{
    std::vector<ILNode*> accesses;
    for (ILNode* s : IL_Stmts(block))
        IL_VisitPreOrder(s, [&](ILNode* n) {
            if (IL_Kind(n) == IL_LOAD || IL_Kind(n) == IL_STORE) accesses.push_back(n);
        });
    for (ILNode* x : accesses) PVPAlloc_PartitionStmt(x);
}
