/*
 * Innermost-loop reallocation (lopt,gra_reallocate): a variable that the
 * layer allocation left in memory can still get a register for the duration
 * of one innermost loop in which it is referenced.  The register is one that
 * nothing occupies where the variable lives in the loop; the value is loaded
 * into it at the end of the preheader and, when the loop defines it, stored
 * back at the start of each exit block, and every reference inside the loop
 * becomes the register.
 */
#include <algorithm>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

namespace {

const char* const physical_source = "KXLOPT/ALLOC/physical_alloc";

// ENTRY_ALLOCATED marks RegNo and Kind as final and makes insertLoopSpillCode emit the edge code.
// ENTRY_HAS_DEF adds the stores at the exits; without it memory still holds the value and the load
// alone is enough. ENTRY_HAS_RESTORE_SAVE bars the registers whose save class has bit 0x10.
enum : uint32_t { ENTRY_ALLOCATED = 1, ENTRY_HAS_DEF = 2, ENTRY_HAS_RESTORE_SAVE = 4 };

// One variable's request for a register in one loop. The same variable may have an entry in
// several loops and get a different register, or none, in each.
struct ReallocEntry {
    int32_t VarNo;
    uint32_t Flags;
    // Kind and RegNo start as 1 and -1 and mean nothing until ENTRY_ALLOCATED is set.
    uint16_t Kind;
    int32_t RegNo;
};

/* A variable with a register that lives through the loop without a
 * reference there: its register can serve the loop's candidates while the
 * variable waits in a stack slot. */
struct ReallocHolder {
    int32_t VarNo;
    int32_t RegNo;
    uint16_t Kind;
    // Set when the first candidate takes the register. Only used holders are saved and restored
    // around the loop, and from then on further candidates must also avoid the ones already placed
    // here.
    bool Used;
};

// Everything known about one loop that passed closedLoop: its blocks, its edges, the variables
// that want a register and those that could lend one.
struct ReallocLoop {
    Loop* loop;
    // True when RA_LoopHasCall finds a call in the loop; despite the name it says nothing about
    // the exits.
    bool FuncCallExit;
    std::vector<ReallocEntry> Candidates;
    std::vector<ReallocHolder> Holders;
    std::vector<int32_t> blocks; /* allocator numbers of the loop's blocks */
    // Allocator number like those in blocks and exits; -1 when there is no preheader in the
    // current scope, which closedLoop rejects.
    int32_t preheader = -1;
    std::vector<int32_t> exits;
};

// Shared by all the passes below and valid only during one run of RA_ReallocateInnermostLoops.
// After collection no element is added or removed, so the passes can hold references into it.
std::vector<ReallocLoop> loops;

// Gives -1 for a null block and for one outside the current scope; the scope is tested first so
// that the allocator's number is read only for blocks of this scope.
int32_t blockNoOf(const BBlock* b) { return b && Cflow_InScope(b, current_scope) ? RA_BBlockNoOf(b) : -1; }

bool inLoop(const ReallocLoop& l, int32_t bb)
{
    for (int32_t b : l.blocks)
        if (b == bb)
            return true;
    return false;
}

/* The loop is entered only from its preheader and left only into exit blocks
 * that nothing outside the loop reaches: code at those edges then runs on
 * exactly the paths into and out of the loop. */
bool closedLoop(const ReallocLoop& l)
{
    if (l.preheader < 0 || l.blocks.empty())
        return false;
    /* the code at the edges and the references inside share the points of one layer */
    const int32_t layer = RA_BBlockTable[l.preheader].layer_no;
    for (int32_t bb : l.blocks)
        if (RA_BBlockTable[bb].layer_no != layer)
            return false;
    for (int32_t x : l.exits)
        if (RA_BBlockTable[x].layer_no != layer)
            return false;
    for (int32_t bb : l.blocks) {
        const BBlock* b = RA_BBlockTable[bb].block;
        // A negative first point means the block has no program points, so neither liveness nor
        // register occupancy could be checked there.
        if (RA_BBlockTable[bb].first_ppoint < 0)
            return false;
        for (const BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
            const int32_t p = blockNoOf(e->BBlock_);
            // A second way in would reach the loop without passing the load, and the references
            // inside would read a register that was never filled.
            if (p < 0 || (!inLoop(l, p) && p != l.preheader))
                return false;
        }
    }
    for (int32_t x : l.exits) {
        const BBlock* b = RA_BBlockTable[x].block;
        if (RA_BBlockTable[x].first_ppoint < 0)
            return false;
        for (const BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
            const int32_t p = blockNoOf(e->BBlock_);
            // An exit block also reached from outside the loop would run the store on that path
            // too, writing an unrelated register value over the variable's memory.
            if (p < 0 || !inLoop(l, p))
                return false;
        }
    }
    return true;
}

// Walks the loop tree: siblings through NextLoop, children by recursion. A loop without children
// is taken as innermost, while a dummy loop is only descended into and never collected itself.
void collectInnermostLoops(Loop* loop)
{
    for (Loop* l = loop; l; l = l->NextLoop) {
        if (!CflowIsDummyLoop(l) && !l->FirstChildLoop) {
            if (l->LoopFlags & 0x20)
                continue;
            ReallocLoop r;
            r.loop = l;
            r.FuncCallExit = RA_LoopHasCall(l);
            bool complete = true;
            for (const BBlockListNode* c = l->BBlockList; c; c = c->next) {
                const int32_t n = blockNoOf(c->block);
                // One block outside the scope drops the whole loop. Its references could not be
                // rewritten or its edges checked, so a partial list must not reach closedLoop.
                if (n < 0)
                    complete = false;
                else
                    r.blocks.push_back(n);
            }
            r.preheader = blockNoOf(l->LoopPreheader);
            for (const BBlockListNode* c = l->LoopExitList; c; c = c->next) {
                const int32_t n = blockNoOf(c->block);
                if (n < 0)
                    complete = false;
                else
                    r.exits.push_back(n);
            }
            if (complete && closedLoop(r))
                loops.insert(loops.begin(), r);
            continue;
        }
        collectInnermostLoops(l->FirstChildLoop);
    }
}

// A missing layer or a negative point counts as not live, so callers can pass a block's first or
// last point without checking it.
bool liveAt(const RA_VarLayer* lv, int32_t p) { return lv && p >= 0 && RA_LiveRangeHas(lv, p); }

bool spillable(const RA_Variable& var)
{
    const uint32_t kind = raVarKind(var);
    /* the loop code loads and stores the variable's own memory home */
    return (kind & (RA_CLASS_ID | RA_CLASS_BASE)) || (kind == RA_CLASS_CONST);
}

// Runs over all variables and adds an entry to each loop where the variable can be moved as a
// whole. The first group of tests concerns the variable alone; the inner loop then looks at its
// references in each loop.
void collectLoopCandidates(void)
{
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        RA_Variable& var = RA_VariableTable[v];
        RA_VarLayer* lv = var.current_layer();
        // A reg_no of -1 means the layer left the variable in memory; any other value means it
        // already has its register.
        if (!lv || lv->reg_no != -1 || (var.type_and_kind & (RA_KW_HARD_REGISTER | RA_KW_NOT_ALLOCATED)))
            continue;
        if (var.VarAttr & (0x400 | 0x800 | 0x40000 | 0x4000000 | 0x40000000u))
            continue;
        const int32_t type = raVarType(var);
        if (type < 0 || type > 2 || !spillable(var))
            continue;
        if (type == 2 && !MD_CpuHasDoubleFpu()) continue; /* no register of these models holds a double whole */
        /* a byte or halfword in a register would need the extension marks
         * that only the variables given a register by the layers receive */
        if (type == 0 && var.ByteSize < 4)
            continue;
        if (opt_lopt_alloc_loop_opt_excluding_global_variables && var.leaf) {
            const Object* o = Get_Object_Of_Node(var.leaf);
            if (o && Obj_Is(o, OF_IsGlobalObject))
                continue;
        }
        if (opt_lopt_improve_bound_register_allocation)
            var.caller_profit -= 1.0;
        // One profit above the threshold is enough, and the comparison is strict: a profit equal
        // to the threshold does not count.
        if (!(var.callee_profit > opt_lopt_profit_threshold || var.caller_profit > opt_lopt_profit_threshold))
            continue;
        for (ReallocLoop& l : loops) {
            bool referenced = false, passed = false, def = false, restore_save = false;
            for (const RA_RangeList* s = var.ranges; s && !passed; s = s->next) {
                if (!inLoop(l, s->block_no))
                    continue;
                for (const RA_Reference* r = s->head_in_block; r; r = r->next_of_var) {
                    referenced = true;
                    // A single reference that cannot be rewritten rules the variable out for this
                    // loop. Rewriting only the others would leave some references on the register
                    // and some on memory, and the two would drift apart after the first
                    // definition.
                    if (raRefHas(r, RA_ATTR_LOAD | RA_ATTR_STORE | RA_ATTR_EXTEND | RA_ATTR_EXTEND_MOVED) ||
                        raRefIsDummy(r) || (raRefKind(r) & 6u) == 6u || !r->node || !IL_GetStmtHead(r->node)) {
                        passed = true;
                        break;
                    }
                    def = def || raRefIsDef(r);
                    restore_save = restore_save || raRefHas(r, RA_ATTR_RESTORE | RA_ATTR_SAVE);
                    // next_of_var runs on into the variable's references in later blocks, so the
                    // walk has to stop at the tail of this block's segment.
                    if (r == s->tail_in_block)
                        break;
                }
            }
            if (passed || !referenced)
                continue;
            const uint32_t flags = (def ? (uint32_t)ENTRY_HAS_DEF : 0u) |
                                   (restore_save ? (uint32_t)ENTRY_HAS_RESTORE_SAVE : 0u);
            bool found = false;
            for (ReallocEntry& e : l.Candidates)
                if (e.VarNo == v) {
                    e.Flags |= flags;
                    found = true;
                }
            // Entries go to the front, so variables 3, 7 and 9 end up in the order 9, 7, 3, and
            // the highest number gets the first choice of registers.
            if (!found)
                l.Candidates.insert(l.Candidates.begin(), ReallocEntry{v, flags, 1, -1});
        }
    }
}

