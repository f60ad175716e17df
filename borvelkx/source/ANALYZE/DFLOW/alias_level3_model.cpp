/*
 * The records of the flow-sensitive alias level: sets, the statement graph,
 * abstract blocks, locations with their overlap rule, points-to pairs and the
 * lookups from data-flow Objects to blocks.
 *
 * Every record is a cell of its kind's pool.  An empty pool takes twenty
 * zeroed cells at once from the model's memory section; a freed cell is
 * cleared and goes back on its pool, so the many short-lived sets and pairs
 * of the iteration cost no general allocation, and al3_Term gives the whole
 * section back at once.  Sets keep insertion order and use the equality of
 * their element kind: evaluated locations are equal by location and level,
 * pairs by source, target and certainty, every other kind only when it is
 * the same record.  A set owns its cells and, by its element kind, its
 * elements: freeing it frees CFG nodes (with their sets), evaluated
 * locations, indirect pairs and blocks, and lets go of one reference of each
 * pair; a location goes only with its block.
 */
#include <cstring>

#include "ANALYZE/DFLOW/alias_level3.h"
#include "MEM/mem_mgr.h"

// Allocates, links, compares and frees the records of one alias model at a time. al3_Init opens
// the memory section and builds the block sets and special locations, and must run before a record
// is made. Records come from al3_NewCell; al3_NewBlock enters a block in AllBlocks and
// al3_NewLocation enters a location in its block, and al3_Term follows these links to free them.
// The lookups search the same lists, so a repeated request for an Object finds its earlier block.
// The pools, section and model are file-wide state, and record pointers die with al3_Term.
Al3Model* al3_Model;

