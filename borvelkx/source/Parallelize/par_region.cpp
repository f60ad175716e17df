/*
 * Region formation: the section tree of a scope (serial runs, loops,
 * branches and joins), the attributes that say what may run inside a
 * region, the regions themselves and the barriers inside them.
 */
#include "Parallelize/par_region.h"

#include <cstdio>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_barrier.h"
#include "Parallelize/par_cost.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_section.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_services.h"

// Groups loops already marked parallel, and the code between them, into regions.
// Par_FormParallelRegions runs the phases in a fixed order: hoist initial values, refresh
// dominators, build the section tree, set attributes from the leaves up, wrap runs of sections
// into regions and place barriers. The phases share the globals below and one mark bit on the
// blocks, which means "already placed in a section" during tree building and "belongs to these
// sections" during region forming, so its users clear it first. Block ranges are compared by DFN
// number throughout.
ParRegion* Par_RegionList = nullptr;
ParRegion* Par_RegionListTail = nullptr;
int32_t Par_RegionCounter = 0;
ParSection* Par_SectionRoot = nullptr;
// Leads from a block to the control section that took it. The header of a child loop is marked
// without an entry, and gets one only if a control section later starts at it.
HashTable* Par_BlockSectionTable = nullptr;

namespace {

constexpr const char* SOURCE = "Parallelize/parallel_region";
constexpr int32_t BLOCK_TABLE_SIZE = 128;

void wrong_kind(int line) { LogicalError(SOURCE, line, 1, "セクションの種類がおかしい", nullptr); }

const IntraParLoopInfo* info(const Loop* loop) { return Par_LoopInfo(loop); }
// A null loop answers false, so sections outside any loop need no test of their own.
bool loop_has(const Loop* loop, uint32_t flag) { return loop && (info(loop)->flags & flag) != 0; }
bool has(const ParSection* s, uint32_t flag) { return (s->flags & flag) != 0; }

int32_t dfn(const BBlock* b) { return b->Ext->DFN_No; }
Loop* innermost(const BBlock* b) { return b->Ext->BelongingLoop; }
bool in_scope(const BBlock* b) { return b && b->Ext && b->Ext->BelongingScope == current_scope; }

// The shared mark bit; its meaning depends on the phase that set it.
bool taken(const BBlock* b) { return (b->Ext->BlockFlags & EXT_BB_VISITED) != 0; }
void take(BBlock* b) { b->Ext->BlockFlags |= EXT_BB_VISITED; }
void clear_marks(void)
{
    for (BBlock* b : IL_DfnBlocks(current_scope))
        b->Ext->BlockFlags &= ~EXT_BB_VISITED;
}

// A block counts as dominating itself here, whatever CflowIsDominator answers for equal blocks.
bool dominates(const BBlock* a, const BBlock* b) { return a == b || CflowIsDominator(a, b); }
bool post_dominates(const BBlock* a, const BBlock* b) { return a == b || CflowIsPostDominator(a, b); }

bool Par_IsBackEdgeTarget(const BBlock* b)
{
    // A predecessor numbered at or above b closes a cycle; the equal case is a block that branches
    // to itself.
    for (const BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        if (e->BBlock_ && e->BBlock_->Ext && dfn(e->BBlock_) >= dfn(b))
            return true;
    return false;
}

void enter(BBlock* b, ParSection* c)
{
    take(b);
    // Removing first keeps a single entry per block, that of the section that entered it last.
    HashRemove(Par_BlockSectionTable, (HashWord)b);
    HashInsert(Par_BlockSectionTable, (HashWord)b, (HashWord)c);
}

ParSection* Par_BuildControlSection(ParSection* parent, BBlock* start);

void Par_AddSerialSection(ParSection* c, BBlock* first, BBlock* last)
{
    ParSection* s = Par_NewSection(PAR_SECTION_SERIAL);
    s->object = c->object;
    s->first_block = first;
    s->last_block = last;
    Par_AppendChildSection(c, s);
}

void Par_AddLoopSection(ParSection* c, Loop* loop)
{
    ParSection* s = Par_NewSection(loop_has(loop, IntraParLoopInfo::is_parallel) ? PAR_SECTION_PARALLEL_LOOP
                                                                         : PAR_SECTION_SERIAL_LOOP);
    s->object = loop;
    s->first_block = loop->LoopHeader;
    s->last_block = Par_LoopLastBlock(loop);
    // Lets later steps go from the loop's record straight to its section.
    Par_LoopInfo(loop)->region_section = s;
    Par_AppendChildSection(c, s);
}

void Par_AddLinkSection(ParSection* parent, BBlock* block)
{
    ParSection* s = Par_NewSection(PAR_SECTION_LINK);
    s->object = parent->object;
    Par_AppendChildSection(parent, s);
    // Links to the same section form a chain: a second link hangs behind the first, so
    // previous_link followed to its end gives the section that is joined.
    ParSection* last = Par_SectionOfBlock(block);
    while (last && last->next_link)
        last = last->next_link;
    // A block without a table entry leaves the link unchained. Par_SetSectionAttributes then finds
    // the link itself at the chain's end and marks it PAR_SECTION_NO_PARALLEL.
    if (last) {
        last->next_link = s;
        s->previous_link = last;
    }
}

void Par_AddBranchSections(ParSection* s)
{
    BBlock* x = s->last_block;
    ParSection* branch = nullptr;
    // The branch section is made when a successor first needs it, so a serial run that simply
    // flows on gets none.
    auto branch_section = [&]() {
        if (!branch) {
            branch = Par_NewSection(PAR_SECTION_BRANCH);
            branch->object = s->object;
            branch->first_block = branch->last_block = x;
            Par_InsertSectionAfter(branch, s);
        }
        return branch;
    };
    for (const BBlockEdge* e = x->HeadSuccList; e; e = e->Next) {
        BBlock* t = e->BBlock_;
        // Edges to equal or lower DFN numbers go back and edges out of the scope lead nowhere in
        // this tree; both are passed over.
        if (!in_scope(t) || dfn(t) <= dfn(x))
            continue;
        if (!taken(t)) {
            ParSection* b = branch_section();
            // The target can also be reached without passing x, so the branch does not control it
            // alone.
            if (!dominates(x, t))
                b->flags |= PAR_SECTION_NO_DOMINATE;
            Par_BuildControlSection(b, t);
        } else if (!post_dominates(t, x)) {
            ParSection* b = branch_section();
            Par_AddLinkSection(b, t);
            b->flags |= PAR_SECTION_NO_DOMINATE;
        }
    }
}

/* The header holds nothing of the body: the loop tests at its top. */
bool header_holds_only_test(const Loop* loop) { return Hopt_IsDoFormLoop(loop) && Hopt_IsPretestDoLoop(loop); }

void Par_BuildLoopBody(ParSection* s)
{
    Loop* loop = s->object;
    // A parallel loop stays a leaf of the tree: its body is not split up.
    if (loop_has(loop, IntraParLoopInfo::is_parallel))
        return;
    BBlock* h = loop->LoopHeader;
    /* A loop that tests at its end has body statements in its header: the
     * body's control section starts there. */
    if (!header_holds_only_test(loop)) {
        Par_BuildControlSection(s, h);
        return;
    }
    // The header is left out and sections start at its successors. The loop's exit is normally
    // placed already and post-dominates the header, so neither case below applies to it.
    for (const BBlockEdge* e = h->HeadSuccList; e; e = e->Next) {
        BBlock* t = e->BBlock_;
        if (!in_scope(t) || dfn(t) <= dfn(h))
            continue;
        if (!taken(t))
            Par_BuildControlSection(s, t);
        else if (!post_dominates(t, h))
            Par_AddLinkSection(s, t);
    }
}

ParSection* Par_BuildControlSection(ParSection* parent, BBlock* start)
{
    ParSection* c = Par_NewSection(PAR_SECTION_CONTROL);
    // A control section holds the blocks of one loop level that run exactly when its start block
    // runs: start dominates them and they post-dominate start.
    c->object = innermost(start);
    c->first_block = start;
    Par_AppendChildSection(parent, c);
    enter(start, c);
    BBlock* first = start;
    BBlock* last = start;
    bool open = true;
    // The walk follows DFN order, so a run of member blocks is broken by the first block that does
    // not belong; first and last bound the open run.
    for (BBlock* b = start->Ext->DFN_Next; b; b = b->Ext->DFN_Next) {
        if (innermost(b) == c->object && !Par_IsBackEdgeTarget(b) && dominates(start, b) && post_dominates(b, start)) {
            enter(b, c);
            if (!open) {
                first = b;
                open = true;
            }
            last = b;
            continue;
        }
        if (open) {
            Par_AddSerialSection(c, first, last);
            open = false;
        }
        Loop* l = innermost(b);
        // A direct child loop that is certain to be reached becomes a section here. One under a
        // condition fails the dominator tests and is met again when the branch's own control
        // section is built.
        if (l && l->ParentLoop == c->object && l->LoopHeader == b && dominates(start, b) && post_dominates(b, start)) {
            Par_AddLoopSection(c, l);
            take(b);
        }
    }
    if (open)
        Par_AddSerialSection(c, first, last);
    // This is the last ordinary block taken; a loop section at the end does not move it.
    c->last_block = last;
    // Branches and bodies are opened only after all blocks of this level are taken, or they would
    // absorb the joins behind them. A branch section inserted after s is met next and falls
    // through both cases.
    for (ParSection* s = c->first_child; s; s = s->next) {
        if (s->kind == PAR_SECTION_SERIAL)
            Par_AddBranchSections(s);
        else if (s->kind == PAR_SECTION_PARALLEL_LOOP || s->kind == PAR_SECTION_SERIAL_LOOP)
            Par_BuildLoopBody(s);
    }
    return c;
}

bool Par_IsParallelizedInCaller(const Loop* loop)
{
    if (!loop)
        LogicalError(SOURCE, __LINE__, 1, "ループがない", nullptr);
    // Holds for the root loop alone, and only in the pass PAR_IPS_PPT.
    return Par_IpsPass == PAR_IPS_PPT && loop == current_scope->RootLoop &&
           loop_has(loop, IntraParLoopInfo::parallelize_in_caller);
}

/* ---- attributes and regions --------------------------------------------- */

bool is_stmt(const ILNode* head, const ILNode* stmt)
{
    // Either the statement's head node or the tree below it may be given.
    return stmt && (head == stmt || IL_Op(head, 1) == stmt);
}

/* Marks the blocks of the leaf sections of the subtree. */
void Par_MarkSectionBlocks(const ParSection* s)
{
    // Relies on the order of the section kinds. Loop sections are marked by their whole DFN range
    // without visiting children, while a branch marks what lies under it but not the block that
    // branches.
    if (s->kind >= PAR_SECTION_PARALLEL_LOOP && s->kind <= PAR_SECTION_PARALLEL_CALLEE) {
        if (!s->first_block || !s->last_block)
            return;
        const int32_t from = dfn(s->first_block), to = dfn(s->last_block);
        for (BBlock* b : IL_DfnBlocks(current_scope))
            if (dfn(b) >= from && dfn(b) <= to)
                take(b);
        return;
    }
    for (const ParSection* c = s->first_child; c; c = c->next)
        Par_MarkSectionBlocks(c);
}

BBlock* last_marked_block(void)
{
    BBlock* last = nullptr;
    for (BBlock* b : IL_DfnBlocks(current_scope))
        if (taken(b))
            last = b;
    return last;
}

ParSection* Par_WrapSections(int32_t kind, ParSection* first, ParSection* last)
{
    ParSection* w = Par_NewSection(kind);
    ParSection* parent = first->parent;
    w->object = parent ? parent->object : first->object;
    w->first_block = first->first_block;
    // The last_block of a branch is the block that branches, not where its arms end, so the end is
    // found by marking the arms. This overwrites the marks: a caller must have finished with its
    // own.
    if (last->kind == PAR_SECTION_BRANCH) {
        clear_marks();
        Par_MarkSectionBlocks(last);
        w->last_block = last_marked_block();
    } else {
        w->last_block = last->last_block;
    }
    w->parent = parent;
    // The outer neighbours are read before the ends of the run are cut loose below.
    w->previous = first->previous;
    w->next = last->next;
    if (first->previous)
        first->previous->next = w;
    else if (parent)
        parent->first_child = w;
    if (last->next)
        last->next->previous = w;
    w->first_child = first;
    first->previous = nullptr;
    last->next = nullptr;
    // Ends at last because its next was just cleared; otherwise the siblings behind the run would
    // also get the new parent.
    for (ParSection* c = first; c; c = c->next)
        c->parent = w;
    return w;
}

bool joins_serial_run(const ParSection* c)
{
    // Branches and serial loops join a run as long as no parallel loop lies in them.
    return c->kind == PAR_SECTION_SERIAL ||
           ((c->kind == PAR_SECTION_BRANCH || c->kind == PAR_SECTION_SERIAL_LOOP) &&
            !has(c, PAR_SECTION_CONTAIN_PARALLEL_LOOP));
}

void Par_GroupSerialSections(ParSection* r)
{
    ParSection* first = nullptr;
    ParSection* last = nullptr;
    int32_t count = 0;
    auto close = [&]() {
        // A single section needs no wrapper. Serial, branch, serial, parallel loop, serial gives
        // one wrapper around the first three and leaves the last serial section alone.
        if (count >= 2)
            Par_WrapSections(PAR_SECTION_SERIAL, first, last);
        first = last = nullptr;
        count = 0;
    };
    for (ParSection* c = r->first_child; c;) {
        ParSection* next = c->next;
        if (joins_serial_run(c)) {
            if (!first)
                first = c;
            last = c;
            ++count;
        } else {
            close();
            if (c->kind == PAR_SECTION_PARALLEL_CALLEE)
                LogicalError(SOURCE, __LINE__, 1, "セクション属性が異常", nullptr);
            Par_GroupSerialSections(c);
        }
        c = next;
    }
    close();
}

void Par_CreateRegion(ParSection* first, ParSection* last)
{
    clear_marks();
    // first and last must be siblings in this order, since reaching last is the only way out of
    // the loop.
    for (ParSection* s = first;; s = s->next) {
        Par_MarkSectionBlocks(s);
        if (s == last)
            break;
    }
    BBlock* begin = nullptr;
    BBlock* end = nullptr;
    bool gap = false;
    for (BBlock* b : IL_DfnBlocks(current_scope)) {
        if (!taken(b)) {
            // An unmarked block after the first marked one may be the end of the region or a hole;
            // the next marked block tells which.
            gap = begin != nullptr;
            continue;
        }
        // Par_IsBlockInRegion tests nothing but the DFN range, so a hole would make a foreign
        // block count as part of the region.
        if (gap) {
            LogicalError(SOURCE, __LINE__, 1, "リージョン内のBBがDFN順になっていない", nullptr);
            return;
        }
        if (!begin)
            begin = b;
        end = b;
    }
    if (!begin) {
        LogicalError(SOURCE, __LINE__, 1, "リージョン内にBBがない", nullptr);
        return;
    }
    auto* r = static_cast<ParRegion*>(AllocSectionMemZero(PAR_MemSection, (int32_t)sizeof(ParRegion)));
    r->number = Par_RegionCounter++;
    r->first_block = begin;
    r->last_block = end;
    // Regions are appended, so the list runs in order of their numbers.
    r->previous = Par_RegionListTail;
    if (Par_RegionListTail)
        Par_RegionListTail->next = r;
    else
        Par_RegionList = r;
    Par_RegionListTail = r;
    // This section is the root of the tree and spans the scope, so it serves as the control
    // section without a wrapper.
    if (first->kind == PAR_SECTION_PARALLEL_CALLEE) {
        r->control_section = first;
        return;
    }
    // Wrapping may overwrite the marks, which is why begin and end are settled above.
    r->control_section = Par_WrapSections(PAR_SECTION_REGION_CONTROL, first, last);
    Par_GroupSerialSections(r->control_section);
}

/* A string or structure value is copied by STR_ASSIGN. */
bool is_aggregate(const ILNode* node)
{
    const TypePair t = IL_GetNodeType(node);
    // Comes first because a pointer to a structure is copied as a plain value.
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return false;
    const int32_t code = Attr_CodeOfType(t);
    return (t.TypeCode & TYPECODE_IS_STRUCTURE) || code == ATTR_STRING || code == ATTR_STRUCTURE;
}

bool non_reducible(const Loop* loop)
{
    return loop && ((loop->LoopMarks & LOOP_MARK_IS_IRREDUCIBLE_LOOP) ||
                    (loop->LoopFlags & LOOP_CONTAINS_NONREDUCIBLE_LOOP));
}

} // namespace

ParSection* Par_SectionOfBlock(const BBlock* block)
{
    if (!Par_BlockSectionTable)
        return nullptr;
    return reinterpret_cast<ParSection*>(HashLookup(Par_BlockSectionTable, (HashWord)block));
}

BBlock* Par_LoopLastBlock(const Loop* loop)
{
    BBlock* last = nullptr;
    // Nested loops are searched as well, so that the end found covers the whole loop tree. The
    // result is null when no block is listed at any depth.
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next)
        if (n->block && (!last || dfn(n->block) > dfn(last)))
            last = n->block;
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        BBlock* b = Par_LoopLastBlock(c);
        if (b && (!last || dfn(b) > dfn(last)))
            last = b;
    }
    return last;
}

