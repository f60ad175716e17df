/*
 * Pseudo-vector loop boundaries.  In a pseudo-vector loop (a prologue, a
 * kernel and an epilogue block laid out by an earlier phase) the element
 * references of a value sit in registers of their own rows.  Before
 * allocation the element references move to a new variable, and the plain
 * ones stay with the old variable, which becomes an ordinary one.  Where the
 * value crosses from the prologue into the kernel, or from the kernel into
 * the epilogue, between the two, a copy joins a plain reference and an
 * element register, or, when no row fits, a store and a reload through a new
 * stack slot.
 */
#include <algorithm>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_pseudo_vector.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/register_table.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

int32_t raPseudoVectorPosition(const ILNode* leaf)
{
    if (!leaf || (IL_Kind(leaf) != IL_LIL_OPT_ID && IL_Kind(leaf) != IL_LIL_OPT_TEMP) || !RP(leaf))
        return 0;
    return RP(leaf)->PseudoVecPosition;
}

bool hasNoPseudoVectorElement(const ILNode* node)
{
    if (!node)
        return true;
    if (IL_Kind(node) == IL_LIL_OPT_ID || IL_Kind(node) == IL_LIL_OPT_TEMP)
        return raPseudoVectorPosition(node) == 0;
    if (IL_Kind(node) == IL_PAIR) {
        for (const ILNode* e = IL_ListFirst(node); e; e = IL_NextElement(e))
            if (!hasNoPseudoVectorElement(e))
                return false;
    }
    return true;
}

namespace {

const char* const cntl_flow_source = "KXLOPT/ALLOC/cntl_flow";

[[noreturn]] void boundaryError(int line, const char* text) { LogicalError(cntl_flow_source, line, 1, text, nullptr); }

enum Side { ENTRY, EXIT };
enum Direction { INTO_ELEMENT, OUT_OF_ELEMENT };
enum Placement { AT_BEGINNING, AT_END, BEFORE_REF, AFTER_REF };

const VectorizeRecord* vectorizeOf(const BBlock* b) { return b && b->Ext ? b->Ext->Ext_Vectorize : nullptr; }
bool isKernel(const BBlock* b) { return vectorizeOf(b) && vectorizeOf(b)->KernelMark != 0; }
int32_t roleOf(const BBlock* b) { return vectorizeOf(b) ? vectorizeOf(b)->Role : 0; }

/* The block of the scope whose DFN number is i + 1. */
BBlock* blockOfDfnBit(uint32_t i)
{
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
        if (b->Ext && b->Ext->DFN_No == (int32_t)i + 1)
            return b;
    return nullptr;
}

BBlock* scanDominators(const BitSet* set, int32_t role)
{
    if (!set)
        return nullptr;
    for (uint32_t i = 0; i < BitSet_Size(set); ++i)
        if (BitSet_Contains(set, i))
            if (BBlock* b = blockOfDfnBit(i); b && roleOf(b) == role)
                return b;
    return nullptr;
}

/* The epilogue block reached from the kernel along successor edges,
 * breadth first, or none. */
BBlock* searchEpilogBlock(BBlock* kernel)
{
    std::vector<BBlock*> visited;
    std::vector<BBlock*> wave;
    auto push = [&](BBlock* s, std::vector<BBlock*>& into) {
        for (BBlock* v : visited)
            if (v == s)
                return false;
        visited.push_back(s);
        into.push_back(s);
        return true;
    };
    for (const BBlockEdge* e = kernel->HeadSuccList; e; e = e->Next) {
        if (!e->BBlock_)
            continue;
        if (roleOf(e->BBlock_) == 3)
            return e->BBlock_;
        push(e->BBlock_, wave);
    }
    while (!wave.empty()) {
        std::vector<BBlock*> next;
        /* the most recently pushed first */
        for (size_t i = wave.size(); i-- > 0;)
            for (const BBlockEdge* e = wave[i]->HeadSuccList; e; e = e->Next) {
                if (!e->BBlock_)
                    continue;
                if (roleOf(e->BBlock_) == 3)
                    return e->BBlock_;
                push(e->BBlock_, next);
            }
        wave.swap(next);
    }
    return nullptr;
}

void findPrologEpilog(BBlock* kernel, BBlock** prolog, BBlock** epilog)
{
    if (!isKernel(kernel))
        boundaryError(__LINE__, "the block is not a kernel block of a pseudo-vector loop");
    const ExtendedBBlock* x = kernel->Ext;
    *prolog = x->ImmdForwardDominator && roleOf(x->ImmdForwardDominator) == 1 ? x->ImmdForwardDominator
                                                                             : scanDominators(x->ForwardDominators, 1);
    if (!*prolog)
        boundaryError(__LINE__, "the prologue block of the pseudo-vector loop is not found");
    *epilog = x->ImmdBackwardDominator && roleOf(x->ImmdBackwardDominator) == 3 ? x->ImmdBackwardDominator
                                                                               : scanDominators(x->BackwardDominators, 3);
    if (!*epilog)
        *epilog = searchEpilogBlock(kernel);
    if (!*epilog)
        boundaryError(__LINE__, "the epilogue block of the pseudo-vector loop is not found");
}

/* The first true use (entry) or last true definition (exit) of the object
 * in the block, else in the kernel and the kernel blocks after it. */
const ILNode* boundaryRefIn(const BBlock* b, const Object* o, Side side)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (rb->BBlock != b)
            continue;
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
            boundaryError(__LINE__, "the reference table is omitted");
        if (side == ENTRY) {
            for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                if (RP_Type(RP(n)) == 0 && RP_Kind(RP(n)) == REF_USE)
                    return n;
        } else {
            for (const ILNode* n = rb->LastRefPoint; n; n = RP(n)->PrevRef)
                if (RP_Type(RP(n)) == 0 && RP_Kind(RP(n)) == REF_DEFINE)
                    return n;
        }
    }
    return nullptr;
}

