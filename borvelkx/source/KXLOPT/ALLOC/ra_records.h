/*
 * The register allocator's own picture of a scope: numbered layers, loops,
 * blocks, program points, calls and variables, the references of variables at
 * program points, and the live ranges.  Every record lives in a named memory
 * section of the allocation pass (the variable table alone in one of two
 * alternating work sections) and is addressed by number; five hash maps take
 * an IR object to its record number.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_RECORDS_H
#define BORVELKX_KXLOPT_ALLOC_RA_RECORDS_H

#include <cstdint>

#include "BackMain/bit_set.h"
#include "Dict/attr_mgr.h"
#include "KXLOPT/ALLOC/ra_live_set.h"
#include "MEM/mem_mgr.h"

struct BBlock;
struct ILNode;
struct Loop;
struct RA_Reference;
struct RA_LiveRangeCell;

/* The layer tree node that BuildLayer makes. */
struct RA_Layer {
    RA_Layer* first_child;
    RA_Layer* next_sibling;
    RA_Layer* parent;
    int32_t kind; /* 0 loop layer, 1 non-loop layer, 2 the single layer */
    struct RA_LayerBlockCell {
        RA_LayerBlockCell* next;
        BBlock* block;
    }* blocks;
};

struct RA_PPoint;
struct RA_PreferredReg {
    int32_t reg_no;
    uint32_t type_and_weight; /* register type bits 0-15, weight bits 16-19 */
    int32_t ppoint;
    RA_PreferredReg* next;
};

struct RA_LayerInfo {
    RA_Layer* layer;
    int32_t last_ppoint;
    RA_PPoint* ppoints;
    RA_PreferredReg* preferred;
    void* inter_layer_spills;
    /* kept by RA_AddLayerPreferredReg: the last cell of preferred, the first
     * cell of the run of its last point, and whether the cells' points have
     * ever come out of order */
    RA_PreferredReg *preferred_tail, *preferred_run;
    int32_t preferred_unordered;
};

struct RA_Loop {
    Loop* loop;
    BitSet* sets[2];
    uint32_t flags;
};

enum : uint32_t { RA_BB_FUNC_CALL_EXIT = 1u << 0 };

struct RA_BBlock {
    int32_t layer_no;
    int32_t loop_no;
    BBlock* block;
    int32_t first_ppoint, last_ppoint;
    BitSet *BaseUse, *BaseLoadIn;
    BitSet *DefSet, *UseSet, *LiveLoc, *LiveOut, *ReachLoc, *ReachIn, *CallSet;
    BitSet *LoadLoc, *StoreLoc, *RestoreLoc, *SaveLoc, *LoadIn, *StoreOut, *RestoreIn, *SaveOut, *Extra;
    uint32_t flags;
    /* referenced here or on some path after; defined through an alias here */
    BitSet *RefLater, *AliasKill;
};

/* Program-point kinds and node types. */
enum : uint32_t {
    RA_PP_ORDINARY = 1, RA_PP_FROM_LOAD = 2, RA_PP_ALIAS = 4, RA_PP_CALL = 8, RA_PP_MILLICODE = 16,
    RA_PP_TWO_OPERAND = 0x80, RA_PP_FMAC = 0x100, RA_PP_MAC = 0x200, RA_PP_COPY = 0x400
};
enum : uint32_t { RA_NODE_TYPE_NONE = 256 };

struct RA_PPoint {
    int32_t block_no;
    uint32_t kind_and_type; /* kind bits 0-11, node type bits 12-23 */
    ILNode* spill_anchor;
    RA_Reference* first_ref;
    RA_Reference* last_ref;
    int32_t call_no;
    BitSet *AliasDef, *AliasUse;
    ILNode* stmt;
};

/* Reference kinds. */
enum : uint32_t {
    RA_REF_USE = 2, RA_REF_DUMMY_USE = 3, RA_REF_DEF = 4, RA_REF_DUMMY_DEF = 5, RA_REF_DEF_USE = 6
};

