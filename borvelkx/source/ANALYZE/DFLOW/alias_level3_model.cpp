/*
 * The records of the flow-sensitive alias level: sets, the statement graph,
 * abstract blocks, locations with their overlap rule, points-to pairs and the
 * lookups from data-flow Objects to blocks.
 *
 * Every record is made in the arena of the current model and lives until
 * al3_Term, which releases the whole arena at once; freeing a set only
 * empties it.  Sets keep insertion order and use the equality of their
 * element kind: evaluated locations are equal by location and level, pairs
 * by source, target and certainty, every other kind only when it is the
 * same record.
 */
#include <deque>
#include <memory>

#include "ANALYZE/DFLOW/alias_level3.h"

Al3Model* al3_Model;

namespace {

struct Arena {
    Al3Model model;
    std::deque<Al3Set> sets;
    std::deque<Al3Graph> graphs;
    std::deque<Al3GraphNode> graph_nodes;
    std::deque<Al3CfgNode> cfg_nodes;
    std::deque<Al3Location> locations;
    std::deque<Al3LocationEx> location_exs;
    std::deque<Al3Alias> aliases;
    std::deque<Al3Block> blocks;
    std::deque<Al3IndirectPair> indirect_pairs;
};

std::unique_ptr<Arena> arena;

Arena& the_arena()
{
    if (!arena)
        DFLOW_ERROR("メモリが確保できなかった");
    return *arena;
}

bool equal_elements(int32_t type, const void* a, const void* b)
{
    if (a == b)
        return true;
    switch (type) {
    case AL3_LOCATION_SET_EX: {
        const auto* x = static_cast<const Al3LocationEx*>(a);
        const auto* y = static_cast<const Al3LocationEx*>(b);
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

void release_element(int32_t type, void* e)
{
    if (type == AL3_ALIAS)
        --static_cast<Al3Alias*>(e)->RefCount;
}

} // namespace

const char* al3_CellKindName(int32_t kind)
{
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
    if (type < 0 || type >= AL3_CELL_KINDS)
        DFLOW_ERROR("不正なセルの型が指定された");
    Arena& a = the_arena();
    a.sets.emplace_back();
    a.sets.back().Type = type;
    return &a.sets.back();
}

void al3_FreeSet(Al3Set* set)
{
    if (set)
        al3_SetClear(set);
}

int32_t al3_SetFind(const Al3Set* set, const void* element)
{
    if (!set || !element || !has_equality(set->Type))
        return -1;
    for (size_t i = 0; i < set->Elements.size(); ++i)
        if (equal_elements(set->Type, set->Elements[i], element))
            return (int32_t)i;
    return -1;
}

bool al3_SetContains(const Al3Set* set, const void* element) { return al3_SetFind(set, element) >= 0; }

int al3_SetAdd(Al3Set* set, void* element)
{
    if (!set || !element)
        return 0;
    if (al3_SetFind(set, element) >= 0)
        return 2;
    set->Elements.push_back(element);
    if (set->Type == AL3_ALIAS)
        ++static_cast<Al3Alias*>(element)->RefCount;
    return 1;
}

void al3_SetRemove(Al3Set* set, const void* element)
{
    const int32_t i = al3_SetFind(set, element);
    if (i < 0)
        return;
    release_element(set->Type, set->Elements[(size_t)i]);
    set->Elements.erase(set->Elements.begin() + i);
}

Al3Set* al3_SetCopy(const Al3Set* set)
{
    if (!set)
        return nullptr;
    Al3Set* copy = al3_NewSet(set->Type);
    copy->Elements = set->Elements;
    if (set->Type == AL3_ALIAS)
        for (void* e : copy->Elements)
            ++static_cast<Al3Alias*>(e)->RefCount;
    return copy;
}

int32_t al3_SetUnion(Al3Set* to, const Al3Set* from)
{
    if (!to || !from)
        return 0;
    int32_t added = 0;
    for (void* e : from->Elements)
        added += al3_SetAdd(to, e) == 1;
    return added;
}

void al3_SetClear(Al3Set* set)
{
    if (!set)
        return;
    for (void* e : set->Elements)
        release_element(set->Type, e);
    set->Elements.clear();
}

/* --- graphs ------------------------------------------------------------------------ */
Al3Graph* al3_NewGraph(int32_t type)
{
    if (type < 0 || type >= AL3_CELL_KINDS)
        DFLOW_ERROR("不正なグラフの型が指定された");
    Arena& a = the_arena();
    a.graphs.emplace_back();
    a.graphs.back().DataType = type;
    return &a.graphs.back();
}

void al3_FreeGraph(Al3Graph* graph)
{
    if (!graph)
        return;
    for (Al3GraphNode* n : graph->Nodes) {
        al3_FreeSet(n->Preds);
        al3_FreeSet(n->Succs);
        if (graph->DataType == AL3_CFG_NODE && n->Data) {
            Al3CfgNode* c = static_cast<Al3CfgNode*>(n->Data);
            al3_FreeSet(c->Alias);
            al3_FreeSet(c->InputAlias);
        }
    }
    graph->Nodes.clear();
    graph->First = nullptr;
    graph->NodeCount = 0;
}

Al3GraphNode* al3_NewGraphNode(void* data, Al3Graph* graph)
{
    Arena& a = the_arena();
    a.graph_nodes.emplace_back();
    Al3GraphNode* n = &a.graph_nodes.back();
    n->Graph = graph;
    n->Preds = al3_NewSet(AL3_GRAPH_NODE);
    n->Succs = al3_NewSet(AL3_GRAPH_NODE);
    n->Data = data;
    if (graph) {
        ++graph->NodeCount;
        graph->Nodes.push_back(n);
        if (!graph->First)
            graph->First = n;
        graph->Numbered = 0;
    }
    return n;
}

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
    for (Al3GraphNode* n : graph->Nodes) {
        n->Visited = 0;
        n->Dfn = 0;
        n->NextDfn = nullptr;
    }
    int32_t counter = graph->NodeCount;
    Al3GraphNode* chain = nullptr;
    struct Frame {
        Al3GraphNode* node;
        size_t next;
    };
    std::vector<Frame> stack;
    if (graph->First) {
        graph->First->Visited = 1;
        stack.push_back({graph->First, 0});
    }
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.node->Succs->Elements.size()) {
            Al3GraphNode* s = static_cast<Al3GraphNode*>(top.node->Succs->Elements[top.next++]);
            if (!s->Visited) {
                s->Visited = 1;
                stack.push_back({s, 0});
            }
            continue;
        }
        Al3GraphNode* done = top.node;
        stack.pop_back();
        done->Dfn = counter--;
        done->NextDfn = chain;
        chain = done;
    }
    if (counter != 0)
        DFLOW_ERROR("深さ優先番号付けに失敗");
    if (chain != graph->First)
        DFLOW_ERROR("深さ優先順序でのチェイン張りに失敗");
    graph->Numbered = 1;
}