bool dependsAcrossBoundary(const BBlock* a, const BBlock* kernel, const Object* o, Side side)
{
    const ILNode* ref = boundaryRefIn(a, o, side);
    std::vector<const BBlock*> seen;
    const BBlock* k = kernel;
    while (!ref) {
        for (const BBlock* s : seen)
            if (s == k)
                boundaryError(__LINE__, side == ENTRY ? "the use point is not found" : "the definition point is not found");
        seen.push_back(k);
        ref = boundaryRefIn(k, o, side);
        if (ref)
            break;
        const BBlock* next = nullptr;
        for (const BBlockEdge* e = k->HeadSuccList; e && !next; e = e->Next)
            if (isKernel(e->BBlock_))
                next = e->BBlock_;
        if (!next)
            boundaryError(__LINE__, side == ENTRY ? "the use point is not found" : "the definition point is not found");
        k = next;
    }
    if (!RP(ref)->Object || RP(ref)->Object->Kind == OBJ_DUMMY)
        boundaryError(__LINE__, "a dummy variable has no dependence");
    const int32_t wanted = side == ENTRY ? REVERSE_FLOW_DEPENDENCE : FLOW_DEPENDENCE;
    for (const Dependence* d = RP(ref)->DependenceList; d; d = d->Next) {
        if ((int32_t)(d->DependFlagWord & DF_KindMask) != wanted || !d->OppositeSide)
            continue;
        const ILNode* n = d->OppositeSide;
        const RefPoint* r = RP(n);
        if (!r || RP_Type(r) != 0 || RP_Kind(r) != (side == ENTRY ? REF_DEFINE : REF_USE) ||
            hasNoPseudoVectorElement(n))
            return true;
    }
    return false;
}

RA_Reference* findBoundaryRef(int32_t w, int32_t b, int32_t k, Side side)
{
    const RA_Variable& var = RA_VariableTable[w];
    for (int32_t bb : {b, k}) {
        const RA_RangeList* cell = nullptr;
        for (const RA_RangeList* c = var.ranges; c; c = c->next)
            if (c->block_no == bb)
                cell = c;
        if (!cell || !cell->head_in_block)
            continue;
        if (side == ENTRY) {
            for (RA_Reference* r = cell->head_in_block; r; r = r->next_of_var) {
                if (raRefKind(r) & 2u)
                    return r;
                if (r == cell->tail_in_block)
                    break;
            }
        } else {
            for (RA_Reference* r = cell->tail_in_block; r; r = r->prev_of_var) {
                if (raRefKind(r) & 6u)
                    return r;
                if (r == cell->head_in_block)
                    break;
            }
        }
    }
    return nullptr;
}

bool isSWBaseStep(const ILNode* s)
{
    return s && IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_INC_SWBASE;
}

enum CountMode { COUNT_ALL, COUNT_BEFORE, COUNT_AFTER };

