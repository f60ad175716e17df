/*
 * Base-update merging in the prologue and epilogue blocks of a pipelined
 * loop: an update x = x + c that the next update of x can absorb is deleted,
 * the accesses between the two take the absorbed amount in their
 * displacements and the later update adds the sum.  The base's value at the
 * end of the block and every address stay as they were.
 */
#include "KXLOPT/SWPL/MODULO/swpl_merge_update.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/KX_dump.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "MD/md.h"
#include "Option/kx_option.h"

#include <cstdio>
#include <vector>

namespace {

// Rewrites a block in two phases, one Object at a time. Swpl_MergeUpdates picks the bases, and
// Swpl_MergeUpdatesOfObject walks the references of one base and cuts them into runs, an
// UpdateBaseInfo holding BaseDispInfo entries in block order. UpdateBaseInfo_Merge then plans the
// new values in new_disp, and BaseDispInfo_Apply edits the tree afterwards. The tree is left alone
// while references are collected, so the ILNode pointers in the entries stay valid until their run
// is applied. The records come from SwplMem and are released at the end of each Object, also when
// it is given up.
[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

bool isConst(const ILNode* n) { return n && (IL_Kind(n) == IL_LIL_CONST || IL_Kind(n) == IL_IMMEDIATE); }

// A link node may stand between a leaf and its operator; one such link is skipped so that callers
// can test the operator's kind directly.
ILNode* parentThroughLink(const ILNode* n)
{
    ILNode* p = IL_Parent(n);
    return p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD ? IL_Parent(p) : p;
}

// Two separate leaves match when they name the same Object. A null node, or a first node that is
// no variable leaf or has no Object, gives false.
bool sameObject(const ILNode* a, const ILNode* b)
{
    return a && b && SwplLil_IsVariableLeaf(a) && Get_Object_Of_Node(a) && Get_Object_Of_Node(a) == Get_Object_Of_Node(b);
}

int32_t typeClass(const ILNode* n) { return static_cast<int32_t>((IL_Header(n) >> 10) & 0x1F); }
uint32_t word3(const ILNode* n) { return static_cast<uint32_t>(IL_Word32(n, 3)); }

/* Whether the new constant can be written: a displacement or increment that
 * has no small immediate is not merged, so no operand is left empty. */
bool hasImmediate(int32_t v)
{
    // This node is a mere probe and is freed at once; BaseDispInfo_Apply builds the one that goes
    // into the tree.
    ILNode* n = SwplLil_MakeSmallImmediate(v);
    if (!n) return false;
    IL_FreeNode(n);
    return true;
}

void replaceOperand(ILNode* old, ILNode* fresh)
{
    // The swap comes first because it needs old still in its place; after it old can be cut off
    // and its whole subtree freed.
    IL_SwapNodes(old, fresh);
    IL_DetachNode(old);
    IL_WalkTreePostOrder(old, IL_FreeNode);
}

void dumpObject(FILE* f, Object* o)
{
    if (!o) {
        std::fputs("???", f);
        return;
    }
    ILNode* leaf = Make_Ref_Node_Of_Object(o, REF_DEFINE);
    LIL_DumpOperation(f, leaf);
    IL_FreeNode(leaf);
}

} // namespace

int32_t Swpl_TargetNarrowDisplacement(const ILNode* node)
{
    /* this target's load and store forms take the narrower field */
    (void)node;
    return 1;
}

// Climbs from the reference to the nearest enclosing assignment and accepts both x = x + c and x =
// c + x. It therefore answers 1 for the destination leaf and for the operand leaf of the same
// update, which the caller tells apart by reference kind. *v is written only on success.
int32_t Swpl_IsBaseIncrement(const ILNode* ref, int64_t* v)
{
    const ILNode* a = ref;
    while (a && IL_Kind(a) != IL_LIL_ASSIGN) a = IL_Parent(a);
    if (!a) return 0;
    const ILNode* d = IL_Op(a, 1);
    const ILNode* s = IL_Op(a, 2);
    if (!s || IL_Kind(s) != IL_INT_ADD || !SwplLil_IsVariableLeaf(d)) return 0;
    if (sameObject(IL_Op(s, 1), d) && isConst(IL_Op(s, 2))) {
        *v = SwplLil_GetConstValue(IL_Op(s, 2));
        return 1;
    }
    if (sameObject(IL_Op(s, 2), d) && isConst(IL_Op(s, 1))) {
        *v = SwplLil_GetConstValue(IL_Op(s, 1));
        return 1;
    }
    return 0;
}

// The reference has to be the base operand itself. For a store of x as a value, or an access whose
// offset is not constant, the answer is 0 and the caller closes the run.
int32_t Swpl_IsBaseDisplacementUse(const ILNode* ref, int64_t* v)
{
    const ILNode* p = parentThroughLink(ref);
    if (!p || (IL_Kind(p) != IL_LOAD && IL_Kind(p) != IL_STORE) || IL_Op(p, 1) != ref || !isConst(IL_Op(p, 2))) return 0;
    *v = SwplLil_GetConstValue(IL_Op(p, 2));
    return 1;
}

// Walks down from the statement to the load or store whose field limits the value. A plain x = x +
// c reaches neither and yields 0, so for it BaseDispInfo_Fits asks only whether an immediate
// exists.
int32_t Swpl_DisplacementLength(const ILNode* n)
{
    bool conditional = false;
    const ILNode* d = nullptr;
    const ILNode* s = nullptr;
    while (n) {
        switch (IL_Kind(n)) {
        case IL_LIL_STMT_HEAD: n = IL_Op(n, 1); continue;
        case IL_LIL_ASSIGN:
            d = IL_Op(n, 1);
            s = IL_Op(n, 2);
            // A store stands on the left side, a load on the right. Both sides are kept in d and s
            // because the width of a load can depend on its destination and that of a store on its
            // source.
            n = d && IL_Kind(d) == IL_STORE ? d : s;
            continue;
        case IL_COMBINE: {
            const ILNode* last = nullptr;
            // The last element decides, so an update combined with an access is bound by the width
            // of the access.
            for (const ILNode* e : IL_Elements(n)) last = e;
            n = last;
            continue;
        }
        case IL_CONDITIONAL:
            if (!IL_Op(n, 3) || IL_Kind(IL_Op(n, 3)) != IL_LIL_ASSIGN) return 0;
            conditional = true;
            n = IL_Op(n, 3);
            continue;
        case IL_LOAD: {
            if (d && IL_Kind(d) == IL_PAIR) return (word3(n) & (1u << 11)) || Swpl_TargetNarrowDisplacement(d) ? 13 : 16;
            const int32_t c = typeClass(n);
            if (c >= 1 && c <= 8) return word3(n) & (1u << 10) ? 12 : 16;
            if (c == 9) return 16;
            if (c == 10) return (word3(n) & (1u << 11)) || Swpl_TargetNarrowDisplacement(d) ? 13 : 16;
            fail("unexpected node type");
        }
        case IL_STORE: {
            if (conditional) {
                const int32_t c = typeClass(n);
                if (c >= 1 && c <= 8) return 8;
                if (c == 10) return Swpl_TargetNarrowDisplacement(s) ? 10 : 12;
                fail("unexpected node type");
            }
            return Swpl_TargetNarrowDisplacement(s) ? 13 : 16;
        }
        default: return 0;
        }
    }
    return 0;
}

UpdateBaseInfo* UpdateBaseInfo_Create(Object* o)
{
    auto* r = static_cast<UpdateBaseInfo*>(SwplMem_Alloc(sizeof(UpdateBaseInfo), "BaseInfoImplementation"));
    r->object = o;
    r->entries = BAG_Create(20);
    return r;
}

BaseDispInfo* BaseDispInfo_Create(ILNode* ref, int64_t value, int32_t update)
{
    auto* e = static_cast<BaseDispInfo*>(SwplMem_Alloc(sizeof(BaseDispInfo), "BaseDispInfoImplementation"));
    e->kind = update ? 'I' : 'U';
    e->ref = ref;
    e->disp = static_cast<int32_t>(value);
    // Equal values mean "unchanged": BaseDispInfo_Apply leaves the entry alone unless the merge
    // plans another value.
    e->new_disp = e->disp;
    e->len = Swpl_DisplacementLength(IL_GetStmtHead(ref));
    return e;
}

// A null r starts a new run for the Object of ref. The caller notices this by comparing the
// returned pointer with the one it passed.
UpdateBaseInfo* UpdateBaseInfo_AddIncrement(UpdateBaseInfo* r, ILNode* ref, int64_t value)
{
    if (!r) r = UpdateBaseInfo_Create(Get_Object_Of_Node(ref));
    BAG_Add(r->entries, BaseDispInfo_Create(ref, value, 1));
    return r;
}

void UpdateBaseInfo_AddUse(UpdateBaseInfo* r, ILNode* ref, int64_t value) { BAG_Add(r->entries, BaseDispInfo_Create(ref, value, 0)); }

// The range is that of a signed field of len bits: 12 bits take -2048 to 2047, 13 bits -4096 to
// 4095. The immediate must exist as well, also when len is 0.
int32_t BaseDispInfo_Fits(const BaseDispInfo* e, int32_t v)
{
    if (!hasImmediate(v)) return 0;
    const int32_t w = e->len;
    if (w == 0) return 1;
    const int64_t half = int64_t(1) << ((w - 1) & 31);
    return -half <= v && v <= half - 1 ? 1 : 0;
}

// Carries out the plan for one entry. An update planned to 0 disappears, another update gets a new
// constant, and an access gets a new displacement.
void BaseDispInfo_Apply(BaseDispInfo* e)
{
    if (e->new_disp == e->disp) return;
    if (e->kind == 'I' && e->new_disp == 0) {
        ILNode* S = IL_GetStmtHead(e->ref);
        ILNode* x = IL_Op(S, 1);
        if (x && IL_Kind(x) == IL_COMBINE) {
            ILNode* second = nullptr;
            int32_t n = 0;
            for (ILNode* el : IL_Elements(x)) {
                if (n == 1) second = el;
                if (++n > 2) fail("not preincrement LD/ST");
            }
            if (!second) fail("not preincrement LD/ST");
            // The combine holds the update first and the access second. The access is detached
            // before the combine is freed, otherwise it would be freed along with it.
            IL_DetachNode(second);
            IL_SwapNodes(x, second);
            IL_DetachNode(x);
            IL_WalkTreePostOrder(x, IL_FreeNode);
        } else {
            BBlock_DeleteStmt(S, 0);
        }
        return;
    }
    if (e->kind == 'I') {
        ILNode* P = parentThroughLink(e->ref);
        // The entry must hold the destination leaf of the update, not its operand;
        // UpdateBaseInfo_AddIncrement is called for defining references for that reason.
        if (!P || IL_Op(P, 1) != e->ref) fail("not target of assign");
        if (IL_Kind(P) != IL_LIL_ASSIGN) fail("not assign");
        ILNode* add = IL_Op(P, 2);
        if (!add || IL_Kind(add) != IL_INT_ADD) fail("not int add");
        ILNode* c = nullptr;
        if (sameObject(IL_Op(add, 1), e->ref)) c = IL_Op(add, 2);
        else if (sameObject(IL_Op(add, 2), e->ref)) c = IL_Op(add, 1);
        else fail("not increment");
        if (!isConst(c)) fail("not constant");
        replaceOperand(c, SwplLil_MakeSmallImmediate(e->new_disp));
        return;
    }
    if (e->kind == 'U') {
        ILNode* P = parentThroughLink(e->ref);
        if (!P || (IL_Kind(P) != IL_LOAD && IL_Kind(P) != IL_STORE)) return;
        if (IL_Op(P, 1) != e->ref) fail("not base");
        replaceOperand(IL_Op(P, 2), SwplLil_MakeSmallImmediate(e->new_disp));
        return;
    }
    fail("unexpected base kind");
}

// Plans first, with cur as the latest update that can still be absorbed and sum as its gathered
// amount. Take +8, access at 0, +8, access at 4, +16. The second update gathers 16, the first
// becomes 0 and the access between them moves to 8. The third gathers 32, the second becomes 0 and
// its access moves to 20. One update of 32 remains. With +8 and then -8 the sum is 0 and both
// updates go.
void UpdateBaseInfo_Merge(UpdateBaseInfo* R)
{
    const int32_t n = BAG_Size(R->entries);
    auto at = [&](int32_t i) { return static_cast<BaseDispInfo*>(BAG_At(R->entries, i)); };
    BaseDispInfo* cur = nullptr;
    int32_t start = 0;
    int32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        BaseDispInfo* e = at(i);
        if (e->kind == 'I') {
            const int32_t s = cur ? (int32_t)((uint32_t)e->disp + (uint32_t)sum) : e->disp;
            const bool fits = BaseDispInfo_Fits(e, s);
            if (cur && fits) {
                cur->new_disp = 0;
                // sum is still the amount of the absorbed update here, and it is added to the
                // original disp. The entries between start and i are accesses, since a fitting
                // update moves start and a failing one clears cur. The unsigned addition wraps
                // instead of overflowing.
                for (int32_t k = start + 1; k < i; ++k) at(k)->new_disp = (int32_t)((uint32_t)at(k)->disp + (uint32_t)sum);
                e->new_disp = s;
            }
            if (fits) {
                cur = e;
                start = i;
                sum = s;
            } else {
                // The sum has no room in this update, so both updates stay, the earlier one with
                // what it has gathered so far. The next update starts afresh.
                cur = nullptr;
            }
        } else if (cur && !BaseDispInfo_Fits(e, (int32_t)((uint32_t)e->disp + (uint32_t)sum))) {
            // This access cannot take the pending amount, so the update before it must stay where
            // it is.
            cur = nullptr;
        }
    }
    // Applied only once the plan is final, because an update may gather a sum and later be
    // absorbed itself, like the second one in the example.
    for (int32_t i = 0; i < n; ++i) BaseDispInfo_Apply(at(i));
}

