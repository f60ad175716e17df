/*
 * The register map of a loop given slide registers: for every variable the
 * colour it has in each stage, as the block construction writes registers
 * into the copied statements.  A map colour is the window position plus 32;
 * the register is FR0's number plus the map colour.
 */
#include "KXLOPT/SWPL/MODULO/swpl_pvp.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/KX_dump.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

bool isOptLeaf(const ILNode* n) { return n && (IL_Kind(n) == IL_LIL_OPT_ID || IL_Kind(n) == IL_LIL_OPT_TEMP); }

RegObjectInfo* infoOf(PVPRegAllocMap* m, Object* v)
{
    for (int32_t i = 0; i < BAG_Size(m->infos); ++i) {
        auto* info = static_cast<RegObjectInfo*>(BAG_At(m->infos, i));
        if (info->variable == v) return info;
    }
    return nullptr;
}

void recordVariable(PVPRegAllocMap* m, Object* v)
{
    for (int32_t i = 0; i < BAG_Size(m->variables); ++i)
        if (BAG_At(m->variables, i) == v) return;
    BAG_Add(m->variables, v);
}

void dumpVariable(FILE* f, Object* v)
{
    ILNode* leaf = Make_Ref_Node_Of_Object(v, REF_DEFINE);
    LIL_DumpOperation(f, leaf);
    IL_FreeNode(leaf);
}

} // namespace

PVPRegAllocMap* PVPRegAllocMap_Create(void)
{
    auto* m = static_cast<PVPRegAllocMap*>(SwplMem_Alloc(sizeof(PVPRegAllocMap), "PVPRegAllocMapImplementation"));
    *m = PVPRegAllocMap{-1, BAG_Create(10), BAG_Create(10), nullptr, 0};
    return m;
}

void PVPRegAllocMap_Delete(PVPRegAllocMap* m)
{
    if (!m) return;
    for (int32_t i = 0; i < BAG_Size(m->infos); ++i) {
        auto* info = static_cast<RegObjectInfo*>(BAG_At(m->infos, i));
        for (int32_t k = 0; k < Vector_Size(info->maps); ++k)
            if (void* r = Vector_At(info->maps, k)) SwplMem_Free(r, "RegMapImplementation");
        Vector_Delete(info->maps);
        SwplMem_Free(info, "RegObjectInfoImplementation");
    }
    BAG_Delete(m->infos);
    BAG_Delete(m->variables);
    SwplMem_Free(m, "PVPRegAllocMapImplementation");
}

int32_t PVPRegAllocMap_GetPitch(const PVPRegAllocMap* m) { return m ? m->pitch : -1; }
int32_t PVPRegAllocMap_HasSlideObjects(const PVPRegAllocMap* m) { return m && (m->flags & 1u) ? 1 : 0; }

int32_t PVPRegAllocMap_IsSlideVariable(const ILNode* leaf, const PVPRegAllocMap* m)
{
    if (!m || !leaf) return 0;
    RegObjectInfo* info = infoOf(const_cast<PVPRegAllocMap*>(m), Get_Object_Of_Node(leaf));
    return info && !(info->flags & 1u) ? 1 : 0;
}

void PVPAlloc_MapVariable(PVPRegAllocMap* m, Object* v, int32_t stage, int32_t color, int32_t global, BAG* liveIn)
{
    RegObjectInfo* info = infoOf(m, v);
    if (!info) {
        info = static_cast<RegObjectInfo*>(SwplMem_Alloc(sizeof(RegObjectInfo), "RegObjectInfoImplementation"));
        *info = RegObjectInfo{v, Vector_Create(20), liveIn && BAG_Size(liveIn) > 0 ? BAG_Copy(liveIn) : nullptr,
                              global ? 1u : 0u};
        BAG_Add(m->infos, info);
    }
    if (!opt_lopt_modulo_schedule_assign_pvp_reg) return;
    const int32_t mapColor = global ? color : color + 32;
    const bool wide = opt_lopt_modulo_schedule_use_new_xreg_arch && opt_md_all_slide_regs_are_visible_for_load_store;
    if (mapColor < 0 || mapColor >= (wide ? 160 : 128)) fail("color out of range");
    if (stage < 0) return;
    const int32_t index = global ? 0 : stage;
    if (index < Vector_Size(info->maps))
        if (void* old = Vector_At(info->maps, index)) SwplMem_Free(old, "RegMapImplementation");
    auto* r = static_cast<RegMap*>(SwplMem_Alloc(sizeof(RegMap), "RegMapImplementation"));
    r->color = mapColor;
    Vector_Put(info->maps, index, r);
}

