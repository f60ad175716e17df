/*
 * Profiling code of MIL generation: execution counting (mil_gen,count_map)
 * and the _mcount calls of -G (mil_gen,prof).
 */
#ifndef BORVELKX_MILGEN_CIL_PROFILE_H
#define BORVELKX_MILGEN_CIL_PROFILE_H

#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"

struct FunctionRecord;

/* The counting statements at the start of a body (a BLOCK: the function's
 * variables are made first) or of a further entry point; absent: only the
 * variables. */
void MilGen_InsertBBCounters(CILNode* body);
/* The call of _mcount at the start of a body or further entry point. */
void MilGen_InsertMcount(CILNode* body);
/* Forgets the run-wide state (the demangler and its failure mark, the
 * routine symbols): for a new run in one process. */
void MilGen_ResetProfileState(void);
/* An external function symbol of the given name, declared, not defined
 * here, on owner's chain of external symbols (absent: on none). */
DictSymbol* MilGen_NewExternFunction(const char* name, FunctionRecord* owner);

#endif