/* The register must be free where the preheader's load and the exit blocks'
 * stores go, not only where the variable is live. */
bool loopEntryConflict(const RA_VarLayer* lv, bool has_def, const ReallocLoop& l, int32_t reg_no, uint16_t kind)
{
    const RA_BBlock& p = RA_BBlockTable[l.preheader];
    BitSet* points = RA_ScratchSet(1);
    // If the variable is not live at the preheader's end, loadCandidateAroundLoop makes no load,
    // so there is nothing to conflict with. The condition here has to stay the same as the one
    // there.
    if (liveAt(lv, p.last_ppoint)) {
        BitSet_Clear(points);
        // Tests the last three points of the preheader, cut off at the block's start: a block with
        // points 4 to 20 gives 18 to 20, and one with points 10 to 11 gives just those two.
        for (int32_t q = std::max(p.first_ppoint, p.last_ppoint - 2); q <= p.last_ppoint; ++q)
            BitSet_Add(points, (uint32_t)q);
        if (!RA_RegisterFreeOver(reg_no, kind, points))
            return true;
    }
    // Stores are made only for a variable the loop defines, and only at exits where it is still
    // live; other exits place no demand on the register.
    if (has_def)
        for (int32_t x : l.exits) {
            const int32_t q = RA_BBlockTable[x].first_ppoint;
            if (!liveAt(lv, q))
                continue;
            BitSet_Clear(points);
            BitSet_Add(points, (uint32_t)q);
            if (!RA_RegisterFreeOver(reg_no, kind, points))
                return true;
        }
    return false;
}

