/*
 * The node-move check of the combining rules.  The references that F and S
 * define and use are gathered into four lists, and the statements strictly
 * between them are tested: by the data flow (is the Object defined or used in
 * between) when no reference names an array, by pairwise array dependences
 * otherwise.  Each conflict sets a flag that blocks one direction: bits 0-2
 * moving F down, bits 3-5 moving S up.
 *
 * References the data flow does not see (plain REG, LIL_ID, LIL_TEMP and
 * BASE_ADDRESS leaves, and Objects that are not analysed) are taken as
 * conflicts: the data-flow method compares a plain leaf in between by its
 * register with the listed references, and a plain leaf of F or S blocks its
 * statement's move at once.
 */
#include "KXLOPT/COMBINE/check_node_move1.h"

#include <algorithm>

#include "ANALYZE/AFLOW/aflow_dag.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMBINE/get_something.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"

// Decides whether F may sink to S or S may rise to F by collecting both statements' leaves with a
// role, sorting them into CheckLists, and testing the statements after F up to, but not including,
// S. checkNodeMove drives this: classification may already set blocking flags, and one array leaf
// switches the whole test from dataflow_method to array_method. Both methods only add bits, so a
// flag once set stays set. PlainLeafIndex is an optional cache for dataflow_method; it describes
// one block at a time and has to be forgotten when a statement changes.
uint32_t nodeMoveFlags;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

// These leaf kinds name no storage that the check compares, so collect drops them; otherwise they
// would be classified as untracked and block the move.
bool skipped_kind(int32_t kind)
{
    switch (kind) {
    case IL_LIL_STMT_HEAD:
    case IL_FLOAT_TEST:
    case IL_BRANCH_ENTRY:
    case IL_ENTRY_RANGE:
    case IL_SET_PSW:
    case IL_TEST_PSW:
    case IL_SET_WSW:
    case IL_TEST_WSW:
    case IL_MOVE_WSW: return true;
    default: return false;
    }
}

/* The memory-leaf place of a LOAD, PRELOAD, STORE or POSTSTORE: directly, or
 * as an element of a PAIR there. */
int32_t role_of(const ILNode* leaf)
{
    // The role follows from the leaf's place in its tree, so the parent links must be right. A
    // leaf without a parent counts as a use.
    const ILNode* p = IL_ParentThroughLinks(leaf);
    if (!p)
        return LEAF_ROLE_USE;
    const ILNode* at = leaf;
    if (IL_Kind(p) == IL_LIL_ASSIGN && IL_Op(p, 1) == leaf)
        return LEAF_ROLE_DEFINE;
    // Only one PAIR level is looked through. Afterwards the PAIR stands in for the leaf, so the
    // operand test below compares the PAIR's place and not the leaf's place inside it.
    if (IL_Kind(p) == IL_PAIR) {
        const ILNode* pp = IL_ParentThroughLinks(p);
        if (pp && IL_Kind(pp) == IL_LIL_ASSIGN && IL_Op(pp, 1) == p)
            return LEAF_ROLE_DEFINE;
        at = p;
        p = pp;
        if (!p)
            return LEAF_ROLE_USE;
    }
    // Only the third operand is the memory place. The other operands of a LOAD or STORE, such as
    // address registers, are read even when the node writes memory, and so stay uses.
    if (IL_Shape(p) == IL_SHAPE_TERNARY && IL_Op(p, 3) == at) {
        switch (IL_Kind(p)) {
        case IL_LOAD:
        case IL_PRELOAD: return LEAF_ROLE_MEMORY_READ;
        case IL_STORE:
        case IL_POSTSTORE: return LEAF_ROLE_MEMORY_WRITE;
        default: break;
        }
    }
    return LEAF_ROLE_USE;
}