/* --- model records ------------------------------------------------------------------------- */
Al3CfgNode* al3_NewCfgNode(BBlock* block, int32_t index, ILNode* tree)
{
    Arena& a = the_arena();
    a.cfg_nodes.emplace_back();
    Al3CfgNode* c = &a.cfg_nodes.back();
    c->Block = block;
    c->Index = index;
    c->Alias = al3_NewSet(AL3_ALIAS);
    c->InputAlias = al3_NewSet(AL3_ALIAS);
    c->Stmt = tree ? tree : Al3_NoStatement();
    return c;
}

Al3Location* al3_NewLocation(Al3Block* block, int64_t offset, int64_t stride, int64_t size, const Al3Extension* ext,
                             Object* object)
{
    Arena& a = the_arena();
    a.locations.emplace_back();
    Al3Location* l = &a.locations.back();
    l->Block = block;
    l->Offset = offset;
    l->Stride = stride;
    l->Size = size;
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
        for (void* e : block->Locs->Elements) {
            Al3Location* l = static_cast<Al3Location*>(e);
            if (l->Offset == offset && l->Size == size) {
                found = l;
                break;
            }
        }
    if (!found)
        return al3_NewLocation(block, offset, stride, size, ext, object);
    if (found->Stride == 0 || stride < found->Stride)
        found->Stride = stride;
    if (!found->Object_ && object) {
        found->Object_ = object;
        al3_SetAdd(block->Vars, object);
    }
    return found;
}

