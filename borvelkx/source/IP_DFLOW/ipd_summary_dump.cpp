/*
 * Summary dumps of a procedure.  The records inside are printed by the
 * record printers; this file gives each summary its blocks and their order.
 */
#include "IP_DFLOW/ipd_summary_dump.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "BackMain/logical_error.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_record_dump.h"
#include "IP_DFLOW/ipd_ref_fs.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_cfs.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_dump", line, 1, text, nullptr); }

std::string IPD_BBlock_Text(const BBlock* b)
{
    if (!b) return "none";
    return "BB" + std::to_string(b->Number);
}

const IP_Object* object_of(const IPD_ListCell* c) { return reinterpret_cast<const IP_Object*>(c->key); }

void object_lines(FILE* f, const char* label, const IPD_List* set)
{
    std::fputs(label, f);
    for (const IPD_ListCell* c = set ? set->first : nullptr; c; c = c->next) {
        std::fputs("  ", f);
        IPD_Dump_IP_Object_Line(f, object_of(c));
    }
}

void values(FILE* f, const char* label, const IPD_Value* list)
{
    std::fputs(label, f);
    for (const IPD_Value* v = list; v; v = v->Next) {
        std::fputs("  ", f);
        IPD_Dump_Value(f, v);
    }
}

void aliases(FILE* f, const StaticAliasRec* list)
{
    std::fputs("\n== Alias Analysis =====================================================\n", f);
    std::fputs("\nStaticAlias:\n", f);
    for (const StaticAliasRec* a = list; a; a = a->Next) {
        std::fputs("  ", f);
        IPD_Dump_Static_Alias(f, a);
    }
}

void used_for(FILE* f, const IPD_List* array, const IPD_List* loop, const IPD_List* branch)
{
    object_lines(f, "\nUsedForArray:\n", array);
    object_lines(f, "\nUsedForLoop:\n", loop);
    object_lines(f, "\nUsedForBranch:\n", branch);
}

void node_blocks(FILE* f, const CG_Node* node)
{
    std::fputs("\n== CG_Node ============================================================\n", f);
    IPD_Dump_CGNode(f, node);
    std::fputs("\n=== Edge/CallSite =====================================================\n", f);
    IPD_Dump_Node_Edges(f, node);
}

/* The CFS records print their neighbours as "S<serial>/D<dfn>". */
unsigned id(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }
int sn(const CFS_NODE* n) { return n ? n->serial_no : 0; }
int dn(const CFS_NODE* n) { return n ? n->dfn : 0; }

const char* const kNodeTypeNames[CFS_NODE_TYPES] = {
    "CFS_VIRTUAL_ENTRY",      "CFS_VIRTUAL_EXIT", "CFS_ENTRY",         "CFS_CALL",         "CFS_LOOP",
    "CFS_LOOP_VIRTUAL_ENTRY", "CFS_LOOP_VIRTUAL_EXIT", "CFS_CONTROL",  "CFS_ENTIRE_BBLOCK", "CFS_BBLOCK_HEAD",
    "CFS_BBLOCK_TAIL",        "CFS_BBLOCK_PART",  "CFS_PROLOG",        "CFS_EPILOG",       "CFS_LOOP_HEADER"};

const char* type_name(int32_t type) { return type >= 0 && type < CFS_NODE_TYPES ? kNodeTypeNames[type] : "?"; }

void set_line(FILE* f, const char* label, const IPD_List* set)
{
    std::fputs(label, f);
    if (!set) {
        std::fputs("NULL\n", f);
        return;
    }
    std::fprintf(f, "L %d: ", set->count);
    for (const IPD_ListCell* c = set->first; c; c = c->next) std::fprintf(f, "[%s] ", IPD_Dump_Object_Name(object_of(c)));
    std::fputs("\n", f);
}

void set_line_id(FILE* f, const char* label, const IPD_List* set)
{
    std::fprintf(f, label, id(set));
    set_line(f, "", set);
}

void value_list(FILE* f, const char* label, const IPD_Value* list)
{
    std::fputs(label, f);
    for (const IPD_Value* v = list; v; v = v->Next) {
        std::fputs("    ", f);
        IPD_Dump_Value(f, v);
    }
}

void node_chain(FILE* f, const CFS_NODE* from)
{
    for (const CFS_NODE* n = from; n; n = n->dfn_next) std::fprintf(f, "S%d/D%d ", n->serial_no, n->dfn);
    std::fputs("\n", f);
}

