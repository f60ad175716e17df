/*
 * What the prefetch pass knows of a loop before it changes it: the cycles of
 * one iteration, the latency a prefetch must cover, the count-down variable
 * and the trip count, and the loop's memory streams (accesses through a base
 * that an induction variable moves by a fixed step), grouped so that one
 * base gets one stream per buffer-sized window.
 */
#include "KXLOPT/PREFETCH/prefetch.h"

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

#include <cstdlib>
#include <cstring>

namespace {

// Shared by the allocation in createAccess and the release in MemoryAccessInfo_Delete, so both
// calls name the same label.
const char* const kAccessLabel = "MemoryAccessInfoImplementation";

// A null object passes; an OBJ_DUMMY object goes to Prefetch_Fail, because the analyses below read
// dependences and definitions that a dummy does not have.
void checkDummy(const Object* o)
{
    if (o && o->Kind == OBJ_DUMMY) Prefetch_Fail("ダミー変数には依存はない");
}


// The node must be a variable leaf as well as a reference to o, so a larger expression that merely
// refers to o does not match. The null checks let callers pass operands unchecked.
bool isVarOf(const ILNode* n, const Object* o)
{
    return n && SwplLil_IsVariableLeaf(n) && Dflow_IsRefNode(n) && RP(n) && RP(n)->Object == o;
}

// Gives null for anything that is not a reference. Two such nodes would compare equal, so a caller
// that compares two results has to test one for null first, as Prefetch_IsSameIncrement does.
Object* objectOf(const ILNode* n) { return n && Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr; }

/* The assignment whose destination the reference is. */
ILNode* assignOfDef(ILNode* ref)
{
    // The parent is accepted only when the reference is its first operand; a reference read on the
    // right-hand side gives null.
    ILNode* p = ref ? IL_ParentThroughLinks(ref) : nullptr;
    return p && IL_Kind(p) == IL_LIL_ASSIGN && IL_Op(p, 1) == ref ? p : nullptr;
}

bool constValue(const ILNode* n, int64_t v) { return n && SwplLil_IsConstLeaf(n) && SwplLil_GetConstValue(n) == v; }

/* c = c - 1 in either form; gives the operand that reads c. */
const ILNode* decrementOperand(ILNode* assign, const Object* c)
{
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || !isVarOf(IL_Op(assign, 1), c)) return nullptr;
    const ILNode* s = IL_Op(assign, 2);
    if (!s) return nullptr;
    const ILNode* a = IL_Op(s, 1);
    const ILNode* b = IL_Op(s, 2);
    // Addition is accepted with c on either side, c + -1 or -1 + c. Subtraction is accepted only
    // as c - 1, since 1 - c does not count down.
    if (IL_Kind(s) == IL_INT_ADD) {
        if (isVarOf(a, c) && constValue(b, -1)) return a;
        if (isVarOf(b, c) && constValue(a, -1)) return b;
    } else if (IL_Kind(s) == IL_INT_SUB) {
        if (isVarOf(a, c) && constValue(b, 1)) return a;
    }
    return nullptr;
}

/* f sees each reference of the object; calls(rb) each RefBlock that stands
 * for dummies on calls, and says whether the walk goes on. */
template <class F, class C> void forEachRef(const Object* o, F&& f, C&& calls)
{
    // Follows the object's RefBlocks through the whole chain, not just those of one loop, so a
    // callback that cares about the loop must test rb->BBlock itself. A false from either callback
    // ends the entire walk, and a null object gives no visits. The call test comes before the
    // block's references.
    for (RefBlock* rb = o ? o->RefBlocks : nullptr; rb; rb = rb->NextRefBlockOfObject) {
        if (Prefetch_OmittedCalls(rb) && !calls(rb)) return;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (!f(r, rb)) return;
    }
}

template <class F> void forEachLoopStmt(Loop* loop, F&& f)
{
    // Statements come in the order of the loop's block list and, within a block, in statement
    // order. The lambda's result is ignored, so the walk cannot be cut short.
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next)
        for (ILNode* s : IL_Stmts(c->block)) f(s, c->block);
}

double optFloat(float v) { return static_cast<double>(v); }

} // namespace

/* --- latency, II and the control variable ---------------------------------- */

int32_t Prefetch_BaseLatency(void)
{
    // An explicit latency option of 1 or more replaces the machine value completely, and the
    // penalty is then not added.
    return opt_lopt_prefetch_latency >= 1 ? opt_lopt_prefetch_latency : MD_GetMemoryLatency() + opt_lopt_prefetch_penalty;
}

// The latency grows with the number of streams. With a base of 100, a ratio of 2.0, 4 accesses and
// an extra 20 for stores, a loop that stores gets 4 * 2.0 + 100 + 20 = 128 before the limits are
// applied.
int32_t Prefetch_Latency(int32_t hasStore, int32_t accesses)
{
    double L = accesses * optFloat(opt_lopt_prefetch_latency_increase_ratio_for_streams) + Prefetch_BaseLatency();
    if (hasStore) L += opt_lopt_prefetch_additional_latency_for_store;
    // The fraction is dropped before clamping, and the minimum is tested first, so it wins if the
    // two limits ever cross.
    int32_t l = static_cast<int32_t>(L);
    if (l < opt_lopt_prefetch_min_latency) l = opt_lopt_prefetch_min_latency;
    else if (l > opt_lopt_prefetch_max_latency) l = opt_lopt_prefetch_max_latency;
    return l;
}

