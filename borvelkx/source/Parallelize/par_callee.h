/*
 * Procedures parallelized in their caller.  In the last pass of the
 * interprocedural parallelization a procedure whose loop runs in parallel
 * in its caller is not outlined: every processor calls it, and it is
 * prepared in place.  It gets a process-number variable, and the
 * references to its private variables become references to the
 * executing processor's copies.  The same process-number variable serves
 * the master's own share of a region when that share is expanded inline
 * in the serial function.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_CALLEE_H
#define BORVELKX_PARALLELIZE_PAR_CALLEE_H

#include <cstdint>

struct DictSymbol;
struct HashTable;
struct FunctionRecord;
struct ILNode;
struct Loop;
struct ParRegion;
struct ParVarInfo;

/* In the procedure's interprocedural record (its prepared flags): the
 * procedure sets per-processor masks indexed by _tk_process_no. */
enum : uint32_t { PAR_PROC_MASKS_MADE = 1u << 1 };

/* The process-number variable _tk_process_no (and, with
 * par,dynamic_proc_num, _tk_total_process_num; else none) of code that
 * does not run as a parallel function of its own.  In the interprocedural
 * in-place mode the variable is an external declaration of the unit, the
 * one the runtime sets for the processor that calls the procedure;
 * otherwise it is a local of the target function.  The processor count is
 * always an external declaration. */
struct Par_ProcNoSymbols {
    DictSymbol* proc_no;
    DictSymbol* total_procs;
};
Par_ProcNoSymbols Par_MakeProcNoSymbol(FunctionRecord* target);

/* The in-place preparation of a procedure parallelized in its caller (the
 * scope's only region is the procedure's own): the process-number
 * variable is declared and the variables of the procedure's loop are
 * prepared.  Shared and serial variables and reductions (which the caller
 * combines) need nothing, nor does a private variable of the procedure's
 * frame (each call has its own); a private static scalar goes to a copy
 * in the frame (Par_RenameToPrivateCopy), a privatized common member to
 * its per-processor copy.  A conditional final value also marks the calling
 * processor's mask where the procedure assigns the variable
 * (Par_GenCalleeMaskSets); a variable of a class a callee cannot have
 * stops the compilation with an internal error. */
void Par_GenCalleeProcedure(FunctionRecord* procedure);

/* Where the procedure assigns v, a variable of the caller's loop (root
 * the procedure's root loop) whose final value comes from the highest
 * processor that assigned it, the calling processor marks its element of
 * the loop's mask: the statement mask[_tk_process_no] := 1 goes before
 * the last statement of the first block of each reference block that
 * holds an assignment of v, once per block.  *changed tells whether a
 * statement was placed.  The procedure's own variables (its locals, its
 * parameters passed by value) need no mark: the caller's variable keeps
 * its value whatever they are assigned.  A missing record, an array and a
 * missing process-number variable stop with an internal error. */
void Par_GenCalleeMaskSets(ParVarInfo* v, Loop* root, bool* changed);

/* A private scalar of a static or frame class: every reference of it in
 * the procedure becomes one of "_P_<name>", a local of the procedure, so
 * that each processor's call works on its own.  A global, an array, a
 * variable whose value comes in or goes out, or one a called function
 * reaches stops with an internal error; one without a symbol is left. */
void Par_RenameToPrivateCopy(ParVarInfo* v, FunctionRecord* procedure);

/* The process-number variable of the procedure being prepared in place
 * (set by Par_SetCalleeProcNoSymbol), or none. */
DictSymbol* Par_CalleeProcNoSymbol(void);
void Par_SetCalleeProcNoSymbol(DictSymbol* proc_no);

/* The first region of the list is the section of a procedure parallelized
 * in its caller.  Such a region must be the only one and cover the whole
 * procedure (internal error otherwise). */
bool Par_IsCalleeRegion(const ParRegion* first);

/* Some variable of the loop needs the value of the processor that last
 * assigned it; a missing loop is an internal error. */
bool Par_HasConditionalFinalVar(const Loop* loop);

/* The form of an array element reference that the executing processor
 * uses inside a procedure prepared in place, for the interprocedural
 * rewriting of private common members: node is a SUBSCRIPT_INDEX of the
 * procedure, its variable one of the loop's.  With the in-place flag set
 * the reference is translated even when the loop is not itself parallel.
 * A privatized common member becomes the element of the processor's row
 * of its per-processor copy (the process number prepended to the
 * subscripts); a shared element stays the same element.  The node is left
 * as it is; the result is a new tree. */
ILNode* Par_TranslateSubscriptForIPS(ILNode* node, Loop* loop, int in_place);

/* The loops of the master's inline share are copies made in the serial
 * function itself, and its re-analysis makes new loop records for them.
 * copied_from maps a copied header block to the loop it was copied from;
 * every loop of the tree under loop (loop included) whose header is there
 * takes the source's line number and loop id, its DO-loop trees when it
 * has none of its own, and its option and directive records when the
 * source has them, so that later passes see the copy as they saw its
 * source. */
void Par_RestoreLoopInfo(Loop* loop, HashTable* copied_from);

#endif
