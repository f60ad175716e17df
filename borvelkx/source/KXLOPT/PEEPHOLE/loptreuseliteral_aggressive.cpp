/*
 * Aggressive data-literal reuse before register allocation: chains of
 * related wide constants of one type across the blocks of a scope are
 * computed from one literal load.  A chain temporary X is loaded with the
 * first constant; each later element, reached from the previous one within
 * a block or over straight lines and single diamonds from a dominating
 * block, is X itself or X stepped by an addition of an 8-bit immediate, a
 * left shift by 1, 2, 8 or 16, a logical right shift by as much (unsigned
 * types) or an arithmetic right shift by 1 (signed types), and reads X.  The
 * longest chains are made first, a few per scope.
 *
 * A shift by one also sets the T bit from the bit shifted out: its step
 * names the function's T-bit temporary as a second destination (one is made
 * when there is none), and is not taken where that temporary's value may
 * still be read.
 */
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_tbit_temp.h"
#include "KXLOPT/PEEPHOLE/loptreuseliteral.h"
#include "KXLOPT/PEEPHOLE/loptsameassign.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

// Does not return, so code after a failed check may take the checked condition as met; must_value
// and makeDerivationAssign rely on this.
[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

// Zero is kept free for "no derivation": getLiteralDerivation leaves it in *kind when it returns
// 0.
enum { SAME = 1, ADD = 2, SHL = 3, SHR_LOGICAL = 4, SHR_ARITH = 5 };

using Taken = std::unordered_set<const ILNode*>;

ILNode* head_of(const ILNode* n) { return IL_GetStmtHead(n); }

/* The value of an occurrence, extended by the type of its slot; false for
 * what is no plain integer constant. */
bool value_of(const ILNode* n, int64_t* v)
{
    // A pool constant has a comparable value only when it stands alone. With a base symbol it is
    // an address plus an offset, so two of them cannot be compared as numbers here.
    if (IL_Kind(n) == IL_LIL_CONST) {
        const Csym* c = IL_WordPtr<Csym>(n, 3);
        if (!c || Csym_Kind(c) != CSYM_CONST_VALUE || c->BaseSymbol)
            return false;
        const int32_t code = Csym_AttrCode(c);
        if (code < ATTR_SIGNED_INT_1 || code > ATTR_POINTER)
            return false;
        *v = getCsymValue64(c);
        return true;
    }
    if (IL_Kind(n) != IL_IMMEDIATE || Lil_GetField(n, LF_KindOfImmediate) || Lil_GetField(n, LF_FieldSelector) ||
        Lil_GetField(n, LF_NeedRevise) || Lil_GetField(n, LF_ImmediateIsOffsetFromSP))
        return false;
    // An immediate carries only its low 32 bits, so the parent's type decides how they extend. The
    // bits 0xFFFFFF80 give -128 under a signed one-byte parent and 128 under an unsigned one.
    const ILNode* p = IL_ParentThroughLinks(n);
    const uint32_t low = (uint32_t)Lil_ImmediateValue(n);
    switch (p ? loptAttrCodeOfNode(p) : 0) {
    case ATTR_SIGNED_INT_1:
        *v = (int8_t)low;
        return true;
    case ATTR_UNSIGNED_INT_1:
        *v = low & 0xFF;
        return true;
    case ATTR_SIGNED_INT_2:
        *v = (int16_t)low;
        return true;
    case ATTR_UNSIGNED_INT_2:
        *v = low & 0xFFFF;
        return true;
    case ATTR_SIGNED_INT_4:
        *v = (int32_t)low;
        return true;
    // The remaining codes, and an occurrence without a parent, are zero-extended: 0xFFFFFFFF
    // becomes 4294967295, not -1.
    default:
        *v = low;
        return true;
    }
}

// For occurrences already known to have a value. excludeUnreusableLiterals puts the others in the
// taken set and callers skip taken cells, so the exclusion has to run before any chain is measured
// or built.
int64_t must_value(const ILNode* n)
{
    int64_t v = 0;
    if (!value_of(n, &v))
        fail(__LINE__, "整数定数以外のノードがきた");
    return v;
}

// The type t is the number of a table slot, which is also the ATTR code of its literals. Slots
// outside 1 to 6 hold nothing a chain may use, so every value is refused for them.
bool in_type(int64_t v, int32_t t)
{
    switch (t) {
    case 1:
        return v >= -128 && v <= 127;
    case 2:
        return v >= 0 && v <= 255;
    case 3:
        return v >= -32768 && v <= 32767;
    case 4:
        return v >= 0 && v <= 65535;
    case 5:
        return v >= INT32_MIN && v <= INT32_MAX;
    case 6:
        return v >= 0 && v <= (int64_t)UINT32_MAX;
    default:
        return false;
    }
}

int64_t countLiteralCells(const DataLiteralTable& t)
{
    int64_t n = 0;
    for (int s = 0; s < LITERAL_SLOTS; ++s)
        for (const LiteralCell* c = t.slot[s]; c; c = c->next)
            ++n;
    return n;
}

bool function_has_gbr_base(void)
{
    DictSymbol* s = nullptr;
    int32_t off = 0;
    return Map_GetBaseAddress(&s, &off) != 0;
}

// Null when the node is not the second operand of an assignment, so a load nested in a larger
// expression has no destination.
ILNode* destination_of_source(const ILNode* src)
{
    ILNode* a = IL_ParentThroughLinks(src);
    return a && IL_Kind(a) == IL_LIL_ASSIGN && IL_Op(a, 2) == src ? IL_Op(a, 1) : nullptr;
}

} // namespace

