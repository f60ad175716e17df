/*
 * The rename table of modulo variable expansion: for each iteration index
 * of the expanded code (SC + EC - 1 of them) and each variable of the loop
 * body, the leaf that stands for the variable in that iteration.  Iterations
 * EC apart share their copies, so the kernel's EC iterations use EC sets of
 * registers round and round.  A variable whose value crosses the back edge
 * (flag R) or that the loop only reads keeps its own leaf everywhere; an
 * induction base gets copies that start from its increment.
 */
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"

#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_prefetch_marks.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "MD/md_lil_fields.h"
#include "MD/md_regs.h"
#include "Option/kx_option.h"

namespace {

const char* const kTableType = "VarRenameTableImplementation*";
const char* const kEntryType = "VarRenameEntryImplementation";

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

VarRenameTable* currentTable = nullptr;
int32_t currentIndex = -1;

Object* objectOf(const ILNode* n) { return n && Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr; }

bool flagsAllowIncrement(const VarInfoTable* info)
{
    if (!opt_lopt_support_mb) return !(info->flags & VI_FLOW);
    return !(info->flags & VI_FLOW) || !(info->flags & VI_ANTI);
}

VarRenameEntry* reusedEntry(VarRenameEntry* reuse, const VarInfoTable* info)
{
    for (VarRenameEntry* e = reuse; e; e = e->next)
        if (e->info == info) return e;
    fail("VarRenameEntry for reuse not found");
}

void scalarCopy(VarRenameEntry* e, int32_t i, VarInfoTable* info, VarRenameEntry* reuse)
{
    if (i < 1 || (info->flags & VI_RECURRENT) || info->defUse == 'U') return;
    e->copy = reuse ? reusedEntry(reuse, info)->copy : VarRename_NewCopy(e->varLeaf);
}

bool isSpecialRegister(int32_t reg, bool withFpul)
{
    return reg == LILREG_MACL || reg == LILREG_MACH || (withFpul && reg == LILREG_FPUL);
}

/* Register numbers that only certain instructions need are not carried into
 * a copy that another instruction uses or defines. */
void dropSpecialRegister(ILNode* leaf)
{
    const int32_t reg = Lil_OptRegNo(leaf);
    if (!reg) return;
    const ILNode* user = IL_ParentThroughLinks(leaf);
    const int32_t uk = user ? IL_Kind(user) : 0;
    if (RP_IsUse(RP(leaf)) && !RP_IsDef(RP(leaf))) {
        if (uk == IL_SPECIAL_COPY) {
            const ILNode* assign = IL_ParentThroughLinks(user);
            const ILNode* d = assign && IL_Kind(assign) == IL_LIL_ASSIGN ? IL_Op(assign, 1) : nullptr;
            if (d && IL_Kind(d) == IL_LIL_OPT_TEMP && Lil_OptRegNo(d) && isSpecialRegister(reg, false)) SwplLil_SetRegNo(leaf, 0);
        } else if (uk != IL_PAIR && uk != IL_FLOAT_CONVERT && uk != IL_STORE) {
            if (isSpecialRegister(reg, true)) SwplLil_SetRegNo(leaf, 0);
        }
        return;
    }
    const ILNode* assign = user ? IL_ParentThroughLinks(user) : nullptr;
    if (IL_Kind(user) == IL_LIL_ASSIGN) assign = user;
    if (assign && IL_Kind(assign) == IL_LIL_ASSIGN) {
        const ILNode* first = IL_Op(assign, 2);
        const int32_t fk = first ? IL_Kind(first) : 0;
        if (fk != IL_SPECIAL_COPY && fk != IL_INT_MPY && fk != IL_LOAD && isSpecialRegister(reg, true)) SwplLil_SetRegNo(leaf, 0);
    }
}

} // namespace

ILNode* VarRename_NewCopy(const ILNode* leaf)
{
    ILNode* c = SwplLil_NewTempLike(leaf);
    SwplLil_SetRegNo(c, Lil_OptRegNo(leaf));
    if (IL_Kind(c) == IL_LIL_OPT_TEMP && RP(c)) {
        const uintptr_t part = static_cast<uintptr_t>(Lil_OptRegPart(leaf) & 0xF) << 13;
        RP(c)->SymbolWord = (RP(c)->SymbolWord & ~(static_cast<uintptr_t>(0xF) << 13)) | part;
    }
    return c;
}

VarRenameEntry* VarRenameEntry_Create(int32_t i, VarInfoTable* info, VarRenameEntry* reuse, int32_t pvp, PVPRegAllocMap* map)
{
    /* Slide registers give each iteration its own register without copies;
     * until they are allocated (pvp with a map) every variable is copied. */
    (void)pvp;
    (void)map;
    auto* e = static_cast<VarRenameEntry*>(SwplMem_Alloc(sizeof(VarRenameEntry), kEntryType));
    *e = VarRenameEntry{};
    e->info = info;
    e->varLeaf = info->ref;
    /* A variable bound to the T bit is the T bit in every iteration: a copy
     * would be the same register, and its live-out copy an impossible move.
     * Only the body's closing compare sets it, and the kernel ends with its
     * own compare. */
    if (Lil_OptRegNo(info->ref) == LILREG_SR) return e;
    switch (info->role) {
    case '?':
    case 'S': scalarCopy(e, i, info, reuse); break;
    case 'B':
    case 'O':
        if (i < 0) break;
        if (info->oldInc && flagsAllowIncrement(info)) {
            if (!reuse) {
                if (i != 0) e->copy = VarRename_NewCopy(e->varLeaf);
                e->increment = info->oldInc;
            } else {
                e->copy = reusedEntry(reuse, info)->copy;
            }
        } else {
            scalarCopy(e, i, info, reuse);
        }
        break;
    default: fail("Unknown Variable type");
    }
    return e;
}

