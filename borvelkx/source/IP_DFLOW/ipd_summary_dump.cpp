/*
 * Summary dumps of a procedure.  The records inside are printed by the
 * record printers; this file gives each summary its blocks and their order.
 */
#include "IP_DFLOW/ipd_summary_dump.h"

#include <cstdint>
#include <cstdio>

#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_record_dump.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_dump", line, 1, text, nullptr); }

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

} // namespace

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
