/*
 * Common load-constant.  A loop's preheader (or a block that dominates it
 * inside the enclosing loop) may load one floating constant into several
 * temporaries, each of which would hold a register across the whole loop.
 * For every loop the first temporary of each constant is kept, the uses of
 * the others read it and their loads go.  Temporaries are grouped by how the
 * loop uses them: all uses as the first element of a PAIR, all as a later
 * element, or anything else; PAIR users are unified only with a temporary
 * whose PAIR partner is the same, since the pair names one register pair.
 * The phase keeps the data-flow dependences up to date as it moves uses.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MEM/mem_mgr.h"

#define RA_LOAD_CONST_SOURCE "KXLOPT/ALLOC/common_base"

namespace {

MemSection* constMem;

struct ConstTempEntry {
    ILNode* temp;
    int32_t partner_kind; /* 0 not computed, 1 a constant group, 2 one variable, 3 mixed */
    const void* partner;
    uint32_t done : 1;
    ConstTempEntry* next;
};

struct ConstGroup {
    const Csym* constant;
    ConstTempEntry* lists[3]; /* A: first PAIR element; B: a later element; C: the rest */
    ConstGroup* next;
};

ConstGroup* RA_ConstGroups;

[[noreturn]] void const_error(int line, const char* text) { LogicalError(RA_LOAD_CONST_SOURCE, line, 1, text, nullptr); }

template <class T> T* new_record(void) { return static_cast<T*>(AllocSectionMemZero(constMem, sizeof(T))); }

const Csym* csym_of(const ILNode* n) { return IL_WordPtr<Csym>(n, LIL_WORD_CONST_CSYM); }

bool is_floating(const ILNode* n)
{
    const int32_t a = lilGetNodeAttr(n);
    return a == ATTR_FLOAT_4 || a == ATTR_FLOAT_8 || a == ATTR_FLOAT_16;
}

/* The true uses that the definition t flows into. */
std::vector<ILNode*> true_uses_of(const ILNode* t)
{
    std::vector<ILNode*> uses;
    for (Dependence* d = RP(t)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE && d->OppositeSide && Dflow_IsRefNode(d->OppositeSide) &&
            RP_Type(RP(d->OppositeSide)) == TRUE_REF)
            uses.push_back(d->OppositeSide);
    return uses;
}

/* The PAIR that holds u as an element, or null. */
ILNode* pair_of(const ILNode* u)
{
    const ILNode* link = IL_Parent(u);
    if (!IL_IsLink(link))
        return nullptr;
    ILNode* list = IL_LinkList(link);
    return list && IL_Kind(list) == IL_PAIR ? list : nullptr;
}

void check_not_dummy(const ILNode* t)
{
    const Object* o = Get_Object_Of_Node(t);
    if (!o || o->Kind == OBJ_DUMMY)
        const_error(__LINE__, "a dummy variable has no dependence");
}

void classify_const_temp_uses(ConstGroup* g, ILNode* t)
{
    check_not_dummy(t);
    const std::vector<ILNode*> uses = true_uses_of(t);
    if (uses.empty())
        return;
    int32_t firsts = 0;
    int32_t list = -1;
    for (ILNode* u : uses) {
        ILNode* pair = pair_of(u);
        if (!pair) {
            list = 2;
            break;
        }
        if (IL_ListFirst(pair) == u)
            ++firsts;
    }
    if (list < 0)
        list = firsts == (int32_t)uses.size() ? 0 : firsts == 0 ? 1 : 2;
    auto* e = new_record<ConstTempEntry>();
    e->temp = t;
    ConstTempEntry** link = &g->lists[list];
    while (*link)
        link = &(*link)->next;
    *link = e;
}

ConstGroup* group_of_constant(ConstGroup** groups, const Csym* c)
{
    ConstGroup** link = groups;
    for (; *link; link = &(*link)->next)
        if ((*link)->constant == c)
            return *link;
    *link = new_record<ConstGroup>();
    (*link)->constant = c;
    return *link;
}

void collect_in_tree(ILNode* n, ConstGroup** groups)
{
    if (!n)
        return;
    if (IL_Shape(n) == IL_SHAPE_LEAF) {
        if (IL_Kind(n) != IL_LIL_CONST || !is_floating(n))
            return;
        ILNode* load = IL_ParentThroughLinks(n);
        if (!load || IL_Kind(load) != IL_LOAD_CONSTANT)
            return;
        ILNode* assign = IL_Parent(load);
        if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN)
            return;
        ILNode* t = IL_Op(assign, 1);
        if (!t || IL_Kind(t) != IL_LIL_OPT_TEMP)
            return;
        BBlock* b = IL_GetBBlockOfNode(assign);
        Loop* loop = b && b->Ext ? Cflow_Ext(b)->BelongingLoop : nullptr;
        if (!loop || !Is_Unique_Def_Of_Object_In_Loop(t, loop))
            return;
        classify_const_temp_uses(group_of_constant(groups, csym_of(n)), t);
        return;
    }
    IL_ForEachChild(n, [&](ILNode* c) { collect_in_tree(c, groups); });
}

ConstGroup* collect_const_temps(BBlock* b)
{
    ConstGroup* groups = nullptr;
    if (!b->Stmt)
        return nullptr;
    for (ILNode* h : IL_Stmts(b)) collect_in_tree(IL_Op(h, 1), &groups);
    /* a group whose temporaries all went unused gives nothing to unify */
    ConstGroup** link = &groups;
    while (*link) {
        if (!(*link)->lists[0] && !(*link)->lists[1] && !(*link)->lists[2])
            *link = (*link)->next;
        else
            link = &(*link)->next;
    }
    return groups;
}