// Tells how a register holding a can be turned into b in one step. The cheapest form is tried
// first: the same value, then an addition, then the shifts. For type 5, 1000 to 1100 gives ADD
// 100, 1000 to 2000 gives SHL 1, and 1000 to 5000 gives nothing.
int32_t getLiteralDerivation(int64_t a, int64_t b, int32_t t, int32_t* kind, int64_t* value)
{
    *kind = 0;
    *value = 0;
    // Both values must fit the type. This also makes the shift tests below exact, since a result
    // that would lose bits off the top of the type cannot equal an in-range b.
    if (t < 1 || t > 6 || !in_type(a, t) || !in_type(b, t))
        return 0;
    if (b == a) {
        *kind = SAME;
        return 1;
    }
    if (b >= a - 128 && b <= a + 127) {
        *kind = ADD;
        *value = b - a;
        return 1;
    }
    for (int32_t k : {1, 2, 8, 16}) {
        // The shift is done unsigned because shifting a negative signed value left may be
        // undefined. It keeps 64 bits: for type 6, 0x80000001 shifted by 1 gives 0x100000002,
        // which does not match b = 2.
        if ((int64_t)((uint64_t)a << k) == b) {
            *kind = SHL;
            *value = k;
            return 1;
        }
    }
    // Signed types get only the arithmetic shift by 1, which rounds down: 1001 gives 500 and -1001
    // gives -501.
    if (t == 1 || t == 3 || t == 5) {
        if ((a >> 1) == b) {
            *kind = SHR_ARITH;
            *value = 1;
            return 1;
        }
    } else {
        // Values of the unsigned types are not negative here, so the 64-bit >> brings in zeros
        // just as a logical shift does.
        for (int32_t k : {1, 2, 8, 16}) {
            if ((a >> k) == b) {
                *kind = SHR_LOGICAL;
                *value = k;
                return 1;
            }
        }
    }
    return 0;
}

// Walks backwards from b towards a, and at each join goes on only if both ways into it come from
// one block. The result is 1 when a itself is met, and 0 when the walk leaves the scope or finds
// another shape.
int32_t isSimplePathBetweenBBlocks(BBlock* a, BBlock* b)
{
    if (a == b)
        fail(__LINE__, "同じBBの場合は呼ばれないはず");
    std::unordered_set<const BBlock*> visited;
    auto single_pred_is = [](const BBlock* x, const BBlock* p) {
        return BBlock_NumPred(x) == 1 && x->HeadPredList->BBlock_ == p;
    };
    BBlock* cur = b;
    while (cur && Cflow_InScope(cur, current_scope)) {
        // Meeting a block twice means the walk has gone round a cycle; without this test it might
        // not end.
        if (visited.count(cur))
            return 0;
        visited.insert(cur);
        if (cur == a)
            return 1;
        const int32_t n = BBlock_NumPred(cur);
        if (n == 1) {
            cur = cur->HeadPredList->BBlock_;
            continue;
        }
        // A block with no predecessors, or with more than two, is not a shape this walk can step
        // over.
        if (n != 2)
            return 0;
        BBlock* p1 = cur->HeadPredList->BBlock_;
        BBlock* p2 = cur->HeadPredList->Next->BBlock_;
        // A block that is its own predecessor is a loop. A step placed in it would run on each
        // turn: X stepped from 1000 to 1100 would become 1200 the second time round.
        if (p1 == cur)
            return 0;
        // An if without an else: p1 branches either to p2 or straight to cur, and p2 has no other
        // way in. The walk skips the arm and resumes at p1. If the arm were a, cur could be
        // reached without passing a, hence the test.
        if (p2 != cur && p1 != p2 && p2 != a && single_pred_is(p2, p1) && !visited.count(p2)) {
            visited.insert(p2);
            cur = p1;
            continue;
        }
        if (p2 == cur)
            return 0;
        // The same shape with the two predecessors listed in the other order.
        if (p1 != p2 && p1 != a && single_pred_is(p1, p2) && !visited.count(p1)) {
            visited.insert(p1);
            cur = p2;
            continue;
        }
        // A full diamond: both arms have one predecessor, and it is the same block r. Neither arm
        // may be a, since the other arm would go round it. The walk resumes at r.
        if (p1 != p2 && p1 != a && p2 != a && BBlock_NumPred(p1) == 1 && BBlock_NumPred(p2) == 1) {
            BBlock* r = p1->HeadPredList->BBlock_;
            if (r == p2->HeadPredList->BBlock_ && r != p1 && r != p2 && r != cur && !visited.count(p1) &&
                !visited.count(p2)) {
                visited.insert(p1);
                visited.insert(p2);
                cur = r;
                continue;
            }
        }
        return 0;
    }
    return 0;
}

