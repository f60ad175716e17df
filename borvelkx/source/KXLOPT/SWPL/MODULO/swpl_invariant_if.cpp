/*
 * Invariant-IF motion.  Pipelining puts a trip-count test in front of every
 * rebuilt inner loop; in a loop nest the outer loop evaluates it again on
 * every iteration although its operands never change there.  The outer loop
 * is copied, the test runs once in a new block before both, and each copy
 * keeps one direction of it: the loop itself the taken one (the pipelined
 * code), the copy the other.
 */
#include "KXLOPT/SWPL/MODULO/swpl_invariant_if.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_bblock.h"
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLilGen/KX_dump.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Finds the tests that can leave their loop, copies the loop and rewires the flow, in that order.
// Swpl_MoveInvariantIFs collects the candidate loops before it changes one, and Swpl_MoveIFsOfLoop
// handles them in turn. Swpl_AnalyzeIF follows a test's operand back through Swpl_IsInvariantUse
// and Swpl_IsInvariantDef, which call each other and fill one shared bag with the statements the
// test needs. Swpl_CopyLoop duplicates the blocks, and once the flow information is updated,
// Swpl_FoldBranch drops one direction of a test and Swpl_DeleteUnreachable removes the blocks this
// cuts off. Block sequence numbers decide what counts as earlier.
[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

bool traced(int32_t level) { return opt_lopt_modulo_schedule_move_invariant_if_trace_level > level; }

// A block without an extension record counts as 0, so it compares as earlier than a block with a
// positive number.
int32_t sequenceOf(const BBlock* b) { return b && b->Ext ? b->Ext->DFN_No : 0; }

Loop* loopOf(const BBlock* b) { return b && b->Ext ? b->Ext->BelongingLoop : nullptr; }

/* Whether the block is in L or in one of its inner loops. */
bool inLoop(const BBlock* b, const Loop* L)
{
    for (Loop* l = loopOf(b); l; l = l->ParentLoop)
        if (l == L) return true;
    return false;
}

bool isVariableLeaf(const ILNode* n)
{
    if (!n) return false;
    switch (IL_Kind(n)) {
    case IL_LIL_ID:
    case IL_LIL_TEMP:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_REG:
    case IL_OPT_REG: return true;
    default: return false;
    }
}

int32_t refKind(const ILNode* n) { return static_cast<int32_t>(RP(n)->RefFlagWord & RF_KindMask); }

bool inBag(const BAG* bag, void* x)
{
    for (int32_t i = 0; i < BAG_Size(bag); ++i)
        if (BAG_At(bag, i) == x) return true;
    return false;
}

void printStmt(FILE* f, ILNode* head) { LIL_DumpNode(f, head && IL_Kind(head) == IL_LIL_STMT_HEAD ? IL_Op(head, 1) : head); }

// Code 8 stops the compilation although the table has a text for it, while codes outside 0 to 12
// just print as unknown.
const char* conditionName(int32_t code)
{
    static const char* const names[] = {"<", "<=", "==", ">=", ">", "!<", "!=", "!>", "???", "SO", "!SO", "UN", "!UN"};
    if (code == 8) fail("unexpected cond type");
    return code >= 0 && code <= 12 ? names[code] : "???";
}

const char* edgeKindName(int32_t kind)
{
    switch (kind) {
    case EDGE_OTHER: return "OTHER";
    case EDGE_TAKEN: return "TAKEN";
    case EDGE_NOT_TAKEN: return "NOT TAKEN";
    case EDGE_SWITCH: return "SWITCH";
    case EDGE_UNCOND: return "UNCONDITIONAL";
    default: fail("unexpected kind of branch");
    }
}

void connect(BBlock* from, BBlock* to, int32_t kind, float probability)
{
    if (BBlockEdge* e = BBlock_Connect(from, to, kind)) e->BranchProb = probability;
}

/* The last CONDITIONAL of the block without a third operand, searched from
 * the last statement back and into COMBINE elements, with its statement. */
ILNode* findConditional(BBlock* b, ILNode** holder)
{
    // The statements are gathered into a vector first so that they can be walked backwards; the
    // branch wanted is the one nearest the end of the block. When nothing matches, the result is
    // null and *holder keeps its old value.
    std::vector<ILNode*> heads;
    for (ILNode* s : IL_Stmts(b)) heads.push_back(s);
    for (auto it = heads.rbegin(); it != heads.rend(); ++it) {
        ILNode* x = IL_Kind(*it) == IL_LIL_STMT_HEAD ? IL_Op(*it, 1) : *it;
        if (!x) continue;
        std::vector<ILNode*> parts;
        if (IL_Kind(x) == IL_COMBINE)
            for (ILNode* e : IL_Elements(x)) parts.push_back(e);
        else
            parts.push_back(x);
        for (auto p = parts.rbegin(); p != parts.rend(); ++p)
            if (*p && IL_Kind(*p) == IL_CONDITIONAL && !IL_Op(*p, 3)) {
                *holder = *it;
                return *p;
            }
    }
    return nullptr;
}

/* A variable that the hoisted statements write must not carry a value into
 * the loop: the copy before the loop would overwrite what the loop's first
 * iteration reads. */
bool carriesValueIntoLoop(Object* o, Loop* L)
{
    // A use's REVERSE_FLOW_DEPENDENCE entries lead to the definitions that reach it. One such
    // definition outside L is enough for a yes: some use in the loop can still see the value from
    // before the loop, and a hoisted write to the same variable would destroy it. Child loops are
    // searched too, through the work list.
    bool carried = false;
    auto visit = [&](BBlock* b) {
        for (ILNode* s : IL_Stmts(b))
            IL_VisitPreOrder(s, [&](ILNode* n) {
                if (carried || !Dflow_IsRefNode(n) || !RP(n) || RP(n)->Object != o) return;
                if (refKind(n) != REF_USE && refKind(n) != REF_DEFINE_AND_USE) return;
                for (const Dependence* d = RP(n)->DependenceList; d; d = d->Next)
                    if (Dep_Kind(d) == REVERSE_FLOW_DEPENDENCE && !inLoop(IL_GetBBlockOfNode(d->OppositeSide), L))
                        carried = true;
            });
    };
    std::vector<Loop*> work{L};
    while (!work.empty() && !carried) {
        Loop* l = work.back();
        work.pop_back();
        for (BBlockListNode* n = l->BBlockList; n && !carried; n = n->next) visit(n->block);
        for (Loop* c = l->FirstChildLoop; c; c = c->NextLoop) work.push_back(c);
    }
    return carried;
}

// Inner loops come first, then the blocks listed for L itself, so the result covers the whole nest
// below L.
void collectBlocks(Loop* L, std::vector<BBlock*>& out)
{
    for (Loop* c = L->FirstChildLoop; c; c = c->NextLoop) collectBlocks(c, out);
    for (BBlockListNode* n = L->BBlockList; n; n = n->next) out.push_back(n->block);
}

/* The blocks deleted by the fold under way: a block reached again through a
 * second path is not visited after it went. */
std::vector<BBlock*> deletedBlocks;

bool isDeleted(const BBlock* b)
{
    for (const BBlock* d : deletedBlocks)
        if (d == b) return true;
    return false;
}

void deleteStatements(BBlock* b)
{
    while (ILNode* s = BBlock_GetEndStmt(b, 0)) BBlock_DeleteStmt(IL_GetStmtHead(s), 0);
}

} // namespace

