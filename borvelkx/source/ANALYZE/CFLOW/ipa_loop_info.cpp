/*
 * The loop tree of the current scope for the interprocedural analyses: every
 * cycle of the flow graph is a loop, irreducible ones included.  The loops
 * are found on a depth-first spanning tree by the loop-nesting forest
 * construction with union by eager relabelling; a loop that the scope had
 * for the same header is kept.
 */
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/driver_state.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "IL_Tree/il_walk.h"

namespace {

// Finds loops by numbering the scope's blocks depth first, collapsing each cycle into its header
// from the highest number down, and then hanging a Loop on every header. A last walk over the
// finished tree records entries, preheaders, back edges and exits, and it compares nest levels, so
// the tree must be complete by then. Building the tree leaves blocks and edges alone; the
// normalizing routine is the one that inserts blocks, so it has to run first. Both share this work
// section, created by whichever runs first.
MemSection* ipa_loop_work;

// LogicalError must not return: the unreachable mark after it lets the compiler drop every path
// behind a call to this function.
[[noreturn]] void loop_error(int line, const char* text)
{
    LogicalError("ANALYZE/CFLOW/ipa_loop_info", line, 1, text, nullptr);
    __builtin_unreachable();
}

// The order of the values matters, because the tree step checks a type by the range NONHEADER to
// SELF. A new kind has to stay inside that range.
enum NodeType { NONHEADER = 1, REDUCIBLE = 2, IRREDUCIBLE = 3, SELF = 4 };

// One block during the search. Slot 0 of the array stays unused, so 0 can mean "no header". A
// preorder of -1 means not reached yet, and last is the highest preorder number among the block's
// descendants. rep is the header the block is currently collapsed into, at first the block itself.
struct Node {
    BBlock* block = nullptr;
    int32_t preorder = -1;
    int32_t last = -1;
    int32_t header = 1;
    int32_t rep = 0;
    int32_t type = NONHEADER;
    Loop* kept = nullptr;
    std::vector<int32_t> back_preds, other_preds;
};

/* A loop's structure as detaching leaves it; its entries stay listed. */
void clear_loop(Loop* l)
{
    // The loop number, header, directives and option records are left as they are, which is what
    // makes a kept Loop worth keeping.
    l->PreviousLoop = l->NextLoop = l->ParentLoop = l->FirstChildLoop = l->LastChildLoop = nullptr;
    l->BBlockList = l->LoopExitList = nullptr;
    l->LoopPreheader = nullptr;
    l->ExitEdgeList = l->BackEdgeList = nullptr;
    l->NestLevelInScope = l->NumOfBackEdge = 0;
    l->ContainingScope = nullptr;
    l->LoopFlags &= ~(LOOP_CONTAINS_NONREDUCIBLE_LOOP | LOOP_CONTAINS_NONOPTIMIZABLE_LOOP | LOOP_IS_INNER_MOST_LOOP
                      | LOOP_IS_NONOPTIMIZABLE_LOOP);
    l->LoopMarks &= ~LOOP_MARK_IS_IRREDUCIBLE_LOOP;
}



bool irreducible(const Loop* l) { return l->LoopMarks & LOOP_MARK_IS_IRREDUCIBLE_LOOP; }

/* Whether inner is outer or lies inside it. */
bool within(const Loop* inner, const Loop* outer)
{
    for (const Loop* l = inner; l; l = l->ParentLoop)
        if (l == outer)
            return true;
    return false;
}

// The parent's level must be final, as the child's level is taken from it, and the child's sibling
// links must be null on entry. Children stay in the order they are appended, which is preorder
// here.
void append_child(Loop* parent, Loop* child)
{
    child->ParentLoop = parent;
    child->NestLevelInScope = parent->NestLevelInScope + 1;
    if (Loop* last = parent->LastChildLoop) {
        last->NextLoop = child;
        child->PreviousLoop = last;
    } else {
        parent->FirstChildLoop = child;
    }
    parent->LastChildLoop = child;
    parent->LoopFlags &= ~LOOP_IS_INNER_MOST_LOOP;
}

// Puts the block at the front unless it is listed already. An exit target reached by two edges
// therefore appears once here, while push_edge records both edges.
void add_block_once(BBlockListNode** list, BBlock* b)
{
    for (BBlockListNode* n = *list; n; n = n->next)
        if (n->block == b)
            return;
    BBlockListNode* n = CflowMakeBBlockListNode(b, CflowLoopMemSection);
    n->next = *list;
    *list = n;
}

void push_edge(EdgeListNode** list, BBlock* first, BBlock* second)
{
    EdgeListNode* e = CflowMakeEdgeListNode(first, second, CflowLoopMemSection);
    e->next = *list;
    *list = e;
}

} // namespace