// Turns every reference of the variable in the loop's blocks into the register and reports each
// memory access that this removes. It relies on collectLoopCandidates having found all these
// references rewritable.
void rewriteInLoop(const ReallocLoop& l, int32_t v, int32_t reg_no, uint16_t kind)
{
    RA_Variable& var = RA_VariableTable[v];
    for (RA_RangeList* s = var.ranges; s; s = s->next) {
        if (!inLoop(l, s->block_no))
            continue;
        for (RA_Reference* r = s->head_in_block; r; r = r->next_of_var) {
            // Read before the rewrite, which changes the reference's kind_and_attr and clears its
            // node.
            const bool def = raRefIsDef(r);
            RA_RewriteLoopReference(r, reg_no, kind);
            noteRemovedSpillAccess(RA_SpillTypeIndex(v), s->block_no, def);
            if (r == s->tail_in_block)
                break;
        }
    }
    endRemovedSpillAccesses(v);
}

// Emits the code that joins the register to the variable's memory at the loop's edges. The
// register and the memory leaf are not arguments of makeSpillAccess: they are put into
// RA_SpillTarget and RA_CurrentMemLeaf before the calls, and both are cleared at the end so that
// they do not leak into later spill code.
void loadCandidateAroundLoop(const ReallocLoop& l, const ReallocEntry& e)
{
    const RA_Variable& var = RA_VariableTable[e.VarNo];
    const RA_VarLayer* lv = var.current_layer();
    RA_CurrentMemLeaf = var.leaf;
    const RA_BBlock& p = RA_BBlockTable[l.preheader];
    // A variable not live here gets its first value inside the loop, so a load would only fetch
    // something nobody reads.
    if (liveAt(lv, p.last_ppoint)) {
        ILNode* anchor = nullptr;
        const int32_t mode = blockExitAnchor(p.block, &anchor);
        RA_SpillTarget = makeRegLeaf(true, e.RegNo, e.Kind);
        ILNode* loaded = makeSpillAccess(anchor, e.VarNo, p.block, 2u, mode);
        if (!loaded)
            LogicalError(physical_source, __LINE__, 1, "the load of a reallocated variable cannot be made", nullptr);
        else if (raVarType(var) == 0)
            zeroExtendAfterLoad(loaded, IL_Op(IL_GetStmtHead(loaded), 1), e.VarNo);
        noteAddedSpillAccess(e.VarNo, l.preheader, false);
    }
    if (e.Flags & ENTRY_HAS_DEF)
        for (int32_t x : l.exits) {
            // Where the variable is dead at the exit, its memory need not be brought up to date.
            if (!liveAt(lv, RA_BBlockTable[x].first_ppoint))
                continue;
            // The target is made anew for each exit with the definition flag false, as the store
            // reads the register, unlike the load above, which writes it.
            RA_SpillTarget = makeRegLeaf(false, e.RegNo, e.Kind);
            if (!makeSpillAccess(nullptr, e.VarNo, RA_BBlockTable[x].block, 4u, 0))
                LogicalError(physical_source, __LINE__, 1, "the store of a reallocated variable cannot be made",
                             nullptr);
            noteAddedSpillAccess(e.VarNo, x, true);
        }
    RA_SpillTarget = nullptr;
    RA_CurrentMemLeaf = nullptr;
}

