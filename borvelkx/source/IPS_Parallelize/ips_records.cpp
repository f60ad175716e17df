/*
 * The interprocedural parallelization's records, their constructors and the
 * lookups every other step uses (see ips_records.h).
 */
#include "IPS_Parallelize/ips_records.h"

#include <string_view>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IPS_Parallelize/ips_prepara.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"
#include "Parallelize/par_records.h"
#include "ANALYZE/LOOP/loop_services.h"

CFSInfo* IPS_CurrentCFS = nullptr;

/* The lookup through the call maps, by the intersection or the union lists. */
IPS_ParVarInfo* IPS_FindParVarInfoThroughMaps(IPS_ParLoop* parloop, const IP_Object* object, CG_Node* node,
                                              int32_t* var_type_out, bool by_union);

namespace {

MemSection* in_core;
MemSection* main_section;
MemSection* temp_section;
/* Where the records and the object lists are allocated, one section for
 * both: the in-core section once bound. */
MemSection* alloc_section;
std::vector<CG_Node*> proc_nodes;

/* The run-wide state of the loop-record constructor: never reset, so that a
 * procedure loop's number counts every record made before it. */
int32_t parloop_count;
IPS_ParLoop* last_parloop;
CG_Node* last_node;
IPS_ParLoop* last_scope_root;

constexpr const char* TABLE = "IPS_Parallelize/ips_table_mgr";
constexpr const char* MGR = "IPS_Parallelize/ips_parallel_mgr";

[[noreturn]] void fail(const char* file, int line, const char* text) { LogicalError(file, line, 1, text, nullptr); }

template <class T> T* new_record() { return static_cast<T*>(IPS_AllocRecord((int32_t)sizeof(T))); }

CG_Node* current_node(void)
{
    if (!IPD_Current_Proc)
        fail(TABLE, __LINE__, "CGノードがない");
    return IPD_Current_Proc;
}

bool in_first_pass(void) { return Par_IpsPass == PAR_IPS_RDFN; }

} // namespace

MemSection* IPS_InCoreSection(void)
{
    if (!in_core)
        CreateMemSection(&in_core, "&IPS_In_Core_MemSection");
    return in_core;
}

MemSection* IPS_MainSection(void)
{
    if (!main_section)
        CreateMemSection(&main_section, "&IPS_MemSection");
    return main_section;
}

void IPS_BindAllocSections(void) { alloc_section = IPS_InCoreSection(); }

void* IPS_AllocRecord(int32_t size)
{
    if (!alloc_section)
        IPS_BindAllocSections();
    return AllocSectionMemZero(alloc_section, size);
}

MemSection* IPS_ListSection(void)
{
    if (!alloc_section)
        IPS_BindAllocSections();
    MemSection* s = alloc_section;
    if (s != in_core && s != main_section)
        fail(TABLE, __LINE__, "IPD_List用メモリセクションが異常");
    return s;
}

MemSection* IPS_CreateTempSection(void)
{
    MemSection* section = nullptr;
    CreateMemSection(&section, "&IPS_Temp_MemSection");
    return section;
}

MemSection* IPS_NewTempSection(void)
{
    IPS_DeleteTempSection();
    temp_section = IPS_CreateTempSection();
    return temp_section;
}

MemSection* IPS_TempSection(void) { return temp_section; }

void IPS_DeleteTempSection(void)
{
    if (temp_section)
        DeleteMemSection(temp_section);
    temp_section = nullptr;
}

const std::vector<CG_Node*>& IPS_ProcNodes(void) { return proc_nodes; }

void IPS_DeleteSections(void)
{
    IPS_DeleteTempSection();
    proc_nodes.clear();
    parloop_count = 0;
    if (main_section)
        DeleteMemSection(main_section);
    if (in_core)
        DeleteMemSection(in_core);
    main_section = in_core = nullptr;
    alloc_section = nullptr;
    last_parloop = last_scope_root = nullptr;
    last_node = nullptr;
    IPS_CurrentCFS = nullptr;
}

