/*
 * Record printers of the interprocedural data flow.  Numbers in hexadecimal
 * are the identities of the records they name; records of one kind print in
 * the order of their creation numbers.
 */
#include "IP_DFLOW/ipd_record_dump.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_dump", line, 1, text, nullptr); }

unsigned id(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

const char* node_name(const CG_Node* n) { return IPD_Name_Of_CGNode(n); }

std::string base_name(const CIF_INFO* unit) { return IPD_File_Base_Name(unit); }

const char* node_type_name(int type)
{
    static const char* const names[] = {"OPT_PROC",    "NO_OPT_PROC", "REF_ONLY_PROC", "LIB_PROC",
                                        "ANONYM_PROC", "DUMMY_PROC",  "FUNC_POINTER",  "ANONYM_LEAF_PROC"};
    if (type < 1 || type > 8) fail(__LINE__, "CGノード種別が変");
    return names[type - 1];
}

int bit(uint32_t word, int n) { return (word >> n) & 1; }

const char* binop_text(int code)
{
    switch (code) {
    case IPD_BINOP_ADD: return "+";
    case IPD_BINOP_DIV: return "/";
    case IPD_BINOP_MUL: return "*";
    case IPD_BINOP_SUB: return "-";
    default: fail(__LINE__, "BinOpCodeの値が不正");
    }
}

} // namespace

std::string IPD_Const_Text(const IPD_Const& c)
{
    int64_t v = 0;
    int code = Csym_AttrCode(&c.head);
    if ((code >= ATTR_SIGNED_INT_1 && code <= ATTR_UNSIGNED_INT_4) || code == ATTR_POINTER ||
        code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8) {
        int64_t raw = 0;
        std::memcpy(&raw, c.head.ConstValue, c.head.ByteSize >= 8 ? 8 : 4);
        if (code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8)
            v = raw;
        else if (IPD_Const_To_Int(&c.head, &v)) {
        }
        return std::to_string(v);
    }
    if (code == ATTR_FLOAT_4) {
        float f;
        std::memcpy(&f, c.head.ConstValue, 4);
        return std::to_string(f);
    }
    if (code == ATTR_FLOAT_8) {
        double d;
        std::memcpy(&d, c.head.ConstValue, 8);
        return std::to_string(d);
    }
    return "??";
}

namespace {

std::string const_text(const IPD_Const& c) { return IPD_Const_Text(c); }

void shape_line(FILE* f, const IPD_ArrayShape* s)
{
    std::fprintf(f, "ArrayShape: ");
    std::fprintf(f, "NumOfDims %d, ", s ? s->NumOfDims : 0);
    for (int i = 0; s && i < s->NumOfDims; ++i) {
        const IPD_ArrayShapeDim& d = s->Dims[i];
        if (d.Flags & 4)
            std::fprintf(f, "[L*:");
        else
            std::fprintf(f, "[L%d:", static_cast<int>(d.LowerBound));
        if (d.Flags & 2)
            std::fprintf(f, "U*:");
        else
            std::fprintf(f, "U%d:", static_cast<int>(d.UpperBound));
        if (d.Flags & 1)
            std::fprintf(f, "M*:");
        else
            std::fprintf(f, "M%d:", static_cast<int>(d.Multiplier));
        if (d.Flags & 7)
            std::fprintf(f, "E*]");
        else
            std::fprintf(f, "E%d]", static_cast<int>(d.Extent));
    }
    std::fprintf(f, "\n");
}

int32_t used_bytes(MemSection* s) { return s ? GetMemSectionSize(s) : 0; }

} // namespace