// Tells whether the variable is used at the very points where a holder would be saved or restored.
// There the register is changing hands, so a reference could meet the candidate's value instead of
// the holder's. The layer must not be null.
bool referencedAtEdges(const RA_VarLayer* lv, const ReallocLoop& l)
{
    const int32_t pre_last = RA_BBlockTable[l.preheader].last_ppoint;
    for (const RA_Reference* r = lv->first_ref; r; r = r->next_of_var) {
        if (r->block_no == l.preheader && r->ppoint_no == pre_last)
            return true;
        for (int32_t x : l.exits)
            if (r->block_no == x && r->ppoint_no == RA_BBlockTable[x].first_ppoint)
                return true;
    }
    return false;
}

/* A partner bound to the variable that shares its register must stay out
 * of the loop too: the register is its as well. */
bool partnersStayOut(int32_t v, const ReallocLoop& l)
{
    const RA_VarLayer* lv = RA_VariableTable[v].current_layer();
    for (const RA_BoundVar* b = static_cast<const RA_BoundVar*>(RA_VariableTable[v].bound_vars); b; b = b->next) {
        bool at_point = false;
        // A binding counts only if it has at least one real point; cells with ppoint -1 are
        // skipped.
        for (const RA_PointCell* c = b->points; c && !at_point; c = c->next)
            at_point = c->ppoint != -1;
        if (!at_point || b->other < 0 || b->other > RA_VariableTable.last)
            continue;
        const RA_Variable& w = RA_VariableTable[b->other];
        const RA_VarLayer* lw = w.current_layer();
        // A partner in another register, or in another kind of the same number, does not lose
        // anything when this register is lent out.
        if (!lw || lw->reg_no != lv->reg_no || lw->reg_type != lv->reg_type)
            continue;
        for (const RA_RangeList* s = w.ranges; s; s = s->next)
            if (inLoop(l, s->block_no))
                return false;
        for (int32_t bb : l.blocks)
            if (liveAt(lw, RA_BBlockTable[bb].first_ppoint) || liveAt(lw, RA_BBlockTable[bb].last_ppoint))
                return false;
        if (referencedAtEdges(lw, l))
            return false;
    }
    return true;
}