// Returns the height of the loop above its deepest inner loop and collects the loops of height 1,
// whose children are all innermost. In a nest i > j > k, k returns 0, j returns 1 and is added,
// and i returns 2 and is not. Dummy loops and loops with more than one back edge still count
// towards the height of their parents.
int32_t Swpl_CollectOuterLoops(BAG* loops, Loop* loop)
{
    int32_t height = 0;
    for (Loop* c = loop->FirstChildLoop; c;) {
        Loop* next = c->NextLoop;
        const int32_t h = Swpl_CollectOuterLoops(loops, c) + 1;
        if (h > height) height = h;
        c = next;
    }
    if (height == 1 && loop->NumOfBackEdge == 1 && !CflowIsDummyLoop(loop)) BAG_Add(loops, loop);
    return height;
}

void Swpl_MoveInvariantIFs(void)
{
    BAG* loops = BAG_Create(10);
    if (Loop* root = CflowRootLoop()) Swpl_CollectOuterLoops(loops, root);
    // The bag was filled in full beforehand because Swpl_MoveIFsOfLoop adds and deletes blocks and
    // updates the flow scope. The back edge count is therefore read again here rather than taken
    // from the time of collection.
    for (int32_t i = 0; i < BAG_Size(loops); ++i) {
        auto* L = static_cast<Loop*>(BAG_At(loops, i));
        if (L->NumOfBackEdge == 1 && !CflowContainsNonreducibleLoop(L)) Swpl_MoveIFsOfLoop(L);
    }
    BAG_Delete(loops);
    Register_All_Objects_To_Reanalyze();
}

