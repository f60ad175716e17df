/*
 * The parallel simulator's rewrites: forks, barriers and run-time calls of a
 * parallelized function become calls of the simulation runtime.
 */
#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_bound.h"
#include "IPS_Parallelize/ips_queries.h"
#include "IPS_Parallelize/ips_records.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "ParallelSimulator/psim_entry.h"
#include "Parallelize/par_callee.h"
#include "hopt/hopt_entry.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

constexpr const char* SOURCE = "ParallelSimulator/psim_main";

/* The routine symbols of the unit.  They are made once per unit (and
 * dictionary), however many functions are simulated: a second external
 * symbol of the same name would be a second definition to the linker. */
struct Routines {
    DictSymbol* fork = nullptr;
    DictSymbol* fork_ppc = nullptr;
    DictSymbol* barrier = nullptr;
    DictSymbol* dsp = nullptr;
    DictSymbol* process_no = nullptr;
};
DictionaryBound<Routines> routines_of_unit;

/* The runtime's process-number variable, found once per run. */
Object* process_no_object = nullptr;

DictSymbol*& slot_of(const char* name)
{
    Routines& routines = routines_of_unit.of(Dict_CurrentUnit);
    if (!std::strcmp(name, "_psim_fork_ppc"))
        return routines.fork_ppc;
    if (!std::strcmp(name, "_psim_barrier"))
        return routines.barrier;
    if (!std::strcmp(name, "_psim_dsp"))
        return routines.dsp;
    if (!std::strcmp(name, "_psim_process_no"))
        return routines.process_no;
    return routines.fork;
}

/* An external function of the run-time. */
DictSymbol* routine(const char* name)
{
    DictSymbol*& s = slot_of(name);
    if (!s)
        s = Dict_NewExternRoutine(name);
    return s;
}

void set_code(ILNode* n, int32_t code)
{
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
}

/* The new tree takes the old one's place; the old one is freed and the
 * references of the new one are registered with their block. */
void replace(ILNode* old, ILNode* by)
{
    IL_ReplaceNode(old, by);
    Register_RefPoints_Of_Tree(by);
}

const char* symbol_name(const DictSymbol* s) { return s && s->Ident ? s->Ident->text : ""; }

bool per_scope() { return current_scope_no != 0; }

template <class F> void for_each_block(F f)
{
    if (per_scope()) {
        for (BBlock* b = CflowDFN_FirstBB(); b;) {
            BBlock* next = b->Ext ? b->Ext->DFN_Next : nullptr;
            f(b);
            b = next;
        }
    } else {
        for (BBlock* b : IL_SequenceBlocks(current_function))
            f(b);
    }
}

} // namespace

DictSymbol* Psim_RoutineSymbol(const char* name) { return slot_of(name); }

ILNode* Psim_NewArg(ILNode* expression)
{
    ILNode* a = IL_NewNode(IL_ARG);
    IL_CopyNodeType(a, expression);
    IL_SetWord32(a, PE_WORD_ARG_FLAGS, (int32_t)ARG_IS_USED);
    IL_SetOperand(a, 1, expression);
    return a;
}

ILNode* Psim_NewStringConst(const char* text)
{
    const size_t length = std::strlen(text) + 1;
    Csym* c = Dict_NewCsym(ATTR_STRING, (int32_t)length);
    std::memcpy(c->ConstValue, text, length);
    if (Dict_CurrentUnit) {
        c->Next = Dict_CurrentUnit->string_csym_chain;
        Dict_CurrentUnit->string_csym_chain = c;
    }
    /* the front end's initial values hold no record of it: its bytes go to
     * the object writer as a record of the back end's own */
    MadeInitItem bytes{};
    bytes.core_type = INIT_CORE_STRING;
    bytes.bytes = reinterpret_cast<const uint8_t*>(c->ConstValue);
    bytes.length = (uint16_t)length;
    InitData_AddMadeConstant(c, &bytes, 1);
    ILNode* n = IL_NewNode(IL_CONST);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, c);
    set_code(n, ATTR_STRING);
    return n;
}

ILNode* Psim_NewRoutineCall(ILNode* arguments, DictSymbol* r)
{
    ILNode* id = IL_NewNode(IL_ID);
    set_code(id, ATTR_POINTER);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, r);
    ILNode* call = IL_NewNode(IL_LIB_CALL);
    set_code(call, ATTR_VOID);
    IL_SetOperand(call, 1, arguments);
    IL_SetOperand(call, 2, id);
    return call;
}

ILNode* Psim_NewForkCall(ILNode* fork)
{
    ILNode* function = IL_DetachNode(IL_Op(fork, 1));
    const int32_t line = Hopt_StmtSourceLine(fork);
    auto address_of = [](ILNode* c) {
        ILNode* a = IL_NewNode(IL_ADDRESS);
        set_code(a, ATTR_POINTER);
        IL_SetOperand(a, 1, c);
        return a;
    };
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(list, Psim_NewArg(function));
    IL_ListAppend(list, Psim_NewArg(address_of(Psim_NewStringConst(UnitSourceName ? UnitSourceName : ""))));
    IL_ListAppend(list, Psim_NewArg(address_of(Psim_NewStringConst(Function_Name(current_function)))));
    IL_ListAppend(list, Psim_NewArg(MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, line)));
    ILNode* call = Psim_NewRoutineCall(list, routine(opt_psim_psim_ppc ? "_psim_fork_ppc" : "_psim_fork"));
    if (ILNode* effects = IL_Op(fork, 2))
        IL_SetOperand(call, 3, IL_DetachNode(effects));
    return call;
}