// Finds, for loops that have candidates, the registers whose owner merely passes through. The
// result is only an offer: reallocateToHolders decides which are taken.
void collectLoopHolders(void)
{
    for (ReallocLoop& l : loops) {
        if (l.Candidates.empty())
            continue;
        for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
            const RA_Variable& var = RA_VariableTable[v];
            const RA_VarLayer* lv = var.current_layer();
            const int32_t type = raVarType(var);
            if (!lv || lv->reg_no == -1 || type < 0 || type > 2 || (var.type_and_kind & RA_KW_HARD_REGISTER) ||
                lv->reg_type == RA_KIND_DOUBLE)
                continue;
            // Must come after the null test on lv, because partnersStayOut reads the layer's
            // register without checking it.
            if (!partnersStayOut(v, l))
                continue;
            bool referenced = false;
            for (const RA_RangeList* s = var.ranges; s && !referenced; s = s->next)
                referenced = inLoop(l, s->block_no);
            if (referenced)
                continue;
            bool through = true;
            // Live at the first and last point of every block, with no reference in between, means
            // the register carries one unchanged value through the loop, so a single save before
            // it and a restore at each exit preserve that value.
            for (int32_t bb : l.blocks)
                through = through && liveAt(lv, RA_BBlockTable[bb].first_ppoint) &&
                          liveAt(lv, RA_BBlockTable[bb].last_ppoint);
            if (!through || referencedAtEdges(lv, l))
                continue;
            bool known = false;
            // Compares the register number only, not the kind, so a loop lists at most one holder
            // per number: the variable with the lowest number.
            for (const ReallocHolder& h : l.Holders)
                known = known || h.RegNo == lv->reg_no;
            if (!known)
                l.Holders.insert(l.Holders.begin(), ReallocHolder{v, lv->reg_no, lv->reg_type, false});
        }
    }
}

// Serves the candidates that found no free register in reallocateInLoops, by lending them the
// holders' registers. One holder can serve several candidates as long as their live points in the
// loop do not overlap, since its own value needs saving only once.
void reallocateToHolders(ReallocLoop& l)
{
    BitSet* outside = RA_ScratchSet(0);
    BitSet* inside = RA_ScratchSet(1);
    BitSet_Clear(inside);
    for (int32_t bb : l.blocks)
        for (int32_t q = RA_BBlockTable[bb].first_ppoint; q <= RA_BBlockTable[bb].last_ppoint; ++q)
            BitSet_Add(inside, (uint32_t)q);
    std::vector<uint32_t> wanted;
    for (ReallocHolder& h : l.Holders) {
        const uint8_t save = RA_SaveClassOf(h.RegNo, h.Kind);
        // A call in the loop would destroy the candidate's value in a register of this save class,
        // so the holder is of no use for any candidate.
        if (l.FuncCallExit && (save & 0x10))
            continue;
        const RA_Variable& holder = RA_VariableTable[h.VarNo];
        for (ReallocEntry& e : l.Candidates) {
            if (e.Flags & ENTRY_ALLOCATED)
                continue;
            const RA_Variable& var = RA_VariableTable[e.VarNo];
            const RA_VarLayer* lv = var.current_layer();
            // The types must match because the candidate takes over the holder's register kind
            // unchanged.
            if (!lv || !lv->live_bits || raVarType(var) != raVarType(holder) || !RA_RegFitsMask(h.RegNo, var.dsp_mask))
                continue;
            // While the holder is unused, the set is rebuilt from the register's occupancy without
            // the loop's own points, so the holder does not block itself. Once it is used the set
            // is kept, because it now also contains the points of the candidates placed so far.
            if (!h.Used) {
                BitSet_Clear(outside);
                if (const BitSet* occupied = RA_OccupancyOfSlot(regTableValueOf(h.RegNo, h.Kind)))
                    BitSet_Union(outside, occupied);
                BitSet_Difference(outside, inside);
            }
            wanted.clear();
            bool meets = false;
            for (int32_t bb : l.blocks)
                for (int32_t q = RA_BBlockTable[bb].first_ppoint; q <= RA_BBlockTable[bb].last_ppoint; ++q)
                    if (liveAt(lv, q)) {
                        wanted.push_back((uint32_t)q);
                        meets = meets || BitSet_Contains(outside, (uint32_t)q);
                    }
            // For example, after a candidate live at points 20 to 24, one live at 30 to 33 fits,
            // but one live at 24 to 26 meets it at 24 and is turned down. An unused holder cannot
            // meet anything: its set has no loop points and wanted has nothing else, so a meeting
            // there means inconsistent sets.
            if (meets) {
                if (!h.Used)
                    LogicalError(physical_source, __LINE__, 1, "the live range setting is strange", nullptr);
                continue;
            }
            if ((save & 0x10) && (e.Flags & ENTRY_HAS_RESTORE_SAVE))
                continue;
            for (uint32_t q : wanted)
                BitSet_Add(outside, q);
            h.Used = true;
            e.RegNo = h.RegNo;
            e.Kind = h.Kind;
            e.Flags |= ENTRY_ALLOCATED;
            rewriteInLoop(l, e.VarNo, h.RegNo, h.Kind);
        }
    }
}

