/*
 * Parallel-function generation: every parallel region of a scope becomes a
 * function that each processor runs with its number in _tk_process_no, and
 * the region in the serial function becomes a FORK of it.  Inside, a
 * parallel loop is divided among the processors (block, weighted block or
 * cyclic division), its private and reduction variables get per-processor
 * copies with their initial values, and after it the processors publish
 * their results, the last processor stores the final values and the
 * reductions are combined, with barriers between the phases.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_GEN_H
#define BORVELKX_PARALLELIZE_PAR_GEN_H

#include <cstdint>
#include <string>
#include <vector>

#include "Dict/attr_mgr.h"

struct BBlock;
struct DictSymbol;
struct FunctionRecord;
struct ILNode;
struct Loop;
struct Object;
struct ParRegion;
struct ParSection;
struct ParVarInfo;

/* --- the driver ---------------------------------------------------------- */
void Par_GenerateParallelFunctions(void);
bool Par_HasParallelRegions(void);
/* Why the region cannot be generated yet (null: it can); such a region
 * stays serial code of the function. */
const char* Par_RegionRefusal(const ParRegion* region);
FunctionRecord* Par_MakeParallelFunction(ParRegion* region, bool conditional_fork);
/* The record of a new parallel function of the serial one, appended to
 * its unit's functions to be compiled right after it; its symbol and name
 * "_parallel_func_<counter>_<serial function's name>". */
FunctionRecord* Par_NewParallelFunction(FunctionRecord* serial);
DictSymbol* Par_NewFunctionSymbol(FunctionRecord* f, const FunctionRecord* serial);
std::string Par_NewFunctionName(const FunctionRecord* serial);
/* The parameters of the parallel function: _tk_process_no, and with
 * par,dynamic_proc_num _tk_total_process_num (else none). */
void Par_MakeParallelParams(FunctionRecord* f, DictSymbol** proc_no, DictSymbol** total_procs);
/* The external _tq_comp_link_var, declared once per unit. */
void Par_DeclareCompLinkVar(void);
/* The code of the region in the target function, from its top section,
 * with a new loop stack; (first, last) its blocks. */
void Par_GenRegionBody(ParRegion* region, bool conditional_fork, BBlock** first, BBlock** last);
/* Under par,inline the master runs its own share of the region in the
 * serial function, right after the FORK, as processor 0: (first, last) is
 * that code between a starting barrier that also sets its process number
 * and a closing one, after which every share is done. */
void Par_GenInlineMaster(ParRegion* region, bool conditional_fork, BBlock** first, BBlock** last);
/* The region's variables, each with what the region does to it and whether
 * its value flows in (need_init_value) or out (need_final_value); built for
 * every region before the first FORK replaces one. */
void Par_BuildRegionVarTable(ParRegion* region);
ParVarInfo* Par_NewRegionVar(Object* object, ParRegion* region);
ParVarInfo* Par_FindRegionVar(const Object* object, const ParRegion* region);
/* The variables that the subscript ranges of the parallel loops below the
 * section name are passed in (the visitor marks one node's). */
void Par_MarkDirectiveVars(const ParSection* section);
void Par_MarkDirectiveVar(ILNode* node);
/* A statement naming each variable the region writes and leaves dead,
 * appended to the block (the parallel function's epilogue). */
void Par_GenDeadSymbolInfo(BBlock* block, const ParRegion* region);
/* Each generation of a region's code makes its own private copies,
 * assigned flags and slots: the variables of the parallel loops below the
 * section forget those of an earlier one (the parallel function's, when
 * the master's share follows inline). */
void Par_ResetVarCaches(const ParSection* root);
/* Parallel functions made so far in the back-end run. */
extern int32_t Par_ParallelFunctionCounter;

/* --- the generation state, for the generators and their tests ------------- */
struct Par_DivisionState {
    ILNode* lower; /* this processor's first value */
    ILNode* upper; /* its last value (cyclic: the loop's inclusive limit) */
    ILNode* step;  /* the loop's step (cyclic: the stride) */
    ILNode* chunk; /* the chunk (weighted: this processor's count; cyclic: the block size) */
    ILNode* final_proc_temp;
};
extern Par_DivisionState Par_Division;