void UpdateBaseInfo_Dump(FILE* f, const UpdateBaseInfo* r)
{
    std::fprintf(f, ";    ");
    dumpObject(f, r->object);
    std::fprintf(f, ": <<\n");
    for (int32_t i = 0; i < BAG_Size(r->entries); ++i) {
        auto* e = static_cast<BaseDispInfo*>(BAG_At(r->entries, i));
        std::fprintf(f, ";    [%c]: disp=%d/ new_disp=%d/ len=%d\n", (char)e->kind, e->disp, e->new_disp, e->len);
    }
    std::fprintf(f, ";    >>\n");
}

void UpdateBaseInfo_Delete(UpdateBaseInfo* r)
{
    // The entries are reachable only through the bag, so they are freed before it.
    for (int32_t i = 0; i < BAG_Size(r->entries); ++i) SwplMem_Free(BAG_At(r->entries, i), "BaseDispInfoImplementation");
    BAG_Delete(r->entries);
    SwplMem_Free(r, "BaseInfoImplementation");
}

namespace {

/* The references of the block in statement order, each statement's in the
 * order of its tree: the block's statements are not registered with the
 * data flow yet when the block construction merges them. */
std::vector<ILNode*> referencesOf(BBlock* b, Object* o)
{
    std::vector<ILNode*> refs;
    for (ILNode* s : IL_Stmts(b))
        IL_VisitPreOrder(s, [&](ILNode* n) {
            if (SwplLil_IsVariableLeaf(n) && RP(n) && Get_Object_Of_Node(n) == o) refs.push_back(n);
        });
    return refs;
}

} // namespace