// Within one block no order is checked: callers pass statements in the order of the slot's list,
// so hb is not earlier than ha. Across blocks a must dominate b, otherwise X could arrive unset or
// holding another element's value.
int32_t isSimplyReachedFrom(const ILNode* ha, const ILNode* hb)
{
    BBlock* a = IL_GetBBlockOfNode(ha);
    BBlock* b = IL_GetBBlockOfNode(hb);
    if (a == b)
        return 1;
    return CflowIsDominator(a, b) && isSimplePathBetweenBBlocks(a, b) ? 1 : 0;
}

// Fills the taken set with occurrences that no chain may use, either because X cannot stand in
// their place or because the option to avoid r0 rules them out. It must run before
// selectLiteralChainBase, which reads values without checking them.
void excludeUnreusableLiterals(DataLiteralTable* table, Taken* taken)
{
    const bool avoid_r0 = opt_lopt_reuse_data_literal_aggressive_avoid_require_r0 != 0;
    const bool gbr = avoid_r0 && function_has_gbr_base();
    for (int32_t s = 0; s < LITERAL_SLOTS; ++s) {
        const ILNode* previous = nullptr;
        for (LiteralCell* c = table->slot[s]; c; c = c->next) {
            ILNode* n = c->leaf;
            const ILNode* h = head_of(n);
            // Steps go in front of the whole statement, so X has one value throughout it. With
            // 1000 and 1100 in one statement, both uses would read 1100; so only the first literal
            // of a slot in each statement stays available. List order puts such cells next to each
            // other.
            if (h == previous)
                taken->insert(n);
            previous = h;
            int64_t v = 0;
            if (!value_of(n, &v))
                taken->insert(n);
            ILNode* p = IL_ParentThroughLinks(n);
            switch (p ? IL_Kind(p) : -1) {
            case IL_LIL_ASSIGN: {
                const ILNode* d = IL_Op(p, 1);
                // A literal that is the whole source of an assignment qualifies only when it is
                // stored to memory, and with the r0 option on, only for a four-byte store.
                const bool word_store = d && IL_Kind(d) == IL_STORE && Lil_GetField(d, LF_StoreByteSize) == 4;
                if (!(d && IL_Kind(d) == IL_STORE && (!avoid_r0 || word_store)))
                    taken->insert(n);
                break;
            }
            case IL_LOAD_CONSTANT:
                // With the r0 option on, a loaded literal of slots 1 to 4, or any loaded literal
                // when the function has a GBR base, needs a destination whose object is known and
                // not global.
                if (avoid_r0 && ((s >= 1 && s <= 4) || gbr)) {
                    const ILNode* d = destination_of_source(p);
                    const Object* o = d && Dflow_IsRefNode(d) && RP(d) ? RP(d)->Object : nullptr;
                    if (!o || Obj_Is(o, OF_IsGlobalObject))
                        taken->insert(n);
                }
                break;
            case IL_LOAD:
            case IL_STORE:
                if (avoid_r0)
                    taken->insert(n);
                break;
            case IL_AND:
            case IL_EXCLUSIVE_OR:
            case IL_OR:
            case IL_INT_COMP:
                break;
            case IL_INT_ADD:
                // An addition with a third operand is not a plain two-operand sum, so its literal
                // is left alone.
                if (IL_Op(p, 3))
                    taken->insert(n);
                break;
            // Any other parent, or none at all, is refused: a new kind of node has to be listed
            // above before its literals can join a chain.
            default:
                taken->insert(n);
                break;
            }
        }
    }
}