Al3LocationEx* al3_NewLocationEx(Al3Location* location, int32_t level, const Al3Extension* ext)
{
    if (level < -1)
        return nullptr;
    Arena& a = the_arena();
    a.location_exs.emplace_back();
    Al3LocationEx* x = &a.location_exs.back();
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
    Arena& a = the_arena();
    a.aliases.emplace_back();
    Al3Alias* p = &a.aliases.back();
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
    Arena& a = the_arena();
    a.indirect_pairs.emplace_back();
    a.indirect_pairs.back().Indirect = object;
    a.indirect_pairs.back().Location = location;
    return &a.indirect_pairs.back();
}

Al3Block* al3_NewBlock(int32_t kind, Object* name, int32_t name_no)
{
    Arena& a = the_arena();
    a.blocks.emplace_back();
    Al3Block* b = &a.blocks.back();
    b->Vars = al3_NewSet(AL3_OBJECT);
    b->Locs = al3_NewSet(AL3_LOCATION_SET);
    b->Kind = kind;
    b->Name = name;
    b->NameNo = name_no;
    Al3Model& m = a.model;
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
    arena = std::make_unique<Arena>();
    Al3Model& m = arena->model;
    al3_Model = &m;
    m.AllBlocks = al3_NewSet(AL3_ABSTRACT_BLOCK);
    m.GlobalStaticBlocks = al3_NewSet(AL3_ABSTRACT_BLOCK);
    m.HeapBlocks = al3_NewSet(AL3_ABSTRACT_BLOCK);
    m.VirtualBlocks = al3_NewSet(AL3_ABSTRACT_BLOCK);
    m.ExternalBlocks = al3_NewSet(AL3_ABSTRACT_BLOCK);
    m.ExternalObjects = al3_NewSet(AL3_OBJECT);
    m.Special = al3_NewBlock(AL3_SPECIAL, nullptr, 0);
    m.Unknown = al3_NewLocation(m.Special, 0, 1, 1, nullptr, nullptr);
    m.Undefined = al3_NewLocation(m.Special, 1, 0, 1, nullptr, nullptr);
    m.Null = al3_NewLocation(m.Special, 2, 0, 1, nullptr, nullptr);
}

void al3_Term(void)
{
    if (arena && arena->model.Cfg)
        al3_FreeGraph(arena->model.Cfg);
    arena.reset();
    al3_Model = nullptr;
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

int32_t al3_InArray(const Object* o)
{
    for (; o; o = o->Parent)
        if (o->Kind == OBJ_ARRAY)
            return 1;
    return 0;
}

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

Al3Block* al3_BlockOfObject(Object* object)
{
    Object* root = al3_RootObject(object);
    Al3Block* block = nullptr;
    for (void* e : al3_Model->AllBlocks->Elements) {
        Al3Block* b = static_cast<Al3Block*>(e);
        if (b->Name == root && b->NameNo == 0 && b->Kind != AL3_VIRTUAL && b->Kind != AL3_HEAP) {
            block = b;
            break;
        }
    }
    if (!block) {
        block = al3_NewBlock(al3_BlockKindOfObject(root), root, 0);
        al3_SetAdd(block->Vars, root);
    }
    al3_SetAdd(block->Vars, object);
    return block;
}

Al3Block* al3_VirtualBlockOfObject(Object* object)
{
    for (void* e : al3_Model->VirtualBlocks->Elements) {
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
    if (!c || Csym_Kind(c) != CSYM_CONST_VALUE || c->ByteSize > 8)
        return 0;
    /* a null pointer constant is a zero of int or pointer width */
    return Csym_Low(c) == 0 && Csym_High(c) == 0 ? 1 : 0;
}

bool al3_IsSpecial(const Al3Location* l) { return l && l->Block && l->Block->Kind == AL3_SPECIAL; }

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
    if (hi->Offset < lo->Offset + lo->Size)
        return 1;
    if (a->Offset != b->Offset && a->Stride == b->Stride)
        return 0;
    return 1;
}

int al3_IsExactLocation(const Al3Location* l) { return l && l->Stride == 0 && !al3_IsSpecial(l) ? 1 : 0; }