void loop_ref(FILE* f, const char* label, const CFS_LOOPINFO* l, const char* tail)
{
    if (l)
        std::fprintf(f, "%sL%d(0x%08X)%s", label, l->No, id(l), tail);
    else
        std::fprintf(f, "%snone%s", label, tail);
}

const CFS_STMTLIST* first_stmt(const CFS_NODE* n) { return n->part ? n->part->first_stmt : nullptr; }

} // namespace

void IPD_Dump_CFS_Loop(FILE* f, const CFS_LOOPINFO* loop, const IPD_CFS_Loop* ext)
{
    if (IPD_Current_Pass != IPD_PASS_PPA) loop = nullptr;
    std::fprintf(f, "<< CFS_LoopInfo(0x%08X) >>\n", id(loop));
    if (loop) {
        const CFS_NODE* ln = loop->node;
        std::fprintf(f, "  LoopNo: %d, ", loop->No);
        std::fprintf(f, "SerialNo: %d, ", loop->serial_no);
        std::fprintf(f, "DFN_No: %d\n", loop->dfn);
        std::fprintf(f, "  LoopInfo: 0x%08X, ", id(loop->loop));
        std::fprintf(f, "LoopNode: S%d/D%d(0x%08X), ", sn(ln), dn(ln), id(ln));
        std::fprintf(f, "IsMarked: %s\n", ln && (ln->flags & CFSN_MARKED) ? "TRUE" : "FALSE");
        const CFS_NODE* h = ln ? ln->loop_header : nullptr;
        const CFS_NODE* e = ln ? ln->loop_entry : nullptr;
        const CFS_NODE* x = ln ? ln->loop_exit : nullptr;
        std::fprintf(f, "  Header: S%d/D%d(%08X), ", sn(h), dn(h), id(h));
        std::fprintf(f, "Entry: S%d/D%d(%08X), ", sn(e), dn(e), id(e));
        std::fprintf(f, "Exit: S%d/D%d(%08X)\n", sn(x), dn(x), id(x));
        loop_ref(f, "  Child: ", loop->child, ", ");
        loop_ref(f, "Parent: ", loop->parent, ", ");
        loop_ref(f, "Prev: ", loop->prev, ", ");
        loop_ref(f, "Next: ", loop->next, "\n");
        std::fputs("  CFS Nodes: ", f);
        node_chain(f, e);
    }
    if (!ext) return;
    std::fprintf(f, "<< Extended Table (0x%08X) >>\n", id(ext));
    std::fprintf(f, "  SerialNo: %d, ", ext->SerialNo);
    std::fprintf(f, "NodeIndexLow: %d, ", ext->NodeIndexLow);
    std::fprintf(f, "NodeIndexHigh: %d, ", ext->NodeIndexHigh);
    std::fprintf(f, "NodeIndexHeader: %d\n", ext->NodeIndexHeader);
    if (ext->LoopNode)
        std::fprintf(f, "  LoopNode: S%d/D%d(0x%08X), ", ext->LoopNode->serial_no, ext->LoopNode->dfn, id(ext->LoopNode));
    else
        std::fputs("  LoopNode: none, ", f);
    if (ext->ExtLoopNode)
        std::fprintf(f, "ExtLoopNode: S%d(0x%08X), ", ext->ExtLoopNode->SerialNo, id(ext->ExtLoopNode));
    else
        std::fputs("ExtLoopNode: none, ", f);
    if (ext->LoopInfo)
        std::fprintf(f, "LoopInfo: S%d(0x%08X)\n", ext->LoopInfo->serial_no, id(ext->LoopInfo));
    else
        std::fputs("LoopInfo: none\n", f);
    std::fprintf(f, "  AtLeastOneTrip: %d\n", static_cast<int>(ext->AtLeastOneTrip));
    set_line(f, "  VModHeader:  ", ext->VModHeader);
    set_line(f, "  VKillHeader: ", ext->VKillHeader);
    set_line(f, "  VEUseHeader: ", ext->VEUseHeader);
    set_line_id(f, "  VLiveInHeader(0x%08x): ", ext->VLiveInHeader);
    set_line_id(f, "  VLiveOutHeader(0x%08x): ", ext->VLiveOutHeader);
    set_line(f, "  VModBody:  ", ext->VModBody);
    set_line(f, "  VKillBody: ", ext->VKillBody);
    set_line(f, "  VEUseBody: ", ext->VEUseBody);
    set_line_id(f, "  VLiveInBody(0x%08X): ", ext->VLiveInBody);
    set_line_id(f, "  VLiveOutBody(0x%08X): ", ext->VLiveOutBody);
    value_list(f, "  ValueGenHeader:\n", ext->ValueGenHeader);
    value_list(f, "  ValueGenBody:\n", ext->ValueGenBody);
    value_list(f, "  ValueIn:\n", ext->ValueIn);
    value_list(f, "  ValueGen:\n", ext->ValueGen);
}