ILNode* Psim_NewBarrierCall(ILNode* barrier)
{
    ILNode* call = Psim_NewRoutineCall(nullptr, routine("_psim_barrier"));
    if (barrier)
        if (ILNode* operand = IL_Op(barrier, 1))
            IL_SetOperand(call, 3, IL_DetachNode(operand));
    return call;
}

void Psim_RewriteDspCall(ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    if (!callee || IL_Kind(callee) != IL_ID ||
        std::strcmp(symbol_name(IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL)), "_tk_dsp") != 0)
        return;
    ILNode* arguments = IL_Op(call, 1) ? IL_DetachNode(IL_Op(call, 1)) : nullptr;
    ILNode* by = Psim_NewRoutineCall(arguments, routine("_psim_dsp"));
    if (ILNode* effects = IL_Op(call, 3))
        IL_SetOperand(by, 3, IL_DetachNode(effects));
    replace(call, by);
}

void Psim_RewriteForks(BBlock* block)
{
    for (ILNode* head : IL_Stmts(block)) {
        ILNode* s = IL_Op(head, 1);
        if (!s)
            continue;
        if (IL_Kind(s) == IL_FORK)
            replace(s, Psim_NewForkCall(s));
        /* the barriers around the master's share expanded inline */
        else if (IL_Kind(s) == IL_BARRIER)
            replace(s, Psim_NewBarrierCall(s));
        else if (IL_Kind(s) == IL_LIB_CALL)
            Psim_RewriteDspCall(s);
    }
}

ILNode* Psim_NewProcessNoCall(void)
{
    ILNode* call = Psim_NewRoutineCall(nullptr, routine("_psim_process_no"));
    set_code(call, ATTR_SIGNED_INT_4);
    /* the same processor gets the same number every time it asks */
    IL_SetWord32(call, MIL_WORD_LIB_CALL_FLAGS, (int32_t)LIB_CALL_IS_REDUCIBLE);
    return call;
}

namespace {

/* The unit's _tk_process_no: the variable that the runtime sets for the
 * processor that calls the procedure. */
Object* find_process_no_object()
{
    if (process_no_object)
        return process_no_object;
    for (DictSymbol* s = unit_root ? unit_root->ExternSymbolList : nullptr; s; s = s->Next)
        if (s->Ident && s->Ident->length == 14 && !std::memcmp(s->Ident->text, "_tk_process_no", 14)) {
            process_no_object = Get_Object_Of_Symbol(s);
            return process_no_object;
        }
    LogicalError(SOURCE, __LINE__, 1, "_tk_process_no が見つからない。", nullptr);
}

/* Only a procedure that the parallelization prepared per processor reads
 * the number, and only the PowerPC runtime keeps no variable of its own
 * for it. */
bool reads_process_no()
{
    const ParProc* proc = IPS_CurrentParProc();
    return opt_psim_psim_ppc && proc &&
           ((proc->prepared_flags & PAR_PROC_MASKS_MADE) || (proc->flags & ParProc::privcom_rewritten));
}

} // namespace

void Psim_RewriteProcessNo(BBlock* block)
{
    if (!reads_process_no())
        return;
    RefBlock* rb = Get_RefBlock_In_BBlock(block, find_process_no_object());
    if (!rb)
        return;
    if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
        LogicalError(SOURCE, __LINE__, 1, "参照テーブルが省略されている", nullptr);
    /* the replacing takes each reference out of the block's list */
    std::vector<ILNode*> direct;
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
        if (RP_Type(RP(r)) == TRUE_REF)
            direct.push_back(r);
    for (ILNode* r : direct)
        replace(r, Psim_NewProcessNoCall());
}

void Psim_RewriteBarriers(BBlock* block)
{
    for (ILNode* head : IL_Stmts(block)) {
        ILNode* s = IL_Op(head, 1);
        if (s && IL_Kind(s) == IL_BARRIER)
            replace(s, Psim_NewBarrierCall(s));
    }
    /* every processor leaves a parallel function together */
    if (block->Kind == BB_FUNC_EPI) {
        ILNode* call = Psim_NewBarrierCall(nullptr);
        BBlock_InsertStmt(nullptr, call, block, 1);
        Register_RefPoints_Of_Tree(call);
    }
}

bool Psim_IsUserParallel(const FunctionRecord* f)
{
    return std::strncmp(Function_Name(f), "_user_parallel", 14) == 0;
}

bool Psim_HasGeneratedChild(const FunctionRecord* f)
{
    if (!f || !unit_root)
        return false;
    for (const FunctionRecord* g = unit_root->NextCompile; g; g = g->NextCompile)
        if (g->IsParallelFunction && g->ParallelParent == f)
            return true;
    return false;
}

void ParallelSimulator(void)
{
    if (!opt_psim_exec || !current_function)
        return;
    Psim_Start();
    process_no_object = nullptr;
    FunctionRecord* f = current_function;
    if (opt_psim_loop_monitor && per_scope() && !f->IsParallelFunction)
        LoopMonitorFunction();
    bool rewrote = false;
    if (Psim_HasGeneratedChild(f)) {
        for_each_block(Psim_RewriteForks);
        rewrote = true;
    } else if (f->IsParallelFunction && !Psim_IsUserParallel(f)) {
        for_each_block(Psim_RewriteBarriers);
        rewrote = true;
    } else if (IPS_IsOn() && reads_process_no()) {
        /* a procedure that every processor calls from a loop its caller
         * runs in parallel */
        for_each_block(Psim_RewriteProcessNo);
        rewrote = true;
    }
    if (rewrote && per_scope() && function_analysis_active) {
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
    Psim_End();
}