/* Sets up generation into the target function with the process-number
 * symbol (and the processor-count symbol, or none); the current parallel
 * loop is none. */
void Par_BeginGeneration(FunctionRecord* serial, FunctionRecord* target, DictSymbol* proc_no, DictSymbol* total_procs);
void Par_EndGeneration(void);

/* --- the sections of a parallel function ----------------------------------------- */
bool Par_IsParallelNest(const Loop* loop);
/* The section is the first (last) child of a region's control section. */
bool Par_IsFirstInList(const ParSection* section);
bool Par_IsLastInList(const ParSection* section);
/* The serial loop may carry the division of the parallel nest below it. */
bool Par_IsNestSafe(const Loop* loop);
/* The first parallel-loop section below the section, searched through the
 * children that hold one. */
ParSection* Par_FindParallelLoopSection(const ParSection* section);

/* --- copying into the target function ---------------------------------------- */
void Par_InitLabelMap(void);
void Par_ClearLabelMap(void);
/* The target's number for a label of the serial function, given on first use. */
int32_t Par_MapLabel(int32_t old);
void Par_AppendBlockRange(BBlock** head, BBlock** tail, BBlock* first, BBlock* last);
/* Appends a translated copy of the statement to the block. */
void Par_CopyStatement(const ILNode* stmt, BBlock* block);
void Par_RegisterCopiedLoop(Loop* loop, BBlock* header);
/* Copies of the first and last blocks of a parallel loop's body. */
void Par_CopyLoopBody(Loop* loop, BBlock** out_first, BBlock** out_last);
/* A serial section inside a parallel function, which processor 0 runs. */
void Par_GenSerialSection(ParSection* section, BBlock** out_entry, BBlock** out_exit);
/* A whole loop that processor 0 runs alone. */
void Par_GenSerialLoopCopy(Loop* loop, BBlock** out_entry, BBlock** out_exit);

/* --- references of the target function --------------------------------------- */
/* The executing processor's own copy of the variable; like types the TEMP
 * of an Object without a symbol (none: the Object's type). */
ILNode* Par_PrivateRef(const ParVarInfo* var, const ILNode* like);

/* The function being generated into (none outside the generation). */
FunctionRecord* Par_TargetFunction(void);
/* A translated copy of an expression of the serial function, for the
 * target function. */
ILNode* Par_TranslateExp(const ILNode* n);
/* The symbol by which the target function reaches the variable: a scalar
 * of the serial function's frame through its carrier, anything else as it
 * is. */
DictSymbol* Par_ReachableSymbol(DictSymbol* symbol);
/* A call that stops the program. */
ILNode* Par_NewStopCall(void);
bool Par_IsTrueArray(const ParVarInfo* var);
/* Processor p's element of the variable's copy-pointer (mask-pointer)
 * array, p taken over. */
ILNode* Par_CopyPointerElem(const ParVarInfo* var, ILNode* p);
ILNode* Par_MaskPointerElem(const ParVarInfo* var, ILNode* p);

/* --- copies allocated at run time ------------------------------------------- */
/* The allocation of one loop's copies: the argument list of its
 * _tk_autoalloc (the count, then a pointer and a byte size per
 * allocation), the copy of it kept for the _tk_autofree after the loop,
 * the number of allocations, and whether the others read this processor's
 * copies through the pointer arrays (they must have done so before it
 * releases them).  Cleared when the allocation of a loop starts. */
struct Par_AllocArgs {
    ILNode* list;
    ILNode* kept;
    int32_t count;
    bool pointer_barrier_needed;
};
extern Par_AllocArgs Par_Alloc;
/* The array has a copy allocated at run time rather than one of a fixed
 * size. */
bool Par_IsAllocatable(const ParVarInfo* var);
/* Before the loop: each processor allocates its copies (and masks) and
 * stops the program when an allocation fails; false when the loop has
 * none. */
bool Par_GenAutoAlloc(Loop* loop, BBlock** out_first, BBlock** out_last);
/* After it: the release of what Par_GenAutoAlloc allocated; false when it
 * allocated nothing. */