// Returns a record when the block's branch can be decided before L, or null. On success the record
// owns the bag of statements, which Swpl_MoveIFsOfLoop deletes together with it; on failure the
// bag is deleted here.
IFMoveInfo* Swpl_AnalyzeIF(BBlock* b, Loop* L)
{
    if (BBlock_NumSucc(b) != 2) return nullptr;
    // Both targets must come later in sequence and belong to the same loop as the test. A branch
    // that closes the loop, leaves it or enters an inner loop directly is refused.
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (sequenceOf(e->BBlock_) <= sequenceOf(b) || loopOf(e->BBlock_) != loopOf(b)) return nullptr;
    ILNode* holder = nullptr;
    ILNode* cond = findConditional(b, &holder);
    // The condition must hang on a single operand, since one variable is all that is traced back
    // and recorded.
    if (!cond || IL_Op(cond, 2)) return nullptr;
    /* the statement is copied whole before the loop: nothing may come with the branch */
    ILNode* x = IL_Op(holder, 1);
    if (x && IL_Kind(x) == IL_COMBINE && IL_ListFirst(x) != IL_ListLast(x)) return nullptr;
    ILNode* variable = IL_Op(cond, 1);
    if (!variable) return nullptr;
    BAG* stmts = BAG_Create(20);
    BAG_Add(stmts, holder);
    bool invariant = Swpl_IsInvariantUse(stmts, variable, L) != 0;
    // Entry 0 is the branch statement, which writes no variable to check, so the walk starts at 1.
    // The entries after it are assignments that Swpl_IsInvariantDef accepted, so operand 1 is the
    // variable written.
    for (int32_t i = 1; invariant && i < BAG_Size(stmts); ++i) {
        ILNode* a = IL_Op(static_cast<ILNode*>(BAG_At(stmts, i)), 1);
        Object* o = Get_Object_Of_Node(IL_Op(a, 1));
        if (!o || carriesValueIntoLoop(o, L)) invariant = false;
    }
    if (!invariant) {
        if (traced(1)) std::fprintf(Swpl_Dump(), "; Not invariant.\n");
        BAG_Delete(stmts);
        return nullptr;
    }
    auto* m = static_cast<IFMoveInfo*>(SwplMem_Alloc(sizeof(IFMoveInfo), "IFMoveInfoImplementation"));
    m->ifBlock = b;
    m->copiedBlock = nullptr;
    m->newBlock = nullptr;
    m->loop = L;
    m->stmts = stmts;
    m->condition = variable;
    m->conditionCode = static_cast<int32_t>(Lil_GetField(cond, LF_CompCondition));
    return m;
}