namespace {

bool shift_by_one(int32_t kind, int64_t value)
{
    return (kind == SHL || kind == SHR_LOGICAL || kind == SHR_ARITH) && value == 1;
}

/* A step by a shift of one at h would overwrite a T bit that is still read. */
bool tbit_in_the_way(int32_t kind, int64_t value, Object* t, bool has_t, const ILNode* h)
{
    // When has_t is false, no statement referred to the T temporary at the start of the pass, so
    // there is no value to protect.
    return shift_by_one(kind, value) && has_t && isTbitLiveAfter(t, h);
}

// A dry run of the loop in ReuseDataLiteralAggressive that counts the elements after the base.
// Both must apply the same tests in the same order, or the chain built will differ from the one
// chosen. Cells that do not fit are skipped: for 1000, 5000, 1100, 2200 in one block, 5000 is
// passed over and the count is 2.
int32_t chain_length_from(LiteralCell* c, int32_t slot, Object* t, bool has_t, const Taken& taken)
{
    int32_t count = 0;
    const ILNode* last = head_of(c->leaf);
    int64_t v = must_value(c->leaf);
    for (LiteralCell* m = c->next; m; m = m->next) {
        if (taken.count(m->leaf))
            continue;
        const ILNode* h = head_of(m->leaf);
        const int64_t w = must_value(m->leaf);
        int32_t kind = 0;
        int64_t value = 0;
        if (isSimplyReachedFrom(last, h) && getLiteralDerivation(v, w, slot, &kind, &value) &&
            !tbit_in_the_way(kind, value, t, has_t, h)) {
            ++count;
            // The next element must be reachable from this one, not from the base. After an
            // element in one arm of a branch, the join is therefore refused, as that arm does not
            // dominate it and X may differ there.
            last = h;
            v = w;
        }
    }
    return count;
}

} // namespace

// Measures a chain from each untaken cell and returns the base of the longest, or null when none
// reaches the configured minimum. The base is not counted, so a minimum of 2 needs three literals.
LiteralCell* selectLiteralChainBase(DataLiteralTable* table, Object* t, bool has_t, const Taken& taken,
                                    int32_t* slot_out)
{
    LiteralCell* best = nullptr;
    int32_t best_count = 0, best_slot = 0;
    for (int32_t s = 0; s < LITERAL_SLOTS; ++s)
        for (LiteralCell* c = table->slot[s]; c; c = c->next) {
            if (taken.count(c->leaf))
                continue;
            const int32_t count = chain_length_from(c, s, t, has_t, taken);
            // Strictly greater, so among equal chains the one met first wins, and a cell with no
            // followers is not chosen.
            if (count > best_count) {
                best = c;
                best_count = count;
                best_slot = s;
            }
        }
    if (!best || best_count < opt_lopt_reuse_data_literal_aggressive_min_reusable_constants) {
        *slot_out = 0;
        return nullptr;
    }
    *slot_out = best_slot;
    return best;
}