void PVPAlloc_BuildRegAllocMap(PVPRegAllocMap* m, InterferenceGraph* g, int32_t P, LoadRemovalInfoSet* R)
{
    m->pitch = P;
    m->loadRemoval = R;
    FILE* f = Swpl_Dump();
    for (int32_t i = 0; i < BAG_Size(g->objects); ++i) {
        auto* O = static_cast<RegObject*>(BAG_At(g->objects, i));
        if (!PVPAlloc_IsEligible(O)) continue;
        m->flags |= 1u;
        const int32_t s = O->stage, c = O->color;
        LoadTargetInfoSet* T = O->targets;
        const int32_t n = T ? T->regsPerIteration : 0;
        if (!T || BAG_Size(T->targets) <= 1) {
            if (O->usedInStage) PVPAlloc_MapVariable(m, O->variable, s, c, 0, O->liveInUses);
            recordVariable(m, O->variable);
            continue;
        }
        for (int32_t k = 0; k < BAG_Size(T->targets); ++k) {
            auto* t = static_cast<LoadTargetSlot*>(BAG_At(T->targets, k));
            if (O->usedInStage && n > 0) {
                const int32_t d = t->distance;
                int32_t q, s2;
                if (d >= 0) {
                    q = d;
                    s2 = s - d / n;
                } else {
                    int32_t a = d + n;
                    if (a <= 0) a = -a;
                    q = a;
                    s2 = s - a / n - 1;
                }
                const int32_t soff = n - (q % n) - 1;
                if (s2 >= 0) {
                    if (opt_lopt_modulo_schedule_load_removal_trace_level > 5) {
                        std::fprintf(f, "; ");
                        dumpVariable(f, t->variable);
                        std::fprintf(f, "[N%d] => [stage=%d/off=%d/new stage=%d/soff=%d/nreg=%d]\n", O->serial, s, d, s2,
                                     soff, n);
                    }
                    PVPAlloc_MapVariable(m, t->variable, s2, c - soff, 0, O->liveInUses);
                }
            }
            recordVariable(m, t->variable);
        }
    }
}

void PVPAlloc_SetColorForVariable(ILNode* X, PVPRegAllocMap* m, int32_t stage, int32_t position, DAGNode* D)
{
    FILE* f = Swpl_Dump();
    Object* v = Get_Object_Of_Node(X);
    for (int32_t i = 0; i < BAG_Size(m->infos); ++i) {
        auto* info = static_cast<RegObjectInfo*>(BAG_At(m->infos, i));
        if (info->variable != v || (info->flags & 1u)) continue;
        if (isOptLeaf(X)) {
            RP(X)->ScheduleColor = (uint16_t)position;
            RP(X)->ScheduleStage = (int16_t)stage;
        }
        if (opt_lopt_modulo_schedule_pvp_trace_level > 99) {
            std::fprintf(f, "; Set color for variable: ");
            LIL_DumpOperation(f, X);
            std::fprintf(f, "\n");
        }
        if (!opt_lopt_modulo_schedule_assign_pvp_reg) continue;
        int32_t index = stage;
        if (info->liveIn && BAG_Find(info->liveIn, D, [](void* a, void* e) { return a == e ? 1 : 0; })) ++index;
        if (index < 0 || index >= Vector_Size(info->maps)) fail("vector index out of range");
        auto* r = static_cast<RegMap*>(Vector_At(info->maps, index));
        if (opt_lopt_modulo_schedule_pvp_trace_level > 4) {
            std::fprintf(f, "; Set color: ");
            LIL_DumpOperation(f, X);
            std::fprintf(f, "/index=%d/stage=%d <= ", index, stage);
            if (r) std::fprintf(f, "%d", r->color);
            else std::fputs("??", f);
            std::fprintf(f, "\n");
        }
        if (!r) fail("No reg map found");
        if (!isOptLeaf(X)) fail("not opt variable");
        RefPoint* rp = RP(X);
        rp->SymbolWord = (rp->SymbolWord & ~(uintptr_t)0x3FF) | (uintptr_t)((KXREG_FR0 + r->color) & 0x3FF);
    }
}

void PVPRegAllocMap_Dump(PVPRegAllocMap* m)
{
    FILE* f = Swpl_Dump();
    std::fprintf(f, "; PVPRegAllocMap: <<pitch=%d/\n", m->pitch);
    for (int32_t i = 0; i < BAG_Size(m->infos); ++i) {
        auto* info = static_cast<RegObjectInfo*>(BAG_At(m->infos, i));
        std::fprintf(f, ";   ");
        dumpVariable(f, info->variable);
        std::fprintf(f, ": %c/[\n", info->flags & 1u ? 'G' : ' ');
        for (int32_t k = 0; k < Vector_Size(info->maps); ++k)
            if (auto* r = static_cast<RegMap*>(Vector_At(info->maps, k)))
                std::fprintf(f, ";     %2d: Reg%d[%d],\n", k, r->color, r->color - 32);
        std::fprintf(f, ";   ]");
        if (info->liveIn) {
            std::fprintf(f, "/Live-in Nodes: {");
            for (int32_t k = 0; k < BAG_Size(info->liveIn); ++k) {
                auto* n = static_cast<DAGNode*>(BAG_At(info->liveIn, k));
                std::fprintf(f, "%sDN%d/%d", k ? ", " : "", n->number, n->cycle);
            }
            std::fprintf(f, "}\n");
        }
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "; >>\n");
}