void IPD_Dump_IP_Object(FILE* f, const IP_Object* o)
{
    const IPD_ObjectKey& k = o->Key;
    std::fprintf(f, "-- IP_Object(0x%08X) -----------------------------------------------\n", id(o));
    std::fprintf(f, "Name: [%s], ", IPD_Dump_Object_Name(o));
    std::fprintf(f, "GlobalNo: %d, ", o->GlobalNo);
    std::fprintf(f, "LocalNo: %d\n", o->LocalNo);
    std::fprintf(f, "File [%s], ", base_name(k.File).c_str());
    std::fprintf(f, "Proc [%s], ", node_name(k.Proc));
    std::fprintf(f, "Location %s, ", IPD_Name_Of_Location(k.Location));
    std::fprintf(f, "Scope %s\n", IPD_Name_Of_Scope(k.Scope));
    std::fprintf(f, "Object [%s],", o->DflowObject ? "DFLOW Object" : "NULL");
    std::fprintf(f, "\n");
    if (k.HasArrayShape)
        shape_line(f, k.ArrayShape);
    else
        std::fprintf(f, "HasArrayShape: FALSE\n");
    std::fprintf(f, "Size %d, ", k.Size);
    std::fprintf(f, "BitSize %d, ", k.BitSize);
    std::fprintf(f, "Offset %d, ", k.Offset);
    std::fprintf(f, "BitOffset %d\n", k.BitOffset);
    std::string parent = k.Parent ? IPD_Dump_Object_Name(k.Parent) : "NULL";
    std::string chain = o->SameStructChain ? IPD_Dump_Object_Name(o->SameStructChain) : "NULL";
    std::string present = o->Present ? IPD_Dump_Object_Name(o->Present) : "NULL";
    std::fprintf(f, "Parent [%s], ", parent.c_str());
    std::fprintf(f, "SameStructChain [%s], ", chain.c_str());
    std::fprintf(f, "Present [%s]\n", present.c_str());
    std::fprintf(f, "ParamNo %d\n", o->ParamNo);
    uint32_t fl = o->Flags;
    std::fprintf(f, "IsBitField: %d, IsCompilerGen: %d, IsArray: %d, IsTempArray: %d\n", bit(fl, 0), bit(fl, 1),
                 bit(fl, 2), bit(fl, 3));
    std::fprintf(f, "IsUserDefined: %d\n", bit(fl, 14));
    std::fprintf(f, "IsParameter: %d, IsOmittableArg: %d, IsDummyProc: %d, IsProcPointer: %d\n", bit(fl, 4),
                 bit(fl, 5), bit(fl, 6), bit(fl, 7));
    std::fprintf(f, "IsConst: %d, IsPointer: %d, IsTarget: %d, IsDeref: %d, IsOptimizable: %d, IsTemp: %d\n",
                 bit(fl, 8), bit(fl, 9), bit(fl, 10), bit(fl, 11), bit(fl, 12), bit(fl, 13));
}

void IPD_Dump_All_IP_Objects(FILE* f, const char* title)
{
    std::fprintf(f, "\n<<< All IP_Objects (%s) >>>\n", title);
    /* in creation order, whatever the records' addresses */
    std::vector<const IP_Object*> all;
    for (const IP_Object* o = IPD_First_IP_Object(); o; o = o->Next) all.push_back(o);
    std::sort(all.begin(), all.end(), [](const IP_Object* a, const IP_Object* b) { return a->GlobalNo < b->GlobalNo; });
    for (const IP_Object* o : all) IPD_Dump_IP_Object(f, o);
    std::fprintf(f, "%s\n", std::string(72, '=').c_str());
}

void IPD_Dump_IP_Object_Line(FILE* f, const IP_Object* o)
{
    if (!o) {
        std::fprintf(f, "[(NULL)]\n");
        return;
    }
    std::fprintf(f, "[%s] ", IPD_Dump_Object_Name(o));
    if (o->Key.File) std::fprintf(f, "File: %s, ", base_name(o->Key.File).c_str());
    if (o->Key.Proc) std::fprintf(f, "Proc: %s, ", node_name(o->Key.Proc));
    std::fprintf(f, "Loc: %s, ", IPD_Name_Of_Location(o->Key.Location));
    std::fprintf(f, "Scope: %s\n", IPD_Name_Of_Scope(o->Key.Scope));
}