void Ipa_Make_Loop_Info(void)
{
    if (!ipa_loop_work)
        CreateMemSection(&ipa_loop_work, "&ipa_Loop_Work");
    Scope* S = current_scope;
    Loop* root = S->RootLoop;
    /* the loops kept by their headers, every mark of the old tree gone */
    std::vector<BBlock*> blocks;
    for (BBlock* b : IL_DfnBlocks(S))
        blocks.push_back(b);
    // A Loop is kept only when the block is its LoopHeader. The entry flag alone does not prove
    // that, since further entries of an irreducible loop carry it too. The flags are cleared after
    // this test because the test reads them.
    std::unordered_map<const BBlock*, Loop*> kept;
    for (BBlock* b : blocks) {
        Loop* l = b->Ext->BelongingLoop;
        if ((b->Ext->BlockFlags & EXT_BB_LOOP_ENTRY) && l && l != root && l->LoopHeader == b) {
            kept[b] = l;
            clear_loop(l);
        } else {
            b->Ext->BelongingLoop = root;
        }
        b->Ext->BlockFlags &= ~(EXT_BB_LOOP_PREHEADER | EXT_BB_LOOP_ENTRY | EXT_BB_LOOP_EXIT);
    }
    clear_loop(root);
    const int32_t n = (int32_t)blocks.size();
    if (n == 0)
        return;
    std::vector<Node> node(n + 1);
    // Filled twice: first with places in scope order for the search, then, after the sort, with
    // preorder numbers. Indexes taken before the sort are worthless after it.
    std::unordered_map<const BBlock*, int32_t> at; /* block -> its place in node */
    for (int32_t i = 0; i < n; ++i) {
        node[i + 1].block = blocks[i];
        at[blocks[i]] = i + 1;
    }
    /* preorder and last numbers from a depth-first search started at every
     * block not yet reached, in depth-first order */
    int32_t counter = 0;
    for (int32_t s = 1; s <= n; ++s) {
        if (node[s].preorder >= 0)
            continue;
        std::vector<std::pair<int32_t, BBlockEdge*>> stack;
        node[s].preorder = ++counter;
        stack.push_back({s, node[s].block->HeadSuccList});
        while (!stack.empty()) {
            auto& [v, e] = stack.back();
            // The count test must come before at[...], which would otherwise insert an entry for a
            // block outside the scope. Such blocks and those already numbered are passed over.
            while (e && (!at.count(e->BBlock_) || node[at[e->BBlock_]].preorder >= 0))
                e = e->Next;
            if (!e) {
                // All descendants have been numbered by now, so they are exactly the numbers from
                // preorder to last. A block numbered 2 with descendants 3 and 4 gets last 4.
                node[v].last = counter;
                stack.pop_back();
                continue;
            }
            const int32_t w = at[e->BBlock_];
            // The edge is advanced before the push, because push_back may move the stack's storage
            // and leave the references v and e dangling.
            e = e->Next;
            node[w].preorder = ++counter;
            stack.push_back({w, node[w].block->HeadSuccList});
        }
    }
    // Every block has received a number from 1 to n, so after sorting a node's index equals its
    // preorder number. The code below relies on this and uses indexes and numbers interchangeably.
    std::sort(node.begin() + 1, node.end(), [](const Node& a, const Node& b) { return a.preorder < b.preorder; });
    for (int32_t w = 1; w <= n; ++w)
        at[node[w].block] = w;
    for (BBlock* b : blocks)
        if (auto k = kept.find(b); k != kept.end())
            node[at[b]].kept = k->second;
    // Whether v is w or a descendant of w in the spanning tree. A predecessor that passes this
    // test closes a cycle at w; the other predecessors are kept for finding the cycle's body and
    // its side entries.
    auto in_subtree = [&](int32_t w, int32_t v) { return w <= v && v <= node[w].last; };
    for (int32_t w = 1; w <= n; ++w) {
        node[w].rep = w;
        for (BBlockEdge* e = node[w].block->HeadPredList; e; e = e->Next) {
            auto p = at.find(e->BBlock_);
            if (p == at.end())
                continue;
            (in_subtree(w, p->second) ? node[w].back_preds : node[w].other_preds).push_back(p->second);
        }
    }
    node[1].header = 0;
    /* the loop-nesting forest, innermost headers first */
    for (int32_t w = n; w >= 1; --w) {
        std::vector<int32_t> body;
        for (int32_t v : node[w].back_preds) {
            // An edge to itself adds nothing to the body. The type stays SELF if there are no
            // other back edges and is overwritten with REDUCIBLE otherwise.
            if (v == w)
                node[w].type = SELF;
            else if (std::find(body.begin(), body.end(), node[v].rep) == body.end())
                body.push_back(node[v].rep);
        }
        if (body.empty())
            continue;
        node[w].type = REDUCIBLE;
        std::vector<int32_t> work = body;
        while (!work.empty()) {
            const int32_t x = work.back();
            work.pop_back();
            for (size_t i = 0; i < node[x].other_preds.size(); ++i) {
                const int32_t y = node[node[x].other_preds[i]].rep;
                // A predecessor outside w's subtree enters the cycle without passing w. With edges
                // 1-2, 2-3, 3-2 and 1-3, block 3 is in the body of 2, and its predecessor 1 lies
                // outside 2..3, so 2 becomes irreducible. The outside block is also added to w's
                // own predecessors, so that an enclosing loop still follows that entry when w
                // stands for the collapsed cycle.
                if (!in_subtree(w, y)) {
                    node[w].type = IRREDUCIBLE;
                    node[w].other_preds.push_back(y);
                } else if (y != w && std::find(body.begin(), body.end(), y) == body.end()) {
                    body.push_back(y);
                    work.push_back(y);
                }
            }
        }
        // Only representatives receive w as header; blocks inside an already collapsed inner loop
        // keep the inner header and just change rep. That is how the nesting survives the
        // collapse.
        for (int32_t x : body) {
            node[x].header = w;
            for (int32_t z = 1; z <= n; ++z)
                if (node[z].rep == x)
                    node[z].rep = w;
        }
    }
    /* the tree: every header its loop, below the loop of its own header */
    root->ContainingScope = S;
    root->NestLevelInScope = 0;
    root->LoopHeader = node[1].block;
    // The entry block was given to the root at the start unless it headed a loop of the old tree,
    // so this stops a scope whose entry carries such a loop.
    if (node[1].block->Ext->BelongingLoop != root)
        loop_error(__LINE__, "手続き入口の所属ループが変");
    auto loop_of_node = [&](int32_t h) { return h ? node[h].block->Ext->BelongingLoop : root; };
    // A header always has a lower number than its body, so the parent loop is already in place
    // when a nested one is appended and takes its level.
    for (int32_t w = 1; w <= n; ++w) {
        Node& x = node[w];
        if (x.type < NONHEADER || x.type > SELF)
            loop_error(__LINE__, "基本ブロック種別が変");
        if (x.type == NONHEADER) {
            x.block->Ext->BelongingLoop = root;
            continue;
        }
        x.block->Ext->BlockFlags |= EXT_BB_LOOP_ENTRY;
        Loop* l = x.kept;
        if (!l) {
            l = CflowNewLoop();
            l->LoopNumber = ++Cflow_LoopNumberCounter;
            l->LoopHeader = x.block;
            l->LoopOptimizeOptions_ =
                static_cast<LoopOptimizeOptions*>(AllocSectionMemZero(CflowLoopMemSection, (int32_t)sizeof(LoopOptimizeOptions)));
        }
        // Set before any child can be appended; append_child takes it away again from a loop that
        // gets one.
        l->LoopFlags |= LOOP_IS_INNER_MOST_LOOP;
        if (x.type == IRREDUCIBLE) {
            l->LoopMarks |= LOOP_MARK_IS_IRREDUCIBLE_LOOP;
            l->LoopFlags |= LOOP_CONTAINS_NONREDUCIBLE_LOOP;
        }
        Loop* parent = loop_of_node(x.header);
        x.block->Ext->BelongingLoop = l;
        append_child(parent, l);
        l->ContainingScope = S;
    }
    /* every block in the loop of its header; the lists in preorder */
    for (int32_t w = n; w >= 1; --w) {
        Node& x = node[w];
        // The previous pass parked these blocks on the root, since only now does every header have
        // its loop. Walking down and putting each block at the front leaves the lists in ascending
        // order.
        if (x.type == NONHEADER && !(n == 1 && w == 1))
            x.block->Ext->BelongingLoop = loop_of_node(x.header);
        BBlockListNode* list_node = CflowMakeBBlockListNode(x.block, CflowLoopMemSection);
        Loop* l = x.block->Ext->BelongingLoop;
        list_node->next = l->BBlockList;
        l->BBlockList = list_node;
    }
    /* entries, preheaders, back edges and exits */
    for (int32_t w = n; w >= 1; --w) {
        BBlock* b = node[w].block;
        Loop* l = b->Ext->BelongingLoop;
        if (node[w].type == NONHEADER) {
            // Levels tell how many loops an entry crosses. A block at level 2 with a predecessor
            // at level 0 is an entry of its own loop and of the loop around it. A loop entered
            // beside its header must have been found irreducible, otherwise the tree contradicts
            // the graph.
            int32_t lowest = l->NestLevelInScope;
            for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
                if (at.count(e->BBlock_))
                    lowest = std::min(lowest, e->BBlock_->Ext->BelongingLoop->NestLevelInScope);
            if (lowest < l->NestLevelInScope) {
                b->Ext->BlockFlags |= EXT_BB_LOOP_ENTRY;
                for (Loop* x = l; x && x->NestLevelInScope > lowest; x = x->ParentLoop) {
                    if (!irreducible(x))
                        loop_error(__LINE__, "非可約ループでないのに入口が複数ある");
                    add_block_once(&x->LoopEntryList, b);
                }
            }
        } else if (CflowEnteredByAssignedGoto(b)) {
            // Such a header gets no preheader, and the loop is marked as not optimizable even if
            // its shape is reducible.
            l->LoopMarks |= LOOP_MARK_IS_IRREDUCIBLE_LOOP;
            l->LoopFlags |= LOOP_CONTAINS_NONREDUCIBLE_LOOP | LOOP_CONTAINS_NONOPTIMIZABLE_LOOP
                            | LOOP_IS_NONOPTIMIZABLE_LOOP;
        } else if (!irreducible(l)) {
            BBlock* outside = nullptr;
            // Counts edges, not blocks, so two edges from one outside block make 2 and no
            // preheader is recorded. Nothing is inserted here.
            int32_t count = 0;
            for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
                if (at.count(e->BBlock_) && !within(e->BBlock_->Ext->BelongingLoop, l)) {
                    outside = e->BBlock_;
                    ++count;
                }
            if (count == 1) {
                l->LoopPreheader = outside;
                outside->Ext->BlockFlags |= EXT_BB_LOOP_PREHEADER;
            }
        }
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            BBlock* s = e->BBlock_;
            if (!at.count(s))
                continue;
            Loop* sl = s->Ext->BelongingLoop;
            if (sl->NestLevelInScope >= l->NestLevelInScope) {
                if (s == l->LoopHeader && l != root) {
                    push_edge(&l->BackEdgeList, s, b);
                    ++l->NumOfBackEdge;
                }
                continue;
            }
            // The edge is recorded in every loop it leaves. A jump from level 3 to a block at
            // level 1 is listed in the loops at levels 3 and 2, as a pair with the target first
            // and the source second.
            for (Loop* x = l; x && x != sl && x->NestLevelInScope > sl->NestLevelInScope; x = x->ParentLoop) {
                if (x->NestLevelInScope < 1)
                    loop_error(__LINE__, "ループの親子関係がおかしい");
                push_edge(&x->ExitEdgeList, s, b);
                add_block_once(&x->LoopExitList, s);
            }
            s->Ext->BlockFlags |= EXT_BB_LOOP_EXIT;
        }
        // A header has the lowest number in its loop and is visited last, after all nested loops
        // have passed their flags to it. One step to the parent per block is therefore enough for
        // the flags to reach the root.
        if (Loop* p = l->ParentLoop)
            p->LoopFlags |= l->LoopFlags & (LOOP_CONTAINS_NONREDUCIBLE_LOOP | LOOP_CONTAINS_NONOPTIMIZABLE_LOOP);
    }
    FlushMemSection(ipa_loop_work);
}