VarRenameTable* VarRenameTable_Build(Loop* loop, int32_t SC, int32_t EC, VarInfoTable* info, int32_t pvp, PVPRegAllocMap* map)
{
    (void)loop;
    auto* t = static_cast<VarRenameTable*>(SwplMem_Alloc(sizeof(VarRenameTable), kTableType));
    t->varInfo = info;
    t->count = SC + EC - 1;
    t->lists = static_cast<VarRenameEntry**>(SwplMem_Alloc(static_cast<int32_t>(sizeof(VarRenameEntry*)) * t->count, kTableType));
    for (int32_t i = 0; i < t->count; ++i) {
        VarRenameEntry* reuse = i < EC ? nullptr : t->lists[i % EC];
        VarRenameEntry* list = nullptr;
        for (VarInfoTable* v = info; v; v = v->next) {
            VarRenameEntry* e = VarRenameEntry_Create(i, v, reuse, pvp, map);
            e->next = list;
            list = e;
        }
        t->lists[i] = list;
    }
    return t;
}

VarRenameEntry* VarRename_FindEntry(VarRenameTable* table, const ILNode* leaf, int32_t i)
{
    if (IL_Kind(leaf) != IL_LIL_OPT_ID && IL_Kind(leaf) != IL_LIL_OPT_TEMP) fail("non variable node specified");
    if (!table || i < 0 || i >= table->count) fail("rename entry not found");
    const Object* o = objectOf(leaf);
    for (VarRenameEntry* e = table->lists[i]; e; e = e->next)
        if (objectOf(e->varLeaf) == o) return e;
    return nullptr;
}

void VarRename_RenameLeaf(ILNode* node)
{
    if (IL_Kind(node) != IL_LIL_OPT_ID && IL_Kind(node) != IL_LIL_OPT_TEMP) return;
    VarRenameEntry* e = VarRename_FindEntry(currentTable, node, currentIndex);
    if (!e || !e->copy) {
        /* a base commoned between iterations has no copy: a use of it that
         * the schedule puts after later iterations' steps is corrected */
        VarInfoTable* info = Expand_Context.schedule && currentTable ? VarInfoTable_Find(currentTable->varInfo, node) : nullptr;
        if (info && (info->flags & VI_COMMONED))
            BaseCommon_AdjustUse(Expand_Context.copiedNode, Expand_Context.schedule, node, info);
        return;
    }
    ILNode* c = IL_CopyTree(e->copy);
    Set_RefPoint_Kind_Only(c, RP_Kind(RP(node)));
    IL_SwapNodes(node, c);
    IL_FreeTree(node);
    e->info->flags |= VI_RENAMED;
    if (IL_Kind(c) == IL_LIL_OPT_TEMP) dropSpecialRegister(c);
}

void VarRename_RenameStmt(ILNode* stmt, VarRenameTable* table, int32_t i)
{
    currentTable = table;
    currentIndex = i;
    /* the leaves first: a leaf replaced during a walk would leave the walk in a freed node */
    std::vector<ILNode*> leaves;
    IL_VisitPreOrder(stmt, [&](ILNode* n) {
        if (IL_Kind(n) == IL_LIL_OPT_ID || IL_Kind(n) == IL_LIL_OPT_TEMP) leaves.push_back(n);
    });
    for (ILNode* n : leaves) VarRename_RenameLeaf(n);
    currentTable = nullptr;
    currentIndex = -1;
}

void VarRenameTable_Dump(FILE* f, const VarRenameTable* table)
{
    std::fprintf(f, "RENAME TABLE: <<\n");
    for (int32_t i = 0; i < table->count; ++i) {
        std::fprintf(f, "  ITERATION=%d: <<\n", i);
        for (const VarRenameEntry* e = table->lists[i]; e; e = e->next) {
            std::fprintf(f, "    <<");
            LIL_DumpOperation(f, e->varLeaf);
            std::fprintf(f, " -> ");
            if (e->copy) LIL_DumpOperation(f, e->copy);
            if (e->increment) {
                std::fprintf(f, "/inc=");
                LIL_DumpOperation(f, e->increment);
            }
            std::fprintf(f, ">>%s\n", e->next ? "," : "");
        }
        std::fprintf(f, "  >>%s\n", i + 1 < table->count ? "," : "");
    }
    std::fprintf(f, ">>\n");
}

void VarRenameTable_Delete(VarRenameTable* table)
{
    if (!table) return;
    for (int32_t i = 0; i < table->count; ++i)
        for (VarRenameEntry* e = table->lists[i]; e;) {
            VarRenameEntry* next = e->next;
            SwplMem_Free(e, kEntryType);
            e = next;
        }
    SwplMem_Free(table->lists, kTableType);
    SwplMem_Free(table, kTableType);
}
