/*
 * The allocator's control-flow walk: the phase that numbers the layers,
 * blocks and loops of a scope, makes the program points of every statement
 * and the references of every register candidate, and the small services it
 * shares with the rest of the allocator (register of a leaf, register leaves
 * and copies, the tests of immediates and displacements, the retyping of
 * integer operations).  The walker's state words live here too, since the
 * function-level register work and the post-allocation rewrite read them.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_WALK_H
#define BORVELKX_KXLOPT_ALLOC_RA_WALK_H

#include <cstdint>
#include <vector>

#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/ra_records.h"

struct BBlock;
struct HashTable;
struct ILNode;

/* --- Walker state ------------------------------------------------------------ */
extern int32_t RA_WalkReturnBlock, RA_WalkLoadMotion, RA_WalkInCombine, RA_WalkSmallImmediate,
    RA_WalkLocalSmallImmediate, RA_WalkAddressConstant, RA_WalkSpOffset, RA_WalkKeepExpression;
extern ILNode* RA_WalkPackedDoubleAddress;
/* Function-level marks the function-level register work reads. */
extern int32_t RA_UsesR0, RA_UsesR1, RA_UsesR2, RA_UsesR3, RA_UsesFPSCR, RA_GbrAccessSeen, RA_SpUsedOtherwise;
extern int32_t RA_LastWalkedVariable;
extern ILNode* RA_CurrentEntryInfo;
extern void* RA_DividedVarList;
extern RA_Layer* RA_RootLayer;

/* The address computations of the scope (a base plus an immediate, the
 * address of a symbol), numbered from 0 in the order the walk meets them;
 * the partial-redundancy pass over address nodes submits them in that order.
 * The walk of every pass starts the list anew. */
extern std::vector<ILNode*> RA_AddrNodeList;
/* Whether an assignment's source is an address computation of the list. */
bool RA_IsAddressComputation(const ILNode* source);
/* Adds the statement's source to the list when lopt,pre_for_addr_node is on
 * and the source is an address computation. */
void RA_NoteAddressComputation(ILNode* stmt);
/* The nodes of the list that are still the source of an assignment of the
 * scope, in list order: the phases between the walk and the pass over the
 * list may have rewritten or deleted statements. */
std::vector<ILNode*> RA_AddrNodesInScope(void);

/* A cell of the R0 call list: the call or machine-code node and the position
 * (from 1) of the operand whose R0 requirement was dropped before allocation. */
struct RA_CallListCell {
    ILNode* node;
    int32_t position;
    RA_CallListCell* next;
};
/* A frame-size immediate that is the addend of a stack-pointer update. */
struct RA_FrameImmediateCell {
    ILNode* immediate;
    int32_t word;
    RA_FrameImmediateCell* next;
};
extern RA_FrameImmediateCell* RA_FrameImmediateList;
/* A block of the prolog/epilog list: a prolog (kind 4) or epilog (kind 8)
 * block; the function-level work adds its stack-pointer update and the
 * statements around it. */
struct RA_StmtListCell {
    RA_StmtListCell* next;
    ILNode* stmt;
};
struct RA_PrologEpilog {
    BBlock* block;
    int32_t kind;
    ILNode* marker;
    ILNode* marker_copy;
    ILNode* entry_or_return;
    RA_StmtListCell* recorded;
    uint32_t flags; /* bit 0: an epilog whose marker is still in place */
    ILNode* marker_head;
    RA_PrologEpilog* next;
};
enum { RA_PE_PROLOG = 4, RA_PE_EPILOG = 8 };
/* The record of a LIL_TEMP parameter of the ENTRY_INFO. */
struct RA_ParamTemp {
    int32_t reg_no;
    int32_t var_type;
    int32_t location;
    int32_t byte_size;
    int32_t temp_no;
};

/* --- The phase and the walkers ------------------------------------------------ */
void walkLayers(RA_Layer* first);
void walkBlocks(RA_Layer::RA_LayerBlockCell* blocks);
void walkStatementForBuilder(ILNode* stmt);
/* Packed doubles of the double-precision unit under the runtime routines:
 * the address of an assignment's access into R1 before it is walked (and the
 * load's call), the preferred registers of a load, and of a store with the
 * call after it. */