int32_t countSWBase(const BBlock* b, const ILNode* node, CountMode mode)
{
    const ILNode* holder = node ? IL_GetStmtHead(node) : nullptr;
    int32_t n = 0;
    bool after = false;
    for (ILNode* h = b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST ? IL_ListFirst(b->Stmt) : nullptr; h;
         h = IL_NextElement(h)) {
        if (h == holder) {
            after = true;
            continue;
        }
        if (!isSWBaseStep(IL_Op(h, 1)))
            continue;
        if (mode == COUNT_ALL || (mode == COUNT_BEFORE && !after) || (mode == COUNT_AFTER && after))
            ++n;
    }
    const VectorizeRecord* v = vectorizeOf(b);
    return n * (v ? v->SWBaseStep : 0);
}

/* The two copies of v's leaf: the plain one stands for v, the element one
 * for w with the register of the row. */
ILNode* copyLeaf(int32_t v, bool element, int32_t row)
{
    ILNode* c = IL_CopyNode(RA_VariableTable[v].leaf);
    if (RP(c))
        RP(c)->PseudoVecPosition = (int16_t)(element ? -1 : 0);
    lilSetRegOfLeaf(c, element && row >= 0 ? regTableCodeOfIndex(row) : 0, 0);
    return c;
}

void insertInBlock(BBlock* b, ILNode* stmt, Placement where, ILNode* anchor)
{
    ILNode* head = nullptr;
    switch (where) {
    case AT_BEGINNING:
        head = b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST ? IL_ListFirst(b->Stmt) : nullptr;
        BBlock_InsertStmt(head ? IL_Op(head, 1) : nullptr, stmt, b, 1);
        return;
    case AT_END: {
        /* before the branch that ends the block, and its compare */
        ILNode* exit_anchor = nullptr;
        if (blockExitAnchor(b, &exit_anchor) == 2)
            BBlock_InsertStmt(exit_anchor, stmt, b, 1);
        else
            BBlock_InsertStmt(nullptr, stmt, b, 0);
        return;
    }
    case BEFORE_REF: BBlock_InsertStmt(IL_Op(IL_GetStmtHead(anchor), 1), stmt, b, 1); return;
    case AFTER_REF: BBlock_InsertStmt(IL_Op(IL_GetStmtHead(anchor), 1), stmt, b, 0); return;
    }
}

void insertBoundaryCopy(int32_t v, int32_t w, RA_Reference* d, int32_t row, BBlock* b, Direction direction,
                        Placement where)
{
    const bool into = direction == INTO_ELEMENT;
    ILNode* a = copyLeaf(v, !into, row);
    ILNode* c = copyLeaf(v, into, row);
    ILNode* copy = IL_NewNode(IL_FLOAT_COPY);
    const TypePair t = IL_GetNodeType(a);
    IL_SetNodeType(copy, t.Attribute, t.TypeCode);
    IL_SetOp(copy, 1, a);
    IL_SetParent(a, copy);
    ILNode* stmt = makeAssign(c, copy);
    insertInBlock(b, stmt, where, d ? d->node : nullptr);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(stmt);
    const int32_t bb = RA_BBlockNoOf(b);
    const RA_BBlock& rb = RA_BBlockTable[bb];
    int32_t q = d ? d->ppoint_no : rb.first_ppoint + 1;
    if (where == AT_END)
        q = rb.last_ppoint - 1;
    q = std::max(rb.first_ppoint, std::min(q, rb.last_ppoint));
    RA_AddReference(bb, q, into ? v : w, RA_REF_USE, a);
    RA_AddReference(bb, q, into ? w : v, RA_REF_DEF, c);
}

/* The base and displacement of a stack slot for a displacement field of the
 * width: directly from the stack pointer when it fits, else from a
 * temporary that adds the high part. */
void stackSlotAddress(int32_t offset, int32_t width, BBlock* b, ILNode** base, ILNode** disp)
{
    ILNode* sp = makeRegLeaf(false, StackPointerRegNo, RA_ID_WHOLE);
    const int64_t lo = -(int64_t(1) << (width - 1)), hi = (int64_t(1) << (width - 1)) - 1;
    if (offset >= lo && offset <= hi) {
        *base = sp;
        *disp = raImmediate(offset);
        return;
    }
    const int64_t mask = (int64_t(1) << width) - 1;
    int64_t l = offset & mask;
    if (l > hi)
        l -= int64_t(1) << width;
    const int64_t h = offset - l;
    ILNode* add = IL_NewNode(IL_INT_ADD);
    IL_SetNodeType(add, RA_TypeInt32.Attribute, RA_TypeInt32.TypeCode);
    IL_SetOp(add, 1, sp);
    IL_SetParent(sp, add);
    ILNode* k = raImmediate(h);
    IL_SetOp(add, 2, k);
    IL_SetParent(k, add);
    ILNode* temp = IL_NewNode(IL_LIL_TEMP);
    lilSetNodeAttr(temp, ATTR_SIGNED_INT_4);
    lilSetNodeRegister(temp, 0);
    ILNode* base_copy = IL_CopyNode(temp);
    insertInBlock(b, makeAssign(temp, add), AT_END, nullptr);
    *base = base_copy;
    *disp = raImmediate(l);
}