// Answers 1 when the value read by r is the same in all iterations of L. With no definition inside
// L that holds at once. With exactly one, placed before the use, the question passes to that
// definition, and its statement joins stmts. Two definitions inside L give 0.
int32_t Swpl_IsInvariantUse(BAG* stmts, ILNode* r, Loop* L)
{
    Object* o = r && Dflow_IsRefNode(r) && RP(r) ? RP(r)->Object : nullptr;
    // The proof rests entirely on the dependence list, so an object analysed at another level than
    // FULL_DEPENDENCE is refused.
    if (!o || o->AnalysisLevel != FULL_DEPENDENCE) return 0;
    FILE* f = Swpl_Dump();
    if (traced(100)) {
        std::fprintf(f, "; use: ");
        LIL_DumpOperation(f, r);
        std::fprintf(f, "  ");
        printStmt(f, IL_GetStmtHead(r));
        std::fprintf(f, "\n");
    }
    if (o->Kind == OBJ_DUMMY) fail("ダミー変数には依存はない");
    BBlock* useBlock = IL_GetBBlockOfNode(r);
    ILNode* inside = nullptr;
    for (const Dependence* d = RP(r)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE) continue;
        ILNode* def = d->OppositeSide;
        if (!def || !RP(def) || (RP(def)->RefFlagWord & RF_TypeMask)) return 0;
        BBlock* b = IL_GetBBlockOfNode(def);
        if (!b) return 0;
        if (!inLoop(b, L)) continue;
        if (inside) {
            if (traced(10)) {
                std::fprintf(f, "; multiple reaching def: ");
                LIL_DumpOperation(f, r);
                std::fprintf(f, "\n");
            }
            return 0;
        }
        // A definition that comes later in sequence would deliver its value through the back edge,
        // from the previous iteration, so it cannot count as invariant. Within one block the
        // statement order decides, and a statement that reads and writes the variable itself, such
        // as x = x + 1, is refused too.
        const bool before = sequenceOf(b) < sequenceOf(useBlock) ||
                            (b == useBlock && CflowIsStmtBefore(def, r) && !CflowIsSameStmt(def, r));
        if (!before) return 0;
        inside = def;
    }
    if (!inside) {
        if (traced(10)) {
            std::fprintf(f, "; no reaching def: ");
            LIL_DumpOperation(f, r);
            std::fprintf(f, "\n");
        }
        return 1;
    }
    return Swpl_IsInvariantDef(stmts, inside, L);
}

// Accepts a plain assignment to a variable whose one or two operands are invariant themselves. The
// statement enters the bag before its operands are examined, so after a 0 the bag can hold
// statements that were not proven; Swpl_AnalyzeIF then discards it whole.
int32_t Swpl_IsInvariantDef(BAG* stmts, ILNode* d, Loop* L)
{
    ILNode* S = IL_GetStmtHead(d);
    if (!S) return 0;
    if (traced(100)) {
        FILE* f = Swpl_Dump();
        std::fprintf(f, "; def: ");
        LIL_DumpOperation(f, d);
        std::fprintf(f, "  ");
        printStmt(f, S);
        std::fprintf(f, "\n");
    }
    // A statement reached through two operands is collected once, so the new test block gets one
    // copy of it.
    if (inBag(stmts, S)) return 1;
    BAG_Add(stmts, S);
    ILNode* a = IL_Op(S, 1);
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN || IL_Op(a, 1) != d || !isVariableLeaf(d)) return 0;
    ILNode* src = IL_Op(a, 2);
    if (!src) return 0;
    // Memory can change between iterations without a trace in the operands, and a call can do more
    // than compute a value, so neither is followed further.
    switch (IL_Kind(src)) {
    case IL_MACHINE_CALL:
    case IL_LOAD:
    case IL_FLOAT_COMP: return 0;
    default: break;
    }
    /* an operand is a variable, whose value must be invariant too, or a
     * leaf that names no variable (an immediate or a constant) */
    auto operandInvariant = [&](ILNode* x) -> bool {
        if (!x) return true;
        if (isVariableLeaf(x)) return Swpl_IsInvariantUse(stmts, x, L) != 0;
        return IL_Shape(x) == IL_SHAPE_LEAF && !(Dflow_IsRefNode(x) && RP(x));
    };
    /* the operands given: an INT_ADD has a slot for a third it mostly leaves empty */
    int32_t count = IL_OperandCount(src);
    while (count > 0 && !IL_Op(src, count)) --count;
    switch (count) {
    case 2: return operandInvariant(IL_Op(src, 2)) && operandInvariant(IL_Op(src, 1)) ? 1 : 0;
    case 1: return operandInvariant(IL_Op(src, 1)) ? 1 : 0;
    default: return 0;
    }
}