void IPD_Dump_Static_Alias(FILE* f, const StaticAliasRec* a)
{
    std::fprintf(f, "Alias: %s(size %d) ", IPD_Dump_Object_Name(a->Object), a->Object ? a->Object->Key.Size : 0);
    if (a->Flags & IPD_ALIAS_ANY_OFFSET)
        std::fprintf(f, "+ any");
    else
        std::fprintf(f, "+ %d", a->Offset);
    std::fprintf(f, " -> %s(%d), stride ", IPD_Dump_Object_Name(a->Target), a->Target ? a->Target->Key.Size : 0);
    if (a->Flags & IPD_ALIAS_ANY_STRIDE)
        std::fprintf(f, "any, ");
    else
        std::fprintf(f, "%d, ", a->Stride);
    std::fprintf(f, "(%s)\n", (a->Flags & IPD_ALIAS_DEFINITE) ? "D" : "P");
}

void IPD_Dump_Value(FILE* f, const IPD_Value* v)
{
    if (!v) {
        std::fprintf(f, "Value: NULL\n");
        return;
    }
    std::fprintf(f, "Value: %s", IPD_Dump_Object_Name(v->Object));
    static const char* const rel[] = {" == ", " != ", " < ", " <= ", " > ", " > ", " ?? "};
    if (v->RelOp < 0 || v->RelOp > 6) fail(__LINE__, "RelOpの値が不正");
    std::fputs(rel[v->RelOp], f);
    const IPD_ValueExp& e = v->Exp;
    switch (e.ExpKind) {
    case IPD_EXP_UNKNOWN: std::fprintf(f, "UNKNOWN"); break;
    case IPD_EXP_CONST: std::fprintf(f, "CONST(%s)", const_text(e.Const).c_str()); break;
    case IPD_EXP_OBJECT: std::fprintf(f, "OBJECT(%s)", IPD_Dump_Object_Name(e.RhsObject)); break;
    case IPD_EXP_OBJECT_BINOP_CONST: {
        std::string rhs = IPD_Dump_Object_Name(e.RhsObject);
        std::fprintf(f, "IPD_EXP_OBJECT_BINOP_CONST(%s%s%s)", rhs.c_str(), binop_text(e.BinOpCode), const_text(e.Const).c_str());
        break;
    }
    case IPD_EXP_OTHER_CONST: std::fprintf(f, "OTHER_CONST"); break;
    case IPD_EXP_OTHER_RVALUE: std::fprintf(f, "OTHER_RVALUE"); break;
    case IPD_EXP_PROC: std::fprintf(f, "PROC (%s)", node_name(e.Proc)); break;
    default: fail(__LINE__, "実引数テーブルがおかしい");
    }
    std::fprintf(f, " at %s\n", IPD_Name_Of_CallSite(v->CallSite));
}

void IPD_Dump_Parameter(FILE* f, const IPD_Formal* p)
{
    std::fprintf(f, "  No.%d: ", p->No);
    std::fprintf(f, "[%s]", IPD_Dump_Object_Name(p->Object));
    static const char* const flags[] = {" optional", " passed_by_ref", " dummy_proc", " func_pointer", " pointer"};
    for (int i = 0; i < 5; ++i)
        if (bit(p->Flags, i)) std::fputs(flags[i], f);
    std::fprintf(f, "\n");
    if (p->BoundTo) {
        std::fprintf(f, "        BoundTo: ");
        for (const IPD_ListCell* c = p->BoundTo->first; c; c = c->next)
            std::fprintf(f, "%s ", node_name(reinterpret_cast<const CG_Node*>(c->key)));
        std::fprintf(f, "\n");
    }
}