namespace {

constexpr int32_t kCellsPerRefill = 20;

MemSection* al3_MemSection;
Al3Model model_record;
// Head of the free list for each cell kind; null means the next al3_NewCell of that kind refills.
void* free_cells[AL3_CELL_KINDS];

/* OBJECT and BBLOCK are element types only: their cells are never used, but
 * a pool of them is as valid as any */
const int32_t cell_size[AL3_CELL_KINDS] = {
    (int32_t)sizeof(Al3Set),        (int32_t)sizeof(Al3SetCell),      (int32_t)sizeof(Al3Graph),
    (int32_t)sizeof(Al3GraphNode),  (int32_t)sizeof(Al3CfgNode),      (int32_t)sizeof(Al3Location),
    (int32_t)sizeof(Al3LocationEx), (int32_t)sizeof(Al3Alias),        (int32_t)sizeof(Al3Block),
    (int32_t)sizeof(Al3IndirectPair), (int32_t)sizeof(void*),         (int32_t)sizeof(void*)};

// The kind indexes free_cells and cell_size, so it is checked before either is touched.
void check_kind(int32_t kind)
{
    if (kind < 0 || kind >= AL3_CELL_KINDS)
        DFLOW_ERROR("不正なセルの型が指定された");
}

/* The free list runs through the first word of each cell. */
void*& next_free(void* cell) { return *static_cast<void**>(cell); }

// Runs when the pool of this kind is empty. The section must already be open, since without one
// there is nothing to allocate from.
void refill(int32_t kind)
{
    void* cells = al3_MemSection ? AllocSectionMemArrayZero(al3_MemSection, kCellsPerRefill, cell_size[kind])
                                 : nullptr;
    if (!cells)
        DFLOW_ERROR("メモリが確保できなかった");
    unsigned char* bytes = static_cast<unsigned char*>(cells);
    // Pushing from the last cell to the first leaves cell 0 on top, so new cells are handed out in
    // ascending address order.
    for (int32_t i = kCellsPerRefill - 1; i >= 0; --i) {
        void* cell = bytes + (size_t)i * (size_t)cell_size[kind];
        next_free(cell) = free_cells[kind];
        free_cells[kind] = cell;
    }
}

template <typename T> T* new_cell(int32_t kind) { return static_cast<T*>(al3_NewCell(kind)); }

bool equal_elements(int32_t type, const void* a, const void* b)
{
    // Identity settles it for each kind, and is the only equality for the kinds not listed in the
    // switch.
    if (a == b)
        return true;
    switch (type) {
    case AL3_LOCATION_SET_EX: {
        const auto* x = static_cast<const Al3LocationEx*>(a);
        const auto* y = static_cast<const Al3LocationEx*>(b);
        // Moved counts as well: two entries with the same location and level but a different Moved
        // are kept apart.
        return x->Location == y->Location && x->Level == y->Level && x->Moved == y->Moved;
    }
    case AL3_ALIAS: {
        const auto* x = static_cast<const Al3Alias*>(a);
        const auto* y = static_cast<const Al3Alias*>(b);
        return x->Source == y->Source && x->Target == y->Target && x->Certainty == y->Certainty;
    }
    default: return false;
    }
}

/* Sets of sets and of graph parts have no equality: every add appends. */
bool has_equality(int32_t type) { return type != AL3_SET && type != AL3_GRAPH && type != AL3_GRAPH_NODE; }

void free_cells_of(Al3Set* set, bool destroy);

void free_cfg_node(Al3CfgNode* c)
{
    al3_FreeSet(c->Alias);
    al3_FreeSet(c->InputAlias);
    al3_FreeCell(AL3_CFG_NODE, c);
}

/* A block's locations are its own: they go with it. */
void free_block(Al3Block* b)
{
    // Locations are freed here because destroy_element leaves the elements of a location set
    // alone. The set's own cells are still intact, so freeing the set afterwards can walk them
    // without reading the freed locations.
    for (Al3SetCell* c = b->Locs ? b->Locs->First : nullptr; c; c = c->Next)
        al3_FreeCell(AL3_LOCATION_SET, c->Element);
    al3_FreeSet(b->Locs);
    al3_FreeSet(b->Vars);
    al3_FreeCell(AL3_ABSTRACT_BLOCK, b);
}

// Applies the ownership rule of the element kind. Objects, locations, graph nodes and nested sets
// fall to the default and survive the set that named them.
void destroy_element(int32_t type, void* e)
{
    switch (type) {
    case AL3_CFG_NODE: free_cfg_node(static_cast<Al3CfgNode*>(e)); break;
    case AL3_LOCATION_SET_EX:
    case AL3_INDIRECT_PAIR: al3_FreeCell(type, e); break;
    case AL3_ABSTRACT_BLOCK: free_block(static_cast<Al3Block*>(e)); break;
    case AL3_ALIAS: {
        Al3Alias* p = static_cast<Al3Alias*>(e);
        // Other sets or the pair's maker may still hold it, so the cell is returned only when the
        // last reference goes.
        if (--p->RefCount < 1)
            al3_FreeCell(AL3_ALIAS, p);
        break;
    }
    default: break;
    }
}

// Empties a set but leaves the set record usable. With destroy false only the links go, which is
// needed where the elements belong to another list.
void free_cells_of(Al3Set* set, bool destroy)
{
    for (Al3SetCell* c = set->First; c;) {
        // Freeing a cell clears it and reuses its first word, so the successor is read beforehand.
        Al3SetCell* next = c->Next;
        if (destroy)
            destroy_element(set->Type, c->Element);
        al3_FreeCell(AL3_SET_CELL, c);
        c = next;
    }
    set->First = set->Last = nullptr;
    set->ElementCount = 0;
}

// Adds at the end without looking for an equal element; al3_SetAdd does that check first, while
// al3_SetCopy skips it to keep the order and length of the original.
void append(Al3Set* set, void* element)
{
    Al3SetCell* c = new_cell<Al3SetCell>(AL3_SET_CELL);
    if (!c)
        DFLOW_ERROR("集合の要素セルの作成に失敗した");
    c->Set = set;
    c->Element = element;
    c->Prev = set->Last;
    if (set->Last)
        set->Last->Next = c;
    else
        set->First = c;
    set->Last = c;
    ++set->ElementCount;
    // The reference taken here is the one destroy_element drops later.
    if (set->Type == AL3_ALIAS)
        ++static_cast<Al3Alias*>(element)->RefCount;
}

} // namespace