struct RA_Reference {
    int32_t block_no, ppoint_no;
    uint32_t kind_and_attr; /* RefKind bits 0-11, RefAttr bits 12-29 */
    ILNode* node;
    int32_t var_no;
    int32_t partner_var;
    RA_Reference *prev_of_var, *next_of_var;
    RA_Reference *prev_at_point, *next_at_point;
    uint32_t dsp_mask;
};

struct RA_Call {
    int32_t layer_no, ppoint_no;
    Loop* loop;
    ILNode* call;
    int32_t words[2];
    BitSet* CrossLiveRange;
    void* dummy_refs;
    BitSet* DependenceVars;
    BitSet* UseSet;
};

struct RA_RangeList {
    int32_t block_no;
    RA_Reference* head_in_block;
    RA_Reference* tail_in_block;
    RA_RangeList* next;
};

/* A variable's record in one layer, made at its first reference there:
 * its references in the layer, its live range over the layer's points and
 * the place it takes in the layer. */
struct RA_VarLayer {
    int32_t layer_no;
    RA_Reference *first_ref, *last_ref;
    int32_t reg_no;
    uint16_t reg_type;
    RA_LiveSet* live_bits;
    RA_LiveRangeCell* live_list;
    uint32_t var_attr;
    RA_PreferredReg* preferred;
    RA_VarLayer* next_layer; /* the variable's record made after this one */
};

struct RA_LiveRangeCell {
    int32_t from, to;
    int32_t word;
    uint16_t field_a, field_b;
    RA_LiveRangeCell* next;
};

enum : uint32_t { RA_DSP_ANY = 0xFFFFFF };

struct RA_Variable {
    uint8_t ByteSize;
    uint32_t type_and_kind; /* VarType bits 0-4, VarKind bits 5-16 */
    uint32_t VarAttr;
    RA_Reference* first_ref;
    uint32_t parent_word;
    RA_RangeList* ranges;
    double callee_profit, caller_profit;
    void* bound_vars;
    void* pair_vars;
    TypePair type;
    ILNode* leaf;
    /* the record of the layer being processed or last processed; every
     * reader of "the variable's record" goes through current_layer() */
    RA_VarLayer* CurrentLayer;
    intptr_t value;
    int32_t value_detail;
    int32_t divided_key;
    uint32_t dsp_mask;
    RA_VarLayer* layers; /* every record of the variable, in order of making */

    RA_VarLayer* current_layer() const { return CurrentLayer; }
};

/* Numbered tables: array, last number in use (-1 empty), capacity. */
template <class T> struct RA_Table {
    T* array = nullptr;
    int32_t last = -1;
    int32_t capacity = 0;
    void clear()
    {
        array = nullptr;
        last = -1;
        capacity = 0;
    }
    T& operator[](int32_t i) const { return array[i]; }
};

extern RA_Table<RA_LayerInfo> RA_LayerTable;
extern RA_Table<RA_Loop> RA_LoopTable;
extern RA_Table<RA_BBlock> RA_BBlockTable;
extern RA_Table<RA_PPoint> RA_PPointTable;
extern RA_Table<RA_Call> RA_CallTable;
extern RA_Table<RA_Variable> RA_VariableTable;
struct RA_CommonBase;
extern RA_Table<RA_CommonBase> RA_CommonBaseTable;
extern int32_t RA_CurrentLayerNo, RA_CurrentBBlockNo, RA_CurrentPPointNo;
/* Increments of the tables, computed from the function before the walk. */
extern int32_t RA_LoopIncrement, RA_BBlockIncrement, RA_PPointIncrement, RA_CallIncrement;

/* Grows a table by increment records, or to twice its capacity when that is
 * more, in the section, copying records 0 .. last. */
void* RA_GrowTable(void* array, int32_t last, int32_t* capacity, int32_t increment, int32_t record_size,
                   MemSection* section);

/* Empties every table and map of a pass. */
void RA_ClearTablesAndMaps(void);

