/*
 * The model of the flow-sensitive alias level: abstract blocks of storage
 * (a variable, a parameter, the storage a call returns, what lies outside the
 * function's view), locations inside them (offset, stride, size), points-to
 * pairs between locations, and the graph of statements whose nodes carry the
 * pairs before and after their statement.
 *
 * Every record is a cell of one of twelve kinds; a set holds elements of one
 * kind in insertion order.  All records of one function belong to the model
 * made by al3_Init and go with al3_Term: nothing of it outlives the analysis
 * of the function.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL3_H
#define BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL3_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"

enum Al3CellKind : int32_t {
    AL3_SET = 0, AL3_SET_CELL = 1, AL3_GRAPH = 2, AL3_GRAPH_NODE = 3, AL3_CFG_NODE = 4, AL3_LOCATION_SET = 5,
    AL3_LOCATION_SET_EX = 6, AL3_ALIAS = 7, AL3_ABSTRACT_BLOCK = 8, AL3_INDIRECT_PAIR = 9, AL3_OBJECT = 10,
    AL3_BBLOCK = 11, AL3_CELL_KINDS = 12
};

enum Al3BlockKind : int32_t {
    AL3_GLOBAL = 0, AL3_STATIC = 1, AL3_FORMAL = 2, AL3_LOCAL = 3, AL3_HEAP = 4, AL3_VIRTUAL = 5, AL3_SPECIAL = 6
};

/* A size that is not known: the location reaches to the end of its block. */
constexpr int64_t AL3_ALL = -1;

/* The words of a location that travel with it into another block. */
struct Al3Extension {
    int32_t IsPointer = 0;
    int32_t IsRestrictPointer = 0;
    int32_t PointsToRestrict = 0;
    int32_t RestrictTarget = 0;
    int32_t VirtualCount = 0;
    int32_t ThroughVirtual = 0;
    int32_t Spare = 0;
};

struct Al3Block;
struct Al3Location;

struct Al3Set;

/* One element of a set, linked in insertion order. */
struct Al3SetCell {
    Al3Set* Set = nullptr;
    Al3SetCell* Prev = nullptr;
    Al3SetCell* Next = nullptr;
    void* Element = nullptr;
};

/* A set of elements of one cell kind, in insertion order.  A range-for walks
 * the elements; one appended during the walk is met too. */
struct Al3Set {
    int32_t ElementCount = 0;
    int32_t Type = 0;
    Al3SetCell* First = nullptr;
    Al3SetCell* Last = nullptr;
    int32_t Count() const { return ElementCount; }

    struct Iterator {
        const Al3SetCell* cell;
        void* operator*() const { return cell->Element; }
        Iterator& operator++()
        {
            cell = cell->Next;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return cell != o.cell; }
    };
    Iterator begin() const { return {First}; }
    Iterator end() const { return {nullptr}; }
};

struct Al3Location {
    Al3Block* Block = nullptr;
    int64_t Offset = 0;
    int64_t Stride = 0;
    int64_t Size = 0;
    Al3Extension Ext;
    Al3Location* VirtualTarget = nullptr;
    Object* Object_ = nullptr;
};

struct Al3LocationEx {
    Al3Location* Location = nullptr;
    int32_t Level = 0; /* -1 the address of the location, n the value after n dereferences */
    Al3Extension Ext;
    /* the value was moved by pointer arithmetic: it may be anywhere in the
     * blocks it reaches */
    bool Moved = false;
};

struct Al3Alias {
    int32_t RefCount = 1;
    Al3Location* Source = nullptr;
    Al3Location* Target = nullptr;
    int32_t Certainty = 1;
};

struct Al3Block {
    Al3Set* Vars = nullptr; /* of OBJECT */
    Al3Set* Locs = nullptr; /* of LOCATION_SET */
    int32_t Kind = AL3_LOCAL;
    int32_t NameNo = 0;
    Object* Name = nullptr;
    ILNode* AssigningStmt = nullptr;
};

struct Al3GraphNode;

struct Al3Graph {
    int32_t NodeCount = 0;
    int32_t DataType = AL3_CFG_NODE;
    Al3GraphNode* First = nullptr;
    int32_t Numbered = 0;
    Al3GraphNode* LastMade = nullptr; /* every node is on the making chain */
};