void* al3_NewCell(int32_t kind)
{
    check_kind(kind);
    if (!free_cells[kind])
        refill(kind);
    void* cell = free_cells[kind];
    free_cells[kind] = next_free(cell);
    // The first word still holds the free-list link, so the cell is cleared again although it was
    // cleared when freed. Callers rely on zeroed fields, such as a Dfn of 0.
    std::memset(cell, 0, (size_t)cell_size[kind]);
    return cell;
}

void al3_FreeCell(int32_t kind, void* cell)
{
    if (!cell)
        DFLOW_ERROR("NULLポインタの指示先セルを解放しようとした");
    check_kind(kind);
    // Clearing must come before linking, or it would wipe the link just written.
    std::memset(cell, 0, (size_t)cell_size[kind]);
    next_free(cell) = free_cells[kind];
    free_cells[kind] = cell;
}

// Walks the free list, so the cost grows with the pool; cells in use and cells not yet allocated
// are not counted.
int32_t al3_FreeCellCount(int32_t kind)
{
    check_kind(kind);
    int32_t n = 0;
    for (void* c = free_cells[kind]; c; c = next_free(c))
        ++n;
    return n;
}

const char* al3_CellKindName(int32_t kind)
{
    // The order must follow the kind numbers, as in cell_size. The second entry is the set's link
    // cell.
    static const char* const names[AL3_CELL_KINDS] = {
        "SET",      "SET",   "GRAPH",          "GRAPH_NODE",    "CFG_NODE", "LOCATION_SET",
        "LOCATION_SET_EX", "ALIAS", "ABSTRACT_BLOCK", "INDIRECT_PAIR", "OBJECT",   "BBLOCK"};
    return kind >= 0 && kind < AL3_CELL_KINDS ? names[kind] : "INVALID";
}

const char* al3_BlockKindName(int32_t kind)
{
    static const char* const names[] = {"GLOBAL", "STATIC", "FORMAL", "LOCAL", "HEAP", "VIRTUAL", "SPECIAL"};
    return kind >= 0 && kind <= AL3_SPECIAL ? names[kind] : "INVALID";
}

/* --- sets ---------------------------------------------------------------------- */
Al3Set* al3_NewSet(int32_t type)
{
    check_kind(type);
    Al3Set* set = new_cell<Al3Set>(AL3_SET);
    set->Type = type;
    return set;
}

// Frees the set and whatever it owns by element kind. A set that merely names records owned
// elsewhere, like the secondary block sets, must be emptied with destroy false instead.
void al3_FreeSet(Al3Set* set)
{
    if (!set)
        return;
    free_cells_of(set, true);
    al3_FreeCell(AL3_SET, set);
}

Al3SetCell* al3_SetFind(const Al3Set* set, const void* element)
{
    if (!set || !element || !has_equality(set->Type))
        return nullptr;
    for (Al3SetCell* c = set->First; c; c = c->Next)
        if (equal_elements(set->Type, c->Element, element))
            return c;
    return nullptr;
}

bool al3_SetContains(const Al3Set* set, const void* element) { return al3_SetFind(set, element) != nullptr; }

void* al3_SetFirst(const Al3Set* set) { return set && set->First ? set->First->Element : nullptr; }

// Returns 1 when the element was appended, 2 when an equal one is already present, and 0 for a
// null argument. On 2 the set keeps its earlier record and does not take the one passed in, so
// that one stays with the caller.
int al3_SetAdd(Al3Set* set, void* element)
{
    if (!set || !element)
        return 0;
    if (al3_SetFind(set, element))
        return 2;
    append(set, element);
    return 1;
}