ParProc* IPS_GetParProcTable(CG_Node* node)
{
    if (!node)
        fail(TABLE, __LINE__, "CGノードがない");
    if (!node->ParProcTable) {
        node->ParProcTable = new_record<ParProc>();
        proc_nodes.push_back(node);
    }
    return static_cast<ParProc*>(node->ParProcTable);
}

ParProc* IPS_CurrentParProc(void)
{
    if (Par_IpsPass == PAR_IPS_NONE || !IPD_Current_Proc)
        return nullptr;
    return static_cast<ParProc*>(IPD_Current_Proc->ParProcTable);
}

CG_Node* IPS_CurrentCGNode(const void* function)
{
    if (!function)
        fail(TABLE, __LINE__, "関数辞書がNULL");
    CG_Node* node = current_node();
    if (node->type == NO_OPT_PROC)
        fail(TABLE, __LINE__, "CGノードがNO_OPT_PROC");
    return node;
}

void IPS_BuildLoopTables(Loop* loop)
{
    CG_Node* node = current_node();
    ParProc* proc = IPS_GetParProcTable(node);
    IPS_CurrentCFS = IPS_GetCFSInfo(node, "IPS");
    IPS_NewParLoop(nullptr, proc, 1);
    IPS_NewParLoop(loop, nullptr, 0);
    for (Loop* inner = Loop_First_Child(loop); inner; inner = Loop_Next_Sibling(inner))
        IPS_BuildLoopTables(inner);
}

IPS_ParLoop* IPS_NewParLoop(Loop* loop, ParProc* parproc, int is_procedure_loop)
{
    if (is_procedure_loop) {
        if (loop)
            fail(TABLE, __LINE__, "CFLOWのループテーブルがNULLでない");
        if (!parproc)
            fail(TABLE, __LINE__, "手続き内並列性情報テーブルがNULL");
        if (parproc->IPS_ProcLoop)
            return parproc->IPS_ProcLoop;
    } else {
        if (!loop)
            fail(TABLE, __LINE__, "CFLOWのループテーブルがNULL");
        if (parproc)
            fail(TABLE, __LINE__, "なくてよい手続き内並列性情報テーブルがある");
        parproc = static_cast<ParProc*>(current_node()->ParProcTable);
        if (!parproc)
            fail(TABLE, __LINE__, "手続き内並列性情報テーブルがCGノードにない");
    }
    CG_Node* node = current_node();
    IPS_ParLoop* r = new_record<IPS_ParLoop>();
    ++parloop_count;
    IntraParLoopInfo* info = loop ? Par_LoopInfo(loop) : nullptr;
    CFS_LOOPINFO* cfs_loop = loop && IPS_CurrentCFS ? FW_Find_CFS_LoopInfo(loop, IPS_CurrentCFS) : nullptr;
    r->IPS_ParLoopNumber = loop ? loop->LoopNumber : parloop_count;
    r->Loop_ = loop;
    r->IntraParLoopInfo_ = info;
    r->CFS_LoopTable = cfs_loop;
    r->flags = 0;
    if (node->is_main)
        r->flags |= IPS_IsInMain;
    const bool dummy = loop && Cflow_IsDummyLoop(loop);
    if (dummy)
        r->flags |= IPS_IsDummyLoop;
    r->IPS_CG_node = node;
    r->IPS_LineNumber = loop ? loop->StatementNum : -1;
    r->SourceLineNumber = loop ? Hopt_LoopSourceLine(loop) : -1;
    r->IPS_CFS_Serial_No_In_DFN = cfs_loop ? cfs_loop->serial_no : -1;
    if (loop && !dummy && !cfs_loop)
        fail(TABLE, __LINE__, "CFSループ情報テーブルが存在しない");
    if (last_parloop && last_node == node)
        last_parloop->IPS_NextLoopInFunc = r;
    if (!is_procedure_loop) {
        const Loop* parent = loop->ParentLoop;
        IPS_ParLoop* outer = parent && !Cflow_IsDummyLoop(parent) && parent->ParallelInfo
                                 ? static_cast<IPS_ParLoop*>(Par_LoopInfo(parent)->ips_loop)
                                 : nullptr;
        r->IPS_OuterLoop = outer ? outer : parproc->IPS_ProcLoop;
    }
    if (info)
        info->ips_loop = r;
    if (cfs_loop)
        cfs_loop->ips_loop = r;
    if (is_procedure_loop) {
        parproc->IPS_ProcLoop = r;
        last_scope_root = r;
    } else if (dummy) {
        IPS_ParLoop* proc_loop = parproc->IPS_ProcLoop;
        if (last_scope_root && last_scope_root == proc_loop)
            proc_loop->IPS_DummyLoopChain = r;
        else if (last_scope_root)
            last_scope_root->IPS_NextDummyLoop = r;
        last_scope_root = r;
    }
    last_parloop = r;
    last_node = node;
    return r;
}

