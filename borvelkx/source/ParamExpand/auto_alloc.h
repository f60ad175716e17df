/*
 * Automatic allocations of variable size through the simpler runtime pair
 * _auto_alloc / _auto_free, the size rounded in the compiled code (PowerPC,
 * param,fast_auto_alloc).
 */
#ifndef BORVELKX_PARAMEXPAND_AUTO_ALLOC_H
#define BORVELKX_PARAMEXPAND_AUTO_ALLOC_H

struct ILNode;

/* Rewrites a LIB_CALL of _tk_autoalloc, _tk_autofree or alloca; any other
 * call is left alone.  _tk_autoalloc and _tk_autofree statements are removed. */
void PE_ExpandAutoAlloc(ILNode* lib_call);
/* Forgets the two routine symbols (for a driver that starts a new dictionary). */
void PE_ForgetAutoAllocRoutines(void);

/* True for a LIB_CALL of one of the runtime routines that are called as
 * ordinary functions: the automatic-allocation routines _tk_autoalloc,
 * _tk_autofree, _auto_alloc and _auto_free, and _tk_subck, the report of a
 * value out of its range. */
bool PE_IsAutoAllocLibCall(const ILNode* node);
/* True for a LIB_CALL of a routine of the parallel simulation runtime
 * (_psim_fork, _psim_fork_ppc, _psim_barrier, _psim_dsp, _psim_process_no),
 * which are called as ordinary functions too. */
bool PE_IsSimulatorLibCall(const ILNode* node);
/* LIL generation lowers ordinary calls only: the LIB_CALL of such a routine
 * is replaced by a CALL of the same routine with the same arguments (laid out
 * for their registers and stack slots again) and the same type; the blocks
 * that _tk_autofree gives back are passed by value.  Returns the CALL. */
ILNode* PE_MakeAutoAllocCallOrdinary(ILNode* lib_call);

#endif