void RA_NewLayer(RA_Layer* layer);
int32_t RA_LayerNoOf(const RA_Layer* layer);
int32_t RA_NewLoop(Loop* loop);
int32_t RA_LoopNoOf(const Loop* loop);
int32_t RA_MaxLoopNo(const Loop* loop, int32_t lower_bound);
int32_t RA_NewBBlock(BBlock* block);
int32_t RA_BBlockNoOf(const BBlock* block);
void RA_FinishLayer(void);
void RA_StartLayerPPoints(void);
int32_t RA_NewVariableRecord(void);
/* A new record of the variable in the layer, which becomes its current one
 * (the records made before it stay in its list). */
/* A record of a layer with no register yet, in no variable's list. */
RA_VarLayer* RA_NewLayerRecord(int32_t layer_no);
RA_VarLayer* RA_NewLayerVariable(int32_t layer_no, int32_t var_no);
/* The variable's record in the layer (the last made there), or none. */
RA_VarLayer* RA_VarLayerOf(int32_t var_no, int32_t layer_no);
/* Makes each variable's record in the layer its current one; a variable
 * with no record there keeps the record it had. */
void RA_EnterLayer(int32_t layer_no);
/* Makes the records of the variable one: the references of its later
 * records follow those of its first, in layer order, and their preferred
 * registers join its list (allocation that gives the variable one place
 * over the whole function reads it so). */
void RA_JoinLayerRecords(int32_t var_no);
RA_RangeList* RA_RangeOf(RA_Variable* variable, int32_t block_no, bool create);
/* Every change of a range list other than RA_RangeOf's new range at the
 * end (a range taken out, a list cut or shared) calls this. */
void RA_NoteRangeListsEdited(void);
RA_RangeList* RA_BlockRangeOfVariable(int32_t block_no, const RA_Variable* variable);
RA_PreferredReg* RA_AddPreferredReg(RA_PreferredReg* list, int32_t reg_no, uint16_t type, uint32_t weight,
                                    int32_t ppoint);
/* RA_AddPreferredReg on the layer's own list, which takes a cell per bound
 * register of the layer's points: while the points come in order a new
 * point cannot repeat a cell, and a repeated one is sought in the run of
 * the last point alone. */
void RA_AddLayerPreferredReg(RA_LayerInfo& layer, int32_t reg_no, uint16_t type, uint32_t weight, int32_t ppoint);
bool RA_RegFitsMask(int32_t reg_no, uint32_t mask);
inline uint32_t RA_MaskAnd(uint32_t a, uint32_t b) { return a & b; }

/* The variable map: (leaf class, value key) to a variable number, -1 none. */
int32_t RA_VariableMapFind(uint32_t leaf_class, intptr_t key);
void RA_VariableMapEnter(uint32_t leaf_class, intptr_t key, int32_t var_no);

/* Live ranges, in the form lopt,live_range_represent_list chooses. */
void RA_LiveRangeAdd(RA_VarLayer* v, int32_t p);
void RA_LiveRangeAddSpan(RA_VarLayer* v, int32_t a, int32_t b);
void RA_LiveRangeClear(RA_VarLayer* v);
bool RA_LiveRangeHas(const RA_VarLayer* v, int32_t p);
void RA_LiveRangeToBitSet(RA_VarLayer* v);
void RA_ResetLiveRangePools(void);

/* Immediate sizes. */
void RA_ClearImmdMap(void);
void RA_NoteImmdSize(uint32_t low, uint32_t high, int32_t size);
int32_t RA_ImmdSizeOf(uint32_t low, uint32_t high);

/* The pair table (a PAIR destination walked outside local allocation), and the
 * combine table: the group of a dissolved COMBINE and its two member
 * statements, kept for the whole function. */
struct RA_Pair {
    ILNode* node;
    int32_t word;
};
struct RA_Combine {
    int32_t group;
    ILNode* first;
    ILNode* second;
};
extern RA_Table<RA_Pair> RA_PairTable;
extern RA_Table<RA_Combine> RA_CombineTable;
int32_t RA_NewPair(ILNode* node, int32_t word);
int32_t RA_NewCombine(int32_t group);

/* The layer tree of the current function (BuildLayer); the layer dump and
 * its counter. */
extern RA_Layer* RA_LayerRoot;
extern int32_t RA_LayerDumpCounter;
void RA_LayerTreeDump(void);

#endif