namespace {

ILNode* ref_of(Object* x, int32_t kind, const TypePair& t)
{
    ILNode* n = Make_Ref_Node_Of_Object(x, kind);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

/* A use of X takes the occurrence's place; a load of the occurrence into
 * some Y becomes Y := X. */
void put_use_in_place(ILNode* m, ILNode* u, bool free_m)
{
    // After the swap m is out of the statement, which is why it may be freed at the end, and u has
    // its parent.
    IL_SwapNodes(m, u);
    ILNode* p = IL_ParentThroughLinks(u);
    if (p && IL_Kind(p) == IL_LOAD_CONSTANT) {
        ILNode* copy = IL_NewNode(IL_INT_COPY);
        const ILNode* y = destination_of_source(p);
        // The copy takes the type of the variable it feeds; the type of the load serves only when
        // there is no such variable.
        const TypePair t = IL_GetNodeType(y ? y : p);
        IL_SetNodeType(copy, t.Attribute, t.TypeCode);
        IL_MoveOperandsAndReplace(p, copy);
        if (ILNode* a = IL_ParentThroughLinks(copy))
            registerTreeToReanalyze(a);
    }
    Register_RefPoints_Of_Tree(u);
    registerRefPointToReanalyze(u);
    if (free_m)
        IL_FreeTree(m);
}

} // namespace

// Builds d := u stepped by value, typed like d. SAME has no step and ends in the failure below, so
// callers must leave equal values out.
ILNode* makeDerivationAssign(ILNode* d, ILNode* u, Object* t_bit, int32_t kind, int64_t value)
{
    int32_t op = 0;
    switch (kind) {
    case ADD:
        op = IL_INT_ADD;
        break;
    case SHL:
        op = IL_LEFT_SHIFT;
        break;
    case SHR_LOGICAL:
    case SHR_ARITH:
        op = IL_RIGHT_SHIFT;
        break;
    default:
        fail(__LINE__, "不正な要求");
    }
    ILNode* e = IL_NewNode(op);
    const TypePair t = IL_GetNodeType(d);
    IL_SetNodeType(e, t.Attribute, t.TypeCode);
    if (kind == SHL)
        Lil_SetField(e, LF_LeftShiftIsLogical, 1);
    // An arithmetic shift uses the same operator and leaves this field unset; the field alone
    // tells the two apart.
    if (kind == SHR_LOGICAL)
        Lil_SetField(e, LF_RightShiftIsLogical, 1);
    ILNode* imm = makeImmediateOfValue(value);
    IL_SetOp(e, 1, u);
    IL_SetParent(u, e);
    IL_SetOp(e, 2, imm);
    IL_SetParent(imm, e);
    // Only a shift by one needs the second destination; additions and longer shifts are ordinary
    // assignments.
    if (!shift_by_one(kind, value))
        return SwplLil_MakeAssign(d, e);
    if (!t_bit)
        fail(__LINE__, "不正な要求");
    /* the bit shifted out goes to T */
    ILNode* pair = IL_NewNode(IL_PAIR);
    IL_ListAppend(pair, d);
    IL_ListAppend(pair, makeTbitDefineLeaf(t_bit));
    return SwplLil_MakeAssign(pair, e);
}

// Loads X just ahead of statement hq and lets hq read X. The node q is moved into the new load,
// not freed: Y := load 1000 becomes X := load 1000 followed by Y := X.
void makeLiteralChainBase(ILNode* q, ILNode* hq, Object* x, const TypePair& t)
{
    ILNode* u = ref_of(x, REF_USE, t);
    IL_SwapNodes(q, u);
    ILNode* d = ref_of(x, REF_DEFINE, t);
    ILNode* s = makeLoadConstAssign(d, q);
    BBlock_InsertStmt(IL_Op(hq, 1), s, IL_GetBBlockOfNode(hq), 1);
    Register_RefPoints_Of_Tree(s);
    registerTreeToReanalyze(s);
    /* u stands where q stood: IL_SwapNodes left q bare, so only the loaded
     * form needs its copy */
    ILNode* p = IL_ParentThroughLinks(u);
    if (p && IL_Kind(p) == IL_LOAD_CONSTANT) {
        ILNode* copy = IL_NewNode(IL_INT_COPY);
        const ILNode* y = destination_of_source(p);
        const TypePair ty = IL_GetNodeType(y ? y : p);
        IL_SetNodeType(copy, ty.Attribute, ty.TypeCode);
        IL_MoveOperandsAndReplace(p, copy);
        if (ILNode* a = IL_ParentThroughLinks(copy))
            registerTreeToReanalyze(a);
    }
    Register_RefPoints_Of_Tree(u);
    registerRefPointToReanalyze(u);
}

void deriveLiteralFromChain(ILNode* m, int64_t v, int64_t w, int32_t kind, int64_t value, Object* x,
                            const TypePair& t, Object* t_bit, ILNode* h)
{
    // For an equal value X already holds what is needed, and only the operand changes. Otherwise X
    // is both read and redefined ahead of h, so any later reader sees w and not v.
    if (w != v) {
        ILNode* dn = ref_of(x, REF_DEFINE, t);
        ILNode* un = ref_of(x, REF_USE, t);
        ILNode* s = makeDerivationAssign(dn, un, t_bit, kind, value);
        BBlock_InsertStmt(IL_Op(h, 1), s, IL_GetBBlockOfNode(h), 1);
        Register_RefPoints_Of_Tree(s);
        registerTreeToReanalyze(s);
    }
    put_use_in_place(m, ref_of(x, REF_USE, t), true);
}

// Collects the literals of the scope, then repeatedly picks the longest chain and rewrites it. For
// 1000, 1100, 2200 of type 5 the result is X := 1000, X := X + 100, X := X << 1, each ahead of the
// statement that reads it.
void ReuseDataLiteralAggressive(void)
{
    if (Lopt_AfterGRA)
        fail(__LINE__, "Alloc前でのみ呼び出し可能");
    if (!Dflow_IsActive)
        return;
    loptOpenConstReuseSection();
    DataLiteralTable table{};
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt)
            continue;
        for (ILNode* h : IL_Stmts(b)) collectLiteralsInTree(IL_Op(h, 1), nullptr, &table, false);
        // The search compares cells pairwise in every round, so large scopes are given up. No
        // statement has been changed yet, and closing the section is enough to leave.
        if (countLiteralCells(table) > opt_lopt_reuse_data_literal_aggressive_max_list_length) {
            loptCloseConstReuseSection();
            return;
        }
    }
    Object* t_bit = findTbitTempObject();
    // Stays as found even if the pass later makes its own T temporary: the steps only define that
    // one, so it has no value that a further step could destroy.
    const bool has_t = t_bit && objectHasRefPoints(t_bit);
    bool t_touched = false;
    Taken taken;
    excludeUnreusableLiterals(&table, &taken);
    const int64_t n = countLiteralCells(table);
    int32_t made = 0;
    // Each round takes at least its base cell, so n rounds are enough; the option on chains per
    // scope usually ends the loop sooner.
    for (int64_t round = 0; round < n && made < opt_lopt_reuse_data_literal_aggressive_max_num_in_scope; ++round) {
        int32_t slot = 0;
        LiteralCell* c = selectLiteralChainBase(&table, t_bit, has_t, taken, &slot);
        if (!c)
            break;
        ILNode* q = c->leaf;
        taken.insert(q);
        bool first = true;
        ILNode* last = head_of(q);
        int64_t v = must_value(q);
        Object* x = nullptr;
        TypePair xt{};
        for (LiteralCell* m = c->next; m; m = m->next) {
            if (taken.count(m->leaf))
                continue;
            ILNode* h = head_of(m->leaf);
            const int64_t w = must_value(m->leaf);
            int32_t kind = 0;
            int64_t value = 0;
            if (!isSimplyReachedFrom(last, h) || !getLiteralDerivation(v, w, slot, &kind, &value) ||
                tbit_in_the_way(kind, value, t_bit, has_t, h))
                continue;
            if (shift_by_one(kind, value)) {
                if (!t_bit)
                    t_bit = makeTbitTempObject();
                t_touched = true;
            }
            // X and its load are made only once a first follower is certain, so no temporary is
            // created without a reuse.
            if (first) {
                const ILNode* model = q;
                if (IL_Kind(q) == IL_IMMEDIATE) {
                    // An immediate has its type from the load above it. This must be read before
                    // makeLiteralChainBase moves q to another parent.
                    model = IL_ParentThroughLinks(q);
                    if (!model || IL_Kind(model) != IL_LOAD_CONSTANT)
                        fail(__LINE__, "immediateの親がload_constantになっていない");
                }
                xt = IL_GetNodeType(model);
                x = Create_Temp_Object(xt, 1);
                ++made;
                // Here last is still the statement of q, since it advances only at the end of the
                // loop body.
                makeLiteralChainBase(q, last, x, xt);
                first = false;
                if (opt_back_logical_message)
                    LogicalMsg_FormatLine("ReuseDataLiteralAggressive(1st)", "KXC", "09.04", "03.76", "00", "lopt", 1);
            }
            /* the cell's leaf is freed below: the taken set keeps its address,
             * so no later scan looks at it */
            taken.insert(m->leaf);
            deriveLiteralFromChain(m->leaf, v, w, kind, value, x, xt, t_bit, h);
            if (opt_back_logical_message)
                LogicalMsg_FormatLine("ReuseDataLiteralAggressive(2nd~)", "KXC", "09.04", "03.76", "00", "lopt", 1);
            // X now holds w, so the next step is worked out from w and from this statement.
            v = w;
            last = h;
        }
    }
    if (t_touched) {
        Mark_Object_To_Reanalyze(t_bit);
        /* a T bit no statement referred to before: calls and the other
         * effects the data flow cannot follow define it too */
        if (!has_t)
            Make_Object_Global(t_bit);
    }
    loptCloseConstReuseSection();
    // Runs after all chains are made, so that the data flow of the registered variables matches
    // the rewritten statements when the pass returns.
    Reanalyze_Registered_Objects();
}
