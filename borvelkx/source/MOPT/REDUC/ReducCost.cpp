/*
 * Cost rules of the induction-variable reduction (see reduc_cost.h).
 */
#include "MOPT/REDUC/reduc_cost.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ConstFold/calculate.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/soft_float.h"
#include "Option/kx_option.h"

// Answers cost questions as plain predicates: whether a conversion or a new variable pays, and
// whether the old induction variable remains.
bool ReducConversionPays(const BasePoint* bp)
{
    const ILNode* to = bp->Expression;
    if (SoftFloatRegisters(to) > 0) return false;
    return opt_back_mode64bit || AttrByteSize(NodeAttrCode(to)) <= 4;
}

bool ReducVariableKept(const InductionVar* iv) { return iv->GivenUp || iv->Unreduced > 0 || iv->Compares; }

// Followers hold a variable in place even when it has no unreduced use or comparison of its own.
bool ReducVariableStays(const InductionVar* iv) { return ReducVariableKept(iv) || iv->Followers > 0; }

namespace {

bool loop_calls(const Loop* loop)
{
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next)
        if (StatementsHaveRuntimeCall(n->block)) return true;
    return false;
}

} // namespace

bool ReducNewVariablePays(const BasePoint* head, const Loop* loop, bool kept, bool nested)
{
    // With the old variable kept, a base without further members is refused in an outer loop
    // containing runtime calls.
    if (kept && !head->Members && !CflowIsInnerMostLoop(loop) && loop_calls(loop)) return false;
    if (!kept && !nested) return true;
    if (head->Kind != BP_ARRAY) return true;
    // Fails only when every access shares the head's block and an iteration can skip that block.
    for (const BasePoint* m = head; m; m = m->Members)
        if (m->Block != head->Block || IsAlwaysExecutedInLoop(m->Block, loop)) return true;
    return false;
}
