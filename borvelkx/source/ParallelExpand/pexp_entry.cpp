/*
 * The parallel expansion's entry: the gate and the fixed order of its passes
 * over one function.
 */
#include "ParallelExpand/pexp_entry.h"

#include <cstdio>

#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "ParallelExpand/pexp_dump.h"
#include "ParallelExpand/pexp_message.h"
#include "ParallelExpand/pexp_passes.h"
#include "ParallelExpand/pexp_tables.h"

bool Pexp_HasParallelSections(const FunctionRecord* f)
{
    for (const BBlock* b = f->FirstBBlock; b; b = b->Sequence) {
        if (!b->Stmt)
            continue;
        for (ILNode* head = IL_ListFirst(b->Stmt); head; head = IL_NextElement(head)) {
            const ILNode* stmt = IL_Op(head, 1);
            if (stmt && IL_AnyNode(stmt, [](const ILNode* n) { return IL_Kind(n) == IL_SECTION_LIST; }))
                return true;
        }
    }
    return false;
}

void ParallelExpand(void)
{
    if (!opt_pexp_exec || !current_function)
        return;
    if (current_function->IsParallelFunction) {
        Pexp_FlushStmtDeletes();
        Pexp_FlushBBlockDeletes();
        return;
    }
    Pexp_Initialize();
    if (opt_pexp_verbose) {
        Hopt_Timer_Reset();
        Back_PrintSjis(stdout, "%s", "★★★  ParallelExpand Start  ★★★\n");
        Hopt_Timer_Start("ParallelExpand");
    }
    if (opt_pexp_predump)
        Pexp_PreDump();
    Pexp_WalkFunction();
    if (opt_pexp_tabledump)
        Pexp_DumpTables(1);
    if (opt_pexp_hashdump)
        Pexp_DumpHashTables(1);
    Pexp_ConvertSharedTemps();
    if (opt_pexp_tabledump)
        Pexp_DumpTables(2);
    if (opt_pexp_hashdump)
        Pexp_DumpHashTables(2);
    Pexp_TaskLocalize();
    if (opt_pexp_tabledump)
        Pexp_DumpTables(3);
    Pexp_RegisterDummySymbols();
    Pexp_ParallelizeSections();
    Pexp_OutputMessages();
    if (opt_pexp_tabledump)
        Pexp_DumpTables(4);
    Pexp_FlushStmtDeletes();
    Pexp_FlushBBlockDeletes();
    if (opt_pexp_postdump)
        Pexp_PostDump();
    Pexp_Finalize();
    if (opt_pexp_verbose) {
        Back_PrintSjis(stdout, "%s", "★★★  ParallelExpand End  ★★★\n");
        Hopt_Timer_Stop("ParallelExpand");
    }
}