void RA_WalkPackedDoubleAccess(ILNode* stmt);
void RA_WalkPackedDoubleLoad(ILNode* load);
void RA_WalkPackedDoubleStore(ILNode* store);
void walkStatement(ILNode* stmt);
void walkExpression(ILNode* node);
void walkMachineCode(ILNode* node);
/* A memory-direct operation, as a statement or inside an expression. */
void RA_WalkMemDirect(ILNode* node, bool statement);
void walkDestination(ILNode* node, uint32_t mode);
void walkLeaf(ILNode* node, uint32_t mode);
void prepareCallArguments(ILNode* list);
void walkCall(ILNode* call);
void walkArgumentList(ILNode* list);
void walkArgument(ILNode* arg);
/* Statement-walk preparations: a value copied into a fresh integer
 * temporary before its statement (the copy's use takes its place), and the
 * base and displacement of a bit operation on memory brought into a form the
 * bit instructions take. */
ILNode* RA_CopyToIntTemp(ILNode* x);
ILNode* RA_LoadBaseIntoTemp(ILNode* base);
void RA_PrepareBitOperation(ILNode* stmt);
void RA_SplitDspMemDisplacement(ILNode* stmt);
void RA_SumStoreAddress(ILNode* stmt, ILNode* store);
/* The DSP register classes of an assignment's operands and destination: an
 * occurrence whose class its variable cannot meet is copied through a new
 * temporary.  The copy after the statement, if any, is given back for the
 * walk to take next. */
ILNode* RA_FitDspValues(ILNode* stmt);
ILNode* RA_SetDspClass(ILNode* leaf, int32_t attr);
ILNode* RA_FitDspOperand(ILNode* leaf);
ILNode* RA_FitDspDestination(ILNode* leaf);
ILNode* RA_SplitDspStore(ILNode* leaf, int32_t attr);
/* Preparations of an assignment's operands: a value copied into a
 * temporary before the statement and a result copied from one after it
 * (the copies typed like their destinations), the floating-point two-address
 * form (the statement after, if any, is given back to be walked last), the
 * narrow value cleared before a shift through T, the direct call of a
 * function whose address a temporary held, a stack offset too far for an
 * add, and a GBR offset loaded as a constant. */
ILNode* RA_MakeTypedCopy(ILNode* destination, ILNode* source);
ILNode* RA_CopyToReturnTemp(ILNode* x);
ILNode* RA_CopyResultFromTemp(ILNode* d, ILNode* t);
ILNode* RA_PrepareFloatTwoAddress(ILNode* stmt);
ILNode* RA_ZeroExtendBeforeShift(ILNode* stmt, ILNode* v);
/* Before a use of global register variable x (flags: the walk mode) that
 * reads its register wider than its type, the register is extended in place. */
void RA_ExtendGlobalRegUse(ILNode* x, uint32_t flags);
int32_t RA_DirectCallThroughConst(ILNode* stmt, ILNode* t, ILNode* c, ILNode* callee);
ILNode* RA_CalleeSavedTargetReg(const ILNode* target);
ILNode* RA_LoadCallTarget(ILNode* call);
void RA_MoveCallTarget(ILNode* call);
void RA_SplitFarStackOffset(ILNode* add);
void RA_LoadGbrOffsetConst(ILNode* c);
/* False for a destination in memory or in the T bit. */
bool isPlainDestination(const ILNode* stmt);

/* --- Tree utilities and node builders ------------------------------------------ */
/* The register a leaf must be given, as (register code, part); false none. */
bool lilRegOfLeaf(const ILNode* leaf, int32_t* code, int32_t* part);
void lilSetRegOfLeaf(ILNode* leaf, int32_t code, int32_t part);
void clearAllocMaps(void);
void resetPPointTable(void);
void estimateTableSizes(void);
int32_t RA_MemAccessSize(const ILNode* memory);
ILNode* makeRegLeaf(bool is_def, int32_t reg_no, int32_t identifier);
/* A data-flow reference of a register (LIL code, part; 4 the whole): with
 * lopt,opt_reg the register leaves are such references.  A part of SR is
 * also its field selector. */
