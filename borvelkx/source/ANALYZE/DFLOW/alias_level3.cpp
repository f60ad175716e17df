/*
 * Level 3 of the alias analysis: flow-sensitive points-to sets.  It starts
 * from the records and function-wide sets of level 2 and carries what each
 * tracked pointer holds along the blocks, statement by statement, so that an
 * assignment replaces what its pointer held before (a strong update).  Each
 * access through a pointer takes the targets its address has where it
 * stands; an access of which one reference was not evaluated, or whose
 * address is unknown there, keeps every level-0 alias.  A function beyond
 * the limits of assignments or pairs, or whose sets do not settle, is left
 * to level 2.
 */
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ANALYZE/DFLOW/alias_points_to.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "Option/kx_option.h"

using namespace points_to;

namespace {

/* What each tracked pointer holds at one point, by record. */
struct PointerState {
    bool unknown = false;
    std::vector<Object*> targets;
};
using State = std::vector<PointerState>;

struct FlowLevel {
    /* the state slot of each record, -1 for a record that never holds an
     * address in the function or whose value is not followed (its
     * function-wide set stands for it everywhere) */
    std::vector<int32_t> slot_of;
    int32_t slots = 0;
    std::vector<State> out; /* by block, in chain order */
    std::vector<char> has_out;
    AccessTargets targets;
    std::vector<char> opaque_access; /* by ObjectNo */
    std::vector<const ILNode*> seen; /* references evaluated */
};

FlowLevel* flow;

void report(int32_t level, const char* text)
{
    FILE* f = Dflow_AliasDumpFile();
    if (f && opt_dflow_alias_dump >= level)
        Back_PrintSjis(f, "Report: %s\n", text);
}

bool join(State& into, const State& from)
{
    bool changed = false;
    for (size_t i = 0; i < into.size() && i < from.size(); ++i) {
        if (from[i].unknown && !into[i].unknown) {
            into[i].unknown = true;
            changed = true;
        }
        for (Object* t : from[i].targets)
            changed = insert_sorted(into[i].targets, t) || changed;
    }
    return changed;
}

bool same_state(const State& a, const State& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].unknown != b[i].unknown || a[i].targets != b[i].targets)
            return false;
    return true;
}

int64_t pairs_of(const State& st)
{
    int64_t n = 0;
    for (const PointerState& p : st)
        n += (int64_t)p.targets.size() + (p.unknown ? 1 : 0);
    return n;
}

/* The value of an expression at a point; false when unknown. */
bool resolve_at(const Value& v, const State& st, std::vector<Object*>& out)
{
    if (v.unknown)
        return false;
    for (Object* t : v.targets)
        insert_sorted(out, t);
    for (Object* p : v.pointers) {
        const PointerRecord* r = record_of(p);
        if (!r || r->opaque)
            return false;
        const int32_t slot = flow->slot_of[(size_t)(r - cur->records.data())];
        if (slot < 0) {
            if (is_unknown(*r))
                return false;
            for (Object* t : r->point_to)
                insert_sorted(out, t);
            continue;
        }
        const PointerState& ps = st[(size_t)slot];
        if (ps.unknown)
            return false;
        for (Object* t : ps.targets)
            insert_sorted(out, t);
    }
    return true;
}

/* The slot a statement's assignment changes, or -1. */
int32_t slot_assigned(const ILNode* assign)
{
    const ILNode* lhs = IL_Op(assign, 1);
    if (!lhs || !Dflow_IsRefNode(lhs) || !RP(lhs))
        return -1;
    const PointerRecord* r = record_of(RP(lhs)->Object);
    if (!r || r->opaque)
        return -1;
    return flow->slot_of[(size_t)(r - cur->records.data())];
}

std::vector<ILNode*>* walk_nodes;
void collect_node(ILNode* n) { walk_nodes->push_back(n); }

Object* access_object(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_INDIRECT:
    case IL_SUBSCRIPT_INDEX:
    case IL_SCALE_INDEX:
    case IL_BYTE_INDEX: break;
    default: return nullptr;
    }
    const ILNode* ref = IL_Op(n, 3);
    if (!ref || !Dflow_IsRefNode(ref) || !RP(ref) || IL_Parent(ref) != n)
        return nullptr;
    Object* o = RP(ref)->Object;
    return o && reached_through_pointer(o) ? o : nullptr;
}

/* One statement: its accesses through pointers take their targets before
 * and after its assignments (an assignment inside the statement may come
 * first); each assignment of a tracked pointer replaces what it holds. */
