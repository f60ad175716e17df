/*
 * The parallel simulator: rewrites a parallelized function so that it runs on
 * one processor under the simulation runtime.  Every fork of a parallel
 * function becomes a call of _psim_fork (function, source file, forking
 * function, line), every barrier of a parallel function a call of
 * _psim_barrier (one more at the start of its epilogue), and every call of
 * _tk_dsp a call of _psim_dsp.  Runs under psim,exec.
 */
#ifndef BORVELKX_PARALLELSIMULATOR_PSIM_ENTRY_H
#define BORVELKX_PARALLELSIMULATOR_PSIM_ENTRY_H

#include <cstdio>

struct BBlock;
struct DictSymbol;
struct FunctionRecord;
struct ILNode;

void ParallelSimulator(void);

void Psim_Start(void);
void Psim_End(void);
void Psim_RewriteForks(BBlock* block);
void Psim_RewriteBarriers(BBlock* block);
ILNode* Psim_NewForkCall(ILNode* fork);
/* A call of _psim_barrier carrying the barrier's data-flow operand (none:
 * without one). */
ILNode* Psim_NewBarrierCall(ILNode* barrier);
/* Replaces a LIB_CALL of _tk_dsp by a call of _psim_dsp; other calls stay. */
void Psim_RewriteDspCall(ILNode* call);
/* A call of _psim_process_no: the executing processor's number, of type
 * int, that the same processor gets every time. */
ILNode* Psim_NewProcessNoCall(void);
/* In a procedure prepared per processor (its masks or private common
 * copies index by the process number), with psim,psim_ppc: every direct
 * reference of _tk_process_no in the block becomes a call of
 * Psim_NewProcessNoCall; partial, alias and dummy references stay. */
void Psim_RewriteProcessNo(BBlock* block);
ILNode* Psim_NewArg(ILNode* expression);
ILNode* Psim_NewStringConst(const char* text);
ILNode* Psim_NewRoutineCall(ILNode* arguments, DictSymbol* routine);
bool Psim_IsUserParallel(const FunctionRecord* f);
/* Some function of the unit was generated from f by the parallelizer. */
bool Psim_HasGeneratedChild(const FunctionRecord* f);

/* The dump stream "dump%d.psim" of the number, opened on first use and kept
 * open until Psim_CloseDumps. */
FILE* Psim_OpenDump(int number);
void Psim_DumpMIL(FILE* stream);
/* Closes the dump streams: the end of the back-end run. */
void Psim_CloseDumps(void);

/* The routine symbols made so far for the unit (none: not made), for the
 * tests: "_psim_fork", "_psim_fork_ppc", "_psim_barrier", "_psim_dsp". */
DictSymbol* Psim_RoutineSymbol(const char* name);

#endif
