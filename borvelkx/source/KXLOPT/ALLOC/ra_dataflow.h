/*
 * The allocator's own data flow over its records: per-block sets over a chunk
 * of variables, the live ranges and reference marks made from them, and the
 * single-variable recomputations that physical allocation runs after it has
 * changed a variable.  Also the small accessors of the packed record words
 * that every allocation phase reads.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_DATAFLOW_H
#define BORVELKX_KXLOPT_ALLOC_RA_DATAFLOW_H

#include <cstdint>

#include "KXLOPT/ALLOC/ra_records.h"

struct RA_RefCell;

/* Reference attributes (the RefAttr field). */
enum : uint32_t {
    RA_ATTR_START = 0x1, RA_ATTR_END = 0x2, RA_ATTR_LOAD = 0x4, RA_ATTR_STORE = 0x8, RA_ATTR_RESTORE = 0x10,
    RA_ATTR_SAVE = 0x20, RA_ATTR_CALL_DUMMY = 0x200, RA_ATTR_EXTEND = 0x400, RA_ATTR_GROUPED = 0x800, RA_ATTR_VISITED = 0x1000,
    RA_ATTR_EXTEND_MOVED = 0x4000,
    /* one side of a copy between packed members; one side of a store of a value into one */
    RA_ATTR_PACKED_COPY = 0x10000, RA_ATTR_PACKED_VALUE = 0x20000
};
/* Variable attributes (VarAttr). */
enum : uint32_t {
    RA_VA_LOAD_AT_ENTRY = 0x1, RA_VA_STORE_AT_EXIT = 0x2, RA_VA_RELOAD_AFTER_CALL = 0x4,
    RA_VA_STORE_BEFORE_CALL = 0x8, RA_VA_RESTORE_AFTER_CALL = 0x10, RA_VA_SAVE_BEFORE_CALL = 0x20,
    RA_VA_DECIDED = 0x40, RA_VA_PARAMETER = 0x80, RA_VA_ALIASED = 0x100, RA_VA_DIVIDED = 0x200,
    RA_VA_RUNTIME_CALL = 0x2000, RA_VA_NO_REGISTER = 0x40000
};
/* Kind-word bits of a variable. */
enum : uint32_t {
    RA_KW_STORAGE = 0x20, RA_KW_CONSTANT = 0x40, RA_KW_MEMORY = 0x80, RA_KW_FURTHER = 0x100,
    RA_KW_HARD_REGISTER = 0x200, RA_KW_ADDRESS_TARGET = 0x400, RA_KW_NOT_ALLOCATED = 0x800
};

inline uint32_t raRefKind(const RA_Reference* r) { return r->kind_and_attr & 0xFFFu; }
inline uint32_t raRefAttr(const RA_Reference* r) { return (r->kind_and_attr >> 12) & 0x3FFFFu; }
inline bool raRefHas(const RA_Reference* r, uint32_t attr) { return (raRefAttr(r) & attr) != 0; }
inline void raRefSet(RA_Reference* r, uint32_t attr) { r->kind_and_attr |= (attr & 0x3FFFFu) << 12; }
inline void raRefClear(RA_Reference* r, uint32_t attr) { r->kind_and_attr &= ~((attr & 0x3FFFFu) << 12); }
inline bool raRefIsDummy(const RA_Reference* r) { return (raRefKind(r) & 1u) != 0; }
/* A use that loads its register counts as a definition. */
inline bool raRefIsUse(const RA_Reference* r) { return (raRefKind(r) & 2u) && !raRefHas(r, RA_ATTR_LOAD); }
inline bool raRefIsDef(const RA_Reference* r) { return (raRefKind(r) & 4u) != 0; }
inline int32_t raVarType(const RA_Variable& v)
{
    const int32_t t = (int32_t)(v.type_and_kind & 0x1Fu);
    return t & 0x10 ? t - 0x20 : t;
}
inline uint32_t raVarKind(const RA_Variable& v) { return (v.type_and_kind >> 5) & 0xFFFu; }
inline RA_PPoint* raPointsOfBlock(int32_t bb) { return RA_LayerTable[RA_BBlockTable[bb].layer_no].ppoints; }
inline uint32_t raPointKind(const RA_PPoint& p) { return p.kind_and_type & 0xFFFu; }