IPS_ParLoop* IPS_GetParLoop(const Loop* loop)
{
    if (!loop)
        fail(TABLE, __LINE__, "CFLOWのループテーブルがNULL");
    if (const IntraParLoopInfo* info = Par_LoopInfo(loop))
        if (info->ips_loop)
            return static_cast<IPS_ParLoop*>(info->ips_loop);
    CG_Node* node = current_node();
    if (Cflow_IsDummyLoop(loop)) {
        const ParProc* proc = static_cast<const ParProc*>(node->ParProcTable);
        IPS_ParLoop* first = proc && proc->IPS_ProcLoop ? proc->IPS_ProcLoop->IPS_DummyLoopChain : nullptr;
        if (first && first->IPS_NextDummyLoop)
            fail(TABLE, __LINE__, "1関数が複数スコープに分かれている");
        if (first)
            return first;
    } else if (IPS_CurrentCFS && IPS_CurrentCFS->table) {
        for (CFS_LOOPINFO* c = IPS_CurrentCFS->table->first_loop; c; c = c->chain_next) {
            IPS_ParLoop* r = static_cast<IPS_ParLoop*>(c->ips_loop);
            if (r && r->IPS_LineNumber == loop->StatementNum && r->IPS_ParLoopNumber == loop->LoopNumber)
                return r;
        }
    }
    fail(TABLE, __LINE__, "IPSのループテーブルが存在しない");
}

IPS_ParVarGroup* IPS_NewParVarGroup(IPS_ParLoop* parloop, int32_t var_type)
{
    if (!parloop)
        fail(TABLE, __LINE__, "IPSループテーブルがNULL");
    IPS_ParVarGroup* g = new_record<IPS_ParVarGroup>();
    g->var_type = var_type;
    IPS_ParVarGroup** tail = &parloop->IPS_ParObjectList;
    while (*tail)
        tail = &(*tail)->next;
    *tail = g;
    return g;
}

IPS_ParVarGroup* IPS_NewParVarGroupOfLoop(const Loop* loop, int32_t var_type)
{
    return IPS_NewParVarGroup(IPS_GetParLoop(loop), var_type);
}

IPS_ParVarInfo* IPS_AddParVarInfo(const Loop* loop, ParVarInfo* par_var_info)
{
    if (!in_first_pass())
        return nullptr;
    if (!par_var_info)
        fail("IPS_Parallelize/ips_parallel_analysis", __LINE__, "Parallelizeの並列化用変数情報テーブルがない");
    IPS_ParLoop* parloop = IPS_GetParLoop(loop);
    IPS_ParVarGroup* g = parloop->IPS_ParObjectList;
    while (g && g->var_type != par_var_info->var_type)
        g = g->next;
    if (!g)
        g = IPS_NewParVarGroup(parloop, par_var_info->var_type);
    return IPS_NewParVarInfo(par_var_info, loop, g);
}