ILNode* raOptRegRef(bool is_def, int32_t code, int32_t part);
ILNode* makeUnaryAssign(ILNode* destination, ILNode* source, int32_t kind);
ILNode* makeAssign(ILNode* destination, ILNode* source);
ILNode* makeRegCopy(int32_t source_no, int32_t source_id, int32_t dest_no, int32_t dest_id, ILNode** source_leaf,
                    ILNode** dest_leaf);
/* destination (paired with a definition of DSR when with_dsr) = the DSP
 * operation `code` of op1 and op2 (either may be absent), typed `type` and
 * signed; makeDspCopy is the PCOPY of source into destination, with DSR. */
ILNode* makeDspAssign(int32_t code, ILNode* destination, ILNode* op1, ILNode* op2, bool with_dsr, TypePair type);
ILNode* makeDspCopy(ILNode* destination, ILNode* source, TypePair type);
/* A use of the data-flow Object of leaf o, with o's type and register. */
ILNode* raUseOfLeaf(const ILNode* o);
bool assignParts(const ILNode* node, ILNode** destination, ILNode** source);
bool isRegCopyStmt(const ILNode* node);
bool isSplitCombineStmt(const ILNode* stmt);
bool intImmediateValue(const ILNode* node, int64_t* value);
/* Whether the definition p = q + k (k a small untyped immediate, q a pointer)
 * sits in the preheader of the first, innermost child C of a loop, and only
 * true uses of p inside C read it while q stays unchanged through C: p can
 * then be computed again from q at each use instead of being kept. */
bool isPointerStepBeforeInnerLoop(const ILNode* p);
/* The integer value of an untyped IMMEDIATE or an integer LIL_CONST without
 * symbol. */
bool RA_IntValueOf(const ILNode* node, int64_t* value);
void RA_InsertBefore(ILNode* stmt, ILNode* new_stmt);
void RA_InsertAfter(ILNode* stmt, ILNode* new_stmt);
/* The symbol of a LIL_ID or, through its RefPoint, a LIL_OPT_ID. */
struct DictSymbol* RA_SymbolOfLeaf(const ILNode* leaf);
/* References that stand for memory: a call's, an inline sequence's or a
 * memory access's dummy, and the memory operand of an access. */
bool RA_IsDummyCallOrMemRef(const ILNode* ref);
bool RA_IsMemAccessRef(const ILNode* ref);
/* The temporary's definition is the only one of its Object and its value
 * stays inside the scope; any other leaf than a LIL_OPT_TEMP is an internal
 * error. */
bool RA_IsSoleTempDef(const ILNode* t);
/* Questions on the references of a LIL_OPT_ID's Object; any other leaf is an
 * internal error. */
bool RA_IsNeverDefinedId(const ILNode* v);
bool RA_HasSingleRealDef(const ILNode* v);
bool RA_DefsFeedOnlyMemoryRefs(const ILNode* v);
/* The uses of a temporary's Object. */
int32_t RA_UseCount(const ILNode* t);

/* --- Operand tests and retyping ------------------------------------------------- */
bool immediateFitsOperation(int64_t value, const ILNode* operation, const ILNode* operand);
bool displacementFits(int64_t displacement, int32_t size);
bool displacementFits4(int64_t displacement, int32_t size);
bool displacementFits12(int64_t displacement, int32_t size);
bool gbrDisplacementFits(int64_t displacement, int32_t size);
/* The global-register field of a symbol mapped to (register number,
 * identifier); false for a field value that names no callee-saved register. */
bool globalRegisterOfField(int32_t field, int32_t* reg_no, int32_t* identifier);
bool globalRegisterOfVariable(const ILNode* leaf, int32_t* reg_no, int32_t* identifier);
bool isStackPointerUpdate(const ILNode* stmt);
void widenOperationType(ILNode* expression);
void moveImmediateSecond(ILNode* expression);
RA_CallListCell* addCallListEntry(RA_CallListCell* list, ILNode* node, int32_t position);

