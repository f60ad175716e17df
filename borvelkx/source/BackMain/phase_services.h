/*
 * Entry points and shared state of the phases that the drivers run and the IR
 * core calls: control-flow and data-flow analysis, the unit reader and MIL
 * generation, the expansions and storage allocation, LIL generation, pseudo-code
 * generation and refinement, the low-level optimizer, final output, the
 * middle-level and loop optimizers, and the interprocedural and parallelizing
 * phases.  Until each phase is built, its entry point is a stand-in that does
 * nothing (in that component's folder), so the drivers already run every phase
 * in its place and order.
 */
#ifndef BORVELKX_BACKMAIN_PHASE_SERVICES_H
#define BORVELKX_BACKMAIN_PHASE_SERVICES_H

#include <cstdint>
#include <cstdio>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BackMain/phase_entries.h"

struct ILNode;
struct BBlock;
struct FunctionRecord;

/* --- Control-flow and data-flow analysis ----------------------------------- */
extern int32_t Analyze_RefPointsActive; /* a scope is being worked on */

void Unregister_RefPoint(ILNode* node);
void Unregister_RefPoint_Of_Node(ILNode* node);
ILNode* Copy_RefPoints_Of_Tree(ILNode* node);
ILNode* Copy_Tree_With_Dflow_Info(ILNode* node);
void Copy_RefPoint_Info_Of_Node(ILNode* plain, ILNode* optimizer_node);
void Register_RefPoints_Of_Tree(ILNode* tree);
void Detach_RefPoints_Of_Tree(ILNode* tree);

/* --- Unit reader, MIL generation and inlining ------------------------------ */

/* --- Expansions and storage allocation ------------------------------------- */
void SubscriptExpandInit(void);
void ComplexExpandInit(void);
void StorageStart(void);
void StorageEnd(void);
void VectorExpand(void);
void ComplexExpandInitForFunc(void);
void SubscriptExpand(void);
void ComplexExpand(void);
void ComplexExpandInScope(void);
void ShortCircuitExpand(void);
void ParamExpand(void);
void Storage(void);
void StorageFuncEnd(void);

/* --- LIL generation, pseudo-code, refinement, low-level optimizer, output --- */
void Final_ResetUnit(void);
void orv_register_unloadable(const char* name, uint32_t kind, const char* control, const char* name2,
                             int32_t name2_length);

/* --- Middle-level and loop optimizers -------------------------------------- */
extern int32_t FoldOverflowingConstants;
void Hopt_ResetUnitTables(void);
void Hopt_AllocateToCombuf(void);
void Hopt_PhaseList(void);

/* --- Automatic parallelization --------------------------------------------- */

#endif