// Walks the tree recursively and appends to out without clearing it, so a caller that reuses a
// vector must empty it first.
void collect(ILNode* n, std::vector<RoledLeaf>& out, bool call_effects)
{
    if (!n)
        return;
    const int32_t kind = IL_Kind(n);
    if (IL_Shape(n) == IL_SHAPE_LEAF) {
        if (!skipped_kind(kind))
            out.push_back({n, role_of(n)});
        return;
    }
    IL_ForEachChildAt(n, [&](ILNode* c, int operand) {
        /* a call's third operand is entered apart: what it names, the call's effects */
        if (!(operand == 3 && call_effects && kind == IL_MACHINE_CALL && c)) {
            collect(c, out, call_effects);
            return;
        }
        // The operand is collected into its own list because the roles found there do not matter:
        // each leaf is entered again as a call effect, which array_method tests both as a
        // definition and as a use.
        std::vector<RoledLeaf> effects;
        collect(c, effects, false);
        for (const RoledLeaf& e : effects) {
            out.push_back({e.leaf, LEAF_ROLE_CALL_EFFECT});
            // Aliases hang on the RefPoint, so only tracked leaves have a chain to follow. The
            // walk stops at the first alias that has no RefPoint.
            if (isTrackedReferenceLeaf(e.leaf) && RP(e.leaf))
                for (ILNode* a = RP(e.leaf)->AliasChain; a; a = RP(a) ? RP(a)->AliasChain : nullptr)
                    out.push_back({a, LEAF_ROLE_CALL_EFFECT});
        }
    });
}

int32_t reg_of(const ILNode* leaf)
{
    // Zero means that no register is known, which plainLeafMayTouch and the index treat as a
    // possible match with every register.
    return IL_Kind(leaf) == IL_IMMEDIATE ? 0 : MD_GetRegisterNumberOfLeaf(leaf);
}

/* A leaf of F (first) or S (second) into the lists or the flags. */
void classify(const RoledLeaf& r, bool first, CheckLists& l, uint32_t& flags)
{
    // An untracked definition sets two flags because it could clash with a definition or a use in
    // between; an untracked use sets one, since two reads never conflict.
    classifyRoledLeaf(r, first, l,
                      first ? (MOVE_F_DEF_MEETS_DEF | MOVE_F_DEF_MEETS_USE) : (MOVE_S_DEF_MEETS_DEF | MOVE_S_DEF_MEETS_USE),
                      first ? MOVE_F_USE_MEETS_DEF : MOVE_S_USE_MEETS_DEF, MOVE_ARRAY, flags);
}

bool f_blocked(uint32_t f) { return f & (MOVE_F_DEF_MEETS_DEF | MOVE_F_DEF_MEETS_USE | MOVE_F_USE_MEETS_DEF); }
bool s_blocked(uint32_t f) { return f & (MOVE_S_DEF_MEETS_DEF | MOVE_S_USE_MEETS_DEF | MOVE_S_DEF_MEETS_USE); }

/* A plain leaf in between, compared by register with the lists. */
void plain_between(const RoledLeaf& p, const CheckLists& l, uint32_t& flags)
{
    auto touches = [&](const std::vector<ILNode*>& v) {
        for (const ILNode* r : v)
            if (plainLeafMayTouch(p.leaf, r))
                return true;
        return false;
    };
    // A read in between can only disturb a definition of F or S, so the use lists are left out. A
    // write, handled below, is held against all four lists.
    if (p.role == LEAF_ROLE_USE || p.role == LEAF_ROLE_MEMORY_READ) {
        if (touches(l.fdef))
            flags |= MOVE_F_DEF_MEETS_USE;
        if (touches(l.sdef))
            flags |= MOVE_S_DEF_MEETS_USE;
        return;
    }
    if (touches(l.fdef))
        flags |= MOVE_F_DEF_MEETS_DEF;
    if (touches(l.fuse))
        flags |= MOVE_F_USE_MEETS_DEF;
    if (touches(l.sdef))
        flags |= MOVE_S_DEF_MEETS_DEF;
    if (touches(l.suse))
        flags |= MOVE_S_USE_MEETS_DEF;
}