void IPD_Dump_CFS_Node(FILE* f, const CFS_NODE* node, const IPD_CFS_Node* ext)
{
    const bool in_ppa = IPD_Current_Pass == IPD_PASS_PPA;
    if (!in_ppa) node = nullptr;
    std::fprintf(f, "<< CFS_Node(0x%08X) >>  ", id(node));
    if (!node) std::fputs("\n", f);
    if (node) {
        std::fprintf(f, "  NodeType: %s\n", type_name(node->type));
        std::fprintf(f, "  SerialNoInProc: %d, ", node->serial_no);
        std::fprintf(f, "SerialNoInMarked: %d, ", node->marked_no);
        std::fprintf(f, "IsMarked: %s\n", node->flags & CFSN_MARKED ? "TRUE" : "FALSE");
        std::fprintf(f, "  DFN_No: %d, ", node->dfn);
        if (node->dfn_prev)
            std::fprintf(f, "DFN_Prev: S%d/D%d(0x%08X), ", node->dfn_prev->serial_no, node->dfn_prev->dfn, id(node->dfn_prev));
        else
            std::fputs("DFN_Prev: none, ", f);
        if (node->dfn_next)
            std::fprintf(f, "DFN_Next: S%d/D%d(0x%08X)\n", node->dfn_next->serial_no, node->dfn_next->dfn, id(node->dfn_next));
        else
            std::fputs("DFN_Next: none\n", f);
        const BBlock* b = FW_CFS_Node_BBlock(node);
        std::fprintf(f, "  BBlock(0x%08X): %s\n", id(b), IPD_BBlock_Text(b).c_str());
        const CFS_STMTLIST* top = first_stmt(node);
        const CFS_STMTLIST* last = node->part ? node->part->last_stmt : nullptr;
        std::fprintf(f, "  TopStmt: 0x%08X, ", id(top));
        std::fprintf(f, "LastStmt: 0x%08X\n", id(last));
        std::fputs("  Pred CFS Nodes: ", f);
        for (const CFS_NODELIST* l = node->pred; l; l = l->next) std::fprintf(f, "S%d/D%d ", sn(l->CFSNode), dn(l->CFSNode));
        std::fputs("\n  Succ CFS Nodes: ", f);
        for (const CFS_NODELIST* l = node->succ; l; l = l->next) std::fprintf(f, "S%d/D%d ", sn(l->CFSNode), dn(l->CFSNode));
        std::fputs("\n", f);
        std::fprintf(f, "<< Attribute(s) for %s >>\n", type_name(node->type));
        if (node->type == CFS_ENTRY) {
            std::fprintf(f, "  EntryCGNode: %s(0x%08X)\n", node->cg_node ? IPD_Name_Of_CGNode(node->cg_node) : "none", id(node->cg_node));
        } else if (node->type == CFS_CALL) {
            std::fprintf(f, "  StmtNo: %d\n", node->call_stmt_no);
            std::fprintf(f, "  CallSite: %s\n", node->callsite ? IPD_Name_Of_CallSite(node->callsite) : "none");
            std::fputs("  DummyRef:\n", f);
            Dflow_Dump_Tree(f, node->dummy_ref, 1);
        } else if (node->type == CFS_LOOP) {
            std::fprintf(f, "  LoopInfo: 0x%08X, ", id(node->loop_info));
            std::fprintf(f, "Header: S%d, ", sn(node->loop_header));
            std::fprintf(f, "Entry: S%d, ", sn(node->loop_entry));
            std::fprintf(f, "Exit: S%d\n", sn(node->loop_exit));
        }
        std::fputs("<< Statements >>\n", f);
        for (const CFS_STMTLIST* s = top; s; s = s->next) Dflow_Dump_Tree(f, s->il, 1);
    }
    std::fprintf(f, "<< Extended Table (0x%08X) >>\n", id(ext));
    if (!ext) return;
    std::fprintf(f, "  NodeType: %s, ", type_name(ext->NodeType));
    if (ext->NodeType == CFS_CALL) {
        if (ext->CallSite)
            std::fprintf(f, "CallSite: %s(0x%08X)\n", IPD_Name_Of_CallSite(ext->CallSite), id(ext->CallSite));
        else
            std::fputs("CallSite: none\n", f);
    } else if (ext->NodeType == CFS_LOOP) {
        if (ext->Loop)
            std::fprintf(f, "Loop: S%d(0x%08X)\n", ext->Loop->SerialNo, id(ext->Loop));
        else
            std::fputs("Loop: none\n", f);
    } else {
        std::fputs("\n", f);
    }
    std::fprintf(f, "  SerialNo: %d, ", ext->SerialNo);
    std::fprintf(f, "SuccListIndexLow: %d, ", ext->SuccListIndexLow);
    std::fprintf(f, "SuccListIndexHigh: %d\n", ext->SuccListIndexHigh);
    set_line_id(f, "  VMod(0x%08X):  ", ext->VMod);
    set_line_id(f, "  VKill(0x%08X): ", ext->VKill);
    set_line_id(f, "  VEUse(0x%08X): ", ext->VEUse);
    set_line_id(f, "  VLiveIn(0x%08X): ", ext->VLiveIn);
    value_list(f, "  ValueGen:\n", ext->ValueGen);
    value_list(f, "  ReturnValue:\n", ext->ReturnValue);
}