// Classes 0 to 3 are the ones Prefetch_BusCycles counts: 0 a load into a pair, 1 a store of a
// pair, 2 a single load, 3 a single store. Classes 4 to 9 are other operations, and 10 means
// nothing recognised.
int32_t Prefetch_StmtBusClass(ILNode* tree)
{
    // Remembers the assignment around the right-hand side being classified, because a load node
    // alone does not tell whether its destination is a pair. It outlives the call, so a statement
    // head clears it and the assignment case resets it after its recursion.
    static thread_local ILNode* assign = nullptr;
    if (!tree) return 10;
    switch (IL_Kind(tree)) {
    case IL_LIL_STMT_HEAD: assign = nullptr; return Prefetch_StmtBusClass(IL_Op(tree, 1));
    case IL_LIL_ASSIGN: {
        ILNode* d = IL_Op(tree, 1);
        if (d && IL_Kind(d) == IL_STORE) {
            const ILNode* v = IL_Op(tree, 2);
            return v && IL_Kind(v) == IL_PAIR ? 1 : 3;
        }
        assign = tree;
        const int32_t c = Prefetch_StmtBusClass(IL_Op(tree, 2));
        assign = nullptr;
        return c;
    }
    case IL_LOAD:
        // Without an enclosing assignment there is no destination to look at, so the load cannot
        // be classed as pair or single.
        if (!assign) Prefetch_Fail("no assign node?");
        return IL_Op(assign, 1) && IL_Kind(IL_Op(assign, 1)) == IL_PAIR ? 0 : 2;
    case IL_COMBINE:
        // The first element with a class other than 10 decides for the whole combination. An
        // element that is itself an assignment clears the remembered one, so it is put back before
        // the next element is tried.
        for (ILNode* e : IL_Elements(tree)) {
            ILNode* saved = assign;
            const int32_t c = Prefetch_StmtBusClass(e);
            assign = saved;
            if (c != 10) return c;
        }
        return 10;
    case IL_FLOAT_ADD:
    case IL_FLOAT_SUB: return 4;
    case IL_FLOAT_MPY: return 5;
    case IL_FLOAT_MPY_ADDSUB: return 6;
    case IL_FLOAT_DIV:
    case IL_FLOAT_SQRT: return 7;
    case IL_CONDITIONAL: {
        ILNode* t = IL_Op(tree, 3);
        // Only a conditional that carries an assignment as its third operand takes that
        // assignment's class; a plain branch is 9.
        return t && IL_Kind(t) == IL_LIL_ASSIGN ? Prefetch_StmtBusClass(t) : 9;
    }
    default:
        // Applies only to the direct right-hand side of the assignment, and it is the
        // destination's attribute code that decides, not the operator.
        if (assign && IL_Op(assign, 2) == tree) {
            const ILNode* d = IL_Op(assign, 1);
            const int32_t code = Attr_ToAttrCode(Lil_TypeKind(d), static_cast<uint32_t>(IL_Word(d, IL_WORD_ATTRIBUTE)));
            if (code == 9 || code == 10 || code == 11) return 8;
        }
        return 10;
    }
}

int32_t Prefetch_BusCycles(Loop* loop)
{
    int32_t p = 0, q = 0, l = 0, t = 0;
    forEachLoopStmt(loop, [&](ILNode* s, BBlock*) {
        switch (Prefetch_StmtBusClass(s)) {
        case 0: ++p; break;
        case 1: ++q; break;
        case 2: ++l; break;
        case 3: ++t; break;
        default: break;
        }
    });
    // Loads count half a cycle each, rounded up, with a pair as two loads; stores count one cycle
    // each, with a pair as two. A loop that has both pays 2 more. Three single loads, one pair
    // load and one single store give A = (3 + 2 + 1) / 2 = 3 and B = 1, so 3 + 1 + 2 = 6.
    const int32_t A = (l + 2 * p + 1) / 2;
    const int32_t B = t + 2 * q;
    return A + B + (A && B ? 2 : 0);
}

int32_t Prefetch_EstimateII(Loop* loop)
{
    // A value already recorded on the loop is preferred to the estimate from statement counts, and
    // only the bus limit may raise it. Call latency is not added on this path.
    if (loop->SwplLoopWord >= 1) {
        int32_t ii = loop->SwplLoopWord;
        if (opt_lopt_prefetch_use_bus_ii) {
            const int32_t bus = Prefetch_BusCycles(loop);
            if (bus > ii) ii = bus;
        }
        return ii;
    }
    int32_t s = 0, c = 0;
    forEachLoopStmt(loop, [&](ILNode* st, BBlock*) {
        ++s;
        if (opt_lopt_prefetch_call_latency >= 1 && Prefetch_IsCallStmt(st)) ++c;
    });
    // Statements divided by the assumed instructions per cycle, plus one: 10 statements at 2.0
    // give 6.0. The sum stays in double until the return, so the fractions of the parts are
    // dropped just once.
    double ii = s / optFloat(opt_lopt_prefetch_average_ipc) + 1.0;
    if (opt_lopt_prefetch_use_bus_ii) {
        const int32_t bus = Prefetch_BusCycles(loop);
        if (bus > ii) ii = bus;
    }
    // Calls are added after the bus comparison, so their cost comes on top of whichever of the two
    // figures was larger.
    if (opt_lopt_prefetch_call_latency > 0) ii += static_cast<double>(opt_lopt_prefetch_call_latency) * c;
    return static_cast<int32_t>(ii);
}

bool Prefetch_LoopHasStore(Loop* loop)
{
    bool found = false;
    // The lambda receives itself as a parameter so that it can recurse. For an assignment it
    // follows only the destination, and in a combination one storing element is enough.
    auto isStore = [](ILNode* e, auto&& self) -> bool {
        if (!e) return false;
        switch (IL_Kind(e)) {
        case IL_LIL_STMT_HEAD: return self(IL_Op(e, 1), self);
        case IL_LIL_ASSIGN: return self(IL_Op(e, 1), self);
        case IL_STORE: return true;
        case IL_COMBINE:
            for (ILNode* x : IL_Elements(e))
                if (self(x, self)) return true;
            return false;
        default: return false;
        }
    };
    forEachLoopStmt(loop, [&](ILNode* s, BBlock*) { found = found || isStore(s, isStore); });
    return found;
}