/* A load or store of the frame slot at base + disp, with the slot's
 * reference while the data flow follows the LIL. */
static ILNode* slotAccess(int32_t kind, int32_t slot, const TypePair& t, ILNode* base, ILNode* disp)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    raSetOp(n, 1, base);
    raSetOp(n, 2, disp);
    if (Analyze_RefPointsActive)
        raSetOp(n, 3, Make_Ref_Node_Of_Stack_Object(kind == IL_LOAD ? 1 : 0, 0, slot, t));
    return n;
}

void spillAcrossBoundary(int32_t v, int32_t w, int32_t row, BBlock* p)
{
    ILNode* a = copyLeaf(v, false, row);
    ILNode* c = copyLeaf(v, true, row);
    const int32_t slot = Loc_AllocStack(8, 8);
    const TypePair t = IL_GetNodeType(a);
    ILNode *base = nullptr, *disp = nullptr;
    stackSlotAddress(slot, 16, p, &base, &disp);
    ILNode* save = makeAssign(slotAccess(IL_STORE, slot, t, base, disp), a);
    insertInBlock(p, save, AT_END, nullptr);
    stackSlotAddress(slot, 13, p, &base, &disp);
    ILNode* reload = makeAssign(c, slotAccess(IL_LOAD, slot, t, base, disp));
    insertInBlock(p, reload, AT_END, nullptr);
    if (Analyze_RefPointsActive) {
        Register_RefPoints_Of_Tree(save);
        Register_RefPoints_Of_Tree(reload);
    }
    const int32_t bb = RA_BBlockNoOf(p);
    const RA_BBlock& rb = RA_BBlockTable[bb];
    const int32_t q = std::max(rb.first_ppoint, rb.last_ppoint - 1);
    RA_AddReference(bb, q, v, RA_REF_USE, a);
    RA_AddReference(bb, q, w, RA_REF_DEF, c);
}

/* The register code a leaf requires, used as its register-table row. */
int32_t registerOf(const ILNode* leaf)
{
    int32_t code = 0, part = 0;
    return leaf && lilRegOfLeaf(leaf, &code, &part) ? code : 0;
}

int32_t loopLimitOf(int32_t kind)
{
    switch (kind) {
    case 0: return 32;
    case 1: return 16;
    case 2: return 8;
    case 3: return 4;
    default: boundaryError(__LINE__, "the vectorization kind of the pseudo-vector loop is strange");
    }
}

/* A row outside the register table has no register to copy through. */
int32_t checkedRow(int32_t row)
{
    if (row < -1 || row >= RA_REG_TABLE_ROWS)
        boundaryError(__LINE__, "the register row of a pseudo-vector boundary copy is outside the register table");
    return row;
}