void IPD_Dump_CGNode(FILE* f, const CG_Node* n)
{
    std::fprintf(f, "<< IP_FRAME Part (0x%08X) >>\n", id(n));
    const DflowInfo* d = IPD_Dflow_Info(n);
    if (n->flags & CGN_ENTRY)
        std::fprintf(f, "Name [(entry)], ");
    else
        std::fprintf(f, "Name [%s], ", n->func ? node_name(n) : "(func)");
    if (d && d->File)
        std::fprintf(f, "File [%s], ", base_name(d->File).c_str());
    else
        std::fprintf(f, "File [no file], ");
    std::fprintf(f, "NodeType %s\n", node_type_name(n->type));
    std::fprintf(f, "Name: %s\n", node_name(n));
    std::fprintf(f, "HasSetJump: %d, HasLongJump: %d, IsEntry: %d, ", (n->flags & CGN_SETJMP) ? 1 : 0,
                 (n->flags & CGN_LONGJMP) ? 1 : 0, (n->flags & CGN_ENTRY) ? 1 : 0);
    std::fprintf(f, "Func/Entry: %08X\n", id(n->func));
    std::fprintf(f, "PrimaryCGNode(0x%08X): %s, ", id(n->primary), node_name(n->primary));
    std::fprintf(f, "CFSNode: %08X\n", 0u);
    std::fprintf(f, "CloneInfo: 0x%08X, ", id(n->clone_info));
    CG_Node* origin = n->clone_info ? n->clone_info->Origin : nullptr;
    std::fprintf(f, "CloneOrigin(0x%08X): %s\n", id(origin), origin ? node_name(origin) : "(NULL)");
    std::fprintf(f, "<< IP_DFLOW Part (0x%08X) >>\n", id(d));
    if (!d) {
        std::fprintf(f, "  no DflowInfo\n");
        return;
    }
    std::fprintf(f, "NumOfCallSites: %d, IsVarArg: %d, HasOptionalArg: %d, HasProcedureArg: %d\n", d->NumOfCallSites,
                 bit(d->Flags, 0), bit(d->Flags, 1), bit(d->Flags, 2));
    std::fprintf(f, "HasDirectRecursion: %d, HasIndirectRecursion: %d\n", bit(d->Flags, 3), bit(d->Flags, 4));
    std::fprintf(f, "IsPointerTarget: %d, IsPassedAsArgument: %d\n", bit(d->Flags, 5), bit(d->Flags, 6));
    std::fprintf(f, "HasLS: %d, LS_OpenCount: %d, DumpLS: %d, LocalSummary: 0x%08X\n", bit(d->SummaryFlags, 0),
                 d->LS_OpenCount, d->DumpLS, id(d->LocalSummary));
    std::fprintf(f, "LS_InfoID: 0x%08X, MemForLS: 0x%08X", id(d->LS_InfoID), id(d->MemForLS));
    if (d->MemForLS)
        std::fprintf(f, ", %d bytes used.\n", used_bytes(d->MemForLS));
    else
        std::fprintf(f, "\n");
    std::fprintf(f, "HasGS: %d, GS_OpenCount: %d, DumpGS: %d, GlobalSummary: 0x%08X\n", bit(d->SummaryFlags, 1),
                 d->GS_OpenCount, d->DumpGS, id(d->GlobalSummary));
    std::fprintf(f, "GS_InfoID: 0x%08X, MemForGS: 0x%08X", id(d->GS_InfoID), id(d->MemForGS));
    if (d->MemForGS)
        std::fprintf(f, ", %d bytes used.\n", used_bytes(d->MemForGS));
    else
        std::fprintf(f, "\n");
    std::fprintf(f, "HasCFS: %d, CFS_OpenCount: %d, DumpCFS: %d\n", bit(d->SummaryFlags, 2), 0, d->DumpCFS);
    std::fprintf(f, "NPre: %d, LowLink: %d, SCC_No: %d, InStack: %d\n", d->NPre, d->LowLink, d->SCC_No, d->InStack);
    std::fprintf(f, "IsValueUsed: %d, IsNoReturn: %d, ParamNo: %d\n", bit(d->ProcFlags, 1), bit(d->Marks, 1), d->ParamNo);
    std::fprintf(f, "IsLeafProc: %d, IsValueUsed: %d, NumOfCallingContexts: %d\n", bit(d->ProcFlags, 0),
                 bit(d->ProcFlags, 1), d->NumOfCallingContexts);
    std::fprintf(f, "Parameters:\n");
    for (const IPD_Formal* p = d->Parameters; p; p = p->Next) IPD_Dump_Parameter(f, p);
}