// Works backwards from the latch branch: from the condition to its one reaching definition, from
// there to a comparison with zero, and then to a variable that the loop lowers by one. Any shape
// that does not fit gives null. The result is the operand inside the comparison, not the one in
// the decrement.
ILNode* Prefetch_GetControlVariable(Loop* loop)
{
    // With more than one back edge there is no single latch whose last branch controls the loop.
    if (loop->NumOfBackEdge != 1) return nullptr;
    BBlock* latch = Prefetch_LoopLatch(loop);
    ILNode* last = latch ? IL_GetStmtHead(BBlock_GetEndStmt(latch, 0)) : nullptr;
    if (!last || IL_Kind(last) != IL_LIL_STMT_HEAD) return nullptr;
    ILNode* cond = IL_Op(last, 1);
    // Operands 2 and 3 must be empty, so a conditional that carries an assignment is not taken for
    // the loop branch.
    if (!cond || IL_Kind(cond) != IL_CONDITIONAL || IL_Op(cond, 2) || IL_Op(cond, 3)) return nullptr;
    ILNode* t = IL_Op(cond, 1);
    if (!t || !Dflow_IsRefNode(t) || !RP(t)) return nullptr;
    checkDummy(RP(t)->Object);
    /* the one definition that reaches the branch's condition */
    ILNode* def = nullptr;
    int32_t defs = 0;
    // A REVERSE_FLOW_DEPENDENCE leads from the use back to a definition. Two of them mean the
    // condition may come from different places, so exactly one is accepted, and it must be a true
    // reference.
    for (const Dependence* d = RP(t)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == REVERSE_FLOW_DEPENDENCE) {
            def = d->OppositeSide;
            ++defs;
        }
    if (defs != 1 || !def || !Dflow_IsRefNode(def) || RP_Type(RP(def)) != TRUE_REF) return nullptr;
    ILNode* a = assignOfDef(def);
    ILNode* cmp = a ? IL_Op(a, 2) : nullptr;
    if (!cmp || IL_Kind(cmp) != IL_INT_COMP) return nullptr;
    ILNode* x = IL_Op(cmp, 1);
    ILNode* y = IL_Op(cmp, 2);
    ILNode* c = nullptr;
    if (SwplLil_IsVariableLeaf(x) && constValue(y, 0)) c = x;
    else if (SwplLil_IsVariableLeaf(y) && constValue(x, 0)) c = y;
    /* KX tests a count against zero as TST Rn,Rn */
    else if (SwplLil_IsVariableLeaf(x) && objectOf(x) && objectOf(x) == objectOf(y)) c = x;
    if (!c || !objectOf(c)) return nullptr;
    Object* o = objectOf(c);
    ILNode* found = nullptr;
    bool stop = false;
    // Looks for the decrement among all references of the variable. A reference that is not a
    // TRUE_REF, or a block with omitted calls, ends the walk and makes the result null, because
    // the variable could then change in a way that is not visible as an assignment.
    forEachRef(o, [&](ILNode* r, RefBlock* rb) {
        if (RP_Type(RP(r)) != TRUE_REF) {
            stop = true;
            return false;
        }
        if (!Prefetch_BlockInLoop(rb->BBlock, loop) || !RP_IsDef(RP(r))) return true;
        // A definition that shares the loop with another one is passed over, so a counter assigned
        // twice in the loop is never reported.
        if (!Is_Unique_Def_Of_Object_In_Loop(r, loop)) return true;
        if (decrementOperand(assignOfDef(r), o)) {
            found = c;
            return false;
        }
        return true;
    }, [&](RefBlock*) { return !(stop = true); });
    return stop ? nullptr : found;
}

