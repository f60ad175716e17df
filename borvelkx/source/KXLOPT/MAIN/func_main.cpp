/*
 * The per-function completion of the low-level optimizer, after every LIL
 * scope of the function has been through the pass driver: the allocator's
 * function-level work, empty blocks, return-block copies, the final block
 * order, the function-wide peephole pass, the optional function dump, and,
 * when global allocation was skipped, the conversion of the optimizable
 * nodes for pseudo-code generation with local allocation.
 */
#include <cstdio>

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/MAIN/lopt_main.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "Option/kx_option.h"
#include "KXLilGen/KX_dump.h"


namespace {

void decide_block_sequence(void)
{
    if (!opt_lopt_sequence_set_by_dfn) {
        Reorder();
    } else {
        if (opt_lopt_reorder_delete_empty_bblocks)
            DeleteEmptyBBlocks();
        if (opt_lopt_adjust_sequence_for_switch)
            CflowSetSequenceByDfnForSwitch();
        else
            CflowSetSequenceByDfn();
    }
    if (opt_lopt_adjust_sequence_for_loop)
        AdjustSequenceForLoop();
    if (opt_lopt_adjust_sequence_for_switch)
        AdjustSequenceForSwitch();
}

void dump_function(void)
{
    const StretchSetting::Hold in_sequence(LIL_SequenceDump);
    char name[140];
    std::snprintf(name, sizeof name, "LOPT_FuncDump_%.120s", Function_Name(current_function));
    FILE* f = std::fopen(name, "w");
    if (!f)
        LOGICAL_ERROR(1, "the LOPT_FuncDump_xxx file cannot be opened");
    if (opt_md_ppc)
        LIL_DumpFunction(f, current_function);
    else
        raDumpLilFunction(f, current_function);
    std::fclose(f);
}

} // namespace

void LoptForFunction(void)
{
    if (!opt_lopt_exec || opt_lopt_convert_node)
        return;
    const bool gra_skipped = opt_lopt_pass_gra || opt_lopt_no_gra;
    regSaveRestoreNeeded = 0;
    if (!gra_skipped)
        raFuncMain();
    DeleteEmptyBBlocks();
    if (opt_lopt_return_block_copy_is_after_gra || opt_lopt_return_block_copy_if_preds_is_one ||
        opt_lopt_return_block_copy_if_no_save_restore_code || opt_lopt_return_block_copy_if_no_code_before_return)
        ReturnBlockCopyAfterGRA();
    if (opt_lopt_refine_code_sequence)
        decide_block_sequence();
    if (opt_lopt_refine_node_sequence)
        RefineNodeSequenceForBranch();
    if (opt_lopt_func_dump)
        dump_function();
    if (gra_skipped) {
        ExpandPairLoadStore();
        ConvertOptNodesToNoopt();
    }
}