bool Par_GenAutoFree(BBlock** out_first, BBlock** out_last);
/* The byte size of one copy, from the first dimension of its shape. */
ILNode* Par_AllocSizeExp(const ParVarInfo* var);
/* The upper end of the first dimension of the variable's first definition
 * region (declaration region for an allocation by declaration),
 * translated. */
ILNode* Par_AllocUpperExp(const ParVarInfo* var);
/* A compiler-made copy of a variable named prefix + its name (no name when
 * the variable has none): a symbol of its own, whose initial value,
 * debugging entry, place in a list and taken address stay with the variable. */
DictSymbol* Par_CopyVariableSymbol(const DictSymbol* symbol, const char* prefix);
/* A pointer of the target function's frame. */
DictSymbol* Par_MakeBasePointer(void);
/* The copy (mask) of an allocated array: a symbol with the variable's
 * shape reached through a base pointer of its own. */
DictSymbol* Par_MakeBasedCopy(const ParVarInfo* var);
DictSymbol* Par_MakeBasedMask(const ParVarInfo* var);
/* The same, made on first use in each target function. */
DictSymbol* Par_GetBasedCopy(const ParVarInfo* var);
DictSymbol* Par_GetBasedMask(const ParVarInfo* var);
/* The routine symbols are made anew by the next generation driver. */
void Par_ForgetAllocRoutines(void);

/* --- pre-loop code ---------------------------------------------------------- */
/* The initial values of the loop's per-processor copies; false when none
 * needs one. */
bool Par_GenVarInit(Loop* loop, BBlock** out_first, BBlock** out_last);

/* --- post-loop code --------------------------------------------------------- */
/* The combination of the loop's reductions and conditional final values
 * with every processor's results; false when there is none. */
bool Par_GenCombine(Loop* loop, BBlock** out_first, BBlock** out_last);

/* --- loop shapes ----------------------------------------------------------- */
/* v := init; while (v code limit) { bf ... bl; v := v + step }, each part
 * left out when its tree is null; the test block carries the DO-loop trees
 * (v, init, limit, step as given, no trip count).  The trees are taken. */
void Par_MakeDoLoop(ILNode* v, ILNode* init, ILNode* limit, ILNode* step, int32_t code, BBlock* bf, BBlock* bl,
                    BBlock** out_first, BBlock** out_last);
void Par_GenBlockLoop(Loop* loop, BBlock** out_first, BBlock** out_last);
void Par_GenCyclicLoop(Loop* loop, BBlock** out_first, BBlock** out_last);
void Par_GenCoalescedLoop(Loop* loop, BBlock** out_first, BBlock** out_last);
/* The whole nest down to its deepest parallel loop on every processor, the
 * innermost iterations dealt out in turn by a running count. */
void Par_GenCyclicNestLoop(Loop* loop, BBlock** out_first, BBlock** out_last);
/* A two-deep nest as a pipeline: stages over blocks of the inner loop, a
 * barrier after each, processor p a stage behind processor p - 1. */
void Par_GenPipelineLoop(Loop* loop, BBlock** out_first, BBlock** out_last);
/* The barriers a processor waits at before its first stage (as many as its
 * number) and after its last (the processors from its number up). */
void Par_GenPipelineSkew(BBlock** out_first, BBlock** out_last);
void Par_GenPipelineDrain(BBlock** out_first, BBlock** out_last);
int32_t Par_IsPowerOfTwo(int32_t value);

/* One loop of a rebuilt nest: its control reference, first value, inclusive
 * limit, step and comparison code (expressions taken over), and the source
 * loop whose record its test block takes (none: a loop of no source). */
struct Par_LoopBounds {
    ILNode* index;
    ILNode* lower;
    ILNode* upper;
    ILNode* step;
    int32_t code;
    Loop* source;
};
/* The nest dealt out in turn around the copied innermost body (bf, bl):
 * loops[0] is the innermost loop, loops[count - 1] the parallel one, which
 * runs its full range; with final_proc, final_proc_temp is the processor of
 * the last innermost iteration. */