struct Al3GraphNode {
    Al3Graph* Graph = nullptr;
    Al3Set* Preds = nullptr; /* of GRAPH_NODE */
    Al3Set* Succs = nullptr; /* of GRAPH_NODE */
    void* Data = nullptr;    /* a CFG node */
    int32_t Visited = 0;
    int32_t Dfn = 0;
    Al3GraphNode* NextDfn = nullptr;
    Al3GraphNode* PrevMade = nullptr;
};

/* The no-statement marker of a CFG node. */
inline ILNode* Al3_NoStatement() { return reinterpret_cast<ILNode*>((uintptr_t)0x1234); }

struct Al3CfgNode {
    BBlock* Block = nullptr;
    int32_t Index = 0;
    Al3Set* Alias = nullptr;      /* of ALIAS: the pairs after the statement */
    Al3Set* InputAlias = nullptr; /* of ALIAS: the pairs before it */
    int32_t Processed = 0;
    int32_t Relevant = 0;
    ILNode* Stmt = nullptr;
    Al3GraphNode* GraphNode = nullptr;
};

struct Al3IndirectPair {
    Object* Indirect = nullptr;
    Al3Location* Location = nullptr;
};

/* The collections of one analysis. */
struct Al3Model {
    Al3Set* AllBlocks = nullptr;
    Al3Set* GlobalStaticBlocks = nullptr;
    Al3Set* HeapBlocks = nullptr;
    Al3Set* VirtualBlocks = nullptr;
    Al3Set* ExternalBlocks = nullptr;
    Al3Set* ExternalObjects = nullptr;
    Al3Graph* Cfg = nullptr;
    Al3Block* Special = nullptr;
    Al3Location* Unknown = nullptr;
    Al3Location* Undefined = nullptr;
    Al3Location* Null = nullptr;
};

extern Al3Model* al3_Model;

/* --- model ------------------------------------------------------------------ */
void al3_Init(void);
void al3_Report(int32_t level, const std::string& text);
FILE* al3_DumpAt(int32_t level);
void al3_Term(void);
const char* al3_CellKindName(int32_t kind);
const char* al3_BlockKindName(int32_t kind);

/* The cell pools: a zeroed cell of a kind, taken from its kind's free list
 * (refilled twenty at a time from the model's memory section), and a cell
 * given back cleared. */
void* al3_NewCell(int32_t kind);
void al3_FreeCell(int32_t kind, void* cell);
/* The cells of a kind on its free list (for tests). */
int32_t al3_FreeCellCount(int32_t kind);

Al3Set* al3_NewSet(int32_t type);
void al3_FreeSet(Al3Set* set);
Al3SetCell* al3_SetFind(const Al3Set* set, const void* element);
/* The element of the set's first cell, none for an empty set. */
void* al3_SetFirst(const Al3Set* set);
int al3_SetAdd(Al3Set* set, void* element);
void al3_SetRemove(Al3Set* set, const void* element);
Al3Set* al3_SetCopy(const Al3Set* set);
int32_t al3_SetUnion(Al3Set* to, const Al3Set* from);
void al3_SetClear(Al3Set* set);
bool al3_SetContains(const Al3Set* set, const void* element);

Al3Graph* al3_NewGraph(int32_t type);
void al3_FreeGraph(Al3Graph* graph);
Al3GraphNode* al3_NewGraphNode(void* data, Al3Graph* graph);
int al3_AddEdge(Al3GraphNode* from, Al3GraphNode* to);
void al3_NumberDepthFirst(Al3Graph* graph);

Al3CfgNode* al3_NewCfgNode(BBlock* block, int32_t index, ILNode* tree);
Al3Location* al3_NewLocation(Al3Block* block, int64_t offset, int64_t stride, int64_t size, const Al3Extension* ext,
                             Object* object);
Al3Location* al3_GetLocation(Al3Block* block, int64_t offset, int64_t stride, int64_t size, const Al3Extension* ext,
                             Object* object);
