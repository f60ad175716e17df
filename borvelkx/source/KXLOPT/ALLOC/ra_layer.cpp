/*
 * The layer tree: the blocks of the current scope grouped by the loop nest, so
 * that the allocator can treat each loop level as one region and place its
 * spill and reload code on the edges between regions.  The root holds the
 * scope's entry and exit blocks; every loop becomes a LOOP node holding its own
 * blocks (not those of its inner loops, which become its children), and a
 * stretch of blocks outside loops becomes a NON_LOOP node.  With the default
 * single layer, everything between entry and exit is one SINGLE_LAYER node.
 *
 * Before the tree is built, overlong blocks may be cut into pieces of a
 * bounded number of statements, which bounds the allocator's per-block work.
 */
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

RA_Layer* RA_LayerRoot;
int32_t RA_LayerDumpCounter;

namespace {

const char* const layer_source = "KXLOPT/COMMON/layer";
MemSection* layer_section;
std::unordered_set<const BBlock*> not_in_layer;
/* The last block cell of each node: a node takes its blocks at its end, and
 * the single layer of a switch of n cases takes n of them (a walk to the end
 * for each made the tree's building n * n steps). */
std::unordered_map<const RA_Layer*, RA_Layer::RA_LayerBlockCell*> last_cells;

[[noreturn]] void layer_error(int line, const char* text) { LogicalError(layer_source, line, 1, text, nullptr); }

bool in_scope(const BBlock* b) { return b && Cflow_InScope(b, current_scope); }

bool take_mark(BBlock* b) { return not_in_layer.erase(b) != 0; }

RA_Layer* new_node(int32_t kind)
{
    auto* n = (RA_Layer*)AllocSectionMemZero(layer_section, sizeof(RA_Layer));
    n->kind = kind;
    return n;
}

void append_block(RA_Layer* node, BBlock* b)
{
    auto* cell = (RA_Layer::RA_LayerBlockCell*)AllocSectionMemZero(layer_section, sizeof(RA_Layer::RA_LayerBlockCell));
    cell->block = b;
    RA_Layer::RA_LayerBlockCell*& last = last_cells[node];
    (last ? last->next : node->blocks) = cell;
    last = cell;
}

void append_child(RA_Layer* parent, RA_Layer* child)
{
    child->parent = parent;
    RA_Layer** link = &parent->first_child;
    while (*link)
        link = &(*link)->next_sibling;
    *link = child;
}

template <class F> void for_each_block_in_order(F visit)
{
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = Cflow_Ext(b)->DFN_Next)
        visit(b);
}

RA_Layer* loop_node(Loop* loop, RA_Layer* parent);
RA_Layer* region_node(BBlock* b);

/* Takes a block into a parent: a block that opens a region of its own (the
 * header of a loop, or a block of a dummy loop) becomes a child; any other
 * block waits until its loop's header is reached. */
void take_block(BBlock* b, RA_Layer* parent)
{
    if (!not_in_layer.count(b))
        return;
    Loop* loop = CflowBelongingLoop(b);
    if (!loop)
        return;
    if (CflowIsDummyLoop(loop)) {
        take_mark(b);
        append_child(parent, region_node(b));
    } else if (loop->LoopHeader == b) {
        take_mark(b);
        append_child(parent, loop_node(loop, parent));
    }
}

/* A block that belongs to no loop was put on an edge after the loops were
 * found (the allocator's transfers between layers): the tree is built over
 * the blocks it stands between, as if the edge had none, and the block is
 * placed once both its ends have their layers (take_edge_blocks). */
bool on_edge_only(const BBlock* b) { return Cflow_Ext(b) && !CflowBelongingLoop(b); }

void take_successors_of(const BBlock* b, RA_Layer* into, int32_t depth)
{
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        if (!in_scope(e->BBlock_))
            continue;
        if (on_edge_only(e->BBlock_) && depth < 64)
            take_successors_of(e->BBlock_, into, depth + 1);
        else
            take_block(e->BBlock_, into);
    }
}

void take_successors(RA_Layer* node, RA_Layer* into)
{
    for (RA_Layer::RA_LayerBlockCell* c = node->blocks; c; c = c->next)
        if (c->block)
            take_successors_of(c->block, into, 0);
}

/* A loop node comes back with the nodes of the loops after it at its level
 * already chained to it: they are linked in whole, or they and their blocks
 * would be lost to every layer. */
RA_Layer* last_of_chain(RA_Layer* n)
{
    while (n->next_sibling)
        n = n->next_sibling;
    return n;
}

/* A LOOP node holds the loop's own blocks.  Its inner loops are built first,
 * as its children, before the blocks after the loop are taken into the
 * parent: were the successors taken first, the header of an inner loop, being
 * a successor of the outer loop's blocks, would become the outer loop's
 * sibling. */
