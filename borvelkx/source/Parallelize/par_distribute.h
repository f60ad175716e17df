/*
 * Loop distribution for parallelization: the dependence graph of a loop
 * body's statements, its strongly connected components at the level of the
 * loop to distribute, and the partitions (PARTs) of those components in
 * dependence order, each of which would become one loop.
 *
 * A dependence level k (1 the outermost level of the dependence vectors) is
 * bit k-1 of a level mask; bit 31 means carried at every level.  An edge
 * counts at level L when its mask has a bit at a level from L to 32; the
 * first such level is its first counted level.
 *
 * Everything lives in DIST_MemSection until the next Par_ResetDistribution.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_DISTRIBUTE_H
#define BORVELKX_PARALLELIZE_PAR_DISTRIBUTE_H

#include <cstdint>

struct BBlock;
struct Dependence;
struct HashTable;
struct ILNode;
struct Loop;
struct Par_Stack;
struct PART;
struct SCC;

enum : uint32_t { DG_DEP_FLOW = 1, DG_DEP_ANTI = 2, DG_DEP_OUTPUT = 4 };
enum : uint32_t { DG_LEVEL_ALL = 0x80000000u };

struct DG_stmt {
    ILNode* statement; /* the statement's head */
    BBlock* block;
    DG_stmt* previous;
    DG_stmt* next;
};

struct DG_edge {
    struct DG_node* target_node;
    uint32_t dep_kind;
    uint32_t dep_level;
    DG_edge* next;
};

struct DG_node {
    int32_t number;
    int32_t search_index;
    DG_node* previous;
    DG_node* next;
    DG_stmt* first_stmt;
    DG_stmt* last_stmt;
    DG_edge* pred_edges; /* sorted by the other node's number */
    DG_edge* succ_edges;
    SCC* scc;
    int32_t visited;
};

struct DG {
    Loop* loop;
    DG_node* first_node;
    DG_node* last_node;
    HashTable* statement_map; /* statement tree -> DG_node */
    int32_t node_count;
    /* the body's blocks of the level, in order (BBlock* items) */
    struct Par_List* level_blocks;
    /* some blocks lie between two blocks of the level */
    int32_t has_nested_blocks;
    /* statements of such blocks that no statement of the level opens (the
     * block before them holds none): no PART owns them */
    int32_t has_unowned_blocks;
    /* a reference whose dependences are not all known as edges that count
     * (an unknown kind, no dependence vector, dependences left out, an
     * object of unknown memory): the graph may order too little to move
     * statements apart */
    int32_t has_unknown_dependence;
};

struct Par_ListCell {
    void* item;
    Par_ListCell* previous;
    Par_ListCell* next;
};

struct Par_List {
    Par_ListCell* first;
    Par_ListCell* last;
    int32_t count;
};

struct SCC_edge {
    SCC* target;
    SCC_edge* next;
    uint32_t flags;
};
enum : uint32_t { SCC_EDGE_CARRIED = 0x1 };

struct SCC {
    int32_t number;
    SCC* previous;
    SCC* next;
    Par_ListCell* first_element; /* DG_nodes in DG order */
    Par_ListCell* last_element;
    SCC_edge* pred_edges; /* sorted by SCC number */
    SCC_edge* succ_edges;
    PART* part;
    uint32_t flags;
};
enum : uint32_t { SCC_PARALLEL = 0x1, SCC_PLACED = 0x2 };

struct PART {
    int32_t number;
    PART* previous;
    PART* next;
    Par_ListCell* first_element; /* SCCs */
    Par_ListCell* last_element;
    HashTable* block_map;
    Loop* new_loop;
    uint32_t flags;
};
enum : uint32_t { PART_PARALLEL = 0x1 };

struct Par_DistStateRecord {
    int32_t built;      /* the graph of the current nest exists */
    Loop* nest_root;    /* the loop it was built for */
    Loop* innermost;    /* the loop whose body it describes */
    DG* graph;
    DG_node* current_node;
    Par_Stack* stack;
    int32_t search_counter;
    Loop* dg_loop;
    HashTable* statement_map;
};
extern Par_DistStateRecord Par_DistState;

/* Under par,distribution: forgets the graph and empties DIST_MemSection;
 * the nest test calls it before it analyses a loop.  Without the option
 * nothing changes. */
void Par_ResetDistribution(void);

/* Tries to distribute the loop (partial: serial PARTs are accepted too):
 * 1 when the nest was replaced by one copy per PART, run one after the
 * other in PART order, each keeping only its PART's statements (and the
 * loop's update and test); *new_loop is then the first PART's loop, the
 * loop itself, now holding the first PART.  A body whose level has
 * branches or inner loops is not rewritten. */
int32_t Par_Distribute(Loop* loop, Loop** new_loop, int32_t partial);

/* The loop and every loop nested in it are DO loops with one simple
 * induction, an invariant initial value free of definitions, a constant
 * step, the canonical shape and no side exit. */
bool Par_IsDistributableNest(Loop* loop);
/* The last loop reached from the loop through perfectly nested first
 * inner DO loops. */
Loop* Par_GetInnermostPerfectLoop(Loop* loop);

/* The rewrite itself: the first PART's loop, or null when refused. */
Loop* Par_DistributeLoop(Loop* loop, DG* dg, Par_List* parts, int32_t partial);

DG* Par_BuildDG(Loop* loop);
Par_List* Par_MakeSCCList(DG* dg, Loop* loop);
Par_List* Par_MakePartList(Par_List* scc_list, Loop* loop);

/* The pieces the three above are made of, also for hand-made graphs. */
DG* Par_NewDG(Loop* loop);
DG_node* Par_NewDGNode(DG* dg);
void Par_AddDGStmt(DG* dg, DG_node* node, ILNode* statement, BBlock* block);
/* Adds (kind, mask) to the edge from source to target, made when missing. */
void Par_InsertDGEdge(DG_node* source, DG_node* target, uint32_t kind, uint32_t mask);
/* The level mask of an array dependence. */
uint32_t Par_DependenceLevelMask(const Dependence* dependence);
/* The mask counts at the level; *first gets its first counted level. */
bool Par_LevelCounts(uint32_t mask, int32_t level, int32_t* first);
Par_List* Par_MakeSCCListAt(DG* dg, int32_t level);
/* cost: the PART's cost, null for the cost of its statements' records. */
Par_List* Par_MakePartListWith(Par_List* scc_list, double (*cost)(const PART* part, Loop* loop), Loop* loop);
double Par_PartCost(const PART* part, Loop* loop);

void Par_DumpDG(const DG* dg);
void Par_DumpSCCList(const Par_List* scc_list);
void Par_DumpPartList(const Par_List* part_list);

#endif