void Par_ResetRegionList(void)
{
    // Only the pointers are dropped; regions and the block table lie in PAR_MemSection.
    Par_RegionList = Par_RegionListTail = nullptr;
    Par_RegionCounter = 0;
    Par_SectionRoot = nullptr;
    Par_BlockSectionTable = nullptr;
}

void Par_BuildSectionTree(void)
{
    clear_marks();
    Par_BlockSectionTable = HashCreate(BLOCK_TABLE_SIZE, PAR_MemSection);
    Par_SectionCounter = 0;
    Loop* root = current_scope->RootLoop;
    // When the caller already runs this procedure in parallel, the scope becomes one section and
    // is not divided.
    if (Par_IsParallelizedInCaller(root)) {
        Par_SectionRoot = Par_NewSection(PAR_SECTION_PARALLEL_CALLEE);
        Par_SectionRoot->object = root;
        Par_SectionRoot->first_block = current_scope->DFN_FirstBB;
        Par_SectionRoot->last_block = current_scope->DFN_LastBB;
        return;
    }
    Par_SectionRoot = Par_NewSection(PAR_SECTION_CONTROL);
    Par_SectionRoot->object = root;
    for (BBlockListNode* n = current_scope->EntryList; n; n = n->next) {
        if (!n->block || !n->block->Ext)
            continue;
        // An entry block that the walk from an earlier entry has placed is joined by a link
        // instead of a second control section.
        if (!taken(n->block))
            Par_BuildControlSection(Par_SectionRoot, n->block);
        else
            Par_AddLinkSection(Par_SectionRoot, n->block);
    }
}