void dataflow_method(ILNode* n, ILNode* s, const CheckLists& l, uint32_t& flags)
{
    auto def_between = [&](ILNode* x) { return Def_Exists_Between_Nodes(Lil_OptObject(x), n, s) != 0; };
    auto use_between = [&](ILNode* x) { return Use_Exists_Between_Nodes(Lil_OptObject(x), n, s) != 0; };
    bool done = false;
    // One hit is enough to block F, so the search stops there and the uses of F are skipped. The
    // flags therefore name the first conflict found, not each one that exists.
    for (ILNode* x : l.fdef) {
        if (def_between(x)) {
            flags |= MOVE_F_DEF_MEETS_DEF;
            done = true;
            break;
        }
        if (use_between(x)) {
            flags |= MOVE_F_DEF_MEETS_USE;
            done = true;
            break;
        }
    }
    if (!done)
        for (ILNode* x : l.fuse)
            if (def_between(x)) {
                flags |= MOVE_F_USE_MEETS_DEF;
                break;
            }
    done = false;
    // S is judged on its own, whatever was found for F, because the two directions are answered
    // separately.
    for (ILNode* x : l.sdef) {
        if (def_between(x)) {
            flags |= MOVE_S_DEF_MEETS_DEF;
            done = true;
            break;
        }
        if (use_between(x)) {
            flags |= MOVE_S_DEF_MEETS_USE;
            done = true;
            break;
        }
    }
    if (!done)
        for (ILNode* x : l.suse)
            if (def_between(x)) {
                flags |= MOVE_S_USE_MEETS_DEF;
                break;
            }
    /* what the data flow does not see */
    if (plainLeafIndex && plainLeafIndex->addFlagsBetween(n, s, l, flags))
        return;
    // With n equal to s the run is empty and no flag is added: adjacent statements have nothing
    // between them.
    for (ILNode* h = n; h && h != s; h = IL_NextElement(h)) {
        std::vector<RoledLeaf> leaves;
        collect(IL_Op(h, 1), leaves, false);
        for (const RoledLeaf& p : leaves)
            if (isPlainReferenceLeaf(p.leaf) || (isTrackedReferenceLeaf(p.leaf) && isUntrackedReference(p.leaf)))
                plain_between(p, l, flags);
    }
}

// The earlier statement's leaf is passed first to nodeConflictByAflow: F's reference before d, but
// d before S's reference. Keep that order, since the Object test there is not symmetric. Either
// nonzero answer, 1 or -1, counts as a conflict.
void test_definition(const ILNode* d, const CheckLists& l, uint32_t& flags)
{
    bool hit = false;
    for (const ILNode* r : l.fdef)
        if (nodeConflictByAflow(r, d)) {
            flags |= MOVE_F_DEF_MEETS_DEF;
            hit = true;
            break;
        }
    // A clash with a definition of F already blocks F, so its uses need no test; the lists of S
    // are still searched.
    if (!hit)
        for (const ILNode* r : l.fuse)
            if (nodeConflictByAflow(r, d)) {
                flags |= MOVE_F_USE_MEETS_DEF;
                break;
            }
    for (const ILNode* r : l.sdef)
        if (nodeConflictByAflow(d, r)) {
            flags |= MOVE_S_DEF_MEETS_DEF;
            return;
        }
    for (const ILNode* r : l.suse)
        if (nodeConflictByAflow(d, r)) {
            flags |= MOVE_S_USE_MEETS_DEF;
            return;
        }
}

// The counterpart of test_definition for a read: only the definition lists matter, and the earlier
// leaf again goes first.
void test_use(const ILNode* u, const CheckLists& l, uint32_t& flags)
{
    for (const ILNode* r : l.fdef)
        if (nodeConflictByAflow(r, u)) {
            flags |= MOVE_F_DEF_MEETS_USE;
            break;
        }
    for (const ILNode* r : l.sdef)
        if (nodeConflictByAflow(u, r)) {
            flags |= MOVE_S_DEF_MEETS_USE;
            break;
        }
}