void process_statement(ILNode* stmt, State& st)
{
    std::vector<ILNode*> nodes;
    walk_nodes = &nodes;
    IL_WalkTreePreOrder(stmt, collect_node);
    walk_nodes = nullptr;
    /* an assignment inside the statement only adds to what its pointer may
     * hold; the statement's own assignment replaces it */
    std::vector<ILNode*> assignments;
    for (ILNode* n : nodes)
        if (IL_Kind(n) == IL_ASSIGN && n != stmt && slot_assigned(n) >= 0)
            assignments.push_back(n);
    if (IL_Kind(stmt) == IL_ASSIGN && slot_assigned(stmt) >= 0)
        assignments.push_back(stmt);
    const State before = assignments.empty() ? State() : st;
    for (ILNode* n : assignments) {
        State seen = before;
        join(seen, st);
        Value v;
        value_of(IL_Op(n, 2), v);
        PointerState next;
        next.unknown = !resolve_at(v, seen, next.targets);
        if (next.unknown)
            next.targets.clear();
        PointerState& held = st[(size_t)slot_assigned(n)];
        if (n == stmt) {
            held = next;
        } else {
            held.unknown = held.unknown || next.unknown;
            for (Object* t : next.targets)
                insert_sorted(held.targets, t);
        }
    }
    for (ILNode* n : nodes) {
        Object* d = access_object(n);
        if (!d || d->ObjectNo < 0 || (size_t)d->ObjectNo >= flow->targets.size())
            continue;
        flow->seen.push_back(IL_Op(n, 3));
        Value v;
        address_of(n, v);
        std::vector<Object*> t;
        if ((!assignments.empty() && !resolve_at(v, before, t)) || !resolve_at(v, st, t) || t.empty()) {
            flow->opaque_access[(size_t)d->ObjectNo] = 1;
            continue;
        }
        for (Object* x : t)
            insert_sorted(flow->targets[(size_t)d->ObjectNo], x);
    }
}

/* The passes over the blocks in chain order; false when the limits are
 * passed or the sets have not settled after ten passes. */
bool iterate(FunctionRecord* f)
{
    std::vector<BBlock*> blocks;
    for (BBlock* b = f->FirstBBlock; b; b = b->Sequence)
        blocks.push_back(b);
    std::vector<int32_t> index_of_block;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const int32_t n = blocks[i]->Number;
        if (n >= 0) {
            if ((size_t)n >= index_of_block.size())
                index_of_block.resize((size_t)n + 1, -1);
            index_of_block[(size_t)n] = (int32_t)i;
        }
    }
    flow->out.assign(blocks.size(), State((size_t)flow->slots));
    flow->has_out.assign(blocks.size(), 0);
    for (int32_t pass = 1; pass <= 10; ++pass) {
        cur->passes = pass;
        char text[64];
        std::snprintf(text, sizeof text, "反復解析 iteration %d 回目", (int)pass);
        report(2, text);
        flow->seen.clear();
        bool changed = false;
        for (size_t i = 0; i < blocks.size(); ++i) {
            BBlock* b = blocks[i];
            State st((size_t)flow->slots);
            for (BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
                const BBlock* p = e->BBlock_;
                const int32_t k = p && p->Number >= 0 && (size_t)p->Number < index_of_block.size()
                                      ? index_of_block[(size_t)p->Number]
                                      : -1;
                if (k >= 0 && blocks[(size_t)k] == p && flow->has_out[(size_t)k])
                    join(st, flow->out[(size_t)k]);
            }
            if (pairs_of(st) > opt_dflow_max_pointer_assignment) {
                report(1, "too many ptr: ポインタ指示関係の数が多いためフロー依存解析を中止する");
                return false;
            }
            if (b->Stmt)
                for (ILNode* h = IL_ListFirst(b->Stmt); h; h = IL_NextElement(h))
                    if (IL_Op(h, 1))
                        process_statement(IL_Op(h, 1), st);
            if (!flow->has_out[i] || !same_state(flow->out[i], st)) {
                flow->out[i] = st;
                flow->has_out[i] = 1;
                changed = true;
            }
        }
        if (!changed)
            return true;
    }
    return false;
}