// Finds the node that holds the starting value of the counter, which is the trip count of a loop
// counting down to zero. For n = 100; c = n; and c = c - 1 in the loop, the walk goes from c to n
// and returns the operand node holding 100. A count that does not end in a loaded constant gives
// null.
ILNode* Prefetch_GetLoopLength(ILNode* control, Loop* loop)
{
    if (!control) return nullptr;
    Object* o = objectOf(control);
    ILNode* def = nullptr;
    int32_t n = 0;
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next) {
        RefBlock* rb = Get_RefBlock_In_BBlock(c->block, o);
        if (Prefetch_OmittedCalls(rb)) return nullptr;
        for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef)
            if (RP_IsDef(RP(r))) {
                def = r;
                ++n;
            }
    }
    // The decrement must be the only definition in the loop; a second one would break the equality
    // between starting value and trip count.
    if (n != 1) return nullptr;
    ILNode* dec = assignOfDef(def);
    if (opt_lopt_trace_prefetch > 5) {
        std::fprintf(Prefetch_Out(), "; CTR inc: ");
        Prefetch_DumpStmt(Prefetch_Out(), IL_GetStmtHead(def));
        std::fprintf(Prefetch_Out(), "\n");
    }
    const ILNode* reader = decrementOperand(dec, o);
    if (!reader) return nullptr;
    ILNode* decStmt = IL_GetStmtHead(dec);
    /* the initial definition: the one definition outside the decrement */
    auto outsideDef = [&](const Object* obj, ILNode* exclude, bool* bad) -> ILNode* {
        ILNode* init = nullptr;
        int32_t count = 0;
        // Searches every block that refers to the object, inside the loop or not. Skipping the
        // excluded statement must leave exactly one definition, and it must be a true reference;
        // otherwise the bad flag is set and the returned node must not be used.
        forEachRef(obj, [&](ILNode* r, RefBlock*) {
            if (!RP_IsDef(RP(r))) return true;
            if (RP_Type(RP(r)) != TRUE_REF) {
                *bad = true;
                return false;
            }
            if (IL_GetStmtHead(r) == exclude) return true;
            init = r;
            ++count;
            return true;
        }, [&](RefBlock*) { return !(*bad = true); });
        if (count != 1) *bad = true;
        return init;
    };
    bool bad = false;
    ILNode* init = outsideDef(objectOf(reader), decStmt, &bad);
    if (bad || !init) return nullptr;
    if (opt_lopt_trace_prefetch > 5) {
        std::fprintf(Prefetch_Out(), "; CTR def: ");
        Prefetch_DumpStmt(Prefetch_Out(), IL_GetStmtHead(init));
        std::fprintf(Prefetch_Out(), "\n");
    }
    // Each round steps over one register copy. The bound ends the walk when copies feed each
    // other, as in a = b; b = a, where no constant would ever be reached.
    for (int32_t guard = 0; guard < 64; ++guard) {
        if (opt_lopt_trace_prefetch > 5) {
            std::fprintf(Prefetch_Out(), "; CTR init: ");
            Prefetch_DumpStmt(Prefetch_Out(), IL_GetStmtHead(init));
            std::fprintf(Prefetch_Out(), "\n");
        }
        ILNode* a = assignOfDef(init);
        ILNode* s = a ? IL_Op(a, 2) : nullptr;
        if (!s) return nullptr;
        if (IL_Kind(s) == IL_LOAD_CONSTANT) return IL_Op(s, 1);
        if (IL_Kind(s) != IL_INT_COPY || !objectOf(IL_Op(s, 1))) return nullptr;
        bad = false;
        // The statement just followed is excluded, so the search moves on to the definition of the
        // copy's source.
        init = outsideDef(objectOf(IL_Op(s, 1)), IL_GetStmtHead(a), &bad);
        if (bad || !init) return nullptr;
    }
    return nullptr;
}

/* --- memory streams ---------------------------------------------------------- */

int32_t Prefetch_CacheLine(void)
{
    return opt_md_machine_model && std::strcmp(opt_md_machine_model, "marlow") == 0 ? 128 : 32;
}

bool Prefetch_IsConstNode(const ILNode* n) { return n && (IL_Kind(n) == IL_LIL_CONST || IL_Kind(n) == IL_IMMEDIATE); }

// Finds at most one access in a statement: the store if the destination is one, else a load on the
// right-hand side. In a combination the first element with an access wins. The outputs are written
// only on success, and each may be null if the caller does not need it.
bool Prefetch_FindMemoryAccess(ILNode* stmt, ILNode** access, ILNode** first, ILNode** second)
{
    ILNode* e = Prefetch_ExprOf(stmt);
    ILNode* found = nullptr;
    if (!e) return false;
    if (IL_Kind(e) == IL_LIL_ASSIGN) {
        ILNode* d = IL_Op(e, 1);
        ILNode* s = IL_Op(e, 2);
        if (d && IL_Kind(d) == IL_STORE) found = d;
        else if (s && IL_Kind(s) == IL_LOAD) found = s;
    } else if (IL_Kind(e) == IL_COMBINE) {
        for (ILNode* x : IL_Elements(e))
            if (Prefetch_FindMemoryAccess(x, access, first, second)) return true;
        return false;
    } else if (IL_Kind(e) == IL_LOAD || IL_Kind(e) == IL_STORE) {
        found = e;
    }
    if (!found) return false;
    if (access) *access = found;
    if (first) *first = IL_Op(found, 1);
    if (second) *second = IL_Op(found, 2);
    return true;
}

// Says whether the expression's operands stay fixed in the loop. Each nested operator or
// definition uses up one level of depth, and running out counts as not invariant, which also ends
// chains of definitions that lead back to themselves.
bool Prefetch_IsLoopInvariant(Loop* loop, ILNode* expr, int32_t depth, int32_t* secondLevel)
{
    if (depth < 0 || !expr) return false;
    switch (IL_Kind(expr)) {
    case IL_BASE_ADDRESS:
    case IL_LIL_CONST:
    case IL_IMMEDIATE: return true;
    case IL_INT_COPY: return Prefetch_IsLoopInvariant(loop, IL_Op(expr, 1), depth - 1, secondLevel);
    case IL_INT_ADD:
    case IL_INT_SUB:
        return Prefetch_IsLoopInvariant(loop, IL_Op(expr, 1), depth - 1, secondLevel) &&
               Prefetch_IsLoopInvariant(loop, IL_Op(expr, 2), depth - 1, secondLevel);
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP: {
        Object* o = objectOf(expr);
        if (!o) return false;
        checkDummy(o);
        int32_t count = 0;
        ILNode* def = nullptr;
        bool noNode = false;
        forEachRef(o, [&](ILNode* r, RefBlock* rb) {
            if (!RP_IsDef(RP(r)) || !Prefetch_BlockInLoop(rb->BBlock, loop)) return true;
            // A definition that is not a true reference is followed to its TrueRefPoint; if there
            // is none, nothing is known about the value and the answer is no.
            ILNode* t = RP_Type(RP(r)) != TRUE_REF ? RP(r)->TrueRefPoint : r;
            if (!t) {
                noNode = true;
                return false;
            }
            def = t;
            ++count;
            // A block with omitted calls rules the variable out only when it lies in the loop;
            // calls elsewhere let the walk continue.
            return true;
        }, [&](RefBlock* rb) { return !(noNode = Prefetch_BlockInLoop(rb->BBlock, loop)); });
        if (noNode) return false;
        // No definition in the loop means the value cannot change there.
        if (count == 0) return true;
        // With the second-level option, a variable set once in the loop still qualifies if its
        // right-hand side is invariant, as in t = n + 8. The caller learns of it through
        // secondLevel, because such a value exists only from that statement on.
        if (!opt_lopt_prefetch_recognize_2nd_level_induction_variable || count != 1) return false;
        ILNode* a = assignOfDef(def);
        if (!a) return true;
        if (!Prefetch_IsLoopInvariant(loop, IL_Op(a, 2), depth - 1, secondLevel)) return false;
        if (secondLevel) *secondLevel = 1;
        return true;
    }
    default: return false;
    }
}