// A run starts at an update and goes on over further updates and accesses at constant
// displacements. Any other definition or use of the base needs its exact value at that point and
// ends the run.
void Swpl_MergeUpdatesOfObject(Object* o, BBlock* b)
{
    BAG* set = BAG_Create(20);
    UpdateBaseInfo* cur = nullptr;
    bool abandon = false;
    for (ILNode* r : referencesOf(b, o)) {
        const RefPoint* p = RP(r);
        if (RP_Type(p) != TRUE_REF) {
            // A single reference that is not TRUE_REF gives up the Object for this block,
            // including runs already collected; their records are still freed below.
            abandon = true;
            break;
        }
        int64_t v = 0;
        const int32_t k = RP_Kind(p);
        if (k == REF_DEFINE || k == REF_DEFINE_AND_USE) {
            if (Swpl_IsBaseIncrement(r, &v)) {
                UpdateBaseInfo* made = UpdateBaseInfo_AddIncrement(cur, r, v);
                if (made != cur) BAG_Add(set, made);
                cur = made;
            } else {
                cur = nullptr;
            }
        } else if (k == REF_USE) {
            if (Swpl_IsBaseIncrement(r, &v)) {
                /* the operand of an update */
            } else if (Swpl_IsBaseDisplacementUse(r, &v)) {
                // Accesses ahead of the first update of a run are not recorded, as no earlier
                // amount could move into them.
                if (cur) UpdateBaseInfo_AddUse(cur, r, v);
            } else {
                cur = nullptr;
            }
        }
    }
    if (!abandon) {
        for (int32_t i = 0; i < BAG_Size(set); ++i) UpdateBaseInfo_Merge(static_cast<UpdateBaseInfo*>(BAG_At(set, i)));
        if (opt_lopt_modulo_schedule_trace_merge_updates > 0) {
            FILE* f = Swpl_Dump();
            std::fprintf(f, "; Base Info Set/ BB%d/ ", b->Number);
            dumpObject(f, o);
            std::fprintf(f, ": <<\n");
            for (int32_t i = 0; i < BAG_Size(set); ++i) UpdateBaseInfo_Dump(f, static_cast<UpdateBaseInfo*>(BAG_At(set, i)));
            std::fprintf(f, "; >>\n");
        }
    }
    for (int32_t i = 0; i < BAG_Size(set); ++i) UpdateBaseInfo_Delete(static_cast<UpdateBaseInfo*>(BAG_At(set, i)));
    BAG_Delete(set);
}

