/*
 * Slide-register allocation of a pipelined loop: the load-removal records
 * the allocation reads, the register objects of its interference graph, the
 * stage pieces and their conflicts, the colouring and the register map the
 * block construction reads.  A colour is a position in the sliding window;
 * a value at colour c in stage s is at c - k * pitch in stage s + k.
 */
#ifndef BORVELKX_KXLOPT_SWPL_MODULO_SWPL_PVP_H
#define BORVELKX_KXLOPT_SWPL_MODULO_SWPL_PVP_H

#include <cstdint>
#include <cstdio>

struct BAG;
struct BBlock;
struct DAG;
struct DAGNode;
struct ILNode;
struct Object;
struct Schedule;
struct Vector;
struct PVPRegAllocMap;

/* ---- load removal ---- */

struct LoadTargetInfo {
    ILNode* Var;
    int64_t Offset;
    int32_t Index;
};

struct LoadInfo {
    ILNode* Stmt;
    ILNode* Dest1;
    ILNode* Dest2;
    ILNode* Base;
    ILNode* Disp;
    ILNode* MemRef;
    int64_t Offset;
    DAGNode* Node;
};

enum : uint32_t { LRI_REMOVABLE = 1u, LRI_UPDATE = 2u };

struct LoadRemovalInfo {
    Object* Key;
    BAG* Loads;
    BAG* Targets;
    int64_t Min;
    int64_t Max;
    ILNode* LastLoad;
    ILNode* IncNode;
    int64_t Inc;
    BAG* Coalesced;
    int32_t Stage;
    uint32_t Flags;
};

struct LoadRemovalInfoSet {
    BAG* infos;
};

struct CoalescedLoadInfo {
    LoadRemovalInfo* Info;
    int32_t Index; /* of its first target */
    int64_t Offset;
    ILNode* Pair;
    DAGNode* Node;
    uint32_t Flags; /* bit 0: a 16-byte load */
};

/* A dependence edge waiting to be added. */
struct EdgeInfo {
    DAGNode* From;
    DAGNode* To;
    int32_t Latency;
    int32_t Distance;
    uint32_t Kind;
};

CoalescedLoadInfo* CoalescedLoadInfo_Create(LoadRemovalInfo* info, int32_t index, int64_t offset);
EdgeInfo* EdgeInfo_Create(DAGNode* from, DAGNode* to, int32_t latency, int32_t distance, uint32_t kind);
void EdgeInfo_Delete(EdgeInfo* e);
int32_t LoadRemoval_IsRemovedNode(const DAGNode* node, BAG* loads);
/* One coalesced load at displacement D for the targets of index X (I: the
 * increment the load carries, or none), 8 or 16 bytes wide. */
CoalescedLoadInfo* LoadRemoval_MakeCoalescedLoad(DAG* dag, LoadRemovalInfo* info, int64_t D, int32_t X, const int64_t* I,
                                                 int32_t size);
BAG* LoadRemoval_Coalesce(DAG* dag, LoadRemovalInfo* info);
void LoadRemoval_FinalizePairs(LoadRemovalInfoSet* set);

LoadRemovalInfoSet* LoadRemovalInfoSet_Create(void);
LoadRemovalInfo* LoadRemovalInfo_Create(Object* key);
LoadTargetInfo* LoadTargetInfo_Create(ILNode* var, int64_t offset);
/* Targets, bounds, indices and the removable flag of an info whose loads
 * and increment are known. */
void LoadRemoval_BuildTargets(LoadRemovalInfo* info);
void LoadRemoval_SetRemovable(LoadRemovalInfo* info);

/* ---- register objects ---- */

constexpr int32_t PVP_NEG_INF = INT32_MIN;
constexpr int32_t PVP_POS_INF = INT32_MAX;

struct PVPLiveRange {
    int32_t from;
    int32_t to;
};

struct LoadTargetSlot {
    Object* variable;
    int32_t distance;
};

struct LoadTargetInfoSet {
    int32_t refs;
    int32_t maxDistance;
    int32_t increment;
    int32_t regsPerIteration;
    BAG* targets; /* LoadTargetSlot */
};

struct RegConstraint {
    char kind; /* 'E', 'O', '=' */
    ILNode* a;
    ILNode* b;
    DAGNode* node;
    int32_t slotTime;
};

enum : uint32_t { RO_GLOBAL = 1u, RO_DOUBLE = 2u, RO_LIVE_IN = 4u, RO_LIVE_OUT = 8u };
enum : uint32_t { RO_CARRIED_IN = 2u, RO_CARRIED_OUT = 4u, RO_EXCLUDED = 32u, RO_MEMORY_ONLY = 64u };

struct RegObject {
    int32_t serial;
    Object* variable;
    void* constant;
    LoadTargetInfoSet* targets;
    BAG* ranges;
    BAG* slideGroup;
    BAG* nodes;
    DAGNode* lastUse;
    DAGNode* currentDef;
    int32_t lastUseTime;
    int32_t stage;
    int32_t degree;
    Vector* conflicts;
    int32_t interferenceIndex;
    int32_t priority;
    int32_t color;
    uint32_t flagsA;
    int32_t usedInStage;
    uint32_t flagsB;
    BAG* constraints;
    BAG* liveInUses;
};