/* The targets of the accesses whose every reference was evaluated. */
AccessTargets flow_access_targets(void)
{
    std::sort(flow->seen.begin(), flow->seen.end());
    AccessTargets out((size_t)Dflow_NumOfObjects + 1);
    for (Object* d = Dflow_FirstObject(); d; d = d->Next) {
        if (d->Kind == OBJ_DUMMY || !reached_through_pointer(d) || d->ObjectNo < 0 ||
            (size_t)d->ObjectNo >= flow->targets.size() || flow->opaque_access[(size_t)d->ObjectNo])
            continue;
        bool all = d->DanglingRefPoints != nullptr;
        for (ILNode* n = d->DanglingRefPoints; n && all; n = RP(n)->NextRef)
            if (!RP(n)->TrueRefPoint)
                all = std::binary_search(flow->seen.begin(), flow->seen.end(), n);
        if (all)
            out[(size_t)d->ObjectNo] = flow->targets[(size_t)d->ObjectNo];
    }
    return out;
}

const ILNode* node_object_holder(const ILNode* n)
{
    if (!n)
        return nullptr;
    if (Dflow_IsRefNode(n))
        return n;
    if (IL_Shape(n) == IL_SHAPE_TERNARY && IL_Op(n, 3) && Dflow_IsRefNode(IL_Op(n, 3)))
        return IL_Op(n, 3);
    return nullptr;
}

int64_t chain_length(const ILNode* n)
{
    const ILNode* ref = node_object_holder(n);
    const Object* o = ref && RP(ref) ? outermost(RP(ref)->Object) : nullptr;
    int64_t k = 0;
    for (; o; o = o->SameStructChain)
        ++k;
    return k;
}

} // namespace

/* The weighted number of assignments that level 3 would follow: a pointer
 * assignment counts 1, a structure assignment 1 and the larger number of
 * Objects of its two sides. */
int64_t al3_CountAssignments(FunctionRecord* f, int64_t* pointer_assignments, int64_t* struct_assignments)
{
    int64_t pointers = 0, structs = 0, n = 0;
    for (BBlock* b = f ? f->FirstBBlock : nullptr; b; b = b->Sequence)
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h)) {
            const ILNode* s = IL_Op(h, 1);
            if (!s)
                continue;
            if (IL_Kind(s) == IL_ASSIGN && IL_Op(s, 1) && ((IL_Header(IL_Op(s, 1)) >> 19) & 1)) {
                ++pointers;
                ++n;
            } else if (IL_Kind(s) == IL_STR_ASSIGN) {
                ++structs;
                n += 1 + std::max(chain_length(IL_Op(s, 1)), chain_length(IL_Op(s, 2)));
            }
        }
    if (pointer_assignments)
        *pointer_assignments = pointers;
    if (struct_assignments)
        *struct_assignments = structs;
    return n;
}

/* Level 3: the points-to sets of the tracked pointers at each statement,
 * carried along the blocks; each access takes the targets its address has
 * where it stands.  0 when the function is beyond the limits (the caller
 * runs level 2 instead); the aliases of level 0 are then untouched. */
int32_t al3_Analyze(FunctionRecord* f)
{
    int64_t pointers = 0, structs = 0;
    const int64_t n = al3_CountAssignments(f, &pointers, &structs);
    char text[128];
    std::snprintf(text, sizeof text, "#pointer assign: %lld #struct assign: %lld #ptr: %lld", (long long)pointers,
                  (long long)structs, (long long)n);
    report(1, text);
    if (!f || n > opt_dflow_max_pointer_assignment)
        return 0;
    if (pointers + structs > opt_dflow_max_pointer_assignment) {
        report(1, "too many assignment: ポインタ代入文の数が多いためフロー依存解析を中止する");
        return 0;
    }
    Level state;
    state.level = 3;
    cur = &state;
    collect_pointer_modifications();
    compute_points_to();
    FlowLevel fl;
    fl.slot_of.assign(state.records.size(), -1);
    for (size_t i = 0; i < state.records.size(); ++i) {
        const PointerRecord& r = state.records[i];
        if (!r.opaque && (Obj_Is(r.pointer, OF_IsPointer) || !r.point_to.empty()))
            fl.slot_of[i] = fl.slots++;
    }
    fl.targets.assign((size_t)Dflow_NumOfObjects + 1, {});
    fl.opaque_access.assign((size_t)Dflow_NumOfObjects + 1, 0);
    flow = &fl;
    const bool done = iterate(f);
    if (done)
        narrow_aliases(flow_access_targets());
    FILE* dump = Dflow_AliasDumpFile();
    if (done && dump && opt_dflow_alias_dump > 1)
        dump_generated_aliases(dump);
    flow = nullptr;
    cur = nullptr;
    return done ? 1 : 0;
}