void al3_SetRemove(Al3Set* set, const void* element)
{
    // The match is by equality, so for pairs and evaluated locations the record removed may be a
    // different one from the argument.
    Al3SetCell* c = al3_SetFind(set, element);
    if (!c)
        return;
    if (c->Prev)
        c->Prev->Next = c->Next;
    else
        set->First = c->Next;
    if (c->Next)
        c->Next->Prev = c->Prev;
    else
        set->Last = c->Prev;
    --set->ElementCount;
    // The element is saved because freeing the link cell clears it.
    void* e = c->Element;
    al3_FreeCell(AL3_SET_CELL, c);
    destroy_element(set->Type, e);
}

/* A copy owns what it holds as the original does: evaluated locations and
 * indirect pairs are copied, pairs take a reference; the records of the
 * other kinds are shared. */
Al3Set* al3_SetCopy(const Al3Set* set)
{
    if (!set)
        return nullptr;
    Al3Set* copy = al3_NewSet(set->Type);
    for (const Al3SetCell* c = set->First; c; c = c->Next) {
        void* e = c->Element;
        if (set->Type == AL3_LOCATION_SET_EX) {
            const Al3LocationEx* x = static_cast<const Al3LocationEx*>(e);
            Al3LocationEx* y = al3_NewLocationEx(x->Location, x->Level, &x->Ext);
            // al3_NewLocationEx does not set Moved, and without this line the copy would compare
            // unequal to its original.
            y->Moved = x->Moved;
            e = y;
        } else if (set->Type == AL3_INDIRECT_PAIR) {
            const Al3IndirectPair* x = static_cast<const Al3IndirectPair*>(e);
            e = al3_NewIndirectPair(x->Indirect, x->Location);
        }
        append(copy, e);
    }
    return copy;
}

int32_t al3_SetUnion(Al3Set* to, const Al3Set* from)
{
    if (!to || !from)
        return 0;
    int32_t added = 0;
    // Counts only real additions: joining {p, q} with {q, r} adds r and returns 1, and a result of
    // 0 means the target did not change.
    for (void* e : *from)
        added += al3_SetAdd(to, e) == 1;
    return added;
}

void al3_SetClear(Al3Set* set)
{
    if (set)
        free_cells_of(set, true);
}

/* --- graphs ------------------------------------------------------------------------ */
Al3Graph* al3_NewGraph(int32_t type)
{
    if (type < 0 || type >= AL3_CELL_KINDS)
        DFLOW_ERROR("不正なグラフの型が指定された");
    Al3Graph* g = new_cell<Al3Graph>(AL3_GRAPH);
    g->DataType = type;
    return g;
}

void al3_FreeGraph(Al3Graph* graph)
{
    if (!graph)
        return;
    // Walks the nodes from last made to first, which also reaches nodes that no edge leads to.
    for (Al3GraphNode* n = graph->LastMade; n;) {
        Al3GraphNode* prev = n->PrevMade;
        // The neighbours are graph nodes freed by this same loop, some of them already, so only
        // the links are released.
        free_cells_of(n->Preds, false);
        al3_FreeCell(AL3_SET, n->Preds);
        free_cells_of(n->Succs, false);
        al3_FreeCell(AL3_SET, n->Succs);
        if (n->Data)
            destroy_element(graph->DataType, n->Data);
        al3_FreeCell(AL3_GRAPH_NODE, n);
        n = prev;
    }
    al3_FreeCell(AL3_GRAPH, graph);
}

// Makes a node that owns its two edge sets. The first node made in a graph becomes its entry, so
// the entry has to be created before the others. A null graph gives a node on its own, which
// al3_FreeGraph will not find.
Al3GraphNode* al3_NewGraphNode(void* data, Al3Graph* graph)
{
    Al3GraphNode* n = new_cell<Al3GraphNode>(AL3_GRAPH_NODE);
    n->Graph = graph;
    n->Preds = al3_NewSet(AL3_GRAPH_NODE);
    n->Succs = al3_NewSet(AL3_GRAPH_NODE);
    n->Data = data;
    if (graph) {
        ++graph->NodeCount;
        n->PrevMade = graph->LastMade;
        graph->LastMade = n;
        if (!graph->First)
            graph->First = n;
        // A new node makes the earlier numbering stale, and the next al3_NumberDepthFirst starts
        // over.
        graph->Numbered = 0;
    }
    return n;
}