/* The group whose temporaries include the Object of partner, or null. */
const ConstGroup* const_group_of_partner(const ILNode* partner)
{
    const Object* o = Dflow_IsRefNode(partner) ? Get_Object_Of_Node(partner) : nullptr;
    if (!o)
        return nullptr;
    for (const ConstGroup* g = RA_ConstGroups; g; g = g->next)
        for (const ConstTempEntry* l : g->lists)
            for (const ConstTempEntry* e = l; e; e = e->next)
                if (Get_Object_Of_Node(e->temp) == o)
                    return g;
    return nullptr;
}

void compute_const_temp_partner(ConstTempEntry* e)
{
    bool first = true;
    for (ILNode* u : true_uses_of(e->temp)) {
        ILNode* pair = pair_of(u);
        ILNode* partner = nullptr;
        if (pair) {
            for (ILNode* x = IL_ListFirst(pair); x; x = IL_NextElement(x))
                if (x != u)
                    partner = x;
        }
        int32_t kind = 3;
        const void* value = nullptr;
        if (const ConstGroup* g = partner ? const_group_of_partner(partner) : nullptr) {
            kind = 1;
            value = g->constant;
        } else if (partner && (IL_Kind(partner) == IL_LIL_OPT_TEMP || IL_Kind(partner) == IL_LIL_OPT_ID)) {
            kind = 2;
            value = Get_Object_Of_Node(partner);
        }
        if (first) {
            e->partner_kind = kind;
            e->partner = value;
            first = false;
        } else if (kind != e->partner_kind || value != e->partner) {
            e->partner_kind = 3;
            e->partner = nullptr;
        }
    }
}

void merge_into(const ConstTempEntry* r, ConstTempEntry* e)
{
    check_not_dummy(e->temp);
    bool all_moved = true;
    Object* ro = Get_Object_Of_Node(r->temp);
    for (ILNode* u : true_uses_of(e->temp)) {
        if (RP_Is(RP(u), RF_HasDependenceFromOutside)) {
            all_moved = false;
            continue;
        }
        Delete_Dependence(e->temp, u, FLOW_DEPENDENCE);
        ILNode* copy = Make_Ref_Node_Of_Object(ro, REF_USE);
        /* the register of a reference node is in its RefPoint (a LIL_TEMP's
         * register words lie past the end of a reference node) */
        int32_t code = 0, part = 0;
        if (lilRegOfLeaf(u, &code, &part))
            lilSetRegOfLeaf(copy, code, part);
        IL_MoveOperandsAndReplace(u, copy);
        Register_RefPoints_Of_Tree(copy);
        Add_Dependence(r->temp, copy, FLOW_DEPENDENCE);
    }
    if (all_moved && !RP_Is(RP(e->temp), RF_HasDependenceToOutside))
        BBlock_DeleteStmt(IL_Parent(e->temp), 1);
}

void unify_const_temp_list(ConstTempEntry* list)
{
    ConstTempEntry* r = nullptr;
    for (ConstTempEntry* e = list; e; e = e->next) {
        if (e->done)
            continue;
        if (!r || e->partner_kind != r->partner_kind || e->partner != r->partner) {
            r = e;
            e->done = 1;
            for (ConstTempEntry* x = e->next; x; x = x->next) {
                if (x->done || x->partner_kind == 3 || x->partner_kind != r->partner_kind || x->partner != r->partner)
                    continue;
                merge_into(r, x);
                x->done = 1;
            }
        }
    }
}

void unify_const_temp_groups(ConstGroup* groups)
{
    RA_ConstGroups = groups;
    for (ConstGroup* g = groups; g; g = g->next)
        for (int k = 0; k < 2; ++k)
            for (ConstTempEntry* e = g->lists[k]; e; e = e->next)
                compute_const_temp_partner(e);
    for (ConstGroup* g = groups; g; g = g->next)
        for (ConstTempEntry* l : g->lists)
            if (l && l->next)
                unify_const_temp_list(l);
    RA_ConstGroups = nullptr;
}

int32_t innermost_loop_number(const BBlock* b)
{
    const Loop* l = b && b->Ext ? Cflow_Ext(b)->BelongingLoop : nullptr;
    return l ? l->LoopNumber : -1;
}

void unify_const_temps_in_loops(Loop* first)
{
    for (Loop* l = first; l; l = l->NextLoop) {
        BBlock* pre = CflowIsDummyLoop(l) ? nullptr : CflowLoopPreheader(l);
        if (pre) {
            ConstGroup* groups = collect_const_temps(pre);
            const int32_t loop_no = innermost_loop_number(pre);
            for (BBlock* b = pre; !groups && b->Ext;) {
                b = Cflow_Ext(b)->ImmdForwardDominator;
                if (!b || innermost_loop_number(b) != loop_no)
                    break;
                groups = collect_const_temps(b);
            }
            if (groups)
                unify_const_temp_groups(groups);
        }
        FlushMemSection(constMem);
        if (l->FirstChildLoop)
            unify_const_temps_in_loops(l->FirstChildLoop);
    }
}

} /* namespace */

void CommonLoadconstant(void)
{
    if (!current_scope || !current_scope->RootLoop)
        return;
    CreateMemSection(&constMem, "&constMem");
    unify_const_temps_in_loops(current_scope->RootLoop);
    DeleteMemSection(constMem);
    constMem = nullptr;
}