// Copies statements, trip count and pipelining records, but neither edges nor the sequence number.
// Swpl_CopyLoop connects the copy, and the flow update in Swpl_MoveIFsOfLoop has to come before
// code that compares sequence numbers.
BBlock* Swpl_CopyBlock(BBlock* b)
{
    BBlock* c = BBlock_New();
    for (ILNode* s : IL_Stmts(b)) BBlock_InsertStmt(nullptr, IL_CopyTree(IL_Op(s, 1)), c, 0);
    c->TripCount = b->TripCount;
    if (b->Ext && c->Ext) {
        // The copy gets a record of its own, so it carries the same role as its original and later
        // changes to the fields of one do not show in the other.
        if (const VectorizeRecord* v = b->Ext->Ext_Vectorize) {
            auto* w = static_cast<VectorizeRecord*>(AllocSectionMemZero(CflowFuncMemSection, sizeof(VectorizeRecord)));
            *w = *v;
            c->Ext->Ext_Vectorize = w;
        }
        if (LoptBBlockRecord* from = Lopt_BBlockRecord(b))
            if (LoptBBlockRecord* to = Lopt_BBlockRecord(c)) *to = *from;
    }
    return c;
}

// Copies all blocks of L and its inner loops and returns the copy of the header. It also fills
// copiedBlock in the move records, which the caller needs to fold the test in the copy.
BBlock* Swpl_CopyLoop(Loop* L, BAG* moves)
{
    std::vector<BBlock*> blocks;
    collectBlocks(L, blocks);
    std::vector<std::pair<BBlock*, BBlock*>> copies;
    FILE* f = Swpl_Dump();
    if (traced(4)) std::fprintf(f, "; Copy Loop: \n");
    for (BBlock* b : blocks) {
        BBlock* c = Swpl_CopyBlock(b);
        copies.emplace_back(b, c);
        for (int32_t i = 0; i < BAG_Size(moves); ++i) {
            auto* m = static_cast<IFMoveInfo*>(BAG_At(moves, i));
            if (m->ifBlock == b) m->copiedBlock = c;
        }
        if (traced(4)) std::fprintf(f, "; BB%02d -> BB%02d\n", b->Number, c->Number);
    }
    if (traced(4)) std::fprintf(f, "; >>\n");
    auto copyOf = [&](BBlock* b) -> BBlock* {
        for (auto& [from, to] : copies)
            if (from == b) return to;
        return nullptr;
    };
    // Edges are made in a second pass because a target may come after its source in the list and
    // had no copy during the first. A target inside the loop is replaced by its copy; a target
    // outside has none, so both loops leave to the same exit block.
    for (auto& [b, c] : copies) {
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            BBlock* t = copyOf(e->BBlock_);
            if (!t) t = e->BBlock_;
            if (traced(4)) std::fprintf(f, "; Connect: BB%d => BB%d [%s]\n", c->Number, t->Number, edgeKindName(e->Kind));
            connect(c, t, e->Kind, e->BranchProb);
        }
        /* a copied switch names its cases by the labels of the original
         * targets: the copies of the targets take labels of their own */
        ILNode* last = BBlock_GetEndStmt(c, 0);
        if (last && (IL_Kind(last) == IL_SWITCH || IL_Kind(last) == IL_BRANCH_TABLE)) {
            // Several cases can lead to one block and give several edges to it. Its labels are
            // retargeted on the first edge, and done skips the others.
            std::vector<BBlock*> done;
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
                BBlock* t = copyOf(e->BBlock_);
                if (!t || std::find(done.begin(), done.end(), e->BBlock_) != done.end()) continue;
                done.push_back(e->BBlock_);
                BBlock_RetargetCaseLabels(last, e->BBlock_, t);
            }
        }
        Swpl_RegisterBlock(c);
    }
    BBlock* header = copyOf(L->LoopHeader);
    if (!header) fail("no new header");
    return header;
}