bool Par_IsTreeRegionSafe(const ILNode* tree)
{
    if (!tree)
        return true;
    // The search stops at the first node of a kind that may not run inside a region. A library
    // call is such a node unless Par_IsParallelLibCall accepts it.
    return !IL_AnyNode(tree, [](const ILNode* n) {
        switch (IL_Kind(n)) {
        case IL_ARRAY_CONSTRUCT: case IL_ASSIGNED_GOTO: case IL_CALL: case IL_INFO_LIST: case IL_LABEL_REF:
        case IL_RETURN: case IL_STRUCT_CONSTRUCT:
            return true;
        case IL_LIB_CALL:
            return !Par_IsParallelLibCall(n);
        default:
            return false;
        }
    });
}

bool Par_IsBlockRegionSafe(const BBlock* block)
{
    // Blocks that form the boundary of a scope stay outside regions, whatever statements they
    // hold.
    if (block->Kind >= BB_START && block->Kind <= BB_ENTRY_EPI)
        return false;
    if (block->Ext->BlockFlags & (EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT))
        return false;
    for (ILNode* head : IL_Stmts(block))
        if (!Par_IsTreeRegionSafe(IL_Op(head, 1)))
            return false;
    if (block->Label)
        for (const ILNode* l = IL_ListFirst(block->Label); l; l = IL_NextElement(l))
            if (IL_Header(l) & 0x800u)
                return false;
    return true;
}