struct InterferenceGraph {
    BAG* objects;
    BAG* constants;
    BAG* constraints;
};

InterferenceGraph* InterferenceGraph_Create(void);
void InterferenceGraph_Delete(InterferenceGraph* g);
/* A register object of a variable (or a constant), global and double as
 * given, with its own empty load-target set. */
RegObject* RegObject_Create(Object* variable, void* constant, int32_t global, int32_t isDouble);
void RegObject_Delete(RegObject* o);
/* A range from slot time s to slot time e, in half-slot units. */
void RegObject_AddRange(RegObject* o, int32_t s, int32_t e);
int32_t PVPAlloc_IsEligible(const RegObject* o);

int32_t PVPAlloc_SlidePitch(BAG* preloads, LoadRemovalInfoSet* R);
int32_t PVPAlloc_AllocateRegisters(Schedule* s, DAG* dag, BAG* preloads, int32_t L, void* unused, PVPRegAllocMap* map,
                                   LoadRemovalInfoSet* R);
/* Whether the window can hold latency L at pitch P and II (period 8 * II). */
int32_t PVPAlloc_LatencyFits(int32_t P, int32_t L, int32_t II);
InterferenceGraph* PVPAlloc_BuildInterferenceGraph(Schedule* s, DAG* dag, int32_t Q, LoadRemovalInfoSet* R);
void PVPAlloc_SplitLiveRanges(InterferenceGraph* g, int32_t Q, int32_t stages);
void PVPAlloc_ComputeInterference(InterferenceGraph* g, int32_t lo, int32_t hi);
void PVPAlloc_ComputePriorities(InterferenceGraph* g, int32_t Q);
int32_t PVPAlloc_AssignColors(InterferenceGraph* g, int32_t P);
int32_t PVPAlloc_AssignColors(InterferenceGraph* g, int32_t P, int32_t II);
int32_t PVPAlloc_AssignColorGroup(RegObject* o, int32_t c, int32_t P, RegObject* partner);
/* The same, adding the object and its slide group to the collector when it took the colours. */
int32_t PVPAlloc_AssignColorGroup(RegObject* o, int32_t c, int32_t P, RegObject* partner, BAG* collector);
/* 0 when the object was coloured strictly: with the colour that colours the most objects through its constraints. */
int32_t PVPAlloc_AssignColorsStrictly(RegObject* o, int32_t P, int32_t II, BAG* objects);
void PVPAlloc_DumpRegAssignments(FILE* f, InterferenceGraph* g, int32_t P, int32_t L, int32_t II);
int32_t PVPAlloc_CountUsedColors(BAG* objects);
void PVPAlloc_DumpGraph(FILE* f, InterferenceGraph* g);

Object* Swpl_LoadRemovalRepresentative(Object* v, LoadRemovalInfoSet* R, int32_t* distance, int32_t* increment);
int32_t Swpl_IsLoadRemovalTarget(const ILNode* leaf, LoadRemovalInfoSet* R);
int32_t Swpl_IsTargetWithinIncrement(const ILNode* leaf, LoadRemovalInfoSet* R);

/* ---- the register map ---- */

struct RegMap {
    int32_t color;
};

struct RegObjectInfo {
    Object* variable;
    Vector* maps;
    BAG* liveIn;
    uint32_t flags;
};

struct PVPRegAllocMap {
    int32_t pitch;
    BAG* infos;
    BAG* variables;
    LoadRemovalInfoSet* loadRemoval;
    uint32_t flags;
};

int32_t PVPRegAllocMap_GetPitch(const PVPRegAllocMap* m);
int32_t PVPRegAllocMap_HasSlideObjects(const PVPRegAllocMap* m);
int32_t PVPRegAllocMap_IsSlideVariable(const ILNode* leaf, const PVPRegAllocMap* m);
void PVPAlloc_BuildRegAllocMap(PVPRegAllocMap* m, InterferenceGraph* g, int32_t P, LoadRemovalInfoSet* R);
/* Records variable v at (stage, colour) in the map, as the allocation does. */
void PVPAlloc_MapVariable(PVPRegAllocMap* m, Object* v, int32_t stage, int32_t color, int32_t global, BAG* liveIn);
void PVPAlloc_SetColorForVariable(ILNode* leaf, PVPRegAllocMap* m, int32_t stage, int32_t position, DAGNode* node);
void PVPRegAllocMap_Dump(PVPRegAllocMap* m);

/* ---- statistics ---- */

struct PVPAllocCounts {
    int32_t var, splitVar, reg, pitch, latency, qld, qst, mpy, fsel, psel;
};
extern PVPAllocCounts PVPAlloc_LoopCounts;
void PVPAlloc_ResetPartitionStatistics(void);
void PVPAlloc_AccumulateStatistics(void);
void PVPAlloc_DumpInfo(FILE* f);

#endif