// Constants compare by value, variables by object. The node kinds must match first, so an
// IL_LIL_CONST of 4 and an IL_IMMEDIATE of 4 are treated as different.
bool Prefetch_IsSameIncrement(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_Kind(b)) return false;
    if (Prefetch_IsConstNode(a)) return SwplLil_GetConstValue(a) == SwplLil_GetConstValue(b);
    return objectOf(a) && objectOf(a) == objectOf(b);
}

// Decides by dominance whether block b runs exactly when header h does: either h dominates b and b
// post-dominates h, or the same with the roles exchanged.
bool Prefetch_IsOncePerIteration(BBlock* h, BBlock* b)
{
    if (b == h) return true;
    if (CflowIsDominator(h, b) && CflowIsPostDominator(b, h)) return true;
    if (CflowIsDominator(b, h) && CflowIsPostDominator(h, b)) return true;
    BBlock* s = nullptr;
    int32_t n = 0;
    // Otherwise the header may have edges that do not lead forward. Higher depth-first numbers
    // pick the forward successors; if there is just one, b has to post-dominate that successor
    // instead of the header.
    for (BBlockEdge* e = h->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ && e->BBlock_->Ext && h->Ext && e->BBlock_->Ext->DFN_No > h->Ext->DFN_No) {
            s = e->BBlock_;
            ++n;
        }
    if (n != 1) return false;
    return CflowIsDominator(h, b) && CflowIsPostDominator(b, s);
}

namespace {

// Handles one definition of the variable. The direct form is o = o + step, or step + o, with an
// invariant step, and it counts as one update. Failing that, with the second-level option on, o
// may be computed from another variable that is itself an induction.
bool analyzeUpdate(ILNode* r, Loop* loop, ILNode** update, int64_t* count, int32_t* secondLevel, ILNode** inner,
                   ILNode** updateVar)
{
    ILNode* a = assignOfDef(r);
    ILNode* s = a ? IL_Op(a, 2) : nullptr;
    if (!s || (IL_Kind(s) != IL_INT_ADD && IL_Kind(s) != IL_INT_SUB)) return false;
    Object* o = objectOf(r);
    ILNode* x = IL_Op(s, 1);
    ILNode* y = IL_Op(s, 2);
    const bool sub = IL_Kind(s) == IL_INT_SUB;
    if (isVarOf(x, o) && Prefetch_IsLoopInvariant(loop, y, 5, secondLevel)) {
        *update = y;
        *count = 1;
        *updateVar = x;
        return true;
    }
    if (!sub && isVarOf(y, o) && Prefetch_IsLoopInvariant(loop, x, 5, secondLevel)) {
        *update = x;
        *count = 1;
        *updateVar = y;
        return true;
    }
    if (!opt_lopt_prefetch_recognize_2nd_level_induction_variable) return false;
    // Tries each operand as the other induction variable and the remaining one as the invariant
    // part. For p = q + 16 with q = q + 8 in the loop, v is q, w is 16, and the nested analysis
    // gives p the step 8 and the count 1 found for q.
    for (int32_t order = 0; order < 2; ++order) {
        ILNode* v = order == 0 ? x : y;
        ILNode* w = order == 0 ? y : x;
        if (!SwplLil_IsVariableLeaf(v) || objectOf(v) == o) continue;
        int32_t inv2 = 0, ind2 = 0;
        ILNode* in2 = nullptr;
        if (!Prefetch_IsLoopInvariant(loop, w, 5, &inv2)) continue;
        if (!Prefetch_AnalyzeInduction(loop, v, update, count, &ind2, &in2, updateVar)) continue;
        if (secondLevel) *secondLevel = 1;
        // The inner variable is reported only for a sum in which neither part needed a
        // second-level step.
        if (!inv2 && !ind2 && !sub) *inner = v;
        return true;
    }
    return false;
}

} // namespace

// Every definition of base in the loop must run once per iteration and add the same step; updates
// then counts them. A base raised twice by 8 gives the step node 8 and updates 2, so 16 per
// iteration. A base never defined in the loop returns true with a null update, which callers have
// to test.
bool Prefetch_AnalyzeInduction(Loop* loop, ILNode* base, ILNode** update, int64_t* updates, int32_t* secondLevel,
                               ILNode** inner, ILNode** updateVar)
{
    if (!base || IL_Kind(base) == IL_BASE_ADDRESS || Prefetch_IsConstNode(base)) return false;
    Object* o = objectOf(base);
    if (!o) return false;
    *update = nullptr;
    int64_t total = 0;
    static thread_local int32_t depth = 0;
    // analyzeUpdate calls back into this function, and p = q + 8 with q = p + 8 would recurse
    // without end. The counter is kept per thread and limits the nesting to five active calls.
    if (depth > 4) return false;
    ++depth;
    bool ok = true;
    for (BBlockListNode* c = loop->BBlockList; c && ok; c = c->next) {
        RefBlock* rb = Get_RefBlock_In_BBlock(c->block, o);
        if (Prefetch_OmittedCalls(rb)) ok = false;
        for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r && ok; r = RP(r)->NextRef) {
            if (!RP_IsDef(RP(r))) continue;
            ILNode* u = nullptr;
            int64_t n = 0;
            if (!Prefetch_IsOncePerIteration(loop->LoopHeader, c->block) ||
                !analyzeUpdate(r, loop, &u, &n, secondLevel, inner, updateVar)) {
                // Leaves through the flag instead of returning, so that the decrement of depth
                // after the loop is always reached.
                ok = false;
                break;
            }
            total += n;
            if (!*update) *update = u;
            else if (!Prefetch_IsSameIncrement(*update, u)) ok = false;
        }
    }
    --depth;
    if (!ok) return false;
    *updates = total;
    return true;
}