bool Par_IsEmptySerialSection(const ParSection* s)
{
    // A section counts as empty if its one block has no statement, or one that merely serves the
    // control flow next to it: a loop's initialization, a branch or a loop's update.
    const BBlock* b = s->first_block;
    if (!b || b != s->last_block)
        return false;
    int32_t count = 0;
    const ILNode* only = nullptr;
    for (ILNode* head : IL_Stmts(b)) {
        only = head;
        ++count;
    }
    if (count == 0)
        return true;
    if (count != 1)
        return false;
    const ParSection* next = s->next;
    // In a preheader the statement must be the initialization of the DO loop that follows. Any
    // other single statement is real work.
    if (b->Ext->BlockFlags & EXT_BB_LOOP_PREHEADER) {
        if (!next || (next->kind != PAR_SECTION_PARALLEL_LOOP && next->kind != PAR_SECTION_SERIAL_LOOP))
            return false;
        const Loop* l = next->object;
        return Hopt_IsDoFormLoop(l) && Hopt_IsControlVarInduction(l) && is_stmt(only, Hopt_GetLoopInitStmt(l));
    }
    if (next) {
        if (next->kind != PAR_SECTION_BRANCH)
            return false;
        // Before a branch section, the edge kinds tell that the block ends in a conditional jump
        // or a switch; the single statement is then taken to be that jump.
        for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (e->Kind >= EDGE_TAKEN && e->Kind <= EDGE_SWITCH)
                return true;
        return false;
    }
    // With no section behind it, the block may still hold the update of the loop it lies in.
    const Loop* l = innermost(b);
    return l && Hopt_IsDoFormLoop(l) && is_stmt(only, Hopt_GetLoopUpdateStmt(l));
}