// Looks at all predecessors, so an assigned goto inside the loop counts just like one from
// outside.
int CflowEnteredByAssignedGoto(const BBlock* b)
{
    for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        if (Cflow_EndsInAssignedGoto(e->BBlock_))
            return 1;
    return 0;
}

/* A loop header entered from more than one place outside its loop gets one
 * empty block in front that takes every entry, so that the loop tree built
 * next sees one way in.  A header reached by an assigned goto keeps its
 * entries: the goto's targets are its labels. */
void Ipa_Normalize_Loop_Entries(void)
{
    if (!ipa_loop_work)
        CreateMemSection(&ipa_loop_work, "&ipa_Loop_Work");
    // A copy of the order is walked, because the body inserts blocks and updates the scope. The
    // inserted blocks are not visited themselves.
    std::vector<BBlock*> blocks;
    for (BBlock* b : IL_DfnBlocks(current_scope)) blocks.push_back(b);
    for (BBlock* b : blocks) {
        int32_t back = 0;
        std::vector<BBlockEdge*> entries;
        for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
            if (CflowIsDominator(b, e->BBlock_))
                ++back;
            else
                entries.push_back(e);
        }
        // Needs at least one back edge and two other edges. With outside predecessors P and Q and
        // a latch L, the edges from P and Q move to the new block, and the header is left with the
        // new block and L.
        if (back == 0 || entries.size() < 2 || CflowEnteredByAssignedGoto(b))
            continue;
        BBlock* n = BBlock_New();
        for (BBlockEdge* e : entries) BBlock_MovePredEdge(e, b, n);
        BBlock_Connect(n, b, EDGE_UNCOND);
        n->Label = b->Label;
        b->Label = nullptr;
        // Done after each insertion, since the next header in the list asks about dominators in
        // the changed graph.
        CflowUpdateScope(9);
        if (opt_ip_dflow_trace == 1)
            Back_PrintSjis(stderr, "info: 手続き %s に空基本ブロックを挿入した\n", BackMain_CurrentFunctionName());
    }
    CflowUpdateScope(9);
    FlushMemSection(ipa_loop_work);
}