RA_Layer* loop_node(Loop* loop, RA_Layer* parent)
{
    RA_Layer* node = new_node(0);
    node->parent = parent;
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next)
        if (c->block) {
            take_mark(c->block);
            append_block(node, c->block);
        }
    Loop* inner = loop->FirstChildLoop;
    if (inner && inner->LoopHeader && not_in_layer.count(inner->LoopHeader)) {
        take_mark(inner->LoopHeader);
        RA_Layer* child = loop_node(inner, node);
        last_of_chain(child)->next_sibling = node->first_child;
        node->first_child = child;
    }
    take_successors(node, parent);
    Loop* next = loop->NextLoop;
    if (next && next->LoopHeader && not_in_layer.count(next->LoopHeader)) {
        take_mark(next->LoopHeader);
        RA_Layer* sibling = loop_node(next, parent);
        sibling->parent = parent;
        last_of_chain(sibling)->next_sibling = node->next_sibling;
        node->next_sibling = sibling;
    }
    return node;
}

void collect_region(BBlock* b, RA_Layer* node)
{
    append_block(node, b);
    for_each_block_in_order([&](BBlock* x) {
        if (!not_in_layer.count(x))
            return;
        Loop* l = CflowBelongingLoop(x);
        if (!l || !CflowIsDummyLoop(l) || !CflowIsDominator(b, x) || !CflowIsPostDominator(x, b))
            return;
        take_mark(x);
        collect_region(x, node);
    });
}

RA_Layer* region_node(BBlock* b)
{
    RA_Layer* node = new_node(1);
    collect_region(b, node);
    take_successors(node, node);
    return node;
}

bool ends_in_assigned_goto_after_start(void)
{
    BBlock* s = current_function ? current_function->FirstBBlock : nullptr;
    BBlock* next = s && s->HeadSuccList ? s->HeadSuccList->BBlock_ : nullptr;
    return next && Cflow_EndsInAssignedGoto(next);
}

bool has_predecessor_in_scope(const BBlock* b)
{
    for (const BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        if (in_scope(e->BBlock_))
            return true;
    return false;
}

bool is_scope_end_block(const BBlock* b)
{
    return Cflow_Ext(b) && (Cflow_Ext(b)->BlockFlags & (EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT));
}

/* The layers that hold the blocks taken so far. */
std::unordered_map<const BBlock*, RA_Layer*> layers_of_blocks(RA_Layer* root)
{
    std::unordered_map<const BBlock*, RA_Layer*> of;
    std::vector<RA_Layer*> nodes{root};
    while (!nodes.empty()) {
        RA_Layer* n = nodes.back();
        nodes.pop_back();
        for (RA_Layer::RA_LayerBlockCell* c = n->blocks; c; c = c->next)
            if (c->block)
                of.emplace(c->block, n);
        for (RA_Layer* child = n->first_child; child; child = child->next_sibling)
            nodes.push_back(child);
    }
    return of;
}

int32_t depth_of(const RA_Layer* n)
{
    int32_t d = 0;
    for (; n && n->parent; n = n->parent)
        ++d;
    return d;
}

/* The innermost layer that holds both (either, when the other is null). */
RA_Layer* layer_around(RA_Layer* a, RA_Layer* b)
{
    if (!a || !b)
        return a ? a : b;
    int32_t da = depth_of(a), db = depth_of(b);
    for (; da > db; --da)
        a = a->parent;
    for (; db > da; --db)
        b = b->parent;
    while (a != b) {
        a = a->parent;
        b = b->parent;
    }
    return a;
}

/* An edge block runs between the layers of its two ends, so it goes into
 * the innermost layer around both; through a chain of such blocks an end is
 * the first block with a layer that way. */
void take_edge_blocks(RA_Layer* root)
{
    const std::unordered_map<const BBlock*, RA_Layer*> of = layers_of_blocks(root);
    const auto end_layer = [&](const BBlock* b, bool forward) {
        for (int32_t depth = 0; b && depth < 64; ++depth) {
            const BBlock* next = nullptr;
            for (const BBlockEdge* e = forward ? b->HeadSuccList : b->HeadPredList; e && !next; e = e->Next)
                if (in_scope(e->BBlock_))
                    next = e->BBlock_;
            if (!next)
                return (RA_Layer*)nullptr;
            if (auto it = of.find(next); it != of.end())
                return it->second;
            b = next;
        }
        return (RA_Layer*)nullptr;
    };
    for_each_block_in_order([&](BBlock* b) {
        if (!not_in_layer.count(b) || is_scope_end_block(b) || !on_edge_only(b))
            return;
        if (RA_Layer* around = layer_around(end_layer(b, false), end_layer(b, true))) {
            take_mark(b);
            append_block(around, b);
        }
    });
}

/* Cuts the blocks of the function into pieces of at most n statements (the
 * last piece n + 1); the last statement of a block is never a cut. */
void cut_long_blocks(int32_t n)
{
    if (n < 0)
        n = -n;
    for (BBlock* b = current_function->FirstBBlock; b;) {
        BBlock* following = b->Sequence;
        BBlock* piece = b;
        int32_t k = 0;
        ILNode* s = piece->Stmt ? IL_ListFirst(piece->Stmt) : nullptr;
        while (s) {
            ILNode* next = IL_NextElement(s);
            if (next && k > 0 && k % n == 0) {
                ILNode* stmt = IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s;
                BBlock* cut = BBlock_Split(piece, stmt);
                if (!cut)
                    layer_error(__LINE__, "basic block division error");
                piece = cut;
                k = 0;
            }
            ++k;
            s = next;
        }
        b = following;
    }
    CflowUpdateScope(25);
    char name[256];
    std::snprintf(name, sizeof name, "%s_%s_%u", "LOPT_DIVIDE", Function_Name(current_function),
                  (unsigned)RA_LayerDumpCounter);
    FILE* f = std::fopen(name, "w");
    if (!f) {
        char text[300];
        std::snprintf(text, sizeof text, "%s_xxx cannot be opened", "LOPT_DIVIDE");
        layer_error(__LINE__, text);
    }
    raDumpLilFunction(f, current_function);
    std::fclose(f);
}

void dump_node(FILE* f, const RA_Layer* n, int depth)
{
    for (; n; n = n->next_sibling) {
        for (int i = 0; i < depth; ++i)
            std::fputs(">>      ", f);
        switch (n->kind) {
        case 0: std::fputs("*LOOP    *   ", f); break;
        case 1: std::fputs("*NON_LOOP*   ", f); break;
        case 2: std::fputs("*SINGLE_LAYER*   ", f); break;
        default: layer_error(__LINE__, "layer kind not set");
        }
        std::fprintf(f, "CrtLayer(0x%x)   ", (unsigned)(uintptr_t)n);
        if (n->parent)
            std::fprintf(f, "ParentLayer(0x%x)\n", (unsigned)(uintptr_t)n->parent);
        else
            std::fputs("ParentLayer(NULL)\n", f);
        for (const RA_Layer::RA_LayerBlockCell* c = n->blocks; c; c = c->next) {
            if (!c->block) {
                if (n->parent)
                    layer_error(__LINE__, "basic block registration error");
                std::fputs("-- START/END BB not exist\n", f);
                continue;
            }
            for (int i = 0; i < depth; ++i)
                std::fputs("        ", f);
            std::fprintf(f, "-- BB Number: %d  DFN: %d\n", c->block->Number, CflowDFN_No(c->block));
        }
        dump_node(f, n->first_child, depth + 1);
    }
}

} // namespace