void Par_SetSectionAttributes(ParSection* s)
{
    // The level widens what a region may hold: from 2 on serial loops, from 3 on serial statements
    // that pass the block test, from 4 on branches with parallel loops inside.
    const int32_t level = opt_par_parallel_region_level;
    const uint32_t carried = PAR_SECTION_CONTAIN_PARALLEL_LOOP | PAR_SECTION_NO_PARALLEL |
                             PAR_SECTION_CONTAIN_EFFECTIVE_LOOP;
    for (ParSection* c = s->first_child; c; c = c->next) {
        Par_SetSectionAttributes(c);
        // Children are finished first, so one section that must stay outside also marks its
        // ancestors.
        s->flags |= c->flags & carried;
    }
    switch (s->kind) {
    case PAR_SECTION_CONTROL:
    case PAR_SECTION_REGION_CONTROL:
        break;
    case PAR_SECTION_LINK: {
        const ParSection* target = s;
        // Goes back along the chain of links to the section that is really joined.
        while (target->previous_link)
            target = target->previous_link;
        if (target->kind == PAR_SECTION_CONTROL) {
            if (has(target, PAR_SECTION_CONTAIN_PARALLEL_LOOP))
                s->flags |= PAR_SECTION_CONTAIN_PARALLEL_LOOP | PAR_SECTION_NO_PARALLEL;
        } else {
            s->flags |= PAR_SECTION_NO_PARALLEL;
        }
        break;
    }
    case PAR_SECTION_BRANCH: {
        const BBlock* x = s->first_block;
        // An edge into another loop level, as when the branch leaves its loop, rules the branch
        // out at any option level.
        for (const BBlockEdge* e = x->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ && e->BBlock_->Ext && innermost(e->BBlock_) != innermost(x)) {
                s->flags |= PAR_SECTION_NO_PARALLEL;
                return;
            }
        // A branch without a parallel loop keeps just what its children passed up.
        if (!has(s, PAR_SECTION_CONTAIN_PARALLEL_LOOP))
            break;
        if (level < 4) {
            s->flags |= PAR_SECTION_NO_PARALLEL;
        } else {
            const int32_t exit_kind = Hopt_GetBBlockExitKind(x);
            if (has(s, PAR_SECTION_NO_DOMINATE) || (exit_kind != 2 && exit_kind != 4))
                s->flags |= PAR_SECTION_NO_PARALLEL;
        }
        break;
    }
    case PAR_SECTION_PARALLEL_LOOP:
        s->flags |= PAR_SECTION_CONTAIN_PARALLEL_LOOP;
        if (loop_has(s->object, IntraParLoopInfo::is_effective))
            s->flags |= PAR_SECTION_CONTAIN_EFFECTIVE_LOOP;
        break;
    case PAR_SECTION_SERIAL_LOOP:
        if (level < 2 || loop_has(s->object, IntraParLoopInfo::no_parallel))
            s->flags |= PAR_SECTION_NO_PARALLEL;
        break;
    case PAR_SECTION_SERIAL: {
        if (Par_IsEmptySerialSection(s)) {
            s->flags |= PAR_SECTION_IS_EMPTY;
            break;
        }
        // Reached by sections with real statements; empty ones have left above and do not hinder a
        // region at any level.
        if (level <= 2) {
            s->flags |= PAR_SECTION_NO_PARALLEL;
            break;
        }
        const int32_t from = dfn(s->first_block), to = dfn(s->last_block);
        for (BBlock* b : IL_DfnBlocks(current_scope))
            if (dfn(b) >= from && dfn(b) <= to && !Par_IsBlockRegionSafe(b)) {
                s->flags |= PAR_SECTION_NO_PARALLEL;
                break;
            }
        break;
    }
    case PAR_SECTION_PARALLEL_CALLEE:
        s->flags |= PAR_SECTION_CONTAIN_EFFECTIVE_LOOP;
        break;
    default:
        wrong_kind(__LINE__);
    }
}