void DataFlow(void);
void RecomputeVariableDataFlow(int32_t var_no);
int32_t FindFirstCall(int32_t layer, int32_t point);
bool CallTouchesVar(int32_t layer, int32_t from, int32_t to, int32_t var_no, int32_t selector);
bool AliasDefInRange(int32_t var_no, int32_t from, int32_t to);
bool AliasRefInRange(int32_t var_no, int32_t from, int32_t to);
bool AliasDefInBlock(int32_t var_no, int32_t block);

void BuildVarLiveRange(int32_t var_no);
/* The variable's live range over the blocks of one layer, in its points,
 * into a record of that layer (the record of a value of several layers
 * holds the points of each in one set). */
void BuildVarLiveRangeInLayer(int32_t var_no, RA_VarLayer* into);
void MarkCrossedCalls(int32_t layer, int32_t var_no, int32_t from, int32_t to);
void MarkLoadRestore(int32_t var_no);
void MarkStoreSave(int32_t var_no);
bool CallClobbersVar(int32_t layer, int32_t from, int32_t to, int32_t var_no, int32_t mode);
void FindCallRange(int32_t layer, int32_t from, int32_t to, int32_t* first, int32_t* last);
void RecomputeVariableLiveRange(int32_t var_no, int32_t mode);
RA_Reference* FirstDefInSpan(const RA_RangeList* span);
void ResetVariableLiveRange(int32_t var_no);
void CreateDataFlowSections(void);

/* Live-range division (lopt,liverange_divide): the pieces of a variable that
 * its live range does not connect become variables of their own. */
void DivideLiveRanges(void);

/* Alias points (lopt,allocate_alias_var): the program points at which an
 * aliased variable of the chunk may be read or written through its aliases. */
void BuildAliasPoints(int32_t first, int32_t last);
void BuildAliasKill(int32_t first, int32_t last);
void ClearAliasPoints(void);
struct Object;
void MarkAliasPoints(int32_t var_no, Object* object, bool through_alias);
int32_t FindPointOfStatement(int32_t first, int32_t last, const struct ILNode* stmt);

/* The runtime-routine register analysis of a variable that has just got a
 * caller-saved register (lopt,recalc_liverange_when_allocate_caller_reg). */
void RecomputeRuntimeCallMarks(int32_t var_no, RA_VarLayer* record, int32_t reg_no, uint16_t kind, int32_t flag);
bool RuntimeCallClobbersRegister(int32_t layer, int32_t from, int32_t to, int32_t var_no, int32_t reg_no);
/* The row of a runtime routine: whether it changes R0, R1, R2 and DR0; 0 when
 * the routine is not in the table. */
int32_t RA_RuntimeRoutineRow(const char* name, bool* r0, bool* r1, bool* r2, bool* dr0);
/* The call dependence of one variable, as bit 0 of every call's sets. */
void RA_SingleVariableCallDependence(int32_t var_no);
void RecomputeDividedVars(int32_t first, int32_t last);
bool IsNotWorthDividing(const RA_VarLayer* record);
RA_RefCell* GroupByReach(RA_Reference* first, RA_VarLayer* record);
RA_RefCell* GroupByRange(RA_Reference* first, RA_VarLayer* record);
bool LiveSetCovers(const RA_LiveSet* live, int32_t from, int32_t to);
bool RangeCovered(int32_t a, int32_t b, const RA_LiveSet* live);
bool ConnectedAcrossBlocks(int32_t b1, int32_t p1, int32_t b2, int32_t p2, const RA_LiveSet* live);
bool ReachThroughLive(int32_t from, int32_t to, const RA_LiveSet* live);
int32_t CountRangeGroups(RA_LiveRangeCell* list, int32_t layer);
int32_t RangeGroupOf(const RA_LiveRangeCell* list, int32_t point);
void DeleteDataFlowSections(void);

/* The chunk that the last DataFlow processed. */
extern int32_t RA_ChunkBase, RA_ChunkLast;

#endif