void array_method(ILNode* n, ILNode* s, const CheckLists& l, uint32_t& flags)
{
    for (ILNode* h = n; h && h != s; h = IL_NextElement(h)) {
        std::vector<RoledLeaf> leaves;
        // Call effects are asked for here, so what a call may change through its aliases is tested
        // pair by pair.
        collect(IL_Op(h, 1), leaves, true);
        for (const RoledLeaf& p : leaves) {
            const int32_t kind = IL_Kind(p.leaf);
            // Constants have no location that could be overwritten, so they must not reach the
            // untracked branches below.
            if (kind == IL_LIL_CONST || kind == IL_IMMEDIATE)
                continue;
            const bool tracked = isTrackedReferenceLeaf(p.leaf) && !isUntrackedReference(p.leaf);
            switch (p.role) {
            case LEAF_ROLE_DEFINE:
            case LEAF_ROLE_MEMORY_WRITE:
                if (tracked)
                    test_definition(p.leaf, l, flags);
                else
                    flags |= 63;
                break;
            case LEAF_ROLE_CALL_EFFECT:
                if (tracked) {
                    test_definition(p.leaf, l, flags);
                    test_use(p.leaf, l, flags);
                } else {
                    flags |= 63;
                }
                break;
            default:
                if (tracked)
                    test_use(p.leaf, l, flags);
                else
                    flags |= 54;
                break;
            }
        }
        // With both directions blocked no later statement can change the answer, so the walk ends,
        // and further conflict bits may remain unset.
        if (f_blocked(flags) && s_blocked(flags))
            return;
    }
}

bool is_memory_role(int32_t role) { return role == LEAF_ROLE_MEMORY_READ || role == LEAF_ROLE_MEMORY_WRITE; }

// Needs places in ascending order and tests the half-open range from..to. With places 2, 5, 9 and
// from 3, the search lands on 5: to 6 gives true, to 5 gives false.
bool any_in(const std::vector<int32_t>& places, int32_t from, int32_t to)
{
    auto it = std::lower_bound(places.begin(), places.end(), from);
    return it != places.end() && *it < to;
}

} // namespace

PlainLeafIndex* plainLeafIndex = nullptr;

void PlainLeafIndex::forget()
{
    // Clearing the block pointer is what forces a rebuild, since addFlagsBetween compares it with
    // the block of n.
    block_ = nullptr;
    places_.clear();
    reads_ = Side();
    writes_ = Side();
}

void PlainLeafIndex::build(const BBlock* b)
{
    forget();
    block_ = b;
    int32_t i = 0;
    std::vector<RoledLeaf> leaves;
    for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h), ++i) {
        // Every statement gets a place, even one without plain leaves, because addFlagsBetween
        // must find both ends of a run here.
        places_[h] = i;
        leaves.clear();
        collect(IL_Op(h, 1), leaves, false);
        for (const RoledLeaf& p : leaves) {
            // The same filter as in the walk of dataflow_method; the two must stay alike or the
            // answer would depend on whether an index is kept.
            if (!isPlainReferenceLeaf(p.leaf) && !(isTrackedReferenceLeaf(p.leaf) && isUntrackedReference(p.leaf)))
                continue;
            Side& side = p.role == LEAF_ROLE_USE || p.role == LEAF_ROLE_MEMORY_READ ? reads_ : writes_;
            auto note = [i](std::vector<int32_t>& v) {
                // Places arrive in ascending order, so looking at the last entry is enough to
                // avoid duplicates and keeps the list sorted for any_in.
                if (v.empty() || v.back() != i)
                    v.push_back(i);
            };
            // A memory leaf is matched by the kind and role of the other reference, not by
            // register, so no register is noted for it.
            if (is_memory_role(p.role)) {
                note(side.memory);
                continue;
            }
            note(side.other);
            const int32_t r = reg_of(p.leaf);
            note(r == 0 ? side.anyReg : side.byReg[r]);
        }
    }
}