int32_t Prefetch_AccessSize(const ILNode* access)
{
    if (!access || (IL_Kind(access) != IL_LOAD && IL_Kind(access) != IL_STORE)) Prefetch_Fail("not expected type");
    // The size sits in the low four bits of operand word 3. Sixteen does not fit there and reads
    // as 0, so 0 becomes 16 while 8 stays 8.
    const int32_t s = static_cast<int32_t>(IL_Word(access, 3) & 0xF);
    return s ? s : 16;
}

namespace {

// Sums the constant steps applied to the base, in block-list order, before this access reads it.
// With base = base + 8 ahead of a load at base + 4 the result is 8, so the access lies 12 past the
// value the base had at the start of the iteration.
int64_t precedingUpdate(MemoryAccessInfo* m, Loop* loop)
{
    Object* o = objectOf(m->base);
    int64_t sum = 0;
    for (BBlockListNode* c = loop->BBlockList; c; c = c->next) {
        /* a call's dummy is no assignment: passed over as one would be */
        RefBlock* rb = Get_RefBlock_In_BBlock(c->block, o);
        Prefetch_OmittedCalls(rb);
        for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef) {
            if (r == m->base) return sum;
            if (!RP_IsDef(RP(r))) continue;
            ILNode* p = IL_ParentThroughLinks(r);
            if (!p || IL_Kind(p) != IL_LIL_ASSIGN) continue;
            ILNode* s = IL_Op(p, 2);
            // A definition of any form other than base plus or minus a constant makes the distance
            // unknown, and 0 is returned in place of the partial sum.
            if (!s || (IL_Kind(s) != IL_INT_ADD && IL_Kind(s) != IL_INT_SUB) || !isVarOf(IL_Op(s, 1), o) ||
                !Prefetch_IsConstNode(IL_Op(s, 2)))
                return 0;
            const int64_t v = SwplLil_GetConstValue(IL_Op(s, 2));
            sum += IL_Kind(s) == IL_INT_SUB ? -v : v;
        }
    }
    return sum;
}

MemoryAccessInfo* createAccess(ILNode* access, ILNode* base, ILNode* offset, ILNode* inner, ILNode* updateVar, ILNode* update,
                               int32_t updates, ILNode* placeAt, PrefetchLoopInfo* info)
{
    auto* m = static_cast<MemoryAccessInfo*>(SwplMem_Alloc(sizeof(MemoryAccessInfo), kAccessLabel));
    // Everything not set below starts at zero, and L holds -1 until Prefetch_CollectAccesses knows
    // how many streams remain.
    std::memset(m, 0, sizeof *m);
    m->flags = (IL_Kind(access) == IL_LOAD ? uint32_t{MAI_LOAD} : 0u) | (Prefetch_IsConstNode(offset) ? uint32_t{MAI_CONST_OFFSET} : 0u) |
               (Prefetch_IsConstNode(update) ? uint32_t{MAI_CONST_UPDATE} : 0u);
    m->info = info;
    m->L = -1;
    m->B = Prefetch_CacheLine();
    m->access = access;
    m->base = base;
    m->offset = offset;
    m->inner = inner;
    m->updateVar = updateVar;
    m->update = update;
    m->U = updates;
    m->S = Prefetch_AccessSize(access);
    m->Min = Prefetch_IsConstNode(offset) ? SwplLil_GetConstValue(offset) : 0;
    // precedingUpdate reads m->base, so this has to come after the base is stored. It runs only
    // when offset and step are both constants, since only then is the displacement used.
    if ((m->flags & MAI_CONST_OFFSET) && (m->flags & MAI_CONST_UPDATE)) m->OE = precedingUpdate(m, info->loop);
    m->placeAt = placeAt;
    return m;
}

void traceRejected(const char* why, BBlock* b, ILNode* stmt)
{
    if (opt_lopt_trace_prefetch <= 5) return;
    FILE* f = Prefetch_Out();
    std::fprintf(f, "; %s:/BB%d <<\n  ", why, b->Number);
    Prefetch_DumpStmt(f, stmt);
    std::fprintf(f, "\n;>>\n");
}

// The constant offset plus the steps already taken before the access, which makes accesses on both
// sides of a base update comparable.
int64_t displacement(const MemoryAccessInfo* m) { return m->Min + m->OE; }

int32_t compareDisplacement(void* a, void* b)
{
    return static_cast<int32_t>(displacement(static_cast<MemoryAccessInfo*>(b)) -
                                displacement(static_cast<MemoryAccessInfo*>(a)));
}

} // namespace

void MemoryAccessInfo_Delete(MemoryAccessInfo* m) { SwplMem_Free(m, kAccessLabel); }