// Records the edge at both ends and returns 0, or -1 for a null node. It leaves Numbered as it is,
// so edges belong before the numbering.
int al3_AddEdge(Al3GraphNode* from, Al3GraphNode* to)
{
    if (!from || !to)
        return -1;
    if (al3_SetAdd(from->Succs, to) == 0 || al3_SetAdd(to->Preds, from) == 0)
        return -1;
    return 0;
}

/* Reverse post-order from the entry: the entry gets number 1. */
void al3_NumberDepthFirst(Al3Graph* graph)
{
    if (!graph || graph->Numbered)
        return;
    for (Al3GraphNode* n = graph->LastMade; n; n = n->PrevMade) {
        n->Visited = 0;
        n->Dfn = 0;
        n->NextDfn = nullptr;
    }
    // Numbers are given out downwards as nodes finish. With A leading to B and then C, B finishes
    // first and gets 3, C gets 2 and A gets 1, and the chain runs A, C, B.
    int32_t counter = graph->NodeCount;
    Al3GraphNode* chain = nullptr;
    // A node on the explicit stack together with the successor link to try next, so deep graphs do
    // not deepen the call stack.
    struct Frame {
        Al3GraphNode* node;
        const Al3SetCell* next;
    };
    std::vector<Frame> stack;
    if (graph->First) {
        graph->First->Visited = 1;
        stack.push_back({graph->First, graph->First->Succs->First});
    }
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next) {
            Al3GraphNode* s = static_cast<Al3GraphNode*>(top.next->Element);
            // The frame is advanced before the push, because push_back may move the vector and
            // leave top dangling.
            top.next = top.next->Next;
            if (!s->Visited) {
                s->Visited = 1;
                stack.push_back({s, s->Succs->First});
            }
            continue;
        }
        Al3GraphNode* done = top.node;
        stack.pop_back();
        done->Dfn = counter--;
        // Each finished node goes in front of those finished earlier, so the chain ends up in
        // ascending Dfn order.
        done->NextDfn = chain;
        chain = done;
    }
    // The counter reaches 0 only if each node of the graph was visited; a node the entry cannot
    // reach leaves it above 0.
    if (counter != 0)
        DFLOW_ERROR("深さ優先番号付けに失敗");
    if (chain != graph->First)
        DFLOW_ERROR("深さ優先順序でのチェイン張りに失敗");
    graph->Numbered = 1;
}

/* --- model records ------------------------------------------------------------------------- */
Al3CfgNode* al3_NewCfgNode(BBlock* block, int32_t index, ILNode* tree)
{
    Al3CfgNode* c = new_cell<Al3CfgNode>(AL3_CFG_NODE);
    c->Block = block;
    c->Index = index;
    c->Alias = al3_NewSet(AL3_ALIAS);
    c->InputAlias = al3_NewSet(AL3_ALIAS);
    // A missing tree is stored as the marker and not as null, so code such as locations_over_graph
    // tests Stmt against Al3_NoStatement().
    c->Stmt = tree ? tree : Al3_NoStatement();
    return c;
}