void IPD_Dump_Edge(FILE* f, const CGEdge* e)
{
    std::fprintf(f, "<< IP_FRAME Part (0x%08X) >>\n", id(e));
    std::fprintf(f, "Caller(0x%08X) [%s], ", id(e->caller), node_name(e->caller));
    std::fprintf(f, "Callee(0x%08X) [%s]\n", id(e->callee), node_name(e->callee));
    std::fprintf(f, "CallSiteList; 0x%08X, ", id(e->callsites));
    std::fprintf(f, "IsInvalid: %s\n", (e->flags & CGE_INVALID) ? "TRUE" : "FALSE");
    const auto* info = static_cast<const IPD_EdgeInfo*>(e->DflowInfo);
    std::fprintf(f, "<< IP_DFLOW Part (0x%08X) >>\n", id(info));
    if (!info) {
        std::fprintf(f, "  no DflowInfo\n");
        return;
    }
    std::fprintf(f, "IsVarArg: %d, HasProcedureArg: %d, IsDirectRecursion: %d, IsIndirectRecursion: %d\n",
                 bit(info->Flags, 0), bit(info->Flags, 1), bit(info->Flags, 2), bit(info->Flags, 3));
    std::fprintf(f, "IsCallViaDummyProc: %d, IsCallViaFuncPointer: %d\n", bit(info->Flags, 4), bit(info->Flags, 5));
}

void IPD_Dump_Argument(FILE* f, const IPD_Actual* a)
{
    std::fprintf(f, "No.%d-L.%d: ", a->No, a->Level);
    std::fprintf(f, "IsPassedByRef: %d, IsVariableArg: %d, IsOmittedArg: %d\n", bit(a->Flags, 0), bit(a->Flags, 1),
                 bit(a->Flags, 2));
    std::fprintf(f, "        IsProcedureArg: %d, IsSubmatrix: %d, IsModified: %d, IsUsed: %d\n", bit(a->Flags, 3),
                 bit(a->Flags, 4), bit(a->Flags, 5), bit(a->Flags, 6));
    std::fprintf(f, "        ArgExp: ");
    const IPD_ValueExp& e = a->ArgExp;
    switch (e.ExpKind) {
    case IPD_EXP_UNKNOWN: std::fprintf(f, "UNKNOWN\n"); break;
    case IPD_EXP_CONST: std::fprintf(f, "CONST (%s)\n", const_text(e.Const).c_str()); break;
    case IPD_EXP_OBJECT: std::fprintf(f, "OBJECT (%s)\n", IPD_Dump_Object_Name(e.RhsObject)); break;
    case IPD_EXP_OBJECT_BINOP_CONST: {
        std::string rhs = IPD_Dump_Object_Name(e.RhsObject);
        std::fprintf(f, "IPD_EXP_OBJECT_BINOP_CONST(%s", rhs.c_str());
        std::fputs(binop_text(e.BinOpCode), f);
        std::fprintf(f, " %s)", const_text(e.Const).c_str());
        break;
    }
    case IPD_EXP_OTHER_CONST: std::fprintf(f, "OTHER_CONST\n"); break;
    case IPD_EXP_OTHER_RVALUE: std::fprintf(f, "OTHER_RVALUE\n"); break;
    case IPD_EXP_PROC: std::fprintf(f, "PROC (%s)\n", node_name(e.Proc)); break;
    default: fail(__LINE__, "実引数テーブルがおかしい");
    }
    std::fprintf(f, "  IP_IL_Tree:\n");
    IPD_Dump_IL_Tree(f, a->IP_IL_Tree, 2);
}

void IPD_Dump_IL_Tree(FILE* f, const ILNode* n, int level)
{
    for (int i = 0; i < level; ++i) std::fputs("  ", f);
    if (!n) {
        std::fprintf(f, "(NULL)\n");
        return;
    }
    if (!IL_HasWalkableShape(n)) fail(__LINE__, "ILツリーが壊れている");
    switch (IL_Kind(n)) {
    case IL_ARRAY_BASE:
        std::fprintf(f, "[ARRAY_BASE(?" "?)]\n");
        break;
    case IL_ID:
        std::fprintf(f, "[ID(?" "?)]\n");
        break;
    default:
        std::fprintf(f, "[%s]\n", IL_KindName(IL_Kind(n)));
        break;
    }
    IL_ForEachChild(n, [&](const ILNode* child) { IPD_Dump_IL_Tree(f, child, level + 1); });
}