// Fills the bag with one record per usable access, reduces them to streams, and then orders and
// numbers them. The PF_LOOP_HAS_STORE flag must already be set in info, as the latency depends on
// it. Rejected accesses are counted in info and leave no record.
void Prefetch_CollectAccesses(Loop* loop, BAG* accesses, PrefetchLoopInfo* info)
{
    forEachLoopStmt(loop, [&](ILNode* stmt, BBlock* b) {
        ILNode *access = nullptr, *first = nullptr, *second = nullptr;
        if (!Prefetch_FindMemoryAccess(stmt, &access, &first, &second)) return;
        if (IL_Kind(access) == IL_STORE && !opt_lopt_prefetch_for_store) return;
        if (opt_lopt_prefetch_use_access_method) {
            const ILNode* ref = IL_Op(access, 3);
            // A reference that cannot be read counts as method 0 and is skipped, without being
            // added to the rejected count.
            const uint32_t method = ref && Dflow_IsRefNode(ref) && RP(ref) ? RP(ref)->AccessMethod & 0x3FFu : 0u;
            if (!(method & 0x88u)) return;
            ++info->streamRequests;
        }
        if (!opt_lopt_prefetch_apply_to_indexed_array && !Prefetch_IsConstNode(second)) {
            ++info->rejected;
            traceRejected("not constant offset", b, stmt);
            return;
        }
        ILNode *base = nullptr, *offset = nullptr, *update = nullptr, *inner = nullptr, *updateVar = nullptr;
        int64_t updates = 0;
        int32_t invSecond = 0, indSecond = 0;
        // Either address operand may be the moving one. The first is tried as base with the second
        // as offset, then the reverse.
        if (Prefetch_IsLoopInvariant(loop, second, 5, &invSecond) &&
            Prefetch_AnalyzeInduction(loop, first, &update, &updates, &indSecond, &inner, &updateVar)) {
            base = first;
            offset = second;
        } else {
            // The failed attempt may have written some of these outputs, so they are cleared
            // before the operands change roles.
            update = inner = updateVar = nullptr;
            updates = 0;
            invSecond = indSecond = 0;
            if (Prefetch_IsLoopInvariant(loop, first, 5, &invSecond) &&
                Prefetch_AnalyzeInduction(loop, second, &update, &updates, &indSecond, &inner, &updateVar)) {
                base = second;
                offset = first;
            } else {
                traceRejected("not invariant", b, stmt);
                ++info->rejected;
                return;
            }
        }
        // This also drops bases that the loop never changes, for which the analysis succeeds but
        // leaves update null.
        if (!update || !(Prefetch_IsConstNode(update) || opt_lopt_prefetch_apply_to_invariant_update)) {
            traceRejected("not constant update", b, stmt);
            ++info->rejected;
            return;
        }
        ILNode* placeAt = nullptr;
        // Ties the prefetch to the statement when its address depends on values computed inside
        // the loop, or when the step is a variable.
        if (invSecond || indSecond || (updates >= 1 && !Prefetch_IsConstNode(update))) placeAt = stmt;
        BAG_Add(accesses, createAccess(access, base, offset, inner, updateVar, update, static_cast<int32_t>(updates), placeAt,
                                       info));
    });
    // Grouping comes before the count is taken, so the latency reflects the streams that are left
    // and not the raw number of accesses.
    Prefetch_GroupAccesses(accesses);
    BAG_Sort(accesses, Prefetch_CompareAccesses);
    const int32_t n = BAG_Size(accesses);
    for (int32_t i = 0; i < n; ++i) {
        auto* m = static_cast<MemoryAccessInfo*>(BAG_At(accesses, i));
        m->P = i;
        m->L = Prefetch_Latency((info->flags & PF_LOOP_HAS_STORE) != 0, n);
    }
}

// Puts loads ahead of stores, then smaller absolute movement per iteration first: a step of 4
// applied once comes before a step of 8 applied twice, 4 against 16. If either step is not
// constant the movement is ignored and the larger C goes first.
int32_t Prefetch_CompareAccesses(void* pa, void* pb)
{
    auto* a = static_cast<MemoryAccessInfo*>(pa);
    auto* b = static_cast<MemoryAccessInfo*>(pb);
    const bool la = a->flags & MAI_LOAD, lb = b->flags & MAI_LOAD;
    if (la != lb) return la ? -1 : 1;
    if ((a->flags & MAI_CONST_UPDATE) && (b->flags & MAI_CONST_UPDATE)) {
        const int64_t x = std::llabs(SwplLil_GetConstValue(a->update) * a->U);
        const int64_t y = std::llabs(SwplLil_GetConstValue(b->update) * b->U);
        if (x != y) return x < y ? -1 : 1;
    }
    return b->C - a->C;
}

// Picks the streams for the base of m out of all accesses. Those without a constant offset and
// step cannot be measured against each other, so all of them are kept. The caller deletes the
// returned bag; the records in it still belong to the accesses.
BAG* Prefetch_SelectStreams(MemoryAccessInfo* m, BAG* accesses)
{
    Object* o = objectOf(m->base);
    BAG* candidates = BAG_Create(8);
    BAG* result = BAG_Create(8);
    for (int32_t i = 0; i < BAG_Size(accesses); ++i) {
        auto* a = static_cast<MemoryAccessInfo*>(BAG_At(accesses, i));
        if (!isVarOf(a->base, o)) continue;
        if ((a->flags & MAI_CONST_UPDATE) && (a->flags & MAI_CONST_OFFSET)) BAG_Add(candidates, a);
        else BAG_Add(result, a);
    }
    for (int32_t i = 0; i < BAG_Size(candidates); ++i) {
        auto* a = static_cast<MemoryAccessInfo*>(BAG_At(candidates, i));
        if (!Prefetch_IsConstNode(a->offset) || !Prefetch_IsConstNode(a->update)) Prefetch_Fail("not constant");
    }
    // The sort puts the highest displacement first, and the scan below measures each candidate
    // against the last one kept.
    BAG_Sort(candidates, compareDisplacement);
    if (BAG_Size(candidates) > 0) {
        auto* first = static_cast<MemoryAccessInfo*>(BAG_At(candidates, 0));
        const int64_t s = SwplLil_GetConstValue(first->update);
        const int64_t line = m->B;
        MemoryAccessInfo* last = first;
        BAG_Add(result, first);
        for (int32_t i = 1; i < BAG_Size(candidates); ++i) {
            auto* c = static_cast<MemoryAccessInfo*>(BAG_At(candidates, i));
            const int64_t diff = displacement(last) - displacement(c);
            if (opt_lopt_trace_prefetch > 50) std::fprintf(Prefetch_Out(), "; disp diff = %lld\n", static_cast<long long>(diff));
            const int64_t limit = opt_lopt_prefetch_max_array_buffer_size;
            // For a positive step, a candidate needs its own stream once it lies a full buffer
            // below the last kept one. With a limit of 256 and displacements 512, 500 and 256, 500
            // is dropped at distance 12 and 256 is kept at distance 256. When the step itself
            // exceeds a cache line, a gap of more than one line is enough, because the streams
            // then touch different lines.
            const bool keep = (s > 0 && diff >= limit) || (s <= 0 && -diff >= limit) || (std::llabs(s) > line && diff > line);
            if (opt_lopt_trace_prefetch > 50) {
                std::fprintf(Prefetch_Out(), "; %sAdd MAI:\n", keep ? "" : "Not ");
                MemoryAccessInfo_Dump(Prefetch_Out(), c);
            }
            if (keep) {
                BAG_Add(result, c);
                // Distances are measured from the last kept access, not the last seen one, so a
                // run of close neighbours cannot drift past the limit unnoticed.
                last = c;
            }
        }
    }
    BAG_Delete(candidates);
    return result;
}