void IPD_Dump_CFS_Edge(FILE* f, const CFS_NODELIST* edge, const IPD_CFS_Edge* ext)
{
    if (IPD_Current_Pass != IPD_PASS_PPA) edge = nullptr;
    std::fprintf(f, "<< CFS_Edge(%08X) >>\n", id(edge));
    if (edge) {
        std::fprintf(f, "  SerialNoInProc: %d, ", edge->serial_no);
        std::fprintf(f, "SerialNoInMarked: %d\n", edge->between_no);
        if (edge->opposite)
            std::fprintf(f, "  Opposite(0x%08X): S%d/M%d, ", id(edge->opposite), edge->opposite->serial_no, edge->opposite->between_no);
        else
            std::fprintf(f, "  Opposite(0x%08X): none\n", 0u);
        std::fprintf(f, "CFSNode: S%d/D%d(0x%08X)\n", sn(edge->CFSNode), dn(edge->CFSNode), id(edge->CFSNode));
        std::fprintf(f, "  Pred: S%d/D%d(0x%08X), ", sn(edge->node_pred), dn(edge->node_pred), id(edge->node_pred));
        std::fprintf(f, "Succ: S%d/D%d(0x%08X)\n", sn(edge->node_succ), dn(edge->node_succ), id(edge->node_succ));
        if (edge->HeadCFSNode)
            std::fprintf(f, "  HeadCFSNode: S%d/D%d(0x%08X), ", edge->HeadCFSNode->serial_no, edge->HeadCFSNode->dfn, id(edge->HeadCFSNode));
        else
            std::fputs("  HeadCFSNode: NULL(0x00000000), ", f);
        if (edge->TailCFSNode)
            std::fprintf(f, "TailCFSNode: S%d/D%d(0x%08X)\n", edge->TailCFSNode->serial_no, edge->TailCFSNode->dfn, id(edge->TailCFSNode));
        else
            std::fputs("TailCFSNode: NULL(0x00000000)\n", f);
        std::fputs("  Summarized Nodes: ", f);
        node_chain(f, edge->HeadCFSNode);
    }
    if (!ext) return;
    std::fprintf(f, "<< Extended Table (0x%08X) >>\n", id(ext));
    std::fprintf(f, "  SerialNo: %d\n", ext->SerialNo);
    if (ext->SuccNodeList)
        std::fprintf(f, "  SuccNodeList: S%d(0x%08X), ", ext->SuccNodeList->serial_no, id(ext->SuccNodeList));
    else
        std::fputs("  SuccNodeList: none, ", f);
    if (ext->PredNodeList)
        std::fprintf(f, "PredNodeList: S%d(0x%08X)\n", ext->PredNodeList->serial_no, id(ext->PredNodeList));
    else
        std::fputs("PredNodeList: none\n", f);
    if (ext->ExtSuccNode)
        std::fprintf(f, "  ExtSuccNode: S%d(0x%08X)\n", ext->ExtSuccNode->SerialNo, id(ext->ExtSuccNode));
    else
        std::fputs("  ExtSuccNode: none\n", f);
    set_line(f, "  VMod:  ", ext->VMod);
    set_line(f, "  VKill: ", ext->VKill);
    set_line(f, "  VEUse: ", ext->VEUse);
    set_line(f, "  VLiveIn: ", ext->VLiveIn);
    value_list(f, "  ValueGen:\n", ext->ValueGen);
    value_list(f, "  ReturnValue:\n", ext->ReturnValue);
}

