/*
 * The parameter expansion phase: for one function, after the middle-level
 * optimizer and before storage allocation, every call, argument, parameter and
 * returned value gets the form that storage allocation and LIL generation
 * expect, and the largest outgoing argument area of the function is computed.
 * The function is walked twice: the first pass expands each statement (and may
 * reuse compiler variables across statements), the late pass collects the
 * references of temporaries so that address-taken ones can become variables.
 */
#include <cstdio>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MDUMP/mdump.h"
#include "Option/kx_option.h"
#include "ParamExpand/allocatable_object.h"
#include "ParamExpand/array_results.h"
#include "ParamExpand/auto_alloc.h"
#include "ParamExpand/entry_params.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/expand_walk.h"
#include "ParamExpand/label_symbols.h"
#include "ParamExpand/max_arg_area.h"
#include "ParamExpand/param_list_dump.h"
#include "ParamExpand/struct_call.h"
#include "ParamExpand/string_params.h"
#include "ParamExpand/struct_info_table.h"
#include "ParamExpand/temp_vars.h"
#include "Storage/storage_literals.h"

#define MainError(text) LogicalError("ParamExpand/ParamExpandMain", __LINE__, 1, (text), nullptr)

namespace {

void DumpFunction(const char* banner, FunctionRecord* function)
{
    std::printf("%s", banner);
    MDUMP_DumpFunction(function);
}

/* Visits every block from the first: a block's successor is taken before the
 * block is processed, so blocks inserted behind it are not visited. */
template <class Visit> void EachBlock(FunctionRecord* function, Visit visit)
{
    for (BBlock* b = function->FirstBBlock; b;) {
        BBlock* next = b->Sequence;
        if (b->Stmt) {
            if (IL_Kind(b->Stmt) != IL_STMT_LIST)
                MainError("BBのStmtフィールドが指すものがSTMT_LISTでない。");
            visit(b);
        }
        b = next;
    }
}

} // namespace

namespace {

/* Automatic allocations met by the late walk of a statement, rewritten once
 * the walk of that statement is over (the rewrite may remove it). */
std::vector<ILNode*> late_auto_allocs;
/* Whether the late walk of the function met a call of an automatic-allocation
 * routine, or made one. */
bool auto_alloc_calls = false;
std::vector<ILNode*> ordinary_calls;

void NoteAutoAllocLibCall(ILNode* node)
{
    if (PE_IsAutoAllocLibCall(node) || PE_IsSimulatorLibCall(node))
        ordinary_calls.push_back(node);
}

/* The automatic-allocation routines, the range report and the simulation
 * runtime's routines are called as ordinary functions of the runtime: LIL
 * generation lowers no library call. */
void MakeAutoAllocCallsOrdinary(FunctionRecord* function)
{
    EachBlock(function, [](BBlock* b) {
        ordinary_calls.clear();
        for (ILNode* head : IL_Stmts(b))
            IL_WalkTreePostOrder(head, NoteAutoAllocLibCall);
        std::vector<ILNode*> calls;
        calls.swap(ordinary_calls);
        for (ILNode* call : calls)
            PE_MakeAutoAllocCallOrdinary(call);
    });
}

enum : uint32_t { ITEM_NO_FAST_AUTO_ALLOC = 1u << 8 };

} // namespace

void PE_ExpandLateAutoAllocs(void)
{
    std::vector<ILNode*> calls;
    calls.swap(late_auto_allocs);
    for (ILNode* call : calls)
        PE_ExpandAutoAlloc(call);
}

void PE_LateNode(ILNode* node)
{
    NoteTempReference(node);
    if (PE_IsAutoAllocLibCall(node) || PE_IsSimulatorLibCall(node))
        auto_alloc_calls = true;
    if (PE_IsTargetPPC()) {
        PE_ResolveLabelRef(node);
        if (IL_Kind(node) == IL_LIB_CALL && opt_param_fast_auto_alloc &&
            !(GetCurrentFunction()->ItemFlags & ITEM_NO_FAST_AUTO_ALLOC)) {
            late_auto_allocs.push_back(node);
            auto_alloc_calls = true;
        }
    }
}

void ParamExpandMain(FunctionRecord* function)
{
    if (!function)
        return;
    SetCurrentFunction(function);
    auto_alloc_calls = false;
    /* the void symbol belongs to one function (its number, its type chain) */
    PE_ForgetVoidSymbol();
    if (opt_param_dump)
        PE_OpenParamDump();
    if (opt_param_mil_predump)
        DumpFunction("\n<<ParamExpand PreDump>>", function);
    Storage_PruneIntConstChain();
    PE_InitArgArea();
    LongTemp_Init();
    AllocatableObject_Init();
    PE_OpenStructInfoTable();
    if (PE_IsTargetPPC())
        PE_OpenLabelTable();
    if (PE_IsTargetPA())
        ExpandLongValueDummyParams(function);
    SetupCharacterDummyLengths(function);
    ExpandEntryDummyParams(function);

    /* first pass: expand every statement; compiler variables are reused only here,
     * and automatic objects made in a block are freed at its end */
    PE_OpenExpandSection();
    for (BBlock* b = function->FirstBBlock; b;) {
        BBlock* next = b->Sequence;
        if (b->Stmt) {
            if (IL_Kind(b->Stmt) != IL_STMT_LIST)
                MainError("BBのStmtフィールドが指すものがSTMT_LISTでない。");
            AllocatableObject_BeginBlock();
            PE_ExpandStmtList(b->Stmt);
            AllocatableObject_EndBlock(b);
        }
        /* labels of blocks without statements get their symbols too */
        if (PE_IsTargetPPC() && b->Label)
            PE_RegisterBlockLabels(b->Label);
        b = next;
    }
    PE_CloseExpandSection();

    /* late pass: every reference of a temporary, children first */
    EachBlock(function, [](BBlock* b) {
        std::vector<ILNode*> heads;
        for (ILNode* head : IL_Stmts(b)) heads.push_back(head);
        for (ILNode* head : heads) {
            IL_WalkTreePostOrder(head, PE_LateNode);
            PE_ExpandLateAutoAllocs();
        }
    });
    ReplaceAddressTakenTemps();
    if (auto_alloc_calls)
        MakeAutoAllocCallsOrdinary(function);
    auto_alloc_calls = false;
    LongTemp_Term();
    AllocatableObject_Term();
    PE_CloseStructInfoTable();
    if (PE_IsTargetPPC())
        PE_CloseLabelTable();
    /* callee side of the hidden results: character values, arrays, then
     * results returned through memory */
    PE_StringResultToParams(function);
    PE_ArrayResultToFirstParam(function);
    if (PE_IsTargetPPC())
        PE_ResultToFirstParam(function);

    function->MaxArgAreaSize = PE_GetMaxArgAreaSize();
    if (opt_param_dump && PE_ParamDumpIsOpen())
        PE_CloseParamDump();
    if (opt_param_mil_postdump)
        DumpFunction("\n<<ParamExpand PostDump>>", function);
}

void ParamExpand(void)
{
    if (opt_param_run)
        ParamExpandMain(current_function);
}