void Par_FormRegions(ParSection* s)
{
    if (s->kind == PAR_SECTION_PARALLEL_CALLEE) {
        Par_CreateRegion(s, s);
        return;
    }
    // Here parallel loops are not merged across siblings: an effective one gets a region of its
    // own. A serial loop free of PAR_SECTION_NO_PARALLEL can still become a region as a whole.
    if (opt_par_parallel_region_level < 2 || non_reducible(s->object)) {
        for (ParSection* c = s->first_child; c;) {
            // Read in advance because Par_CreateRegion moves c under a wrapper and clears its
            // next.
            ParSection* next = c->next;
            switch (c->kind) {
            case PAR_SECTION_PARALLEL_LOOP:
                if (has(c, PAR_SECTION_CONTAIN_EFFECTIVE_LOOP))
                    Par_CreateRegion(c, c);
                break;
            case PAR_SECTION_SERIAL_LOOP:
                if (!has(c, PAR_SECTION_CONTAIN_PARALLEL_LOOP))
                    break;
                if (has(c, PAR_SECTION_NO_PARALLEL))
                    Par_FormRegions(c);
                else if (has(c, PAR_SECTION_CONTAIN_EFFECTIVE_LOOP))
                    Par_CreateRegion(c, c);
                break;
            case PAR_SECTION_PARALLEL_CALLEE:
                LogicalError(SOURCE, __LINE__, 1, "セクション属性が異常", nullptr);
                break;
            default:
                Par_FormRegions(c);
            }
            c = next;
        }
        return;
    }
    ParSection* first = nullptr;
    ParSection* last = nullptr;
    bool effective = false;
    auto close = [&]() {
        // A run without an effective loop is dropped and its loops get no region.
        if (first && effective)
            Par_CreateRegion(first, last);
        first = last = nullptr;
        effective = false;
    };
    // A section joins the run when last moves past it. In loop P, serial S, loop Q, serial T the
    // region runs from P to Q, with S inside and T outside; if S is marked
    // PAR_SECTION_NO_PARALLEL, P and Q end in separate runs.
    auto extend = [&](ParSection* c) {
        if (!first)
            first = c;
        last = c;
        effective = effective || has(c, PAR_SECTION_CONTAIN_EFFECTIVE_LOOP);
    };
    for (ParSection* c = s->first_child; c;) {
        ParSection* next = c->next;
        switch (c->kind) {
        case PAR_SECTION_CONTROL:
            Par_FormRegions(c);
            break;
        case PAR_SECTION_LINK:
            break;
        case PAR_SECTION_BRANCH:
            // The run has to end before such a branch, and regions are then sought inside its
            // arms.
            if (has(c, PAR_SECTION_NO_PARALLEL) || has(c, PAR_SECTION_NO_DOMINATE)) {
                close();
                Par_FormRegions(c);
            } else if (has(c, PAR_SECTION_CONTAIN_PARALLEL_LOOP)) {
                // A branch can continue a run but not begin one; with no run open, its arms are
                // searched instead.
                if (first)
                    extend(c);
                else
                    Par_FormRegions(c);
            }
            break;
        case PAR_SECTION_PARALLEL_LOOP:
            extend(c);
            break;
        case PAR_SECTION_SERIAL_LOOP:
            // The loop cannot lie inside a region, but its body may still hold some.
            if (has(c, PAR_SECTION_NO_PARALLEL)) {
                close();
                Par_FormRegions(c);
            } else if (has(c, PAR_SECTION_CONTAIN_PARALLEL_LOOP)) {
                extend(c);
            }
            break;
        case PAR_SECTION_SERIAL:
            // Other serial sections leave the run open and are taken in if a later section extends
            // it.
            if (has(c, PAR_SECTION_NO_PARALLEL) && first)
                close();
            break;
        default:
            wrong_kind(__LINE__);
        }
        c = next;
    }
    close();
}