// Replaces the contents of the bag with the selected streams and frees the other records, so
// pointers to records taken earlier may no longer be valid. The bag object itself remains the
// caller's.
void Prefetch_GroupAccesses(BAG* accesses)
{
    BAG* seen = BAG_Create(8);
    BAG* out = BAG_Create(BAG_Size(accesses) + 1);
    for (int32_t i = 0; i < BAG_Size(accesses); ++i) {
        auto* m = static_cast<MemoryAccessInfo*>(BAG_At(accesses, i));
        Object* o = SwplLil_IsVariableLeaf(m->base) ? objectOf(m->base) : nullptr;
        if (!o) {
            BAG_Add(out, m);
            continue;
        }
        bool known = false;
        for (int32_t j = 0; j < BAG_Size(seen) && !known; ++j) known = BAG_At(seen, j) == o;
        // One selection already covers all accesses of a base, so a second pass over the same
        // object would add its streams twice.
        if (known) continue;
        BAG_Add(seen, o);
        BAG* kept = Prefetch_SelectStreams(m, accesses);
        for (int32_t j = 0; j < BAG_Size(kept); ++j) BAG_Add(out, BAG_At(kept, j));
        BAG_Delete(kept);
    }
    /* accesses that no selection kept are given back */
    for (int32_t i = 0; i < BAG_Size(accesses); ++i) {
        void* m = BAG_At(accesses, i);
        bool kept = false;
        for (int32_t j = 0; j < BAG_Size(out) && !kept; ++j) kept = BAG_At(out, j) == m;
        // This has to happen before the bag is cleared, as the bag holds the only list of the
        // records that were dropped.
        if (!kept) MemoryAccessInfo_Delete(static_cast<MemoryAccessInfo*>(m));
    }
    BAG_Clear(accesses);
    for (int32_t j = 0; j < BAG_Size(out); ++j) {
        BAG_Add(accesses, BAG_At(out, j));
        if (opt_lopt_trace_prefetch > 50) {
            std::fprintf(Prefetch_Out(), "; MAI: ");
            MemoryAccessInfo_Dump(Prefetch_Out(), static_cast<MemoryAccessInfo*>(BAG_At(out, j)));
        }
    }
    BAG_Delete(out);
    BAG_Delete(seen);
}

// Prints one record for the traces. The update must not be missing, which holds for records from
// Prefetch_CollectAccesses because it rejects accesses without one.
void MemoryAccessInfo_Dump(FILE* f, MemoryAccessInfo* m)
{
    std::fprintf(f, "\t  %s[", (m->flags & MAI_LOAD) ? "LD" : "ST");
    Prefetch_DumpExpr(f, m->base);
    std::fprintf(f, " +");
    Prefetch_DumpExpr(f, m->offset);
    if (m->inner) {
        std::fprintf(f, " +");
        Prefetch_DumpExpr(f, m->inner);
    }
    std::fprintf(f, "]");
    const ILNode* ref = m->access ? IL_Op(m->access, 3) : nullptr;
    if (ref && Dflow_IsRefNode(ref) && RP(ref)) {
        std::fprintf(f, "/#%d", RP(ref)->AccessId);
        if (RP(ref)->Object) std::fprintf(f, "/%s", Dflow_Name_Of_Object(RP(ref)->Object));
    }
    if (m->updateVar) {
        std::fprintf(f, "/ind=");
        Prefetch_DumpExpr(f, m->updateVar);
    }
    std::fprintf(f, "\n\t\t{inc=");
    if (Prefetch_IsConstNode(m->update)) std::fprintf(f, "%2lld", static_cast<long long>(SwplLil_GetConstValue(m->update)));
    else Prefetch_DumpExpr(f, m->update);
    std::fprintf(f, "/U=%lld/S=%d/L=%2d/B=%d/LS=%lld/PO=%lld/Min=%lld/C=%2d/P=%2d/OE=%lld}\n", static_cast<long long>(m->U),
                 m->S, m->L, m->B, static_cast<long long>(m->LS), static_cast<long long>(m->PO),
                 static_cast<long long>(m->Min), m->C, m->P, static_cast<long long>(m->OE));
    if (m->placeAt) {
        std::fprintf(f, "\t\tplace at: ");
        Prefetch_DumpStmt(f, m->placeAt);
        std::fprintf(f, "\n");
    }
}
