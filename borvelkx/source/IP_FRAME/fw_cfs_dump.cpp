/*
 * Dumps of a control-flow structure, written into the current directory and
 * named after its call-graph node: the counts, the loop nodes with one dump
 * per loop, and the main graph in depth-first order.
 */
#include <string>

#include "BackMain/logical_error.h"
#include "IP_FRAME/fw_cfs.h"

namespace {

const char* const kDump = "IP_FRAME/fw_cfs_dump";

std::string cg_name(const CFSInfo* cfs)
{
    const IPAnalyzeInfo* d = cfs->table->desc;
    return d && d->node ? std::string(d->node->name, (size_t)d->node->name_len) : std::string();
}

FILE* open_dump(const std::string& name)
{
    FILE* f = std::fopen(name.c_str(), "w");
    if (!f)
        LogicalError(kDump, __LINE__, 1, "CFSダンプファイルが生成できない...", nullptr);
    return f;
}

std::string dump_name(const CFSInfo* cfs, const std::string& what)
{
    return cg_name(cfs) + "#" + what + (cfs->table->detached ? "Unmapped" : "Mapped") + ".cfs_dump";
}

void ptr(FILE* f, const char* format, const void* a) { std::fprintf(f, format, (unsigned long)(uintptr_t)a); }

void succ_list(FILE* f, const CFS_NODE* n)
{
    std::fputs("#SuccList------------------------------------\n", f);
    int k = 0;
    for (const CFS_NODELIST* e = n->succ; e; e = e->next)
        std::fprintf(f, "#SuccList[%d](%lx)  (%lx)->(%lx) Head(%lx)Tail(%lx)\n", ++k, (unsigned long)(uintptr_t)e,
                     (unsigned long)(uintptr_t)e->node_pred, (unsigned long)(uintptr_t)e->node_succ,
                     (unsigned long)(uintptr_t)e->HeadCFSNode, (unsigned long)(uintptr_t)e->TailCFSNode);
    for (const CFS_NODELIST* e = n->succ; e; e = e->next) {
        ptr(f, "#SuccList(%lx) Detail...\n", e);
        std::fputs("# PredNode=", f);
        FW_Print_Record(f, e->node_pred);
        std::fputs("# SuccNode=", f);
        FW_Print_Record(f, e->node_succ);
        std::fputs("# HeadNode=", f);
        FW_Print_Record(f, e->HeadCFSNode);
        std::fputs("# TailNode=", f);
        FW_Print_Record(f, e->TailCFSNode);
        int j = 0;
        for (const CFS_NODE* p = e->HeadCFSNode; p; p = p->dfn_next) {
            std::fprintf(f, "##[PathDFN%d]=", ++j);
            FW_Print_Record(f, p);
            if (p == e->TailCFSNode)
                break;
        }
    }
    std::fputs("#SuccList------------------------------------END\n", f);
}

void region(FILE* f, const char* title, const CFS_NODE* first)
{
    int k = 0;
    for (const CFS_NODE* n = first; n; n = n->dfn_next) {
        std::fprintf(f, "%s%d]=", title, ++k);
        FW_Print_Record(f, n);
        succ_list(f, n);
    }
}

void loop_dump(const CFSInfo* cfs, const CFS_LOOPINFO* l)
{
    FILE* f = open_dump(cg_name(cfs) + "#Loop" + std::to_string(l->No) + "#" +
                        (cfs->table->detached ? "Unmapped" : "Mapped") + ".cfs_dump");
    std::fputs("#CFSLoopNode=", f);
    FW_Print_Record(f, l->node);
    region(f, "#LoopPart[DFN", l->node ? l->node->loop_entry : nullptr);
    std::fclose(f);
}

} // namespace

void FW_CFS_Dump(CFSInfo* cfs)
{
    const CFSTable* t = cfs->table;
    if (cfs->IsSummarize) {
        FILE* f = open_dump(dump_name(cfs, "Info#"));
        ptr(f, "#Dump CFSInfo(%lx)...\n", cfs);
        std::fprintf(f, " IsSummarize(%d)\n", cfs->IsSummarize);
        std::fprintf(f, " Number_Of_CFSNodes(%d)\n", t->Number_Of_CFSNodes);
        std::fprintf(f, " Number_Of_Marked_CFSNodes(%d)\n", t->Number_Of_Marked_CFSNodes);
        std::fprintf(f, " Number_Of_Marked_CFSLoopNodes(%d)\n", t->Number_Of_Marked_CFSLoopNodes);
        std::fprintf(f, " Number_Of_CFSNodeLists(%d)\n", t->Number_Of_CFSNodeLists);
        std::fprintf(f, " Number_Of_CFSNodeLists_Between_Marked_CFSNodes(%d)\n",
                     t->Number_Of_CFSNodeLists_Between_Marked_CFSNodes);
        std::fprintf(f, " Number_Of_CFSLoopInfos(%d)\n", t->Number_Of_CFSLoopInfos);
        std::fprintf(f, " Number_Of_CFSStmtLists(%d)\n", t->Number_Of_CFSStmtLists);
        std::fputs("#Dump CFSInfo Done...\n", f);
        std::fclose(f);
    }
    FILE* f = open_dump(dump_name(cfs, "LoopNodes"));
    int k = 0;
    for (const CFS_LOOPINFO* l = t->first_loop; l; l = l->chain_next) {
        if (++k > t->Number_Of_CFSLoopInfos)
            LogicalError(kDump, __LINE__, 1, "ループしている", nullptr);
        std::fprintf(f, "LoopInfo[ DFN%d]=", k);
        FW_Print_Record(f, l);
        std::fputs("LoopNode=", f);
        FW_Print_Record(f, l->node);
        if (cfs->IsSummarize)
            loop_dump(cfs, l);
    }
    k = 0;
    for (const CFS_LOOPINFO* l = t->last_loop; l; l = l->chain_prev) {
        if (++k > t->Number_Of_CFSLoopInfos)
            LogicalError(kDump, __LINE__, 1, "ループしている", nullptr);
        std::fprintf(f, "LoopInfo[RDFN%d]=", k);
        FW_Print_Record(f, l);
        std::fputs("LoopNode=", f);
        FW_Print_Record(f, l->node);
    }
    std::fclose(f);
    if (cfs->IsSummarize) {
        FILE* m = open_dump(dump_name(cfs, "Main#"));
        region(m, "#MainPart[DFN", t->entry);
        std::fclose(m);
    }
}