/* --- Relations and live-range division ------------------------------------------- */
struct RA_PointCell {
    int32_t ppoint;
    RA_PointCell* next;
};
struct RA_BoundVar {
    int32_t other;
    int32_t kind; /* 1 SIMPLE_ASSIGN, 2 EXP_ASSIGN */
    RA_PointCell* points;
    RA_BoundVar* next;
};
struct RA_DividedVar {
    int32_t key;
    int32_t location;
    struct Member {
        int32_t var_no;
        Member* next;
    }* members;
    RA_DividedVar* next;
};
void RA_AddBoundVar(int32_t a, int32_t b, int32_t ppoint, int32_t kind);
/* Drops the indexes of long bound lists (with the variable table). */
void RA_ClearBoundIndexes(void);
void RA_AddPairVar(int32_t a, int32_t b, int32_t ppoint);
void RA_MoveRelations(int32_t from, int32_t to, int32_t ppoint, bool from_here_on, bool bound);
struct RA_RefCell {
    RA_Reference* ref;
    RA_RefCell* next;
};
void RA_DivideBeforeAllocation(void);
/* One variable that found no register, at the gaps between its references
 * longer than lopt,divide_var_threshold_after_allocate. */
void RA_DivideAfterAllocation(int32_t var_no);
void RA_RebuildLiveRange(RA_RangeList* ranges, RA_VarLayer* record);
/* One variable that found no register, one piece per block where it is busy. */
void RA_DivideByBlocks(int32_t var_no);
/* Cuts a global variable into one piece per block that refers to it. */
void RA_DivideVariableAtBlocks(int32_t var_no);
void RA_SplitConstantByLoop(int32_t var_no);
int32_t RA_NewVariableFromRefs(int32_t var_no, RA_RefCell* list, int32_t own_layer = -1);
void RA_UnlinkRef(int32_t var_no, RA_VarLayer* layer_record, RA_Reference* ref);
/* Takes the variable's dummy references (the load and store points that
 * motion placed for it) out of its references; true when there were any, and
 * then the caller computes the variable's data flow and live range again. */
bool RA_DropDummyRefs(int32_t var_no);
RA_RefCell* RA_AddRefToWorkList(RA_RefCell* list, RA_Reference* ref, MemSection* section);
int32_t RA_SplitVariableAt(int32_t var_no, RA_RangeList* cell, RA_Reference* n);
void RA_NextVarRef(RA_RangeList** cell, RA_Reference** ref);
RA_DividedVar* RA_AddToDividedGroup(RA_DividedVar* list, int32_t key, int32_t piece);
int32_t RA_DividedLocationOf(int32_t key, int32_t var_no);
void RA_SetDividedLocation(int32_t key, int32_t var_no, int32_t location);

/* --- Variable registration after the walk ----------------------------------------- */
void RA_SetUpLayerVariables(void);
void RA_MarkCallCrossing(bool recursive);
void RA_MarkReturnedValues(const ILNode* ret);
bool RA_TempHasRequiredReg(const ILNode* leaf);
/* The operand of the statement's operation whose value dies there (its only
 * block's last reference), with its place (1 to 3): the destination may take
 * its register. */
bool RA_LastUseOperand(const ILNode* stmt, int32_t* which, ILNode** node);

/* Operand i of a node of shape unary to ternary; null past its operands. */
inline ILNode* RA_Operand(const ILNode* n, int i)
{
    const int32_t shape = n ? IL_Shape(n) : 0;
    const int count = shape == IL_SHAPE_UNARY ? 1 : shape == IL_SHAPE_BINARY ? 2 : shape == IL_SHAPE_TERNARY ? 3 : 0;
    return i <= count ? IL_Op(n, i) : nullptr;
}

inline uint32_t RA_RefKindOf(const RA_Reference* r) { return r->kind_and_attr & 0xFFFu; }
inline uint32_t RA_RefAttrOf(const RA_Reference* r) { return r->kind_and_attr >> 12; }
inline void RA_SetRefAttr(RA_Reference* r, uint32_t bits) { r->kind_and_attr |= (bits & 0x3FFFFu) << 12; }
inline uint32_t RA_VarKindOf(const RA_Variable& v) { return (v.type_and_kind >> 5) & 0xFFFu; }
inline uint32_t RA_VarTypeOfVar(const RA_Variable& v) { return v.type_and_kind & 0x1Fu; }

#endif