void IPS_AppendParVarInfo(IPS_ParVarInfo** head, IPS_ParVarInfo** tail, IPS_ParVarInfo* info)
{
    info->IPS_NextParVarOfSameType = nullptr;
    if (*tail)
        (*tail)->IPS_NextParVarOfSameType = info;
    else
        *head = info;
    *tail = info;
}

IPS_ParVarInfo* IPS_FindParVarInfoThroughCalls(IPS_ParLoop* parloop, const IP_Object* object, CG_Node* node,
                                               int32_t* var_type_out)
{
    return IPS_FindParVarInfoThroughMaps(parloop, object, node, var_type_out, false);
}

IPS_ParVarInfo* IPS_FindParVarInfoThroughMaps(IPS_ParLoop* parloop, const IP_Object* object, CG_Node* node,
                                              int32_t* var_type_out, bool by_union)
{
    if (var_type_out)
        *var_type_out = 0;
    if (!parloop)
        fail(MGR, __LINE__, "IPSのループ情報テーブルがNULL");
    if (!object)
        fail(MGR, __LINE__, "IP_ObjectがNULL");
    if (!node)
        fail(MGR, __LINE__, "CGがNULL");
    const IP_Object* target = object;
    if (parloop->IPS_CG_node != node) {
        if (!parloop->IPS_CG_node || parloop->IPS_CG_node->dfn >= node->dfn)
            fail(MGR, __LINE__, "CGノードのDFN番号が異常");
        const ParProc* proc = static_cast<const ParProc*>(node->ParProcTable);
        target = nullptr;
        for (const IPS_CallerLoop* c = proc ? proc->IPS_CallerLoopList : nullptr; c && !target; c = c->next) {
            if (c->parallelized_loop != parloop)
                continue;
            for (const IPS_CallSiteListTable* s = c->call_sites; s && !target; s = s->next)
                for (const IPS_MappedObjectTable* m = s->objects; m && !target; m = m->next) {
                    const IPD_List* list = by_union ? m->IP_Object_UNION : m->IP_Object_INTERSECTION;
                    if (IPS_ListHasObject(object, list))
                        target = m->IPObject;
                }
        }
        if (!target)
            return nullptr;
    }
    for (IPS_ParVarGroup* g = parloop->IPS_ParObjectList; g; g = g->next)
        for (IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType)
            if (v->IPObject == target) {
                if (var_type_out)
                    *var_type_out = g->var_type;
                return v;
            }
    return nullptr;
}

namespace {

/* The procedure a lookup is made from: the one being compiled, else the
 * loop's own. */
CG_Node* asking_node(const IPS_ParLoop* parloop) { return IPD_Current_Proc ? IPD_Current_Proc : parloop->IPS_CG_node; }

IPS_ParVarInfo* find_in_loop(IPS_ParLoop* parloop, const IP_Object* object, int32_t* var_type_out)
{
    if (!parloop)
        fail(MGR, __LINE__, "IPSのループ情報テーブルがNULL");
    if (!object)
        fail(MGR, __LINE__, "IP_ObjectがNULL");
    if (CG_Node* node = asking_node(parloop))
        return IPS_FindParVarInfoThroughCalls(parloop, object, node, var_type_out);
    /* outside any procedure the loop's own variables are all there is */
    *var_type_out = 0;
    for (IPS_ParVarGroup* g = parloop->IPS_ParObjectList; g; g = g->next)
        for (IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType)
            if (v->IPObject == object) {
                *var_type_out = g->var_type;
                return v;
            }
    return nullptr;
}

} // namespace

IPS_ParVarInfo* IPS_FindParVarInfo(IPS_ParLoop* parloop, const IP_Object* object)
{
    int32_t type = 0;
    return find_in_loop(parloop, object, &type);
}