// Makes a new location without looking for a matching one; al3_GetLocation is the sharing variant.
// With a block, the location joins its Locs and is freed with it, and the Object joins its Vars.
Al3Location* al3_NewLocation(Al3Block* block, int64_t offset, int64_t stride, int64_t size, const Al3Extension* ext,
                             Object* object)
{
    Al3Location* l = new_cell<Al3Location>(AL3_LOCATION_SET);
    l->Block = block;
    l->Offset = offset;
    l->Stride = stride;
    l->Size = size;
    // A given extension is taken whole, and the Object's pointer flags are read only when there is
    // none.
    if (ext) {
        l->Ext = *ext;
    } else if (object) {
        l->Ext.IsPointer = Obj_Is(object, OF_IsPointer) ? 1 : 0;
        l->Ext.IsRestrictPointer = Obj_Ref(object, ORF_IsRestrictPointer) ? 1 : 0;
    }
    l->Object_ = object;
    if (block) {
        al3_SetAdd(block->Locs, l);
        if (object)
            al3_SetAdd(block->Vars, object);
    }
    return l;
}

Al3Location* al3_GetLocation(Al3Block* block, int64_t offset, int64_t stride, int64_t size, const Al3Extension* ext,
                             Object* object)
{
    Al3Location* found = nullptr;
    if (block)
        for (void* e : *block->Locs) {
            Al3Location* l = static_cast<Al3Location*>(e);
            // Stride is not part of the match: the same offset and size is one location, whose
            // stride is merged below.
            if (l->Offset == offset && l->Size == size) {
                found = l;
                break;
            }
        }
    if (!found)
        return al3_NewLocation(block, offset, stride, size, ext, object);
    // A stored stride of 0 takes the requested one, otherwise the smaller wins: 0 and 8 give 8, 8
    // and 4 give 4.
    if (found->Stride == 0 || stride < found->Stride)
        found->Stride = stride;
    // The first Object given names the location and later ones do not replace it. The extension
    // passed in is likewise ignored for a location that already exists.
    if (!found->Object_ && object) {
        found->Object_ = object;
        al3_SetAdd(block->Vars, object);
    }
    return found;
}

// Levels start at -1; anything lower yields null and no record. Without an extension of its own
// the entry starts from the location's.
Al3LocationEx* al3_NewLocationEx(Al3Location* location, int32_t level, const Al3Extension* ext)
{
    if (level < -1)
        return nullptr;
    Al3LocationEx* x = new_cell<Al3LocationEx>(AL3_LOCATION_SET_EX);
    x->Location = location;
    x->Level = level;
    if (ext)
        x->Ext = *ext;
    else if (location)
        x->Ext = location->Ext;
    return x;
}

Al3Alias* al3_NewAlias(Al3Location* source, Al3Location* target, int32_t certainty)
{
    Al3Alias* p = new_cell<Al3Alias>(AL3_ALIAS);
    // This reference is the maker's. Adding the pair to one set raises the count to 2, and freeing
    // that set brings it back to 1, so the pair lives until the maker's reference is dropped too.
    p->RefCount = 1;
    p->Source = source;
    p->Target = target;
    p->Certainty = certainty;
    return p;
}

Al3IndirectPair* al3_NewIndirectPair(Object* object, Al3Location* location)
{
    if (!object)
        DFLOW_ERROR("IndirectPair作成関数にNULLオブジェクトが渡された");
    if (!location)
        DFLOW_ERROR("IndirectPair作成関数にNULL locが渡された");
    Al3IndirectPair* x = new_cell<Al3IndirectPair>(AL3_INDIRECT_PAIR);
    x->Indirect = object;
    x->Location = location;
    return x;
}

Al3Block* al3_NewBlock(int32_t kind, Object* name, int32_t name_no)
{
    Al3Block* b = new_cell<Al3Block>(AL3_ABSTRACT_BLOCK);
    b->Vars = al3_NewSet(AL3_OBJECT);
    b->Locs = al3_NewSet(AL3_LOCATION_SET);
    b->Kind = kind;
    b->Name = name;
    b->NameNo = name_no;
    Al3Model& m = *al3_Model;
    // AllBlocks is the owner of the block and the kind sets below are only indexes, so al3_Model
    // and its sets must exist before the first block is made.
    al3_SetAdd(m.AllBlocks, b);
    if (kind == AL3_GLOBAL || kind == AL3_STATIC)
        al3_SetAdd(m.GlobalStaticBlocks, b);
    else if (kind == AL3_HEAP)
        al3_SetAdd(m.HeapBlocks, b);
    else if (kind == AL3_VIRTUAL)
        al3_SetAdd(m.VirtualBlocks, b);
    return b;
}

