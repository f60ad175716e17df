/*
 * Stack locations for the temporaries through which values move between the
 * general and the floating-point registers (t = STACK_STORE(x) and
 * d = STACK_LOAD(t)).  The references of one temporary that the data
 * dependences connect form a live unit; each unit gets a stack location of
 * its own, so that unrelated conversions do not share a slot, and the units
 * of the two halves of a pair lie next to each other.  Then every
 * STACK_STORE and STACK_LOAD becomes a STORE or LOAD relative to the stack
 * pointer.
 */
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/stack_distribute.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "Storage/storage_main.h"

namespace {

// The work is done in two phases over one Distribution record. The block walk first hands each
// temporary it meets to register_temp, which follows the dependences to gather the leaves into
// units and chains the units of a PAIR's elements. Once the walk is over, place_units allocates a
// slot for each unit, chain by chain, and rewrites its member leaves in place. Registration must
// be complete first, because a later statement can still enlarge or merge a unit, and rewriting
// frees the leaves the units point to.
[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

/* STACK_STORE: size bits 0-3, extra offset bits 4-7; STACK_LOAD: size bits
 * 0-3, signed bit 4, extra offset bits 5-8. */
constexpr LilField LF_StackStoreSize{3, 0, 4, 0};
constexpr LilField LF_StackStoreExtra{3, 4, 4, 0};
constexpr LilField LF_StackLoadSize{3, 0, 4, 0};
constexpr LilField LF_StackLoadSigned{3, 4, 1, 0};
constexpr LilField LF_StackLoadExtra{3, 5, 4, 0};

constexpr int32_t SP_REGISTER = 16; /* R15 */

struct LiveUnit;
struct MemberCell {
    MemberCell* next;
    ILNode* leaf;
};
// Units sit on a doubly linked list in order of creation, and the partner links form a second
// chain through units that must be neighbours on the stack. The size is the largest access of any
// member. A merged unit is off the list, but its memory stays until the section is deleted.
struct LiveUnit {
    LiveUnit* next;
    LiveUnit* previous;
    int32_t temp_no;
    int32_t size;
    MemberCell* members;
    LiveUnit* next_partner;
    LiveUnit* previous_partner;
    bool placed;
    bool merged;
};

struct Distribution {
    MemSection* section = nullptr;
    LiveUnit* first = nullptr;
    LiveUnit* last = nullptr;
    std::unordered_map<const ILNode*, LiveUnit*> unit_of;
};

// Gives the raw size field of the access around the leaf, or 0 when there is no parent or one of
// another kind. An element of a PAIR gets an equal share: an 8-byte access to a PAIR of two gives
// 4 for each.
int32_t access_size(const ILNode* r)
{
    const ILNode* p = IL_ParentThroughLinks(r);
    if (!p)
        return 0;
    switch (IL_Kind(p)) {
    case IL_LIL_ASSIGN: return IL_Op(p, 2) ? Lil_GetField(IL_Op(p, 2), LF_StackStoreSize) : 0;
    case IL_STACK_LOAD: return Lil_GetField(p, LF_StackLoadSize);
    case IL_PAIR: {
        const int32_t n = IL_ListLength(p);
        return n > 0 ? access_size(p) / n : 0;
    }
    default: return 0;
    }
}

// The size field has four bits and cannot hold 16, so 0 is counted as 16 bytes. A leaf whose
// access is not recognised also ends up with 16.
int32_t counted(int32_t size) { return size == 0 ? 16 : size; }

void add_member(Distribution& d, LiveUnit* u, ILNode* r)
{
    auto* c = static_cast<MemberCell*>(AllocSectionMemZero(d.section, (int32_t)sizeof(MemberCell)));
    c->leaf = r;
    c->next = u->members;
    u->members = c;
    d.unit_of[r] = u;
}

// Without an origin the leaf starts a new unit; with one it joins the origin's unit. The recursion
// then draws in every temporary leaf reachable through dependences.
void register_leaf(Distribution& d, ILNode* r, ILNode* origin)
{
    // This test ends the recursion when dependences run in a circle, and it lets a leaf already
    // reached from another statement keep its unit.
    if (d.unit_of.count(r))
        return;
    LiveUnit* u;
    if (!origin) {
        u = static_cast<LiveUnit*>(AllocSectionMemZero(d.section, (int32_t)sizeof(LiveUnit)));
        u->temp_no = RP(r) ? (int32_t)RP(r)->LilSymbol : 0;
        u->previous = d.last;
        if (d.last)
            d.last->next = u;
        else
            d.first = u;
        d.last = u;
    } else {
        auto it = d.unit_of.find(origin);
        if (it == d.unit_of.end())
            fail(__LINE__, "相手が未登録");
        u = it->second;
    }
    const int32_t size = counted(access_size(r));
    if (size > u->size)
        u->size = size;
    // The leaf must be entered before its dependences are followed: the recursive calls look up
    // its unit as their origin.
    add_member(d, u, r);
    const RefPoint* p = RP(r);
    if (!p)
        return;
    if (RP_Type(p) == ALIAS_REF)
        fail(__LINE__, "別名参照点である");
    if (p->Object && p->Object->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    for (Dependence* dep = p->DependenceList; dep; dep = dep->Next)
        if (dep->OppositeSide && IL_Kind(dep->OppositeSide) == IL_LIL_OPT_TEMP)
            register_leaf(d, dep->OppositeSide, r);
}

// Moves the members of one unit into the other, keeps the larger size, and redirects the partners
// of the vanished unit. Both must stem from the same temporary number. The unit_of entries have to
// move too, or later lookups would find a unit that is no longer on the list.
void merge_into(Distribution& d, LiveUnit* gone, LiveUnit* keep)
{
    if (gone == keep)
        return;
    if (gone->temp_no != keep->temp_no)
        fail(__LINE__, "temp番号が異なる");
    for (MemberCell* c = gone->members; c;) {
        MemberCell* next = c->next;
        c->next = keep->members;
        keep->members = c;
        d.unit_of[c->leaf] = keep;
        c = next;
    }
    gone->members = nullptr;
    if (gone->size > keep->size)
        keep->size = gone->size;
    if (!gone->previous && d.first != gone)
        fail(__LINE__, "リストがおかしい");
    if (!gone->next && d.last != gone)
        fail(__LINE__, "リストがおかしい");
    if (gone->previous)
        gone->previous->next = gone->next;
    else
        d.first = gone->next;
    if (gone->next)
        gone->next->previous = gone->previous;
    else
        d.last = gone->previous;
    if (gone->previous_partner && gone->previous_partner != keep)
        gone->previous_partner->next_partner = keep;
    if (gone->next_partner && gone->next_partner != keep)
        gone->next_partner->previous_partner = keep;
    gone->merged = true;
}

/* e's unit lies directly before f's. */
void link_partners(Distribution& d, ILNode* e, ILNode* f)
{
    if (!f)
        return;
    auto ie = d.unit_of.find(e);
    auto jf = d.unit_of.find(f);
    if (ie == d.unit_of.end() || jf == d.unit_of.end())
        fail(__LINE__, "登録されていない");
    LiveUnit* u = ie->second;
    LiveUnit* v = jf->second;
    // A unit can have one neighbour on each side. If the places are free, or already hold each
    // other, the two are simply linked.
    if ((!u->next_partner || u->next_partner == v) && (!v->previous_partner || v->previous_partner == u)) {
        u->next_partner = v;
        v->previous_partner = u;
        return;
    }
    // A place is taken, so the two rivals for it become one unit. With units 1 and 2 linked, a
    // PAIR of units 3 and 2 merges 3 into 1, and a PAIR of units 1 and 3 merges 3 into 2.
    if (!u->next_partner)
        merge_into(d, u, v->previous_partner);
    else
        merge_into(d, v, u->next_partner);
}

void register_temp(Distribution& d, ILNode* t)
{
    if (IL_Kind(t) == IL_LIL_OPT_TEMP) {
        register_leaf(d, t, nullptr);
        return;
    }
    if (IL_Kind(t) != IL_PAIR)
        fail(__LINE__, "tempノードでない");
    for (ILNode* e = IL_ListFirst(t); e; e = IL_NextElement(e)) {
        if (IL_Kind(e) != IL_LIL_OPT_TEMP)
            fail(__LINE__, "tempノードでない");
        register_leaf(d, e, nullptr);
    }
    // Linking needs a second pass, since both elements of each neighbouring couple must already
    // have a unit.
    for (ILNode* e = IL_ListFirst(t); e; e = IL_NextElement(e))
        link_partners(d, e, IL_NextElement(e));
}

ILNode* find_sp_temp(ILNode* t)
{
    if (!t)
        return nullptr;
    if (IL_Shape(t) == IL_SHAPE_LEAF)
        return IL_Kind(t) == IL_LIL_OPT_TEMP && RP(t) && Lil_OptRegNo(t) == SP_REGISTER ? t : nullptr;
    ILNode* r = nullptr;
    IL_AnyChild(t, [&](ILNode* c) { return (r = find_sp_temp(c)) != nullptr; });
    return r;
}

int32_t value_attr(const ILNode* n)
{
    return Attr_CodeOfType(IL_GetNodeType(n));
}

// Builds a LOAD or STORE with three operands: the stack pointer, the displacement, and a reference
// to the stack slot itself. The type comes from typed_like, which is the stored value for a STORE
// and the destination for a LOAD.
ILNode* new_memory_access(int32_t kind, int32_t offset, const ILNode* typed_like, int32_t size)
{
    ILNode* m = IL_NewNode(kind);
    ILNode* sp = Make_Ref_Node_Of_Object(getStackPointerObject(), REF_USE);
    setRequiredRegNo(sp, SP_REGISTER, 1);
    ILNode* disp = makeIntImmediate(offset);
    lilSetNodeAttr(disp, opt_lilgen_64bit || opt_lilgen_64bit_inst ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4);
    ILNode* slot = Make_Ref_Node_Of_Stack_Object(kind == IL_LOAD ? 1 : 0, 0, offset, IL_GetNodeType(typed_like));
    ILNode* ops[] = {sp, disp, slot};
    for (int i = 0; i < 3; ++i) {
        IL_SetOp(m, i + 1, ops[i]);
        IL_SetParent(ops[i], m);
    }
    lilSetNodeAttr(m, value_attr(typed_like));
    Lil_SetField(m, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, size);
    return m;
}

// Turns the whole access around the leaf into a memory access, so a PAIR is rewritten once,
// through its first element, at that element's offset.
void rewrite_member(ILNode* r, int32_t offset)
{
    ILNode* p = IL_ParentThroughLinks(r);
    // The leaf was detached when the first element of its PAIR was rewritten; only the node itself
    // is left to free.
    if (!p) {
        IL_FreeTree(r);
        return;
    }
    ILNode* at = r;
    if (IL_Kind(p) == IL_PAIR) {
        if (IL_ListFirst(p) != r)
            fail(__LINE__, "PAIRの２子が先に処理されている。");
        // Emptying the PAIR leaves the other elements without a parent, which is how their own
        // later visit recognises them.
        while (ILNode* e = IL_ListFirst(p))
            IL_DetachNode(e);
        at = p;
        p = IL_ParentThroughLinks(p);
        if (!p)
            fail(__LINE__, "おかしい");
    }
    ILNode* assign;
    if (IL_Kind(p) == IL_LIL_ASSIGN) {
        ILNode* ss = IL_Op(p, 2);
        if (!ss || IL_Kind(ss) != IL_STACK_STORE)
            fail(__LINE__, "stack_storeでない");
        // The assignment t = STACK_STORE(x) becomes STORE(...) = x. The value x is detached before
        // it takes the place of the STACK_STORE, because it is a child of that node and would
        // otherwise be freed with it.
        ILNode* x = IL_Op(ss, 1);
        ILNode* st = new_memory_access(IL_STORE, offset + Lil_GetField(ss, LF_StackStoreExtra), x,
                                       Lil_GetField(ss, LF_StackStoreSize));
        IL_SwapNodes(at, st);
        IL_DetachNode(x);
        IL_SwapNodes(ss, x);
        IL_FreeTree(at);
        IL_FreeTree(ss);
        assign = p;
    } else if (IL_Kind(p) == IL_STACK_LOAD) {
        assign = IL_ParentThroughLinks(p);
        if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN)
            fail(__LINE__, "lil_assignでない");
        // The extra offset selects a part of the slot: a slot at 8 with an extra offset of 4 is
        // read at 12.
        ILNode* ld = new_memory_access(IL_LOAD, offset + Lil_GetField(p, LF_StackLoadExtra), IL_Op(assign, 1),
                                       Lil_GetField(p, LF_StackLoadSize));
        Lil_SetField(ld, LF_IsSignExtended, Lil_GetField(p, LF_StackLoadSigned));
        IL_SwapNodes(p, ld);
        IL_FreeTree(p);
    } else {
        fail(__LINE__, "おかしい");
    }
    // The new stack pointer and slot references become known to the data flow only here, once the
    // tree has its final form.
    Register_RefPoints_Of_Tree(assign);
}

void dump_unit(const LiveUnit* u, int32_t offset)
{
    std::printf("*** live-unit (temp %d): offset = %d\n", u->temp_no, offset);
    for (const MemberCell* c = u->members; c; c = c->next) {
        std::fputc('\t', stdout);
        const ILNode* h = IL_GetStmtHead(c->leaf);
        if (!h || !IL_Op(h, 1)) {
            // The later elements of a PAIR already rewritten no longer belong to a statement, so
            // only the leaf can be shown.
            std::fputs("[Extracted] ", stdout);
            LIL_DumpLeaf(stdout, c->leaf);
        } else {
            LIL_DumpNode(stdout, IL_Op(h, 1));
        }
        std::fputc('\n', stdout);
    }
}

void place_units(Distribution& d)
{
    for (LiveUnit* u = d.first; u; u = u->next) {
        if (u->placed)
            continue;
        // Allocation starts at the front of the partner chain, whichever of its units the list
        // reaches first. This also makes the first element of a PAIR the first to be rewritten, as
        // rewrite_member demands. The guard bounds the walk should the chain be circular.
        LiveUnit* head = u;
        for (int guard = 0; head->previous_partner && guard < 1000000; ++guard)
            head = head->previous_partner;
        for (LiveUnit* v = head; v; v = v->next_partner) {
            if (v->merged)
                fail(__LINE__, "削除されたはず");
            if (v->size < 1)
                fail(__LINE__, "サイズが０");
            if (v->placed)
                break;
            // The front unit is aligned to at least 8, the following ones to their own size. For
            // two halves of 4 bytes the boundaries are 8 and 4, so alignment calls for no gap
            // between them.
            const int32_t boundary = v == head && v->size <= 8 ? 8 : v->size;
            const int32_t offset = Loc_AllocStack(v->size, boundary);
            // The dump must come before the rewriting, which frees the leaves it prints.
            if (opt_lopt_distribute_dump_level > 0)
                dump_unit(v, offset);
            for (MemberCell* c = v->members; c; c = c->next)
                rewrite_member(c->leaf, offset);
            v->placed = true;
        }
    }
}

} // namespace

/* Searched each time it is asked for: the prologue and epilogue blocks are
 * short, and a remembered Object could outlive its function. */
Object* getStackPointerObject(void)
{
    ILNode* found = nullptr;
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b && !found; b = b->Sequence)
        if (b->Kind >= BB_FUNC_PRO && b->Kind <= BB_ENTRY_EPI)
            found = find_sp_temp(b->Stmt);
    // The first match in layout order is taken. Compilation stops when there is none, so the
    // prologue or epilogue must already name the stack pointer when a slot is addressed.
    if (!found)
        fail(__LINE__, "SP用tempがない");
    Object* o = RP(found)->Object;
    if (!o)
        fail(__LINE__, "SPのObjectがない");
    return o;
}

void Distribute_Stack_Locations(void)
{
    Distribution d;
    CreateMemSection(&d.section, "&distr_MemSection");
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* s = IL_Op(h, 1);
            if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2))
                continue;
            ILNode* src = IL_Op(s, 2);
            // The temporary is the destination of a STACK_STORE but the operand of a STACK_LOAD.
            if (IL_Kind(src) == IL_STACK_STORE)
                register_temp(d, IL_Op(s, 1));
            else if (IL_Kind(src) == IL_STACK_LOAD)
                register_temp(d, IL_Op(src, 1));
        }
    }
    /* the stack pointer is only looked for when a slot is to be addressed */
    if (d.first)
        place_units(d);
    // Units and member cells go all at once; the map still holds their addresses but is not
    // consulted again.
    DeleteMemSection(d.section);
}