Al3LocationEx* al3_NewLocationEx(Al3Location* location, int32_t level, const Al3Extension* ext);
Al3Alias* al3_NewAlias(Al3Location* source, Al3Location* target, int32_t certainty);
Al3IndirectPair* al3_NewIndirectPair(Object* object, Al3Location* location);
Al3Block* al3_NewBlock(int32_t kind, Object* name, int32_t name_no);

Object* al3_RootObject(Object* object);
int32_t al3_InArray(const Object* object);
int32_t al3_BlockKindOfObject(const Object* root);
Al3Block* al3_BlockOfObject(Object* object);
Al3Block* al3_VirtualBlockOfObject(Object* object);
int al3_IsIndirectObject(const Object* object);
int al3_IsNullConstant(const ILNode* node);
int al3_Overlap(const Al3Location* a, const Al3Location* b);
int al3_IsExactLocation(const Al3Location* location);
bool al3_IsSpecial(const Al3Location* location);

/* --- flow-sensitive iteration (alias_level3) ---------------------------------- */
Al3Set* al3_LocationsOfObject(Object* object, Al3Set* pairs, int want_virtual);
Al3Set* al3_Targets(Al3Set* pairs, Al3Location* location, int32_t n, int create);
Al3Set* al3_Reachable(Al3Set* pairs, Al3Location* location);
void al3_AddAlias(Al3Set* pairs, Al3Location* source, Al3Location* target, int32_t certainty);
void al3_KillAlias(Al3Set* pairs, Al3Location* location);
Al3Set* al3_Evaluate(const ILNode* node, Al3Set* pairs);
void ProcessCall(Al3CfgNode* node, const ILNode* call);
void al3_ProcessReturn(Al3CfgNode* node, const ILNode* ret);
/* Builds the statement graph of the function (its entry is the first node). */
Al3Graph* al3_BuildGraph(FunctionRecord* f);
/* The passes over the graph; false when the analysis gives up. */
bool al3_Iterate(Al3Graph* graph);

/* The initializers of the function's statics, as pairs at the graph's entry. */
void al3_ApplyInitializer(DictSymbol* symbol, const ILNode* init, Al3Set* pairs);
void al3_ApplyInitializers(Al3Graph* graph, FunctionRecord* f);
/* After the aliases: the Objects of a function that may be entered again,
 * and (dflow,alias_filtering) the unaddressed automatic scalars. */
void al3_FilterAliases(void);

/* From pairs to Object aliases (alias_level3_generate.cpp).  The generated
 * relation lives from al3_BeginGeneration to al3_EndGeneration. */
enum { AL3_ALIAS_MAY = 0, AL3_ALIAS_STATIC = 1 };
void al3_BeginGeneration(void);
void al3_EndGeneration(void);
int al3_AliasAllowed(Object* a, Object* b);
void al3_MayAlias(Object* a, Object* b);
void al3_AddObjectAlias(Object* a, Object* b, int32_t kind);
void al3_RemoveAliasBoth(Object* a, Object* b);
void al3_PrepareFixedObjects(void);
void al3_ParameterAliases(FunctionRecord* f);
void al3_CollectTargets(void);
void GenerateAlias(Al3Graph* graph);
void al3_MarkExternalObjects(void);
namespace points_to {
using AccessTargets = std::vector<std::vector<Object*>>;
}
/* Level 0's aliases between two settled Objects that the generation does
 * not relate go. */
void al3_ApplyGeneratedAliases(const points_to::AccessTargets& targets);
int32_t Dflow_NoParamOverlap(void);
int32_t Dflow_NoSharedCommonParams(void);

/* --- dumps (alias_level3_dump) ---------------------------------------------------- */
void al3_DumpGraph(FILE* f, Al3Graph* graph);
void al3_DumpCfgNode(FILE* f, const Al3CfgNode* node);
void al3_DumpSet(FILE* f, const Al3Set* set);
void al3_DumpLocation(FILE* f, const Al3Location* location);
void al3_DumpAliasSet(FILE* f, const Al3Set* set);
void al3_DumpAlias(FILE* f, const Al3Alias* pair);
void al3_DumpObjectName(FILE* f, const Object* object);
void al3_DumpBlocks(FILE* f);
void al3_DumpBlock(FILE* f, const Al3Block* block);

#endif