// Deletes b and then the later blocks that depended on it, unless b still has a predecessor
// earlier in sequence. A back edge does not keep a block, so a loop that lost its entry goes as a
// whole. In a diamond where one arm is cut, the arm goes but the join stays, held by the other
// arm.
void Swpl_DeleteUnreachable(BBlock* b)
{
    for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
        if (sequenceOf(e->BBlock_) < sequenceOf(b)) return;
    if (traced(4)) std::fprintf(Swpl_Dump(), "; Delete BB%d\n", b->Number);
    // The successors are noted before their edges go, and the edges go before the recursion.
    // Otherwise b would still count as an earlier predecessor and hold its successors in place.
    std::vector<BBlock*> later;
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (sequenceOf(e->BBlock_) > sequenceOf(b)) later.push_back(e->BBlock_);
    BBlock_DeleteSuccEdges(b);
    deletedBlocks.push_back(b);
    for (BBlock* s : later)
        if (!isDeleted(s)) Swpl_DeleteUnreachable(s);
    deleteStatements(b);
    BBlock_Delete(b);
}

// Turns a two-way branch into a fall to one side: the branch statement is deleted, while the
// block's other statements stay. The block must have exactly one taken and one not-taken edge.
void Swpl_FoldBranch(BBlock* b, int32_t kept)
{
    BBlockEdge* taken = nullptr;
    BBlockEdge* notTaken = nullptr;
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
        if (e->Kind == EDGE_TAKEN && !taken) taken = e;
        else if (e->Kind == EDGE_NOT_TAKEN && !notTaken) notTaken = e;
        else fail("unexpected kind of branch");
    }
    if (!taken || !notTaken || (kept != 1 && kept != 2)) fail("unexpected kind of branch");
    BBlock* takenTarget = taken->BBlock_;
    BBlock* notTakenTarget = notTaken->BBlock_;
    BBlock_DeleteSuccEdges(b);
    deletedBlocks.clear();
    ILNode* holder = nullptr;
    if (ILNode* cond = findConditional(b, &holder)) {
        (void)cond;
        BBlock_DeleteStmt(holder, 0);
    }
    // The kept target is connected again before the other side is deleted. If the deleted side
    // also led to the kept target, that target would otherwise have no earlier predecessor left
    // and would be deleted with it.
    if (kept == 1) {
        connect(b, notTakenTarget, EDGE_UNCOND, 1.0f);
        Swpl_DeleteUnreachable(takenTarget);
    } else {
        connect(b, takenTarget, EDGE_UNCOND, 1.0f);
        Swpl_DeleteUnreachable(notTakenTarget);
    }
}