void Par_PlaceBarriers(void)
{
    for (ParRegion* r = Par_RegionList; r; r = r->next) {
        // Tells the barrier routines which region they work on; it is cleared after the last one.
        Par_BarrierRegion = r;
        if (opt_par_reduce_barrier)
            Par_ReduceBarriers(r->control_section);
        else
            Par_PlaceAllBarriers(r->control_section);
        // Comes after the automatic placement in both modes, so directives act on its result.
        Par_ApplyBarrierDirectives(r->control_section);
    }
    Par_BarrierRegion = nullptr;
}

ParRegion* Par_RegionOfBlock(const BBlock* block)
{
    for (ParRegion* r = Par_RegionList; r; r = r->next)
        if (Par_IsBlockInRegion(block, r))
            return r;
    return nullptr;
}

bool Par_IsBlockInRegion(const BBlock* block, const ParRegion* region)
{
    // Missing blocks or regions answer false. The range is inclusive at both ends and is exact
    // because Par_CreateRegion rejects regions with holes.
    if (!block || !block->Ext || !region || !region->first_block || !region->last_block)
        return false;
    return dfn(block) >= dfn(region->first_block) && dfn(block) <= dfn(region->last_block);
}

bool Par_HoistLoopInitialValues(Loop* loop)
{
    if (Par_IsParallelizedInCaller(loop))
        return true;
    // The result tells whether this loop or one below it is parallel. Children are visited only
    // under a loop that is not parallel itself.
    bool result = loop_has(loop, IntraParLoopInfo::is_parallel);
    if (!result) {
        for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
            result = Par_HoistLoopInitialValues(c) || result;
        if (!result)
            return false;
    }
    // A loop barred from parallel execution, or one whose initial value is already marked
    // invariant, keeps its initialization.
    if (loop_has(loop, IntraParLoopInfo::no_parallel) || Hopt_IsInitialValueInvariant(loop))
        return result;
    ILNode* init = Hopt_GetLoopInitStmt(loop);
    ILNode* value = init ? IL_Op(init, 2) : nullptr;
    if (!value)
        return result;
    /* init: i = v  becomes  t = v; i = t */
    Object* temp = Create_Temp_Object(IL_GetNodeType(value), 1);
    ILNode* use = Make_Ref_Node_Of_Object(temp, REF_USE);
    RP_SetType(RP(use), TRUE_REF);
    // The value is first replaced in the old statement, so that its tree is free to become an
    // operand of the new assignment.
    Hopt_ReplaceNode(value, use, 0);
    ILNode* def = Make_Ref_Node_Of_Object(temp, REF_DEFINE);
    RP_SetType(RP(def), TRUE_REF);
    RP(def)->RefFlagWord |= RF_IsKillingDef;
    ILNode* assign = IL_NewNode(is_aggregate(value) ? IL_STR_ASSIGN : IL_ASSIGN);
    IL_SetOperand(assign, 1, def);
    IL_SetOperand(assign, 2, value);
    Hopt_InsertStmtBefore(assign, init);
    Register_Object_To_Reanalyze(temp);
    // The initial value is now the temporary, set ahead of the initialization. The added statement
    // stands between the parent loop and this one, so the nest is no longer perfect.
    Hopt_SetInitialValueInvariant(loop, 1);
    Hopt_SetPerfectlyNestedInParent(loop, 0);
    return result;
}