void Par_GenCyclicNestLoopOf(Par_LoopBounds* loops, int32_t count, bool final_proc, BBlock* bf, BBlock* bl,
                             BBlock** out_first, BBlock** out_last);
/* What a pipeline is built from: the outer loop's control reference, its
 * full range and this processor's share of it (the division's first value,
 * last value and step), the inner loop, the stage index, the inner loop's
 * constant step, the lag in inner iterations per outer iteration
 * (distance) and the block of inner iterations a stage runs. */
struct Par_PipelineShape {
    Par_LoopBounds outer;
    ILNode* share_lower;
    ILNode* share_upper;
    ILNode* share_step;
    Par_LoopBounds inner;
    ILNode* stage;
    int64_t inner_step;
    int64_t distance;
    int64_t block_size;
};
void Par_GenPipelineLoopOf(Par_PipelineShape* shape, BBlock* bf, BBlock* bl, BBlock** out_first, BBlock** out_last);
/* Why the parallel loop of division type pipeline cannot be generated
 * (null: it can). */
const char* Par_PipelineRefusal(const Loop* loop);

/* --- range division -------------------------------------------------------- */
void Par_GenDivision(Loop* loop, BBlock** out_first, BBlock** out_last);
/* The divisions of a parallel loop from its own bounds, step and count. */
void Par_GenBlockDivision(Loop* loop, BBlock** out_first, BBlock** out_last);
void Par_GenWeightedDivision(Loop* loop, BBlock** out_first, BBlock** out_last);
void Par_GenCyclicDivision(Loop* loop, BBlock** out_first, BBlock** out_last);
/* The block size of a cyclic division: the directive's, else the option's. */
ILNode* Par_CyclicBlockSize(const Loop* loop);
/* The count a division divides: the loop's trip count, or the product over
 * a coalesced nest. */
ILNode* Par_DivisionCountExp(const Loop* loop);
/* Keeps a division's results for the loop shapes and the pre- and
 * post-loop code; the Saved functions hand out copies. */
void Par_SaveDivision(ILNode* lower, ILNode* upper, ILNode* step, ILNode* chunk);
ILNode* Par_SavedLowerExp(void);
ILNode* Par_SavedUpperExp(void);
ILNode* Par_SavedStepExp(void);
ILNode* Par_SavedChunkExp(void);
/* The divisions over the loop's lower bound, inclusive upper bound, step and
 * trip count (expressions of the target function, taken over), each
 * processor's first and last value and chunk left in Par_Division. */
void Par_GenBlockDivisionOf(ILNode* lower, ILNode* upper, ILNode* step, ILNode* count, TypePair type,
                            bool increasing, bool count_divisible, bool final_proc, BBlock** out_first,
                            BBlock** out_last);
void Par_GenWeightedDivisionOf(const int64_t* weights, int32_t weight_count, ILNode* lower, ILNode* upper,
                               ILNode* step, ILNode* count, TypePair type, bool increasing, bool final_proc,
                               BBlock** out_first, BBlock** out_last);
void Par_GenCyclicDivisionOf(ILNode* lower, ILNode* upper, ILNode* step, ILNode* count, ILNode* block_size,
                             TypePair type, bool final_proc, BBlock** out_first, BBlock** out_last);
ILNode* Par_ProcNoTest(int32_t n);
ILNode* Par_FinalProcTest(void);

/* --- run-time conditions --------------------------------------------------- */
/* The IF of the profitability condition of the loop's nest, or none. */
ILNode* Par_MakeProfitTest(Loop* loop, bool in_parallel);
/* The profitability condition for the nest loop of the loop, or none; in
 * the parallel function (in_parallel) no FORK is paid any more. */
ILNode* Par_ProfitCondition(Loop* nest, Loop* loop, bool in_parallel, bool use_directive);
ILNode* Par_MakeCountGuard(Loop* loop);
bool Par_NestCountsPositive(const Loop* loop);