/* As plainLeafMayTouch for some leaf of the side in the run and some r of v. */
bool PlainLeafIndex::touches(const Side& side, int32_t from, int32_t to, const std::vector<ILNode*>& v) const
{
    if (v.empty())
        return false;
    // Register number 0 in the run meets any reference, and v is known to be non-empty here, so no
    // element need be looked at.
    if (any_in(side.anyReg, from, to))
        return true;
    const bool memory = any_in(side.memory, from, to);
    const bool other = any_in(side.other, from, to);
    for (const ILNode* r : v) {
        // A memory leaf spares only an OPT_REG outside a memory place; any other listed reference
        // is assumed to overlap it.
        if (memory && (IL_Kind(r) != IL_OPT_REG || is_memory_role(role_of(r))))
            return true;
        if (!other)
            continue;
        // A listed reference without a known register may be touched by any non-memory leaf of the
        // run.
        const int32_t rr = reg_of(r);
        if (rr == 0)
            return true;
        auto it = side.byReg.find(rr);
        if (it != side.byReg.end() && any_in(it->second, from, to))
            return true;
    }
    return false;
}

bool PlainLeafIndex::addFlagsBetween(ILNode* n, ILNode* s, const CheckLists& l, uint32_t& flags)
{
    const BBlock* b = IL_GetBBlockOfNode(n);
    if (!b || !b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST || IL_GetBBlockOfNode(s) != b)
        return false;
    // Only a change of block triggers a rebuild. Edits inside the same block go unnoticed until
    // forget is called.
    if (b != block_)
        build(b);
    auto pn = places_.find(n);
    auto ps = places_.find(s);
    // Equal places are accepted and mean an empty run, for which nothing is added but true is
    // still returned.
    if (pn == places_.end() || ps == places_.end() || ps->second < pn->second)
        return false;
    /* as plain_between: a read meets the definitions, a write every list */
    const struct {
        const Side& side;
        const std::vector<ILNode*>& list;
        uint32_t flag;
    } meets[] = {{reads_, l.fdef, MOVE_F_DEF_MEETS_USE},  {reads_, l.sdef, MOVE_S_DEF_MEETS_USE},
                 {writes_, l.fdef, MOVE_F_DEF_MEETS_DEF}, {writes_, l.fuse, MOVE_F_USE_MEETS_DEF},
                 {writes_, l.sdef, MOVE_S_DEF_MEETS_DEF}, {writes_, l.suse, MOVE_S_USE_MEETS_DEF}};
    for (const auto& m : meets)
        if (touches(m.side, pn->second, ps->second, m.list))
            flags |= m.flag;
    return true;
}

void classifyRoledLeaf(const RoledLeaf& r, bool first, CheckLists& l, uint32_t def_flags, uint32_t use_flags,
                       uint32_t array_flag, uint32_t& flags)
{
    ILNode* x = r.leaf;
    const int32_t kind = IL_Kind(x);
    const bool defines = r.role == LEAF_ROLE_DEFINE || r.role == LEAF_ROLE_MEMORY_WRITE;
    if (kind == IL_LIL_CONST || kind == IL_IMMEDIATE) {
        if (defines)
            fail(__LINE__, "定義オペランドになり得ないノードを発見した");
        return;
    }
    // An OPT_REG in a memory place is handled like an untracked reference. Such leaves are not
    // listed, so the flag set here is the only trace they leave for the later tests.
    if (!isTrackedReferenceLeaf(x) || isUntrackedReference(x) ||
        (kind == IL_OPT_REG && r.role != LEAF_ROLE_DEFINE && r.role != LEAF_ROLE_USE)) {
        flags |= defines ? def_flags : use_flags;
        return;
    }
    (defines ? (first ? l.fdef : l.sdef) : (first ? l.fuse : l.suse)).push_back(x);
    // The leaf stays in its list; the extra flag only selects the method that compares array
    // references pair by pair.
    if (isArrayLeaf(x) == -1)
        flags |= array_flag;
}

