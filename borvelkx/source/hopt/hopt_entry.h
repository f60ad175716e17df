/*
 * The loop optimizer's entries that the drivers call: the phase list, which
 * runs the loop passes of each MIL scope under their own gates (all off by
 * default), the unit-level set-up, and the whole-scope passes that the
 * parallelizer asks for.  The set-up steps and the passes whose work is done
 * elsewhere keep their places and change nothing (hopt_entry.cpp).
 */
#ifndef BORVELKX_HOPT_HOPT_ENTRY_H
#define BORVELKX_HOPT_HOPT_ENTRY_H

#include <cstdint>

void Hopt_ResetUnitTables(void);
void Hopt_AllocateToCombuf(void);
void Hopt_PhaseList(void);
/* Whole-scope loop passes that the parallelizer runs under its own options. */
void Control_Variable_Substitution(int32_t mode);
void Loop_Count_Variable_Removal(void);
void GotoLoop_to_DoLoop_Transformation(void);
void Indirect_to_SubscriptIndex_Conversion(void);
void WrapAround_Variable_Substitution(void);
void Loop_Fusion(void);
void LoopOptForRAND(void);
/* The IF-mask conversion of the IF statements of the loop's blocks, which
 * the parallelizer's IF-chain conversion asks for. */
struct Loop;
void Hopt_IfMaskLoop(Loop* loop);
/* The loop-monitor phase on the current scope, which the parallel
 * simulator asks for under psim,loop_monitor; it leaves the scope as it is,
 * since no monitor calls, nor a runtime to take them, exist for this
 * target. */
void LoopMonitorFunction(void);

#endif