void IPD_Dump_IL(CG_Node* node, const char* title)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || !(d->SummaryFlags & IPD_HAS_LS)) fail(__LINE__, "ローカルサマリ情報を持たない");
    /* the summary pass starts the file; the later passes add theirs */
    FILE* f = IPD_Open_Proc_Dump_File(node, "IPD_IL", IPD_Current_Pass == IPD_PASS_PPA ? 0 : 1);
    std::fprintf(f, "\nIL Dump (%s)\n", title);
    const int level = opt_ip_dflow_il_dump;
    if (level == 1) {
        Dflow_Dump_Scope(f);
    } else if (level == 2) {
        if (current_scope)
            Hopt_DumpCurrentScope(f);
        else
            Hopt_DumpFunction(f, current_function);
    }
    Dump_All_Tables(f);
    std::fclose(f);
    if (level != 1 && level != 2) fail(__LINE__, "ILダンプレベルが不正");
}

void IPD_Dump_CFS(CG_Node* node, const char* title)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || !(d->SummaryFlags & IPD_HAS_CFS)) fail(__LINE__, "制御フローサマリ情報を持たない");
    if (!d->DumpCFS) fail(__LINE__, "制御フローサマリ情報をダンプしない");
    IPD_CFS* cfs = IPD_Open_CFS(node);
    FILE* f = IPD_Open_Proc_Dump_File(node, "IPD_CFS", d->CFS_Dumped ? 1 : 0);
    d->CFS_Dumped = 1;
    static const char kRule[] = "=======================================================================";
    static const char kDash[] = "-----------------------------------------------------------------------";
    std::fprintf(f, "\n<<< Control Flow Summary Dump (%s) >>>\n\n", title);
    std::fputs("\n<<< CFS top-down dump >>>\n\n", f);
    for (int32_t n = 0; n <= cfs->MaxLoopNo; ++n) {
        const int32_t m = cfs->LoopOrder[n];
        if (m < 0 || m > cfs->MaxLoopNo) fail(__LINE__, "ループ番号が変");
        const IPD_CFS_Loop* loop = &cfs->Loops[m];
        std::fprintf(f, "\n<<< Loop #%d >>>\n", n);
        std::fprintf(f, "%s\n", kRule);
        IPD_Dump_CFS_Loop(f, n == 0 ? nullptr : loop->LoopInfo, loop);
        std::fprintf(f, "%s\n", kRule);
        std::fputs("<< Loop Header >>\n", f);
        std::fprintf(f, "%s\n", kRule);
        if (loop->NodeIndexHeader < 0) {
            std::fputs("  no header\n", f);
        } else {
            const IPD_CFS_Node* h = IPD_FS_Node_At(cfs, loop->NodeIndexHeader);
            IPD_Dump_CFS_Node(f, h->Node, h);
        }
        std::fprintf(f, "%s\n", kRule);
        std::fputs("<< Loop Body >>\n", f);
        for (int32_t p = loop->NodeIndexLow; p < loop->NodeIndexHigh; ++p) {
            std::fprintf(f, "%s\n", kRule);
            const IPD_CFS_Node* x = IPD_FS_Node_At(cfs, p);
            IPD_Dump_CFS_Node(f, x->Node, x);
            for (int32_t s = x->SuccListIndexLow; s < x->SuccListIndexHigh; ++s) {
                std::fprintf(f, "%s\n", kDash);
                const IPD_CFS_Edge* e = IPD_FS_Edge_At(cfs, s);
                IPD_Dump_CFS_Edge(f, e->SuccNodeList, e);
            }
        }
        std::fprintf(f, "%s\n", kRule);
    }
    std::fputs("\n[END OF FILE]\n", f);
    IPD_Close_CFS(node);
    std::fclose(f);
}

