/*
 * The allocation driver's entries that have no module of their own: the
 * division of a variable that found no register (within its block, or block
 * by block, through the allocator's own division; a constant also at its
 * dummy references), and the question whether a leaf belongs to a combined
 * statement.
 */
#include "KXLOPT/ALLOC/alloc_phases.h"

#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "MD/md_cpu.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"
#include "BackMain/logical_error.h"

/* A leaf of a combined statement keeps its operand where the address-update
 * combining may route a value through R0 (the KXM models' pre-decrement load
 * and post-increment store): a copy propagated into the combined statement
 * would put back the register that R0 stands for, which that form cannot
 * take.  Elsewhere the propagation is left free; refusing it everywhere
 * costs code and mends nothing. */
bool raUpdatesThroughR0(void)
{
    return MD_CpuIsKxm() && (opt_lopt_combine_for_pre_dec_load || opt_lopt_combine_for_post_inc_store);
}

int isPredecrementStoreValue(const ILNode* leaf) { return raUpdatesThroughR0() && raIsCombineStmt(leaf) ? 1 : 0; }

/* A variable that found no register is divided within its block, or block by
 * block. */
void divideLocalVariable(int32_t var_no) { RA_DivideAfterAllocation(var_no); }
void divideLiveRange(int32_t var_no) { RA_DivideByBlocks(var_no); }

/* A constant that found no register over the range its load point before a
 * loop (a dummy reference of load motion) stretched: without its dummy
 * references its range is cut back to the stretches around its own uses,
 * each loaded where it starts, and may find a register there. */
void divideAtDummyReferences(int32_t var_no)
{
    if (!RA_DropDummyRefs(var_no))
        return;
    /* a divided variable, so that the load motion of its recomputation does
     * not place the load points again */
    RA_Variable& var = RA_VariableTable[var_no];
    var.VarAttr |= 0x10000000u | RA_VA_DIVIDED;
    if (var.divided_key == -1)
        var.divided_key = var_no;
    RecomputeVariableDataFlow(var_no);
    RecomputeVariableLiveRange(var_no, 0);
}