void al3_Init(void)
{
    if (al3_MemSection)
        DeleteMemSection(al3_MemSection);
    al3_MemSection = nullptr;
    CreateMemSection(&al3_MemSection, "al3_MemSection");
    // These lists point into the section just deleted, so they are dropped before the first cell
    // is requested.
    for (void*& f : free_cells)
        f = nullptr;
    model_record = Al3Model{};
    Al3Model& m = model_record;
    // al3_NewBlock reads al3_Model, so it is set before the special block is made.
    al3_Model = &m;
    m.AllBlocks = al3_NewSet(AL3_ABSTRACT_BLOCK);
    m.GlobalStaticBlocks = al3_NewSet(AL3_ABSTRACT_BLOCK);
    m.HeapBlocks = al3_NewSet(AL3_ABSTRACT_BLOCK);
    m.VirtualBlocks = al3_NewSet(AL3_ABSTRACT_BLOCK);
    m.ExternalBlocks = al3_NewSet(AL3_ABSTRACT_BLOCK);
    m.ExternalObjects = al3_NewSet(AL3_OBJECT);
    m.Special = al3_NewBlock(AL3_SPECIAL, nullptr, 0);
    // The offsets 0, 1 and 2 keep the three special locations distinct. Unknown alone has a stride
    // other than 0.
    m.Unknown = al3_NewLocation(m.Special, 0, 1, 1, nullptr, nullptr);
    m.Undefined = al3_NewLocation(m.Special, 1, 0, 1, nullptr, nullptr);
    m.Null = al3_NewLocation(m.Special, 2, 0, 1, nullptr, nullptr);
}

void al3_Term(void)
{
    if (!al3_Model)
        return;
    Al3Model& m = *al3_Model;
    al3_FreeGraph(m.Cfg);
    /* the other block sets only name the blocks the first one owns */
    for (Al3Set* s : {m.GlobalStaticBlocks, m.HeapBlocks, m.VirtualBlocks, m.ExternalBlocks}) {
        if (!s)
            continue;
        // Destroying the elements here would free these blocks a second time when AllBlocks is
        // freed.
        free_cells_of(s, false);
        al3_FreeCell(AL3_SET, s);
    }
    al3_FreeSet(m.AllBlocks);
    al3_FreeSet(m.ExternalObjects);
    m = Al3Model{};
    al3_Model = nullptr;
    for (void*& f : free_cells)
        f = nullptr;
    if (al3_MemSection)
        DeleteMemSection(al3_MemSection);
    al3_MemSection = nullptr;
}

/* --- lookups ------------------------------------------------------------------------------------ */
Object* al3_RootObject(Object* o)
{
    if (!o)
        DFLOW_ERROR("NULLオブジェクトが引数に渡された");
    while (o->Parent)
        o = o->Parent;
    return o;
}

// Gives 1 if the Object or one of its enclosing Objects is an array, else 0, also for null.
// location_of_fixed passes the result on as a stride.
int32_t al3_InArray(const Object* o)
{
    for (; o; o = o->Parent)
        if (o->Kind == OBJ_ARRAY)
            return 1;
    return 0;
}

// The order of the tests decides overlapping flags: a parameter is FORMAL whatever else is set,
// and a function static is STATIC even when it is also external. Expects a root Object.
int32_t al3_BlockKindOfObject(const Object* root)
{
    if (Obj_Is(root, OF_IsParameter))
        return AL3_FORMAL;
    if (Obj_Is(root, OF_IsStaticInFunction))
        return AL3_STATIC;
    if (root->LocationFlags & OLF_IsExternal)
        return AL3_GLOBAL;
    return AL3_LOCAL;
}