bool IPS_FindParVarType(IPS_ParLoop* parloop, const IP_Object* object, int32_t* var_type_out)
{
    int32_t type = 0;
    IPS_ParVarInfo* v = find_in_loop(parloop, object, &type);
    if (var_type_out)
        *var_type_out = type;
    return v != nullptr;
}

bool IPS_FindParVarTypeByUnion(IPS_ParLoop* parloop, const IP_Object* object, CG_Node* node, int32_t* var_type_out)
{
    return IPS_FindParVarInfoThroughMaps(parloop, object, node, var_type_out, true) != nullptr;
}

IPS_ParVarInfo* IPS_GetParVarInfoOfObject(const Loop* loop, Object* object)
{
    const IntraParLoopInfo* info = loop ? Par_LoopInfo(loop) : nullptr;
    IPS_ParLoop* parloop = info ? static_cast<IPS_ParLoop*>(info->ips_loop) : nullptr;
    const IP_Object* ip = object ? IPD_Get_IP_Object(object, 0) : nullptr;
    return parloop && ip ? IPS_FindParVarInfo(parloop, ip) : nullptr;
}

IPS_ParLoop* IPS_GetParallelizedLoopInfo(const Loop* loop)
{
    if (!loop)
        fail(MGR, __LINE__, "CFLOWのループテーブルがNULL");
    const IntraParLoopInfo* info = Par_LoopInfo(loop);
    IPS_ParLoop* parloop = info ? static_cast<IPS_ParLoop*>(info->ips_loop) : nullptr;
    if (!parloop)
        fail(MGR, __LINE__, "IPSのループ情報テーブルがNULL");
    return parloop->IPS_ParallelizedLoopInfo;
}

CFSInfo* IPS_GetCFSInfo(CG_Node* node, const char* kind)
{
    if (!node)
        fail(TABLE, __LINE__, "CGノードがない");
    if (!kind)
        fail(TABLE, __LINE__, "フェーズを指定する文字列がNULL");
    if (std::string_view(kind) != "IPS")
        fail(TABLE, __LINE__, "フェーズを指定する文字列が「IPS」でない");
    if (Par_IpsPass == PAR_IPS_NONE)
        return nullptr;
    ParProc* proc = static_cast<ParProc*>(node->ParProcTable);
    if (!proc)
        fail(TABLE, __LINE__, "手続き内並列性情報テーブルがCGノードにない");
    if (!proc->IPS_CFSInfo) {
        if (!in_first_pass())
            fail(TABLE, __LINE__, "異常なパスでCFS_Infoを作成しようとした");
        proc->IPS_CFSInfo = FW_Create_CFS_For_CGNode(node, FW_Get_IPAnalyzeId("IPS"), 1, 0);
        if (proc->IPS_CFSInfo)
            FW_Free_CFS(proc->IPS_CFSInfo);
    }
    return proc->IPS_CFSInfo;
}

void IPS_CloseCFSInfo(CFSInfo* cfs)
{
    if (Par_IpsPass == PAR_IPS_NONE && !opt_ips_exec)
        return;
    if (!cfs)
        fail(TABLE, __LINE__, "CFS_InfoがNULL");
    FW_Close_CFS(cfs);
}

void IPS_DeleteCallSiteListTable(IPS_CallSiteListTable* t)
{
    if (!t)
        fail(TABLE, __LINE__, "削除するコールサイトリストテーブルがNULL");
    if (t->objects)
        fail(TABLE, __LINE__, "IP_ObjectリストチェインテーブルがNULLでない");
}

void IPS_DeleteMappedObjectTable(IPS_MappedObjectTable* t)
{
    if (!t)
        fail(TABLE, __LINE__, "削除するMapped IP_ObjectリストチェインテーブルがNULL");
    if (t->IP_Object_INTERSECTION)
        fail(TABLE, __LINE__, "IP_Object_INTERSECTIONリストがNULLでない");
    if (t->IP_Object_UNION)
        fail(TABLE, __LINE__, "IP_Object_UNIONリストがNULLでない");
}