void IPD_Dump_Local_Summary(CG_Node* node, const char* title)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || !(d->SummaryFlags & IPD_HAS_LS)) fail(__LINE__, "ローカルサマリ情報を持たない");
    FILE* f = IPD_Open_Proc_Dump_File(node, "IPD_LS", d->LS_Dumped ? 1 : 0);
    d->LS_Dumped = 1;
    const IPD_LS* ls = IPD_Open_LS(node);
    std::fprintf(f, "\nLocal Summary Dump (%s)\n", title);
    std::fputs("\n== Visible IP_Objects =================================================\n", f);
    for (const IPD_ListCell* c = ls->Visible ? ls->Visible->first : nullptr; c; c = c->next)
        IPD_Dump_IP_Object(f, object_of(c));
    aliases(f, ls->StaticAlias);
    std::fputs("\n== Ref Analysis =======================================================\n", f);
    object_lines(f, "\nVIMod:\n", ls->VIMod);
    object_lines(f, "\nVIUse:\n", ls->VIUse);
    std::fputs("\n== Value Analysis =====================================================\n", f);
    values(f, "\nValueInit:\n", ls->ValueInit);
    values(f, "\nValueGen:\n", ls->ValueGen);
    used_for(f, ls->UsedForArray, ls->UsedForLoop, ls->UsedForBranch);
    std::fprintf(f, "\nReturnValueIsAvailable: %d, ", ls->ReturnValueIsAvailable);
    if (ls->ReturnIsConst)
        std::fprintf(f, "ReturnConst: %s\n", IPD_Const_Text(ls->ReturnConst).c_str());
    else if (ls->ReturnIsObject)
        std::fprintf(f, "ReturnObject: %s\n", IPD_Dump_Object_Name(ls->ReturnObject));
    else
        std::fputs("ReturnValue: none\n", f);
    std::fputs("\n== Other Local Summary ================================================\n", f);
    node_blocks(f, node);
    IPD_Close_LS(node);
    std::fclose(f);
}

void IPD_Dump_Global_Summary(CG_Node* node, const char* title)
{
    DflowInfo* d = IPD_Dflow_Info(node);
    if (!d || !(d->SummaryFlags & IPD_HAS_GS)) fail(__LINE__, "グローバルサマリ情報を持たない");
    FILE* f = IPD_Open_Proc_Dump_File(node, "IPD_GS", d->GS_Dumped ? 1 : 0);
    d->GS_Dumped = 1;
    const IPD_GS* gs = IPD_Open_GS(node);
    std::fprintf(f, "\nGlobal Summary Dump (%s)\n", title);
    std::fputs("\n== Affect IP_Objects ==================================================\n", f);
    for (const IPD_ListCell* c = gs->Affect ? gs->Affect->first : nullptr; c; c = c->next) {
        if (object_of(c))
            IPD_Dump_IP_Object_Line(f, object_of(c));
        else
            std::fputs("warning: NULL data in Affect\n", stderr);
    }
    aliases(f, gs->StaticAlias);
    std::fputs("\n== Ref Analysis =======================================================\n", f);
    object_lines(f, "\nVMod:\n", gs->VMod);
    object_lines(f, "\nVUse:\n", gs->VUse);
    object_lines(f, "\nVKill:\n", gs->VKill);
    object_lines(f, "\nVEUse:\n", gs->VEUse);
    object_lines(f, "\nVLiveOut:\n", gs->VLiveOut);
    std::fputs("\n== Value Analysis =====================================================\n", f);
    values(f, "\nValueIn:\n", gs->ValueIn);
    values(f, "ValueGen:\n", gs->ValueGen);
    used_for(f, gs->UsedForArray, gs->UsedForLoop, gs->UsedForBranch);
    std::fprintf(f, "\nHasUniqueReturnValue: %s", gs->HasUniqueReturnValue ? "TRUE" : "FALSE");
    if (gs->HasUniqueReturnValue)
        std::fprintf(f, ", value = %s\n", IPD_Const_Text(gs->UniqueReturnValue).c_str());
    else
        std::fputs("\n", f);
    node_blocks(f, node);
    IPD_Close_GS(node);
    std::fclose(f);
}