// Finds or makes the block of the outermost Object, so a structure and its members share one block
// and differ only by offset. The search is linear over AllBlocks.
Al3Block* al3_BlockOfObject(Object* object)
{
    Object* root = al3_RootObject(object);
    Al3Block* block = nullptr;
    for (void* e : *al3_Model->AllBlocks) {
        Al3Block* b = static_cast<Al3Block*>(e);
        // Virtual blocks carry an Object as Name too, and taking one here would confuse the
        // Object's own storage with the storage it stands for.
        if (b->Name == root && b->NameNo == 0 && b->Kind != AL3_VIRTUAL && b->Kind != AL3_HEAP) {
            block = b;
            break;
        }
    }
    if (!block) {
        block = al3_NewBlock(al3_BlockKindOfObject(root), root, 0);
        al3_SetAdd(block->Vars, root);
    }
    // The set ignores an Object it already has, so this is harmless for the root and for repeated
    // calls.
    al3_SetAdd(block->Vars, object);
    return block;
}

// Looks up by the Object itself, not by its root, so two members of one structure get separate
// virtual blocks. NameNo 1 keeps these apart from the variable's own block, which has 0.
Al3Block* al3_VirtualBlockOfObject(Object* object)
{
    for (void* e : *al3_Model->VirtualBlocks) {
        Al3Block* b = static_cast<Al3Block*>(e);
        if (b->Name == object && b->NameNo > 0)
            return b;
    }
    return al3_NewBlock(AL3_VIRTUAL, object, 1);
}

int al3_IsIndirectObject(const Object* o)
{
    if (!o)
        DFLOW_ERROR("al3_IsIndirectObjectの引数がNULL");
    return (o->LocationFlags & OLF_HasFixedLocation) ? 0 : 1;
}

int al3_IsNullConstant(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_CONST)
        DFLOW_ERROR("CONSTノードでない");
    if (Is_Memory_Constant(n))
        return 0;
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    // Widths up to 8 bytes pass, and both halves of the value must then be zero.
    if (!c || Csym_Kind(c) != CSYM_CONST_VALUE || c->ByteSize > 8)
        return 0;
    /* a null pointer constant is a zero of int or pointer width */
    return Csym_Low(c) == 0 && Csym_High(c) == 0 ? 1 : 0;
}

bool al3_IsSpecial(const Al3Location* l) { return l && l->Block && l->Block->Kind == AL3_SPECIAL; }

// Answers 1 unless the two locations are shown to be apart. Both must lie in the same ordinary
// block, since offsets of different blocks cannot be compared.
int al3_Overlap(const Al3Location* a, const Al3Location* b)
{
    if (a->Block != b->Block)
        DFLOW_ERROR("異なる抽象ブロックのlocの重なり判定を行おうとした");
    if (a->Block->Kind == AL3_SPECIAL)
        DFLOW_ERROR("SPECIALブロックに属するlocの重なり判定を行おうとした");
    if (a == b)
        return 1;
    if (a->Size == AL3_ALL || b->Size == AL3_ALL)
        return 1;
    const Al3Location* lo = a->Offset <= b->Offset ? a : b;
    const Al3Location* hi = lo == a ? b : a;
    // Offset 0 with size 8 against offset 4 gives 4 < 8, an overlap. Offset 0 with size 4 against
    // offset 4 gives 4 < 4, which is false and goes on to the strides.
    if (hi->Offset < lo->Offset + lo->Size)
        return 1;
    // In that second case equal strides, say both 0, give 0, whereas strides 0 and 8 fall through
    // to 1. Equal offsets get this far only when the size is not positive, and they count as
    // overlapping.
    if (a->Offset != b->Offset && a->Stride == b->Stride)
        return 0;
    return 1;
}

// Stride 0 alone is not enough, because Undefined and Null have it too without being real storage.
int al3_IsExactLocation(const Al3Location* l) { return l && l->Stride == 0 && !al3_IsSpecial(l) ? 1 : 0; }