void Par_FormParallelRegions(void)
{
    Par_ResetRegionList();
    Loop* root = current_scope ? current_scope->RootLoop : nullptr;
    if (!root)
        return;
    // With no parallel loop in the scope the region list stays empty, as the reset left it.
    if (!Par_HoistLoopInitialValues(root))
        return;
    // Building the tree asks for dominators and post-dominators at nearly every step, so they must
    // be current.
    CflowUpdateDominators();
    Par_BuildSectionTree();
    Par_SetSectionAttributes(Par_SectionRoot);
    Par_FormRegions(Par_SectionRoot);
    Par_PlaceBarriers();
    /* The marks are this phase's scratch: later passes find them clear. */
    clear_marks();
    if (opt_par_parallel_region_dump)
        Par_DumpRegions();
}

/* ---- dump ----------------------------------------------------------------- */

namespace {

// Passes the text as an argument, so that a percent sign in it is printed and not read as a
// format.
void put(const char* text) { Back_PrintSjis(stdout, "%s", text); }
template <class... A> void put(const char* format, A... args) { Back_PrintSjis(stdout, format, args...); }

void dump_section(const ParSection* s)
{
    // Indexed by section kind, so the names must follow the order of the kinds; the range is
    // checked before the table is used.
    static const char* const kinds[] = {"リージョン制御セクション", "制御セクション", "リンクセクション",
                                        "分岐セクション", "並列ループセクション", "逐次ループセクション",
                                        "逐次セクション", "並列呼び出し先手続きセクション"};
    if (s->kind < 0 || s->kind > PAR_SECTION_PARALLEL_CALLEE)
        wrong_kind(__LINE__);
    put("<セクション番号 %d>\n", (int)s->number);
    put("セクションの種類 : %s\n", kinds[s->kind]);
    if ((s->kind == PAR_SECTION_PARALLEL_LOOP || s->kind == PAR_SECTION_SERIAL_LOOP) && s->object)
        put("ループ番号 : %d (BB%d - BB%d)\n", (int)s->object->LoopNumber,
            s->first_block ? (int)s->first_block->Number : 0, s->last_block ? (int)s->last_block->Number : 0);
    else if (s->kind == PAR_SECTION_SERIAL)
        put("セクション範囲 : BB%d - BB%d\n", s->first_block ? (int)s->first_block->Number : 0,
            s->last_block ? (int)s->last_block->Number : 0);
    auto link = [](const char* label, const ParSection* x) {
        if (x)
            put("%s : %d\n", label, (int)x->number);
        else
            put("%s : NULL\n", label);
    };
    link("parent", s->parent);
    link("prev", s->previous);
    link("next", s->next);
    link("child", s->first_child);
    // Unlike the four links above, these are printed only when set.
    if (s->previous_link)
        put("prev_link : %d\n", (int)s->previous_link->number);
    if (s->next_link)
        put("next_link : %d\n", (int)s->next_link->number);
    static const struct {
        uint32_t flag;
        const char* text;
    } flags[] = {{PAR_SECTION_NO_PARALLEL, "no_parallel : TRUE\n"},
                 {PAR_SECTION_NO_DOMINATE, "no_dominate : TRUE\n"},
                 {PAR_SECTION_CONTAIN_PARALLEL_LOOP, "contain_parallel_loop : TRUE\n"},
                 {PAR_SECTION_IS_EMPTY, "is_empty : TRUE\n"},
                 {PAR_SECTION_NEED_BARRIER_AT_ENTRY, "need_barrier_at_entry : TRUE\n"},
                 {PAR_SECTION_NEED_BARRIER_AT_EXIT, "need_barrier_at_exit : TRUE\n"},
                 {PAR_SECTION_NEED_FINAL_BARRIER, "need_final_barrier : TRUE\n"}};
    for (const auto& f : flags)
        if (s->flags & f.flag)
            put(f.text);
    put("\n");
    for (const ParSection* c = s->first_child; c; c = c->next)
        dump_section(c);
}

} // namespace

void Par_DumpRegions(void)
{
    put("****** PARALLEL REGION DUMP ******\n");
    for (const ParRegion* r = Par_RegionList; r; r = r->next) {
        put("<リージョン番号 %d>\n", (int)r->number);
        // Needs no null test, since Par_CreateRegion lists a region only after both of its blocks
        // were found.
        put("リージョン範囲 : BB%d - BB%d\n", (int)r->first_block->Number, (int)r->last_block->Number);
        put("制御セクション番号%d\n", r->control_section ? (int)r->control_section->number : 0);
        put("\n");
    }
    put("****** SECTION DUMP ******\n");
    if (Par_SectionRoot)
        dump_section(Par_SectionRoot);
}