// Works in a fixed order: analyse all tests, copy the loop while it still has them, build the test
// blocks, rewire the preheader, update the flow, then fold. Only blocks marked as trip-count tests
// are considered.
void Swpl_MoveIFsOfLoop(Loop* L)
{
    FILE* f = Swpl_Dump();
    if (traced(0)) std::fprintf(f, "; Invariant IF Move: Loop %d\n", L->LoopNumber);
    BAG* moves = BAG_Create(10);
    for (BBlockListNode* n = L->BBlockList; n; n = n->next) {
        BBlock* b = n->block;
        if (!b->Ext || !b->Ext->Ext_Vectorize || b->Ext->Ext_Vectorize->Role != SWPL_ROLE_TRIP_TEST) continue;
        if (IFMoveInfo* m = Swpl_AnalyzeIF(b, L)) BAG_Add(moves, m);
    }
    const int32_t k = BAG_Size(moves);
    /* without a preheader there is no place for the tests: the loop stays as it is */
    BBlock* pre = L->LoopPreheader;
    BBlock* header = L->LoopHeader;
    if (k > 0 && pre && header) {
        if (traced(0))
            for (int32_t i = 0; i < k; ++i) {
                auto* m = static_cast<IFMoveInfo*>(BAG_At(moves, i));
                std::fprintf(f, "IFMove: BB%d/ CR=", m->ifBlock->Number);
                LIL_DumpOperation(f, m->condition);
                std::fprintf(f, "/ COND=[%s]<<\n", conditionName(m->conditionCode));
                for (int32_t j = BAG_Size(m->stmts) - 1; j >= 0; --j) {
                    std::fprintf(f, "  ");
                    printStmt(f, static_cast<ILNode*>(BAG_At(m->stmts, j)));
                    std::fprintf(f, "\n");
                }
                std::fprintf(f, ">>\n");
            }
        BBlock* copiedHeader = Swpl_CopyLoop(L, moves);
        for (int32_t i = 0; i < k; ++i) {
            auto* m = static_cast<IFMoveInfo*>(BAG_At(moves, i));
            m->newBlock = BBlock_New();
            // Statements are copied, not moved. The definitions stay in both loops, where other
            // code may use them, and only the branches are removed later by the folds.
            for (int32_t j = 0; j < BAG_Size(m->stmts); ++j) {
                ILNode* s = static_cast<ILNode*>(BAG_At(m->stmts, j));
                BBlock_InsertStmt(nullptr, IL_CopyTree(IL_Op(s, 1)), m->newBlock, 1);
            }
            m->newBlock->TripCount = pre->TripCount;
            Swpl_RegisterBlock(m->newBlock);
        }
        BBlockEdge* entry = nullptr;
        for (BBlockEdge* e = pre->HeadSuccList; e; e = e->Next)
            if (e->BBlock_ == header) entry = e;
        if (!entry) fail("Not connected bblocks");
        /* a preheader that branches keeps its branch, now into the tests */
        const int32_t kind = entry->Kind;
        const float probability = entry->BranchProb;
        BBlock_DeleteEdge(pre, header);
        connect(pre, static_cast<IFMoveInfo*>(BAG_At(moves, 0))->newBlock, kind, probability);
        // The tests form a chain. With two of them the preheader enters test 0, its taken edge
        // leads to test 1, whose taken edge leads to the original header; a not-taken edge from
        // either leads to the copied header. The original loop is thus entered only when all tests
        // were taken.
        for (int32_t i = 0; i < k; ++i) {
            BBlock* nb = static_cast<IFMoveInfo*>(BAG_At(moves, i))->newBlock;
            BBlock* next = i + 1 < k ? static_cast<IFMoveInfo*>(BAG_At(moves, i + 1))->newBlock : header;
            connect(nb, next, EDGE_TAKEN, 0.9f);
            connect(nb, copiedHeader, EDGE_NOT_TAKEN, 0.1f);
        }
        // The folds compare sequence numbers, and the copied blocks did not receive theirs from
        // Swpl_CopyBlock, so the update has to come first.
        CflowUpdateScope(1);
        for (int32_t i = 0; i < k; ++i) {
            auto* m = static_cast<IFMoveInfo*>(BAG_At(moves, i));
            // With a single test, entering the copy means that it was not taken, so the copy can
            // be folded as well. With two or more, the copy is reached when any one of them fails
            // and the others are still undecided, so it keeps all its tests. The original loop is
            // folded to the taken side in both cases.
            if (k == 1) Swpl_FoldBranch(m->copiedBlock, 1);
            Swpl_FoldBranch(m->ifBlock, 2);
        }
    }
    for (int32_t i = 0; i < k; ++i) {
        auto* m = static_cast<IFMoveInfo*>(BAG_At(moves, i));
        BAG_Delete(m->stmts);
        SwplMem_Free(m, "IFMoveInfoImplementation");
    }
    BAG_Delete(moves);
}
