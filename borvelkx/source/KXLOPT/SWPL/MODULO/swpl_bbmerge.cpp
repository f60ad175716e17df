/*
 * Merging of straight-line block chains: pipelining leaves prologue pieces,
 * kernel, epilogue pieces and remainder code as blocks that follow each
 * other without branching; joining each chain into its first block gives
 * later passes longer blocks.
 */
#include "KXLOPT/SWPL/MODULO/swpl_driver.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMMON/lopt_bblock.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

/* The five fields of a block's record that a merge combines: the
 * pipelined-block mark, the node-sequence mark, the block's kind of
 * pipelined code, its slide step and its role (4 on a trip-count test). */
struct BlockInfo {
    int32_t A, B, C, D, E;
    /* the marks the block dump shows: pipelined, applied, spill code, pitch, slide mode */
    int32_t marked, applied, spill, pitch, slide;
};

VectorizeRecord* marks(BBlock* b, bool make)
{
    if (!b->Ext) return nullptr;
    if (!b->Ext->Ext_Vectorize && make)
        b->Ext->Ext_Vectorize = static_cast<VectorizeRecord*>(AllocSectionMemZero(CflowFuncMemSection, sizeof(VectorizeRecord)));
    return b->Ext->Ext_Vectorize;
}

BlockInfo infoOf(BBlock* b)
{
    BlockInfo i{};
    if (const VectorizeRecord* v = marks(b, false)) {
        i.A = v->KernelMark;
        i.C = v->Kind;
        i.D = v->SWBaseStep;
        i.E = v->Role;
        i.marked = v->Pipelined;
        i.applied = v->Applied;
        i.spill = v->SpillGen;
        i.pitch = v->Pitch;
        i.slide = v->SlideMode;
    }
    if (const LoptBBlockRecord* r = Lopt_BBlockRecord(b)) i.B = r->NodeSequenceMark;
    return i;
}

void store(BBlock* b, const BlockInfo& i)
{
    if (i.A || i.C || i.D || i.E || i.marked) {
        if (VectorizeRecord* v = marks(b, true)) {
            v->KernelMark = i.A;
            v->Kind = i.C;
            v->SWBaseStep = i.D;
            v->Role = i.E;
            v->Pipelined = i.marked;
            v->Applied = i.applied;
            v->SpillGen = i.spill;
            v->Pitch = i.pitch;
            v->SlideMode = i.slide;
        }
    } else if (VectorizeRecord* v = marks(b, false)) {
        *v = VectorizeRecord{};
    }
    if (LoptBBlockRecord* r = Lopt_BBlockRecord(b)) r->NodeSequenceMark = i.B;
}

bool excluded(const BBlock* b) { return b->Kind != BB_OTHER || (b->Ext && (b->Ext->BlockFlags & (3u << 3))); }

} // namespace

int32_t Swpl_StmtCount(const BBlock* block)
{
    int32_t n = 0;
    for (ILNode* s : IL_Stmts(block)) {
        (void)s;
        ++n;
    }
    return n;
}

int32_t Swpl_OnlyEdgeBetween(const BBlock* a, const BBlock* b)
{
    for (const BBlockEdge* e = a->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ != b) return 0;
    for (const BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        if (e->BBlock_ != a) return 0;
    return 1;
}

void Swpl_MergeBlocks(void)
{
    BBlock* pending = nullptr;
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b;) {
        BBlock* next = b->Sequence;
        if (excluded(b)) {
            pending = nullptr;
        } else if (!pending || !Swpl_OnlyEdgeBetween(pending, b) || BBlock_NumSucc(pending) != 1 || BBlock_NumPred(b) != 1) {
            /* a block without edges between the two (unreachable code) or
             * with two edges to the same block is no straight line */
            pending = b;
        } else {
            BBlock* p = pending;
            if (opt_lopt_modulo_schedule_bblock_merge_trace_level > 0)
                std::fprintf(Swpl_Dump(), "# Merge: BB%d/%d <- BB%d/%d\n", p->Number, Swpl_StmtCount(p), b->Number, Swpl_StmtCount(b));
            const BlockInfo x = infoOf(p), y = infoOf(b);
            BlockInfo m{};
            m.A = (x.A || y.A) ? 1 : 0;
            m.B = (x.B || y.B) ? 1 : 0;
            m.C = x.C ? x.C : y.C;
            m.D = x.D;
            m.E = x.E != 0 && x.E != 4 ? x.E : y.E;
            m.marked = (x.marked || y.marked) ? 1 : 0;
            m.applied = (x.applied || y.applied) ? 1 : 0;
            m.spill = (x.spill || y.spill) ? 1 : 0;
            m.pitch = x.pitch ? x.pitch : y.pitch;
            m.slide = x.slide ? x.slide : y.slide;
            if (!BBlock_MergeWithSucc(p, b)) LogicalError(__FILE__, __LINE__, 1, "bblock merge failed", nullptr);
            store(p, m);
        }
        b = next;
    }
    SwplMem_ReleaseAll();
}