void IPD_Dump_CallSite(FILE* f, const CGCallSite* s)
{
    std::fprintf(f, "<< IP_FRAME Part (0x%08X) >>\n", id(s));
    const CG_Node* callee = s->edge ? s->edge->callee : nullptr;
    std::fprintf(f, "SerialNoInCaller: %d, ", s->site_no);
    std::fprintf(f, "Edge: 0x%08X, ", id(s->edge));
    std::fprintf(f, "Callee(0x%08X): [%s]\n", id(callee), node_name(callee));
    std::fprintf(f, "IsReturnUsed: %d, ", callee && (callee->flags & CGN_RETURN_USED) ? 1 : 0);
    std::fprintf(f, "IsInvalid: %s, ", (s->flags & CGS_INVALID) ? "TRUE" : "FALSE");
    std::fprintf(f, "CFSNode: 0x%08X\n", 0u);
    std::fprintf(f, "Mil: 0x%08X\n", id(s->Mil));
    const auto* info = static_cast<const IPD_CallSiteInfo*>(s->DflowInfo);
    std::fprintf(f, "<< IP_DFLOW Part (0x%08X) >>\n", id(info));
    if (!info) {
        std::fprintf(f, "  no DflowInfo\n");
        return;
    }
    std::fprintf(f, "IsVarArg: %d, HasProcedureArg: %d, HasOmittedArg: %d, IsExecutable: %d\n", bit(info->Flags, 0),
                 bit(info->Flags, 1), bit(info->Flags, 2), bit(info->Flags, 3));
    std::fprintf(f, "IsReturnValueUsed: %d, NumOfArguments: %d\n", bit(info->Flags, 4), info->NumOfArguments);
    std::fprintf(f, "Arguments: \n");
    for (const IPD_Actual* a = info->Arguments; a; a = a->Next) IPD_Dump_Argument(f, a);
    std::fprintf(f, "VliveOut: ");
    if (!info->VliveOut)
        std::fprintf(f, "NULL");
    else
        for (const IPD_ListCell* c = info->VliveOut->first; c; c = c->next)
            std::fprintf(f, "[%s] ", IPD_Dump_Object_Name(reinterpret_cast<const IP_Object*>(c->key)));
    std::fprintf(f, "\n");
    std::fprintf(f, "ValueIn: \n");
    for (const IPD_Value* v = info->ValueIn; v; v = v->Next) {
        std::fprintf(f, "  ");
        IPD_Dump_Value(f, v);
    }
    std::fprintf(f, "\n");
    std::fprintf(f, "AssignedTo: %s\n", info->AssignedTo ? IPD_Dump_Object_Name(info->AssignedTo) : "NULL");
}

void IPD_Dump_Node_Edges(FILE* f, const CG_Node* n)
{
    auto edges = [f](FW_Cell* list, const char* edge_rule, const char* site_rule) {
        for (FW_Cell* e = list; e; e = e->next) {
            std::fprintf(f, "%s", edge_rule);
            auto* edge = static_cast<CGEdge*>(e->value);
            IPD_Dump_Edge(f, edge);
            for (FW_Cell* s = edge->callsites; s; s = s->next) {
                std::fprintf(f, "%s", site_rule);
                IPD_Dump_CallSite(f, static_cast<CGCallSite*>(s->value));
            }
        }
    };
    edges(n->caller_edges, "\n-- Caller Edge Dump ---------------------------------------------------\n",
          "\n-- Caller CallSite Dump -----------------------------------------------\n");
    edges(n->callee_edges, "\n-- Callee Edge Dump ---------------------------------------------------\n",
          "\n-- Callee CallSite Dump -----------------------------------------------\n");
}

void IPD_Dump_Call_Graph(FILE* f, const char* title)
{
    std::fprintf(f, "\n<<< IP_DFLOW Call Graph Dump (%s) >>>\n", title);
    if (FW_COMMON_PART.cg_modified) FW_Reset_CGNode_Traversal();
    for (CG_Node* n = IPD_First_Numbered_Node(); n; n = n->num_next) {
        std::fprintf(f, "\n== Procedure Dump =====================================================\n");
        IPD_Dump_CGNode(f, n);
        IPD_Dump_Node_Edges(f, n);
    }
}
