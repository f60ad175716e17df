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

/* --- post-loop code --------------------------------------------------------- */
/* The combination of the loop's reductions and conditional final values
 * with every processor's results; false when there is none. */
bool Par_GenCombine(Loop* loop, BBlock** out_first, BBlock** out_last);

/* --- loop shapes ----------------------------------------------------------- */
void Par_MakeDoLoop(ILNode* v, ILNode* init, ILNode* limit, ILNode* step, int32_t code, BBlock* bf, BBlock* bl,
                    BBlock** out_first, BBlock** out_last);
void Par_GenBlockLoop(Loop* loop, BBlock** out_first, BBlock** out_last);
void Par_GenCyclicLoop(Loop* loop, BBlock** out_first, BBlock** out_last);
void Par_GenCoalescedLoop(Loop* loop, BBlock** out_first, BBlock** out_last);
int32_t Par_IsPowerOfTwo(int32_t value);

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
ILNode* Par_NumProcsExp(void);
ILNode* Par_LastProcExp(void);
ILNode* Par_ProcNoRef(void);
/* The mask of a private scalar assigned in some iterations only of the
 * loop: one index integer per processor, which the processor sets when it
 * assigns the variable.  In the last interprocedural pass it is the
 * common "_M_<procedure>_<variable>_<number>" of every unit that reaches
 * it (the loop's record keeps it), else a static of the serial function. */
DictSymbol* Par_GetProcMask(const ParVarInfo* v, const Loop* loop);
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