/* The access of a stack slot by a register: the slot's displacement from
 * the stack pointer, typed by the register's contents. */
ILNode* slotAccess(bool load, int32_t slot, int32_t type, int32_t size)
{
    ILNode* disp = raImmediate(slot);
    Lil_SetField(disp, LF_NeedRevise, 0);
    Lil_SetField(disp, LF_ImmediateIsOffsetFromSP, 1);
    // Records that code outside the allocator's usual spill accesses now addresses memory through
    // the stack pointer.
    RA_SpUsedOtherwise = 1;
    ILNode* access = IL_NewNode(load ? IL_LOAD : IL_STORE);
    raSetOp(access, 1, raRowRegLeaf(StackPointerRegNo, RA_ID_WHOLE));
    raSetOp(access, 2, disp);
    if (type == 1)
        raTypeOf(access, RA_TypeFloat);
    else if (type == 2)
        raTypeOf(access, RA_TypeDouble);
    else
        IL_SetNodeType(access, ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
    if (load) {
        Lil_SetField(access, LF_LoadByteSize, size);
        Lil_SetField(access, LF_IsSignExtended, 1);
    } else {
        Lil_SetField(access, LF_StoreByteSize, size);
    }
    /* the analysis knows every memory access by the object it reaches */
    if (Analyze_RefPointsActive)
        raSetOp(access, 3, Make_Ref_Node_Of_Stack_Object(load, 0, slot, IL_GetNodeType(access)));
    return access;
}

// Frees a lent register for the loop: the holder's value goes to a new stack slot at the
// preheader's end and comes back at the start of every exit block. The slot is separate from the
// variable's own memory and is allocated per holder and loop.
void saveHolderAroundLoop(const ReallocLoop& l, const ReallocHolder& h)
{
    const RA_Variable& var = RA_VariableTable[h.VarNo];
    int32_t type = raVarType(var);
    // Without a floating-point unit a float sits in a general register, as registerChoicesOf
    // arranges, so it is saved as an integer word.
    if (type == 1 && !MD_CpuHasFpu()) type = 0;
    if (type < 0 || (type >= 3 && type <= 5) || type > 8)
        LogicalError(physical_source, __LINE__, 1, "the variable's type is strange", nullptr);
    /* a 64-bit mode gives an integer a doubleword slot, but the register
     * holds a word: only doubles and 64-bit accumulators move 8 bytes */
    const bool wide = opt_lopt_mode64bit || opt_lopt_use_64bit_inst;
    const int32_t slot_size = type == 2 || type == 8 || (type == 0 && wide) ? 8 : 4;
    // The slot may be larger than what is moved: type 0 in a 64-bit mode gets an 8-byte slot but a
    // 4-byte access, type 1 gets 4 and 4, type 2 gets 8 and 8.
    const int32_t size = type == 2 || type == 8 ? 8 : 4;
    const int32_t slot = Loc_AllocStack(slot_size, slot_size == 4 ? 4 : 8);
    const RA_BBlock& p = RA_BBlockTable[l.preheader];
    ILNode* anchor = nullptr;
    /* The save and the restore are references of the holder's register that
     * the data flow follows (as the candidate's load and store are): a later
     * allocation pass must see the holder live up to its save, or it gives the
     * register to a value defined in the preheader before the save. */
    ILNode* save = raAssign(slotAccess(false, slot, type, size), makeRegLeaf(false, h.RegNo, h.Kind));
    // A result of 2 means the block ends in a statement the save must precede, given by anchor;
    // otherwise the save is appended at the end of the block.
    if (blockExitAnchor(p.block, &anchor) == 2)
        BBlock_InsertStmt(anchor, save, p.block, 1);
    else
        BBlock_InsertStmt(nullptr, save, p.block, 0);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(save);
    // Reported in the same way as for candidates: true for a write to memory, here the save, and
    // false for a read, the restore below.
    noteAddedSpillAccess(h.VarNo, l.preheader, true);
    for (int32_t x : l.exits) {
        noteAddedSpillAccess(h.VarNo, x, false);
        BBlock* b = RA_BBlockTable[x].block;
        ILNode* restore = raAssign(makeRegLeaf(true, h.RegNo, h.Kind), slotAccess(true, slot, type, size));
        // Null when the exit block has no statements yet; otherwise the restore goes in front of
        // the first one.
        ILNode* first = b->Stmt && IL_ListFirst(b->Stmt) ? IL_Op(IL_ListFirst(b->Stmt), 1) : nullptr;
        BBlock_InsertStmt(first, restore, b, 1);
        if (Analyze_RefPointsActive)
            Register_RefPoints_Of_Tree(restore);
    }
}

/* The register list and kinds a candidate may take. */
void registerChoicesOf(const RA_Variable& var, const int32_t** list, int32_t* length, uint16_t* kinds, int32_t* nkinds)
{
    const int32_t type = raVarType(var);
    *nkinds = 0;
    // The missing unit is tested before the type, so on such a processor floats are offered
    // general registers too. A float gets two kinds, one for each half of a floating-point
    // register, which is why the caller's kinds array needs two places.
    if (type == 0 || !MD_CpuHasFpu()) {
        *list = RA_RegisterOrder(0, length);
        kinds[(*nkinds)++] = RA_KIND_GENERAL;
    } else if (type == 1) {
        *list = RA_RegisterOrder(1, length);
        kinds[(*nkinds)++] = RA_KIND_FIRST_HALF;
        kinds[(*nkinds)++] = RA_KIND_SECOND_HALF;
    } else {
        *list = RA_RegisterOrder(1, length);
        kinds[(*nkinds)++] = RA_KIND_DOUBLE;
    }
}

// Gives each candidate the first register in preference order that is free at its live points in
// the loop and at the edges where its load and stores go. Whatever remains is then tried on the
// holders, which cost an extra save and restore, so free registers come first.
void reallocateInLoops(void)
{
    // Scratch set 0 stays in use for a candidate from here until its register is occupied;
    // loopEntryConflict and the edge set below work in set 1 and so leave it intact.
    // reallocateToHolders reuses both sets, which is harmless because wanted is rebuilt for each
    // candidate.
    BitSet* wanted = RA_ScratchSet(0);
    for (ReallocLoop& l : loops) {
        for (ReallocEntry& e : l.Candidates) {
            if (e.Flags & ENTRY_ALLOCATED)
                continue;
            const RA_Variable& var = RA_VariableTable[e.VarNo];
            RA_VarLayer* lv = var.current_layer();
            if (!lv || !lv->live_bits)
                continue;
            BitSet_Clear(wanted);
            for (int32_t bb : l.blocks)
                for (int32_t q = RA_BBlockTable[bb].first_ppoint; q <= RA_BBlockTable[bb].last_ppoint; ++q)
                    if (liveAt(lv, q))
                        BitSet_Add(wanted, (uint32_t)q);
            const int32_t* list = nullptr;
            int32_t length = 0, nkinds = 0;
            uint16_t kinds[2];
            registerChoicesOf(var, &list, &length, kinds, &nkinds);
            for (int32_t i = 0; i < length && !(e.Flags & ENTRY_ALLOCATED); ++i)
                for (int32_t k = 0; k < nkinds && !(e.Flags & ENTRY_ALLOCATED); ++k) {
                    const int32_t r = list[i];
                    const uint16_t kind = kinds[k];
                    if (kind == RA_KIND_GENERAL && r == 3)
                        continue;
                    const uint8_t save = RA_SaveClassOf(r, kind);
                    if (!save || (save & 0x01) || !RA_RegFitsMask(r, var.dsp_mask))
                        continue;
                    /* a call in the loop destroys a caller-saved register */
                    if ((save & 0x10) && (l.FuncCallExit || (e.Flags & ENTRY_HAS_RESTORE_SAVE)))
                        continue;
                    // The first test covers the points inside the loop, the second those in the
                    // preheader and the exit blocks. Both are needed: a register idle in the loop
                    // may still carry another value just before or after it.
                    if (!isRegisterFree(r, kind, save, wanted) ||
                        loopEntryConflict(lv, (e.Flags & ENTRY_HAS_DEF) != 0, l, r, kind))
                        continue;
                    e.RegNo = r;
                    e.Kind = kind;
                    e.Flags |= ENTRY_ALLOCATED;
                    RA_MarkRegisterUsed(r, kind);
                    rewriteInLoop(l, e.VarNo, r, kind);
                    // Marking the points as occupied at once keeps later candidates, in this loop
                    // and in the following ones, from being given the same register where this one
                    // lives.
                    occupyRegister(wanted, r, kind);
                    /* the entry and exit points where the loop code runs */
                    BitSet* edge = RA_ScratchSet(1);
                    BitSet_Clear(edge);
                    const RA_BBlock& p = RA_BBlockTable[l.preheader];
                    if (liveAt(lv, p.last_ppoint))
                        for (int32_t q = std::max(p.first_ppoint, p.last_ppoint - 2); q <= p.last_ppoint; ++q)
                            BitSet_Add(edge, (uint32_t)q);
                    for (int32_t x : l.exits)
                        if (liveAt(lv, RA_BBlockTable[x].first_ppoint))
                            BitSet_Add(edge, (uint32_t)RA_BBlockTable[x].first_ppoint);
                    occupyRegister(edge, r, kind);
                }
        }
        reallocateToHolders(l);
    }
}

// Runs after all registers are chosen, since only then is it settled which holders are used.
// Insertion order does the rest: in the preheader each piece is added behind the previous one, so
// the save precedes the load, while in an exit block each goes to the front, so the store made
// last ends up ahead of the restore.
void insertLoopSpillCode(void)
{
    /* the holder is saved before the candidate's load and restored after
     * its store: both go to the preheader's end and the exits' starts */
    for (const ReallocLoop& l : loops) {
        for (const ReallocHolder& h : l.Holders)
            if (h.Used)
                saveHolderAroundLoop(l, h);
        for (const ReallocEntry& e : l.Candidates)
            if (e.Flags & ENTRY_ALLOCATED)
                loadCandidateAroundLoop(l, e);
    }
}

} // namespace