void collectRoledLeaves(ILNode* tree, std::vector<RoledLeaf>& out, bool call_effects)
{
    collect(tree, out, call_effects);
}

bool isPlainReferenceLeaf(const ILNode* x)
{
    switch (IL_Kind(x)) {
    case IL_BASE_ADDRESS:
    case IL_LIL_ID:
    case IL_LIL_TEMP:
    case IL_REG: return true;
    default: return false;
    }
}

bool isTrackedReferenceLeaf(const ILNode* x) { return x && IL_IsLilRefLeafKind(IL_Kind(x)); }

bool isUntrackedReference(const ILNode* x)
{
    const Object* o = Lil_OptObject(x);
    return !o || o->AnalysisLevel == UNOPTIMIZABLE;
}

bool plainLeafMayTouch(const ILNode* p, const ILNode* r)
{
    if (role_of(p) == LEAF_ROLE_MEMORY_READ || role_of(p) == LEAF_ROLE_MEMORY_WRITE)
        return IL_Kind(r) != IL_OPT_REG || role_of(r) == LEAF_ROLE_MEMORY_READ ||
               role_of(r) == LEAF_ROLE_MEMORY_WRITE;
    // Only register numbers are compared, not parts: 3 against 3 touches, 3 against 5 does not,
    // and 0 against 5 does because 0 is unknown.
    const int32_t rp = reg_of(p), rr = reg_of(r);
    return rp == 0 || rr == 0 || rp == rr;
}

int32_t nodeConflictByAflow(const ILNode* x, const ILNode* y)
{
    if (!isTrackedReferenceLeaf(x) || !isTrackedReferenceLeaf(y) || !RP(x) || !RP(y))
        return 1;
    const Object* ox = RP(x)->Object;
    const Object* oy = RP(y)->Object;
    if (!ox || !oy)
        return 1;
    // Different Objects may still overlap when one is referenced inside the other; this is settled
    // before the array analysis is asked.
    if (ox != oy && Is_Object_Of_Node_Referenced_In_Tree(x, y))
        return 1;
    int64_t distance = 0;
    return Get_Array_Dependence_For_DAG(x, y, &distance) ? -1 : 0;
}

int32_t checkNodeMove(ILNode* a, ILNode* b, int32_t order)
{
    // After this swap f is the earlier statement and s the later one, which the forward walks from
    // f rely on.
    ILNode* f = order == 2 ? b : a;
    ILNode* s = order == 2 ? a : b;
    uint32_t flags = 0;
    CheckLists l;
    std::vector<RoledLeaf> leaves;
    collect(IL_Op(f, 1), leaves, false);
    for (const RoledLeaf& r : leaves)
        classify(r, true, l, flags);
    // Without this the leaves of F would be classified a second time as leaves of S.
    leaves.clear();
    collect(IL_Op(s, 1), leaves, false);
    for (const RoledLeaf& r : leaves)
        classify(r, false, l, flags);
    // The tested run starts behind F. F can't be the last statement, since S has to follow it.
    ILNode* n = IL_NextElement(f);
    if (!n)
        fail(__LINE__, "第一のLIL_STMT_HEADノードが当該ＢＢの最終ノードになっている");
    if (flags & MOVE_ARRAY)
        array_method(n, s, l, flags);
    else
        dataflow_method(n, s, l, flags);
    nodeMoveFlags = flags & 0x7Fu;
    // For example, flags 1 block only F and give 0+1 = 1, flags 8 block only S and give 2, and no
    // conflict gives 3. MOVE_ARRAY alone blocks nothing.
    return (f_blocked(flags) ? 0 : 2) + (s_blocked(flags) ? 0 : 1);
}
