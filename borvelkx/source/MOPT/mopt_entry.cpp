/*
 * Stand-in entry points of the middle-level optimizer until it is built.  Its
 * per-scope entry does what the optimizer does with its own passes switched
 * off: it runs the expansions that later phases need, first the subscript and
 * short-circuit expansions of the scope (re-analysing the scope's control flow
 * when the latter made blocks), then the complex expansion of a scope of a
 * function that uses complex values, inside one deferred data-flow update.
 * The component replaces this file when it lands.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/phase_services.h"
#include "ShortCircuitExpand/short_circuit.h"
#include "SubscriptExpand/subscript_expand.h"

int32_t Mopt_OverflowFolding;

void Mopt_Main(void)
{
    if (!current_function)
        return;
    SubscriptExpandInScope();
    ShortCircuitExpandInScope();
    if (SC_FlowChanged)
        CflowUpdateScope(57);
    if (!(current_function->Flags1 & FR1_USES_COMPLEX))
        return;
    Dflow_Begin_Deferred_Update();
    ComplexExpandInScope();
    Dflow_End_Deferred_Update();
}

void ConstantFoldingOfFunction(void) {}