// Replaces one variable reference by a register. The reference must still have its node, which
// collectLoopCandidates ensures for those in a loop.
void RA_RewriteLoopReference(RA_Reference* r, int32_t reg_no, int32_t kind)
{
    ILNode* leaf = r->node;
    const bool def = raRefIsDef(r);
    // The statement is looked up while the leaf is still part of its tree; it is needed afterwards
    // to place the copy.
    ILNode* head = IL_GetStmtHead(leaf);
    ILNode* stmt = head ? IL_Op(head, 1) : nullptr;
    int32_t bound_no = -1, bound_id = 0;
    // A leaf that already names exactly the loop's register needs no copy and is simply replaced.
    const bool bound = raRegOfAnyLeaf(leaf, &bound_no, &bound_id) && (bound_no != reg_no || bound_id != kind);
    /* an occurrence bound to a register of its own (an argument, a result)
     * keeps that register, which the loop's register is copied into before a
     * use and out of after a definition */
    ILNode* reg = bound ? makeRegLeaf(def, bound_no, bound_id) : makeRegLeaf(def, reg_no, kind);
    IL_MoveOperandsAndReplace(leaf, reg);
    if (bound && stmt) {
        // With 4 as the bound register and 30 as the loop's, a use gets a copy from 30 to 4 before
        // the statement, and a definition gets one from 4 to 30 after it.
        ILNode* copy = def ? makeRegCopy(bound_no, bound_id, reg_no, kind, nullptr, nullptr)
                           : makeRegCopy(reg_no, kind, bound_no, bound_id, nullptr, nullptr);
        insertStmtKeepLine(stmt, copy, IL_GetBBlockOfNode(stmt), def ? 0 : 1);
        if (Analyze_RefPointsActive)
            Register_RefPoints_Of_Tree(copy);
    }
    // The statement now has a register where a variable stood, so its tree is registered again
    // with the reference analysis.
    if (Analyze_RefPointsActive && head)
        Register_RefPoints_Of_Tree(IL_Op(head, 1));
    r->kind_and_attr |= 1u;
    // A cleared node marks the reference as done: collectLoopCandidates refuses a variable with
    // such a reference in the loop, so it is not rewritten twice.
    r->node = nullptr;
}

// Entry point that runs the passes in their required order. Candidates come before holders,
// because holders are sought only for loops with candidates; registers are assigned before any
// edge code is made, because that code depends on the final ENTRY_ALLOCATED and Used marks.
// Without a scope or loop tree nothing happens.
void RA_ReallocateInnermostLoops(void)
{
    loops.clear();
    if (!current_scope || !current_scope->RootLoop)
        return;
    collectInnermostLoops(current_scope->RootLoop);
    if (loops.empty())
        return;
    collectLoopCandidates();
    collectLoopHolders();
    reallocateInLoops();
    insertLoopSpillCode();
    // The list holds pointers to this scope's loops, so it is emptied here rather than left until
    // the next run.
    loops.clear();
}