void searchEpilog(int32_t v, int32_t w)
{
    /* the loops already handled for this value */
    std::vector<const Loop*> marked;
    const RA_VarLayer* lw = RA_VariableTable[w].current_layer();
    std::vector<RA_Reference*> refs;
    for (RA_Reference* r = lw ? lw->first_ref : nullptr; r; r = r->next_of_var)
        refs.push_back(r);
    for (RA_Reference* r : refs) {
        if (!r->node)
            continue;
        BBlock* b = IL_GetBBlockOfNode(r->node);
        const Loop* lp = b && b->Ext ? b->Ext->BelongingLoop : nullptr;
        if (!lp || !CflowIsInnerMostLoop(lp))
            continue;
        bool seen = false;
        for (const Loop* m : marked)
            seen = seen || m == lp;
        if (seen)
            continue;
        marked.push_back(lp);
        BBlock* kernel = nullptr;
        for (const BBlockListNode* c = lp->BBlockList; c && !kernel; c = c->next)
            if (isKernel(c->block))
                kernel = c->block;
        if (!kernel)
            boundaryError(__LINE__, "the kernel block of the pseudo-vector loop is not found");
        const int32_t k = RA_BBlockNoOf(kernel);
        const int32_t limit = loopLimitOf(vectorizeOf(kernel)->Kind);
        BBlock *prolog = nullptr, *epilog = nullptr;
        findPrologEpilog(kernel, &prolog, &epilog);
        Object* o = Get_Object_Of_Node(r->node);
        if (!o)
            continue;
        if (Is_Object_Live_At_BBlock_Entry(prolog, o) && dependsAcrossBoundary(prolog, kernel, o, ENTRY)) {
            const int32_t p = RA_BBlockNoOf(prolog);
            RA_Reference* d = findBoundaryRef(w, p, k, ENTRY);
            if (!d)
                continue;
            const int32_t n = registerOf(d->node);
            if (d->block_no == p) {
                insertBoundaryCopy(v, w, d, checkedRow(n), prolog, INTO_ELEMENT, BEFORE_REF);
            } else if (Is_Object_Defined_In_Loop(o, const_cast<Loop*>(lp))) {
                int32_t x = n + countSWBase(kernel, d->node, COUNT_BEFORE) - 59;
                if (x >= limit + 128 && x <= 255)
                    x -= 128;
                if (x >= 128)
                    spillAcrossBoundary(v, w, checkedRow(x + 59), prolog);
                else
                    insertBoundaryCopy(v, w, nullptr, checkedRow(x + 59), prolog, INTO_ELEMENT, AT_END);
            } else {
                insertBoundaryCopy(v, w, d, checkedRow(n), kernel, INTO_ELEMENT, BEFORE_REF);
            }
        }
        if (Is_Object_Live_At_BBlock_Exit(epilog, o) && dependsAcrossBoundary(epilog, kernel, o, EXIT)) {
            const int32_t e = RA_BBlockNoOf(epilog);
            RA_Reference* d = findBoundaryRef(w, e, k, EXIT);
            if (!d)
                continue;
            const int32_t n = registerOf(d->node);
            if (d->block_no == e) {
                insertBoundaryCopy(v, w, d, checkedRow(n), epilog, OUT_OF_ELEMENT, AFTER_REF);
            } else {
                const int32_t a = countSWBase(epilog, nullptr, COUNT_ALL);
                const int32_t bcount = countSWBase(kernel, d->node, COUNT_AFTER);
                int32_t y = n - (a + bcount) - 59;
                if (y >= limit - 128 && y <= -1)
                    y += 128;
                if (y + a < 32)
                    insertBoundaryCopy(v, w, d, checkedRow(n), kernel, OUT_OF_ELEMENT, AFTER_REF);
                else
                    insertBoundaryCopy(v, w, nullptr, checkedRow(y + a + 59), epilog, OUT_OF_ELEMENT, AT_BEGINNING);
            }
        }
    }
}

bool hasNonElementDependence(int32_t w)
{
    const RA_VarLayer* lw = RA_VariableTable[w].current_layer();
    for (const RA_Reference* r = lw ? lw->first_ref : nullptr; r; r = r->next_of_var) {
        if (!r->node || !RP(r->node))
            continue;
        for (const Dependence* d = RP(r->node)->DependenceList; d; d = d->Next)
            if (d->OppositeSide && hasNoPseudoVectorElement(d->OppositeSide))
                return true;
    }
    return false;
}

} // namespace

void RA_SplitPseudoVector(int32_t v, MemSection* work)
{
    RA_Variable& var = RA_VariableTable[v];
    RA_VarLayer* lv = var.current_layer();
    bool plain = false;
    for (const RA_Reference* r = lv ? lv->first_ref : nullptr; r && !plain; r = r->next_of_var)
        plain = r->node && raPseudoVectorPosition(r->node) == 0;
    if (!plain) {
        var.VarAttr = 0;
        FlushMemSection(work);
        return;
    }
    RA_RefCell* list = nullptr;
    for (RA_Reference* r = lv->first_ref; r; r = r->next_of_var)
        if (r->node && raPseudoVectorPosition(r->node) != 0)
            list = RA_AddRefToWorkList(list, r, work);
    if (!RA_LiveRangesAsLists())
        RA_LiveRangeToBitSet(lv);
    const int32_t w = RA_NewVariableFromRefs(v, list);
    RA_Variable& wv = RA_VariableTable[w];
    RA_VariableTable[v].VarAttr |= RA_VA_DIVIDED;
    wv.VarAttr = 0;
    RA_VariableTable[v].type_and_kind &= ~(64u << 5);
    if (hasNonElementDependence(w))
        searchEpilog(v, w);
    FlushMemSection(work);
}