void BuildLayer(int32_t divide)
{
    if (divide && opt_lopt_postpass_max_bblock_size != 0)
        cut_long_blocks(opt_lopt_postpass_max_bblock_size);
    CreateMemSection(&layer_section, "&ra_MemLayerTree");
    not_in_layer.clear();
    last_cells.clear();
    for_each_block_in_order([](BBlock* b) { not_in_layer.insert(b); });

    RA_Layer* root = new_node(1);
    RA_LayerRoot = root;
    for (BBlockListNode* e = current_scope ? current_scope->EntryList : nullptr; e; e = e->next) {
        take_mark(e->block);
        append_block(root, e->block);
    }
    for (BBlockListNode* e = current_scope ? current_scope->ExitList : nullptr; e; e = e->next) {
        take_mark(e->block);
        append_block(root, e->block);
    }

    if (ends_in_assigned_goto_after_start() || opt_lopt_single_layer) {
        RA_Layer* single = new_node(2);
        single->parent = root;
        single->next_sibling = root->first_child;
        root->first_child = single;
        for_each_block_in_order([&](BBlock* b) {
            if (!is_scope_end_block(b) && take_mark(b))
                append_block(single, b);
        });
    } else {
        take_successors(root, root);
        take_edge_blocks(root);
    }

    /* a block that no edge enters (after a loop that never ends) is taken
     * by no layer's successors: the root holds it */
    for_each_block_in_order([&](BBlock* b) {
        if (!is_scope_end_block(b) && !has_predecessor_in_scope(b) && take_mark(b))
            append_block(root, b);
    });
    bool left_out = false;
    for_each_block_in_order([&](BBlock* b) {
        if (not_in_layer.count(b) && !is_scope_end_block(b)) {
            std::printf("BB_No: %d, DFN_No: %d\n", b->Number, CflowDFN_No(b));
            left_out = true;
        }
    });
    not_in_layer.clear();
    last_cells.clear();
    if (left_out)
        layer_error(__LINE__, "a basic block belongs to no layer");
}

void DeleteLayerSection(void)
{
    if (layer_section)
        DeleteMemSection(layer_section);
    layer_section = nullptr;
    RA_LayerRoot = nullptr;
}

void RA_LayerTreeDump(void)
{
    char name[256];
    std::snprintf(name, sizeof name, "LOPT_DUMP_%s_%d", Function_Name(current_function), RA_LayerDumpCounter++);
    FILE* f = std::fopen(name, "w");
    if (!f)
        layer_error(__LINE__, "the layer dump file cannot be opened");
    std::fputs("-- Layer Dump in Scope Start --\n", f);
    dump_node(f, RA_LayerRoot, 0);
    std::fputs("-- Layer Dump in Scope End --\n", f);
    std::fclose(f);
}