/* --- loop expressions ------------------------------------------------------- */
/* The loop is the current parallel loop while its body is copied. */
void Par_PushLoop(Loop* loop);
void Par_PopLoop(void);
/* The loop's control variable, bounds (the limit inclusive), step (negated
 * for a subtracting update), comparison code (4 >=, 5 <=) and constant
 * step (0: none) as the target function sees them. */
ILNode* Par_LoopIndexRef(const Loop* loop);
ILNode* Par_LoopLowerExp(const Loop* loop);
ILNode* Par_LoopUpperExp(const Loop* loop);
ILNode* Par_LoopStepExp(const Loop* loop);
int32_t Par_LoopCompareCode(const Loop* loop);
int64_t Par_LoopConstStep(const Loop* loop);
TypePair Par_ControlVarType(const Loop* loop);
/* Some variable of the loop needs its value after it. */
bool Par_NeedsFinalProc(const Loop* loop);
ILNode* Par_NumProcsExp(void);
ILNode* Par_LastProcExp(void);
ILNode* Par_ProcNoRef(void);
/* The mask of a private scalar assigned in some iterations only of the
 * loop: one index integer per processor, which the processor sets when it
 * assigns the variable.  In the last interprocedural pass it is the
 * common "_M_<procedure>_<variable>_<number>" of every unit that reaches
 * it (the loop's record keeps it), else a static of the serial function. */
DictSymbol* Par_GetProcMask(const ParVarInfo* v, const Loop* loop);
/* In the last interprocedural pass, a private global array assigned in
 * some elements only: its mask has a row of elements per processor, and
 * processor p's element of it (p taken over, the subscripts copied) is
 * what an assignment of the element marks. */
bool Par_IsPublishedConditionalArray(const ParVarInfo* v);
ILNode* Par_ElementMaskOfProc(const ParVarInfo* v, ILNode* p, const std::vector<ILNode*>& subscripts, const Loop* loop);
/* In the last interprocedural pass: whether the variable's symbol is of the
 * program's whole storage (a global, defined or declared, a common), and
 * the processors' copy of such a variable that the parallel code of a loop
 * and every procedure it calls share: the task-local "_P_<name>", one
 * storage by its name in every unit, which the unit of the loop's parallel
 * code defines (define) and the units of the procedures it calls name. */
bool Par_IsProgramStorage(const DictSymbol* s);
DictSymbol* Par_SharedPrivateCopy(const DictSymbol* s, bool define);
/* The variable is an array the loop works on as an array: neither one
 * invariant element of it nor the record of a reduction by element. */
bool Par_IsTrueArray(const ParVarInfo* v);
/* The reference is the target of an assignment statement (a node without
 * a parent is none). */
bool Par_IsAssignTarget(const ILNode* n);
ILNode* Par_NewIndexTemp(void);
/* A static table of the values, one index integer each (owned by the
 * serial function). */
DictSymbol* Par_MakeConstTable(const int64_t* values, int32_t count);
/* The element T[index] of a table made by Par_MakeConstTable. */
ILNode* Par_TableElement(DictSymbol* table, ILNode* index);

/* --- the COMRT and COMRE slot areas ---------------------------------------- */
uint32_t Par_ComrtSlotAddress(int32_t row, int32_t slot);
uint32_t Par_ComreSlotAddress(int32_t row, int32_t slot);
/* Where processor p's value of the COMRT slot lies. */
uint32_t Par_ComrtProcessorAddress(int32_t row, int32_t slot, int32_t processor);
/* Slots a value of the ATTR code takes: 1, 2 (ATTR_COMPLEX_16) or 0 (none). */
int32_t Par_SlotSizeOfAttr(int32_t code);
/* The slot tables: cleared (COMRE keeps entries 0, 2 and 4 for the
 * runtime), and the first fit for a value of the ATTR code (a two-slot value
 * at an even slot), marked in use; -1 when none fits.  COMRT searches the
 * rows of the processors (row 0 alone with par,dynamic_proc_num; never more
 * than its 8 rows), COMRE all 8 rows. */
void Par_ClearComrtTable(void);
void Par_ClearComreTable(void);
int32_t Par_TakeComrtSlot(int32_t code);
int32_t Par_TakeComreSlot(int32_t code, bool array);

#endif