void Swpl_MergeUpdates(BBlock* b)
{
    if (opt_lopt_modulo_schedule_trace_merge_updates > 100) {
        std::fprintf(Swpl_Dump(), "; Before Merge Updates:\n");
        LIL_DumpBBlock(Swpl_Dump(), b);
    }
    /* integer and pointer bases of optimizable Objects, in the order the
     * block first names them */
    std::vector<Object*> taken;
    // The bases are gathered before the first merge, since merging deletes statements and replaces
    // nodes that this walk visits.
    for (ILNode* s : IL_Stmts(b))
        IL_VisitPreOrder(s, [&](ILNode* n) {
            if (!SwplLil_IsVariableLeaf(n) || !RP(n)) return;
            Object* o = Get_Object_Of_Node(n);
            if (!o || o->AnalysisLevel == UNOPTIMIZABLE) return;
            for (Object* t : taken)
                if (t == o) return;
            // The type test is made per reference, so one reference with a code from 1 to 8 is
            // enough to take the Object.
            const int32_t code = MD_GetValueAttrCode(n);
            if (code >= 1 && code <= 8) taken.push_back(o);
        });
    for (Object* o : taken) {
        Swpl_MergeUpdatesOfObject(o, b);
        // Done for each base taken, whether or not a merge changed anything.
        RegisterObjectToReanalyze(o);
    }
}
