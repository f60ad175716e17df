/*
 * The inliner's call graph: one entry per function of the units in memory,
 * one node per function reached from the seeds, one edge per call of a known
 * function, and the candidate list of the edges that may be inlined.  The
 * inliner takes the most profitable candidate, expands it, brings the graph up
 * to date and goes on while the budget of statements lasts.
 */
#ifndef BORVELKX_MILINLINE_INLINE_GRAPH_H
#define BORVELKX_MILINLINE_INLINE_GRAPH_H

#include <cstdint>

#include "MEM/mem_mgr.h"
#include "MilInline/inline_main.h"

struct FunctionRecord;
struct CallGraphNode;
struct CallGraphEdge;
struct ILNode;
struct HashTable;

struct FuncListEntry {
    FuncListEntry* next;
    FuncListEntry* prev;
    FunctionRecord* function;
    InlineUnit* unit;
    CallGraphNode* node;
    HashTable* local_map_cache; /* inlined callee entry -> its local-symbol map */
    float count;
    uint32_t flags;
};
enum : uint32_t { FLE_VISITED = 1u << 0, FLE_ADDRESS_IS_TAKEN = 1u << 1 };

struct FuncList {
    FuncListEntry* first;
    FuncListEntry* last;
    HashTable* extern_names;
    int32_t count;
};

struct CallGraph {
    CallGraphNode* first;
    CallGraphNode* last;
    HashTable* extern_names;
};

struct CallGraphNode {
    CallGraphEdge* first_out;
    CallGraphEdge* last_out;
    CallGraphEdge* first_in;
    CallGraphEdge* last_in;
    CallGraphNode* next;
    CallGraphNode* prev;
    FuncListEntry* entry;
    CallGraph* graph;
    int32_t statements;
    double pragma_limit;
    int32_t reference_points;
    float count;
    uint32_t flags;
};
enum : uint32_t {
    CGN_HAS_UNKNOWN_CALLEE = 1u << 0,
    CGN_HAS_LIB_CALL = 1u << 1,
    CGN_DELETED = 1u << 2,
    CGN_HAS_REF_TO_STATIC_VARIABLE = 1u << 3
};

struct CallGraphEdge {
    CallGraphNode* caller;
    CallGraphNode* callee;
    CallGraphEdge* next_out;
    CallGraphEdge* prev_out;
    CallGraphEdge* next_in;
    CallGraphEdge* prev_in;
    CallGraphEdge* next_candidate;
    CallGraphEdge* prev_candidate;
    ILNode* call;
    float count;
    double profit;
    int32_t depth;
    uint32_t flags;
};
enum : uint32_t { CGE_INLINABLE = 1u << 0, CGE_FORCED = 1u << 1 };

/* The candidate list: new candidates are pushed at its front. */
struct CandidateList {
    CallGraphEdge* first;
};

extern MemSection* Inline_MemSection;
/* The function list of the inlining under way. */
extern FuncList* Inline_Functions;

void Inline_InlineCalls(InlineUnitList& units, InlineUnit* target);
/* Only the deletion of the functions that nothing calls or refers to. */
void Inline_DeleteUnreferencedOnly(InlineUnitList& units, InlineUnit* target);
bool Inline_IsStaticFunc(const FunctionRecord* f);
bool Inline_IsDeletableFunc(const FuncListEntry* entry);
bool Inline_CalleeDeletedByEdge(const CallGraphEdge* edge);
bool Inline_CalleeUnreferenced(const CallGraphNode* node);
const char* Inline_FuncName(const CallGraphNode* node);
const char* Inline_ReasonText(int reason);
bool Inline_IsInlinable(CallGraphEdge* edge, int* reason);
bool Inline_WithinLimits(CallGraphEdge* edge, int* reason);
double Inline_Profit(const CallGraphEdge* edge);
/* The callee keeps the count of its other calls after one was inlined: its
 * count, its blocks' and its calls' counts fall by the inlined call's share. */
void Inline_ReduceCalleeCounts(CallGraphEdge* edge);
void Inline_DeleteFunction(FuncListEntry* entry);
/* Closes up the numbers behind a deleted function: the unit's function
 * records, the symbols they own and the node and block section tables. */
void Inline_RenumberAfterDeletion(FunctionRecord* f);
/* The i-th parameter of a function in declaration order (the order of the
 * call's arguments), the defined symbol of a DEFINED one; none past the end. */
struct DictSymbol* Inline_ParamAt(const FunctionRecord* f, int32_t i);

/* Expansion of one edge (MilInline/expand_il): returns the call-site map
 * (callee CALL node -> its copy), or none when the callee calls nothing. */
HashTable* Inline_ExpandEdge(CallGraphEdge* edge, int32_t count);
/* Can every record the callee's body refers to be carried into the caller's
 * unit (MilInline/merge_units)?  The caller's unit must be current. */
bool Inline_CanMergeAcrossUnits(const CallGraphEdge* edge);
/* The records of the callee's unit that its body refers to, found in or
 * copied into the caller's unit, registered in the dictionary map. */
void Inline_MergeOtherUnit(CallGraphEdge* edge, HashTable* map);
/* After the callee's locals are mapped: an aggregate literal of the callee's
 * unit that belongs to a symbol (a local's initial value), copied into the
 * caller's unit, belongs to that symbol's copy. */
void Inline_TieLiteralsToSymbols(CallGraphEdge* edge, HashTable* map);
/* The expected size of a dictionary map from the unit's records. */
int32_t Inline_UnitMapSize(const InlineUnit* unit);
/* The dictionary merge (MilInline/merge_dict): callee-side symbol -> caller's. */
HashTable* Inline_MergeDictionary(CallGraphEdge* edge, MemSection* section);
/* The expression as it is assigned to the target: under a conversion when
 * their types differ. */
ILNode* Inline_ConvertNodeType(ILNode* expression, ILNode* target);
bool Inline_HasSideEffect(const ILNode* expression);

#endif
