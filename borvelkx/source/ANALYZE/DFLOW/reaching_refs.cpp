/*
 * Reaching references and dependence chains of the current scope.  The bit
 * positions are RefBlocks, numbered per run (definitions or uses of the chosen
 * Objects); per block the run keeps GEN, KILL (as ranges of the bits that do
 * not survive the block), RIN and ROUT, and solves the classic forward problem
 * (definitions reaching a block) or its backward mirror (uses reachable from a
 * block) by passes in depth-first order until nothing changes.  A scope entry
 * receives nothing from outside the scope.  Runs with many RefBlocks work in
 * windows of whole Objects, of at most dflow,vector_length bits unless one
 * Object alone has more, each solved on its own.
 *
 * The solution becomes flow, anti and output Dependences between RefPoints:
 * across blocks from the references exposed at the exit of each reaching
 * RefBlock to the references of the target block up to its first kill, and
 * inside each block by a walk with a list of live references.
 *
 * The same backward solution, with Object numbers as bit positions, finds the
 * local variables that some path from a scope entry reads before it stores
 * into them.  Each MIL scope records those and the Objects it references at
 * all; at the end of the function a variable is reported (message 11) when one
 * scope reads it before defining it and no other scope references it, so a
 * variable assigned in one scope and read in the next is not reported.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/DFLOW/phg.h"
#include "ANALYZE/DFLOW/sparse_flow.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"
#include "cmn/message.h"

int32_t Dflow_ReachingRefsPasses;

namespace {

MemSection* work_section;

struct Run {
    bool use_mode = false;
    bool flow = false;
    int32_t width = 0, start = 0, length = 0, count = 0;
    int32_t packed = 0;      /* the bits that Objects are packed into per window */
    size_t next_object = 0;  /* the first Object of the next window */
    bool omitted = false;
    bool keep_all = false;  /* a trace shows every block */
    size_t first_object = 0; /* of the current window, in numbering order */
    SparseFlow sets;
    std::vector<RefBlock*> window;
    std::vector<ILNode*> reaching; /* the work list of the links across blocks */
};

/* Visits the bits of s from lo to hi that are set, in increasing order, a
 * word at a time and only at the words listed in at (ascending; the others
 * are zero): an Object's range of a set is as long as its definitions, and
 * testing every bit of it, or every word of a set of few bits far apart, at
 * every RefBlock would cost RefBlocks times definitions of each Object. */
template <class Visit> void for_each_bit_at(const BitSet* s, const std::vector<uint32_t>& at, uint32_t lo, uint32_t hi,
                                            Visit visit)
{
    if (lo > hi)
        return;
    const uint32_t* words = s + 1;
    for (auto w = std::lower_bound(at.begin(), at.end(), lo / 32); w != at.end() && *w <= hi / 32; ++w) {
        uint32_t bits = words[*w];
        if (*w == lo / 32)
            bits &= 0xFFFFFFFFu << (lo % 32);
        if (*w == hi / 32)
            bits &= 0xFFFFFFFFu >> (31 - hi % 32);
        while (bits) {
            visit(*w * 32 + (uint32_t)__builtin_ctz(bits));
            bits &= bits - 1;
        }
    }
}

/* The same over the input set of a kept block (RIN). */
template <class Visit> void for_each_bit_of_in(const BlockSets& s, uint32_t lo, uint32_t hi, Visit visit)
{
    for_each_bit_at(s.RIN, s.rin_at, lo, hi, visit);
}

bool numbered(const RefBlock* rb, bool use_mode)
{
    switch (RB_Kind(rb)) {
    case DEF_ONLY: return !use_mode;
    case USE_ONLY: return use_mode;
    case DEF_THEN_USE:
    case USE_THEN_DEF: return true;
    case DUMMY_ONLY:
    case DUMMY_REFBLOCK:
    case NO_REAL_REF: return false;
    default: DFLOW_ERROR("参照ブロックの種類が変");
    }
}

bool in_set(const BitSet* s, const Object* o)
{
    return (uint32_t)o->ObjectNo < BitSet_Size(s) && BitSet_Contains(s, (uint32_t)o->ObjectNo);
}

/* The Objects of the set in the order of the object chain.  The chain holds
 * every temporary of the function and a set of one scope few of them, and a
 * set is asked for at every re-analysis: its members are found by number and
 * put in chain order by their keys.  A member the number table does not know
 * sends the search along the chain, which stops once every member is found. */
std::vector<Object*> objects_of(const BitSet* s, bool every_member = false)
{
    std::vector<Object*> v;
    uint32_t left = 0;
    for (uint32_t w = 0; w < BitSet_WordCount(s); ++w)
        left += (uint32_t)__builtin_popcount(s[1 + w]);
    if (Dflow_ObjectHash) {
        for (uint32_t w = 0; w < BitSet_WordCount(s); ++w)
            for (uint32_t bits = s[1 + w]; bits; bits &= bits - 1) {
                const uint32_t no = w * 32 + (uint32_t)__builtin_ctz(bits);
                if (Object* o = Get_Object_By_Number((int32_t)no); o && in_set(s, o))
                    v.push_back(o);
            }
        if (v.size() == left) {
            std::sort(v.begin(), v.end(), [](const Object* a, const Object* b) { return a->ChainKey < b->ChainKey; });
            return v;
        }
        v.clear();
    }
    for (Object* o = Dflow_FirstObject(); o && left > 0; o = o->Next)
        if (in_set(s, o)) {
            v.push_back(o);
            --left;
        }
    /* the chains would leave a member out, and its old chains would stand */
    if (every_member && left > 0)
        DFLOW_ERROR("変数情報テーブルがハッシュ表にない");
    return v;
}

int32_t number_refblocks(const std::vector<Object*>& objects, bool use_mode)
{
    int32_t count = 0;
    for (Object* o : objects) {
        o->FirstRefBlockNo = o->LastRefBlockNo = -1;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (numbered(rb, use_mode)) {
                rb->RefNo = count++;
                if (o->FirstRefBlockNo < 0)
                    o->FirstRefBlockNo = rb->RefNo;
                o->LastRefBlockNo = rb->RefNo;
            } else {
                rb->RefNo = -1;
            }
        }
    }
    return count;
}

bool in_scope(const BBlock* b) { return b && b->Ext && b->Ext->BelongingScope == current_scope && b->Ext->DFN_No > 0; }

void allocate(Run& run, int32_t width, bool backward)
{
    if (!work_section)
        CreateMemSection(&work_section, "&memsection_For_ReachingRefs");
    run.width = width;
    run.first_object = 0;
    run.sets.build(backward, (uint32_t)width, work_section);
    run.window.assign((size_t)width, nullptr);
}

/* Windows hold whole Objects.  An Object cut by windows keeps every block of
 * its references in each window it spans, so a register referenced in every
 * case of a switch would cost its RefBlocks times its windows at each
 * re-analysis.  Objects are packed into windows of up to `packed` bits; one
 * wider than that is solved alone, in a window of its own width (its sets
 * hold only the words where its bits are).  An Object's solution does not
 * depend on the Objects it shares a window with. */
void allocate_windows(Run& run, const std::vector<Object*>& objects, int32_t vl, bool backward)
{
    run.packed = run.count < vl ? run.count : vl;
    int32_t widest = run.packed;
    for (const Object* o : objects)
        if (o->FirstRefBlockNo >= 0 && o->LastRefBlockNo - o->FirstRefBlockNo + 1 > widest)
            widest = o->LastRefBlockNo - o->FirstRefBlockNo + 1;
    allocate(run, widest, backward);
    run.next_object = 0;
}

/* The length of the window that starts at run.start, the next Object's
 * first bit (the Objects are numbered consecutively in their order). */
int32_t window_length(Run& run, const std::vector<Object*>& objects)
{
    int32_t length = 0;
    for (size_t& i = run.next_object; i < objects.size(); ++i) {
        const Object* o = objects[i];
        if (o->FirstRefBlockNo < 0)
            continue;
        if (o->FirstRefBlockNo != run.start + length)
            DFLOW_ERROR("参照ブロックの番号が連続していない");
        const int32_t span = o->LastRefBlockNo - o->FirstRefBlockNo + 1;
        if (length > 0 && length + span > run.packed)
            break;
        length += span;
    }
    return length;
}

BlockSets& sets_of(Run& run, const BBlock* b)
{
    BlockSets* s = run.sets.find(b);
    if (!s)
        DFLOW_ERROR("解析の窓にない基本ブロック");
    return *s;
}

/* The Objects numbered in the current window: those are consecutive in
 * numbering order, so each window starts where the last one left off. */
std::pair<size_t, size_t> window_objects(Run& run, const std::vector<Object*>& objects)
{
    const int32_t end = run.start + run.length - 1;
    size_t& first = run.first_object;
    while (first < objects.size() && (objects[first]->FirstRefBlockNo < 0 || objects[first]->LastRefBlockNo < run.start))
        ++first;
    size_t past = first;
    while (past < objects.size() && (objects[past]->FirstRefBlockNo < 0 || objects[past]->FirstRefBlockNo <= end))
        ++past;
    return {first, past};
}

/* GEN and KILL of the window's Objects, kept only at the blocks that hold
 * their references and the blocks that are asked about (asked). */
void local_sets(Run& run, const std::vector<Object*>& objects, BBlockListNode* asked = nullptr)
{
    const auto [first, past] = window_objects(run, objects);
    run.sets.begin();
    if (run.keep_all)
        run.sets.keep_all();
    for (size_t i = first; i < past; ++i)
        for (RefBlock* rb = objects[i]->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            run.sets.keep(rb->BBlock);
    for (BBlockListNode* c = asked; c; c = c->next)
        run.sets.keep(c->block);
    run.sets.close();
    const int32_t end = run.start + run.length - 1;
    for (size_t i = first; i < past; ++i) {
        Object* o = objects[i];
        if (o->FirstRefBlockNo < 0 || o->LastRefBlockNo < run.start || o->FirstRefBlockNo > end)
            continue;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (!in_scope(rb->BBlock))
                continue;
            BlockSets& s = sets_of(run, rb->BBlock);
            if (rb->RefNo >= run.start && rb->RefNo <= end) {
                run.window[(size_t)(rb->RefNo - run.start)] = rb;
                SparseFlow::gen(s, (uint32_t)(rb->RefNo - run.start));
            }
            if (RB_Is(rb, RBF_KillOtherRefs)) {
                const int32_t lo = o->FirstRefBlockNo > run.start ? o->FirstRefBlockNo : run.start;
                const int32_t hi = o->LastRefBlockNo < end ? o->LastRefBlockNo : end;
                if (lo > hi)
                    DFLOW_ERROR("error");
                SparseFlow::kill(s, (uint32_t)(lo - run.start), (uint32_t)(hi - run.start));
            }
        }
    }
}

void solve(Run& run) { Dflow_ReachingRefsPasses = run.sets.solve(); }

bool is_alias_like(const RefPoint* r)
{
    return (RP_Type(r) == ALIAS_REF || RP_Type(r) == DUMMY_REF) && !RP_Is(r, RF_IsImplicitRef);
}

bool certain(ILNode* a, ILNode* b)
{
    const RefPoint* ra = RP(a);
    const RefPoint* rb = RP(b);
    const int32_t ta = RP_Type(ra), tb = RP_Type(rb);
    if (ta == TRUE_REF && tb == TRUE_REF)
        return true;
    if (ra->Object->Kind == OBJ_SCALAR && rb->Object->Kind == OBJ_SCALAR &&
        ((ta == ALIAS_REF && tb == TRUE_REF) || (ta == TRUE_REF && tb == ALIAS_REF))) {
        const Object* oa = ta == ALIAS_REF ? RP(ra->TrueRefPoint)->Object : ra->Object;
        const Object* ob = tb == ALIAS_REF ? RP(rb->TrueRefPoint)->Object : rb->Object;
        const AliasEntry* e = Find_Alias_Entry(oa, ob);
        return e && (e->AliasFlags & ALIAS_MUST);
    }
    if (ta == PARTIAL_REF && tb == PARTIAL_REF && ra->Object == rb->Object && ra->Object->Kind == OBJ_SCALAR)
        return Obj_Is(ra->Object, OF_IsOnStack) || Obj_Is(ra->Object, OF_IsOnGbr);
    return false;
}

void add_dependence(ILNode* from, ILNode* to, int32_t kind)
{
    if (opt_dflow_no_alias_dep && is_alias_like(RP(to)) && is_alias_like(RP(from)))
        return;
    if (Dflow_IsSideEffectRef(from) || Dflow_IsSideEffectRef(to))
        DFLOW_ERROR("ダミー変数に依存チェインを張ろうとした");
    Dependence* d = Add_Dependence(from, to, kind);
    if (!d)
        return;
    const bool c = certain(from, to);
    for (Dependence* x : {d, d->Rvs}) {
        x->DependFlagWord |= DF_IsSetByDflow;
        if (c)
            x->DependFlagWord |= DF_IsCertain;
        else
            x->DependFlagWord &= ~DF_IsCertain;
    }
}

/* The references of a RefBlock exposed at its exit, in statement order. */
void exposed_at_exit(const RefBlock* rb, bool use_mode, std::vector<ILNode*>& out)
{
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        DFLOW_ERROR("参照テーブルは省略されている");
    const size_t at = out.size();
    for (ILNode* n = rb->LastRefPoint; n; n = RP(n)->PrevRef) {
        const RefPoint* r = RP(n);
        const int32_t k = RP_Kind(r);
        if (k < REF_DEFINE || k > REF_ADDRESS)
            DFLOW_ERROR("参照テーブルの種類が変");
        if (use_mode) {
            if (RP_IsDef(r) && RP_IsKilling(r))
                break;
            if (RP_IsUse(r))
                out.push_back(n);
        } else if (RP_IsDef(r)) {
            out.push_back(n);
            if (RP_IsKilling(r))
                break;
        }
    }
    std::reverse(out.begin() + (long)at, out.end());
}

/* Walks the target's references with the reaching list L. */
void link_target(Run& run, const RefBlock* target, std::vector<ILNode*>& L, int32_t kind)
{
    for (ILNode* n = target->FirstRefPoint; n && !L.empty(); n = RP(n)->NextRef) {
        RefPoint* r = RP(n);
        switch (RP_Kind(r)) {
        case REF_DEFINE:
        case REF_DEFINE_AND_USE: {
            if (!run.flow || RP_Kind(r) == REF_DEFINE_AND_USE) {
                for (ILNode* m : L)
                    add_dependence(m, n, kind);
                if (run.omitted)
                    r->RefFlagWord |= RF_PartOfDependenceIsOmitted;
            }
            if (RP_IsKilling(r))
                return;
            if (!run.use_mode)
                for (size_t i = 0; i < L.size(); ++i)
                    if (L[i] == n) {
                        L.erase(L.begin() + (long)i);
                        break;
                    }
            break;
        }
        case REF_USE:
            if (run.flow) {
                for (ILNode* m : L)
                    add_dependence(m, n, kind);
                if (run.omitted)
                    r->RefFlagWord |= RF_PartOfDependenceIsOmitted;
            }
            break;
        case REF_ADDRESS: break;
        default: DFLOW_ERROR("参照テーブルの種類が変");
        }
    }
}

/* The references of o that reach the entry of block b from the window's
 * RefBlocks [lo, hi], in ascending RefNo; run.omitted tells that a reaching
 * RefBlock's references are omitted. */
std::vector<ILNode*>& reaching_list(Run& run, const Object* o, const BBlock* b, int32_t lo, int32_t hi)
{
    if (o->FirstRefBlockNo < 0 || lo > hi || lo < run.start || hi >= run.start + run.length)
        DFLOW_ERROR("処理中の部分集合に参照点が含まれない");
    const BlockSets& sets = sets_of(run, b);
    std::vector<ILNode*>& L = run.reaching;
    L.clear();
    run.omitted = false;
    for_each_bit_of_in(sets, (uint32_t)(lo - run.start), (uint32_t)(hi - run.start), [&](uint32_t bit) {
        const RefBlock* r = run.window[bit];
        if (!r || r->RefNo != run.start + (int32_t)bit)
            DFLOW_ERROR("参照ブロックの参照点番号が一致しない");
        if (r->Object != o)
            DFLOW_ERROR("異なる変数の参照ブロック");
        if (RB_Is(r, RBF_RefPointIsOmitted)) {
            run.omitted = true;
            return;
        }
        exposed_at_exit(r, run.use_mode, L);
    });
    return L;
}

void link_across(Run& run, Object* o, int32_t kind)
{
    const int32_t end = run.start + run.length - 1;
    if (o->FirstRefBlockNo < 0 || o->LastRefBlockNo < run.start || o->FirstRefBlockNo > end)
        return;
    const int32_t lo = o->FirstRefBlockNo > run.start ? o->FirstRefBlockNo : run.start;
    const int32_t hi = o->LastRefBlockNo < end ? o->LastRefBlockNo : end;
    for (RefBlock* target = o->RefBlocks; target; target = target->NextRefBlockOfObject) {
        if (!in_scope(target->BBlock))
            DFLOW_ERROR("スコープ外の基本ブロック");
        if (RB_Is(target, RBF_RefPointIsOmitted))
            continue;
        std::vector<ILNode*>& L = reaching_list(run, o, target->BBlock, lo, hi);
        if (!L.empty())
            link_target(run, target, L, kind);
    }
}

/* A predicated definition kills what it is sure to overwrite: the live
 * references under a predicate its own predicate includes. */
void predicated_kill(std::vector<ILNode*>& live, const RefPoint* killer)
{
    if (!opt_dflow_predicate || !opt_dflow_predicate_for_dependence)
        return;
    if (!RP_Is(killer, RF_IsPredicated))
        DFLOW_ERROR("プレディケート付き参照テーブルでない");
    const auto* p = static_cast<const PHGNode*>(killer->Predicate);
    live.erase(std::remove_if(live.begin(), live.end(),
                              [p](const ILNode* m) {
                                  const RefPoint* x = RP(m);
                                  return RP_Is(x, RF_IsPredicated) && x->Predicate && p &&
                                         Is_Included_Predicate(static_cast<const PHGNode*>(x->Predicate), p);
                              }),
               live.end());
}

void link_inside(Run& run, Object* o, int32_t kind, bool output)
{
    for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (rb->FirstRefPoint == rb->LastRefPoint || !RB_Is(rb, RBF_DefAtExit) || (!output && !RB_Is(rb, RBF_HasUse)))
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            DFLOW_ERROR("参照テーブルが省略されている");
        std::vector<ILNode*> live;
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
            const RefPoint* r = RP(n);
            switch (RP_Kind(r)) {
            case REF_DEFINE:
            case REF_DEFINE_AND_USE:
                if (!run.flow || RP_Kind(r) == REF_DEFINE_AND_USE)
                    for (ILNode* m : live)
                        add_dependence(m, n, kind);
                if (RP_Is(r, RF_IsKillingDef) && !RP_Is(r, RF_IsPredicated))
                    live.clear();
                else if (RP_Is(r, RF_IsKillingDef))
                    predicated_kill(live, r);
                if (!run.use_mode || RP_Kind(r) == REF_DEFINE_AND_USE)
                    live.insert(live.begin(), n);
                break;
            case REF_USE:
                if (run.flow)
                    for (ILNode* m : live)
                        add_dependence(m, n, kind);
                if (run.use_mode)
                    live.insert(live.begin(), n);
                break;
            case REF_ADDRESS: break;
            default: DFLOW_ERROR("参照テーブルの種類が変");
            }
        }
    }
}

void finish(void)
{
    if (work_section)
        FlushMemSection(work_section);
}

/* The union of the boundary cells' live sets, within restrict_to when it is
 * given.  A scope of many exits has a cell per exit, and this is asked at
 * every re-analysis for the few Objects re-analysed: the cells are read a
 * word at a time, and only at the words where restrict_to has a bit. */
BitSet* boundary_union(BBlockListNode* list, const BitSet* restrict_to)
{
    BitSet* u = BitSet_New((uint32_t)Dflow_NumOfObjects, work_section);
    const uint32_t words = BitSet_WordCount(u);
    /* the words to read (from 0) and the bits kept of each */
    std::vector<std::pair<uint32_t, uint32_t>> masks;
    if (restrict_to) {
        const uint32_t size = BitSet_Size(restrict_to), rw = std::min(words, BitSet_WordCount(restrict_to));
        for (uint32_t i = 0; i < rw; ++i) {
            uint32_t keep = restrict_to[1 + i];
            if (i + 1 == BitSet_WordCount(restrict_to) && size % 32)
                keep &= (1u << (size % 32)) - 1;
            if (keep)
                masks.emplace_back(i, keep);
        }
    } else {
        for (uint32_t i = 0; i < words; ++i)
            masks.emplace_back(i, 0xFFFFFFFFu);
    }
    if (!masks.empty() && masks.back().first + 1 == words && BitSet_Size(u) % 32)
        masks.back().second &= (1u << (BitSet_Size(u) % 32)) - 1;
    for (BBlockListNode* c = list; c; c = c->next)
        if (c->LiveSet) {
            const uint32_t n = BitSet_WordCount(c->LiveSet);
            for (const auto& [i, keep] : masks) {
                if (i >= n)
                    break;
                u[1 + i] |= c->LiveSet[1 + i] & keep;
            }
        }
    return u;
}

void mark_outside(const BitSet* restrict_to, bool from_outside)
{
    if (!work_section)
        CreateMemSection(&work_section, "&memsection_For_ReachingRefs");
    BitSet* live = boundary_union(from_outside ? current_scope->EntryList : current_scope->ExitList, restrict_to);
    if (BitSet_IsEmpty(live))
        return;
    const std::vector<Object*> objects = objects_of(live);
    Run run;
    run.use_mode = from_outside;
    run.count = number_refblocks(objects, run.use_mode);
    if (run.count == 0)
        return;
    const int32_t vl = opt_dflow_vector_length > 0 ? opt_dflow_vector_length : run.count;
    allocate_windows(run, objects, vl, from_outside);
    BBlockListNode* const boundary = from_outside ? current_scope->EntryList : current_scope->ExitList;
    for (run.start = 0; run.start < run.count; run.start += run.length) {
        run.length = window_length(run, objects);
        local_sets(run, objects, boundary);
        solve(run);
        for (BBlockListNode* c = boundary; c; c = c->next) {
            if (!in_scope(c->block))
                continue;
            const BlockSets& s = sets_of(run, c->block);
            if (run.length <= 0)
                continue;
            for_each_bit_at(from_outside ? s.RIN : s.ROUT, from_outside ? s.rin_at : s.rout_at, 0,
                            (uint32_t)(run.length - 1), [&](uint32_t bit) {
                RefBlock* rb = run.window[(size_t)bit];
                if (!rb)
                    return;
                rb->RefBlockFlags |= from_outside ? RBF_HasDependenceFromOutside : RBF_HasDependenceToOutside;
                if (RB_Is(rb, RBF_RefPointIsOmitted))
                    return;
                if (from_outside) {
                    for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
                        RefPoint* r = RP(n);
                        if (RP_IsUse(r))
                            r->RefFlagWord |= RF_HasDependenceFromOutside;
                        if (RP_IsDef(r) && RP_IsKilling(r))
                            break;
                    }
                } else {
                    for (ILNode* n = rb->LastRefPoint; n; n = RP(n)->PrevRef) {
                        RefPoint* r = RP(n);
                        if (RP_IsDef(r))
                            r->RefFlagWord |= RF_HasDependenceToOutside;
                        if (RP_IsDef(r) && RP_IsKilling(r))
                            break;
                    }
                }
            });
        }
    }
}

BitSet* set_of_kinds(int32_t k1, int32_t k2, bool skip_unoptimizable)
{
    if (!work_section)
        CreateMemSection(&work_section, "&memsection_For_ReachingRefs");
    BitSet* s = BitSet_New((uint32_t)Dflow_NumOfObjects, work_section);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if ((o->Kind == k1 || o->Kind == k2) && !(skip_unoptimizable && o->AnalysisLevel == UNOPTIMIZABLE))
            BitSet_Add(s, (uint32_t)o->ObjectNo);
    return s;
}

} // namespace

void Init_ReachingRefs_For_Scope(void)
{
    CflowUpdateScope(1);
    for (Object* o : Dflow_ScopeObjects())
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            rb->RefBlockFlags &= ~(RBF_HasDependenceFromOutside | RBF_HasDependenceToOutside);
            for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                RP(n)->RefFlagWord &= ~(RF_HasDependenceFromOutside | RF_HasDependenceToOutside);
        }
    mark_outside(nullptr, true);
    finish();
    mark_outside(nullptr, false);
    finish();
}

namespace {

/* The Objects that can have dependences of the kind across blocks. */
std::vector<Object*> chain_candidates(int32_t kind, const std::vector<Object*>& all)
{
    uint32_t needed = 0;
    switch (kind) {
    case FLOW_DEPENDENCE:
    case REVERSE_FLOW_DEPENDENCE: needed = ORF_HasUseAtEntry; break;
    case ANTI_DEPENDENCE:
    case REVERSE_ANTI_DEPENDENCE: needed = ORF_HasUseAtExit; break;
    case OUTPUT_DEPENDENCE:
    case REVERSE_OUTPUT_DEPENDENCE: break;
    default: DFLOW_ERROR("依存の種類がおかしい");
    }
    std::vector<Object*> selected;
    for (Object* o : all)
        if (Obj_Ref(o, ORF_HasDef) && (!needed || (o->RefFlags & needed)))
            selected.push_back(o);
    return selected;
}

} // namespace

void Make_Dependence_Chains(int32_t kind, const BitSet* objects)
{
    CflowUpdateScope(1);
    /* the chains, and the outside marks after them, change no block */
    const SparseFlowHold hold;
    if (!work_section)
        CreateMemSection(&work_section, "&memsection_For_ReachingRefs");
    Run run;
    switch (kind) {
    case FLOW_DEPENDENCE:
    case REVERSE_FLOW_DEPENDENCE: run.flow = true; break;
    case ANTI_DEPENDENCE:
    case REVERSE_ANTI_DEPENDENCE: run.use_mode = true; break;
    case OUTPUT_DEPENDENCE:
    case REVERSE_OUTPUT_DEPENDENCE: break;
    default: DFLOW_ERROR("依存の種類が変");
    }
    const bool output = kind == OUTPUT_DEPENDENCE || kind == REVERSE_OUTPUT_DEPENDENCE;
    const std::vector<Object*> all = objects_of(objects, true);
    const std::vector<Object*> selected = chain_candidates(kind, all);
    run.count = number_refblocks(selected, run.use_mode);
    if (run.count > 0) {
        const int32_t vl = opt_dflow_vector_length > 0 ? opt_dflow_vector_length : run.count;
        allocate_windows(run, selected, vl, false);
        for (run.start = 0; run.start < run.count; run.start += run.length) {
            run.length = window_length(run, selected);
            local_sets(run, selected);
            solve(run);
            const auto [first, past] = window_objects(run, selected);
            for (size_t i = first; i < past; ++i)
                link_across(run, selected[i], kind);
        }
    }
    for (Object* o : all)
        link_inside(run, o, kind, output);
    finish();
    if (!Dflow_RegisterAllocationPhase) {
        BitSet* copy = BitSet_Copy(objects, DflowMemSectionForScope);
        mark_outside(copy, true);
        finish();
        mark_outside(copy, false);
    }
    finish();
}

void Make_Dependence_Chains_Of_Scalars(int32_t kind)
{
    BitSet* s = set_of_kinds(OBJ_SCALAR, OBJ_TEMPORARY, true);
    BitSet* copy = BitSet_Copy(s, DflowMemSectionForScope);
    finish();
    Make_Dependence_Chains(kind, copy);
}

void Make_Dependence_Chains_Of_Members(int32_t kind)
{
    BitSet* copy = BitSet_Copy(set_of_kinds(OBJ_INDIRECT, OBJ_MEMBER, false), DflowMemSectionForScope);
    finish();
    Make_Dependence_Chains(kind, copy);
}

void Make_Dependence_Chains_Of_Arrays(int32_t kind)
{
    BitSet* copy = BitSet_Copy(set_of_kinds(OBJ_ARRAY, OBJ_ARRAY, false), DflowMemSectionForScope);
    finish();
    Make_Dependence_Chains(kind, copy);
}

namespace {

/* Each RefBlock keeps the reaching definitions of its own Object only, one
 * bit per definition RefBlock of that Object counted from its first: the
 * whole-run RIN copied into every RefBlock would cost blocks times RefBlocks.
 * Many Objects are solved together in windows of dflow,vector_length bits, so
 * the work sets stay small whatever the function's size; a window may cut an
 * Object, whose bits are then gathered from each window in turn. */
void reaching_defs_for(const std::vector<Object*>& objects, bool trace)
{
    CflowUpdateScope(1);
    if (!work_section)
        CreateMemSection(&work_section, "&memsection_For_ReachingRefs");
    Run run;
    run.count = number_refblocks(objects, false);
    for (Object* o : objects) {
        const int32_t width = o->FirstRefBlockNo < 0 ? 0 : o->LastRefBlockNo - o->FirstRefBlockNo + 1;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
            if (in_scope(rb->BBlock))
                rb->ReachingDefs = BitSet_New((uint32_t)width, DflowMemSectionForReachingDefs ? DflowMemSectionForReachingDefs
                                                                                              : DflowMemSectionForScope);
        if (!(o->RefFlags & ORF_ReachingDefsAreValid))
            Dflow_NoteScopeObject(o);
        o->RefFlags |= ORF_ReachingDefsAreValid;
    }
    if (run.count == 0) {
        finish();
        return;
    }
    /* one Object's trace shows its whole solution at once */
    const int32_t vl = opt_dflow_vector_length > 0 && !trace ? opt_dflow_vector_length : run.count;
    run.keep_all = trace;
    allocate_windows(run, objects, vl, false);
    for (run.start = 0; run.start < run.count; run.start += run.length) {
        run.length = window_length(run, objects);
        local_sets(run, objects);
        solve(run);
        if (trace && opt_dflow_dump > 1 && Dflow_DumpFile) {
            std::fprintf(Dflow_DumpFile, "\n Analyze_ReachingDefs_For_An_Object(%s)\n", Dflow_ObjectName(objects[0]));
            for (BBlock* b : IL_DfnBlocks(current_scope)) {
                const BlockSets& s = sets_of(run, b);
                std::fprintf(Dflow_DumpFile, "\nBBlock %08X(%s)\n", (unsigned)(uintptr_t)b, Dflow_BBlockName(b));
                const struct { const char* label; const BitSet* set; } rows[] = {
                    {"  GEN:  ", s.GEN}, {"  KILL: ", nullptr}, {"  RIN:  ", s.RIN}, {"  ROUT: ", s.ROUT}};
                for (const auto& row : rows)
                    for (int32_t bit = 0; bit < run.length; ++bit)
                        if (row.set ? BitSet_Contains(row.set, (uint32_t)bit) != 0
                                    : !SparseFlow::survives(s, (uint32_t)bit)) {
                            std::fputs(row.label, Dflow_DumpFile);
                            Dump_RefBlock_Line(Dflow_DumpFile, run.window[(size_t)bit]);
                        }
            }
        }
        const int32_t end = run.start + run.length - 1;
        const auto [first, past] = window_objects(run, objects);
        for (size_t i = first; i < past; ++i) {
            Object* o = objects[i];
            if (o->FirstRefBlockNo < 0 || o->LastRefBlockNo < run.start || o->FirstRefBlockNo > end)
                continue;
            const int32_t lo = o->FirstRefBlockNo > run.start ? o->FirstRefBlockNo : run.start;
            const int32_t hi = o->LastRefBlockNo < end ? o->LastRefBlockNo : end;
            for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
                if (!in_scope(rb->BBlock))
                    continue;
                const BlockSets& sets = sets_of(run, rb->BBlock);
                for_each_bit_of_in(sets, (uint32_t)(lo - run.start), (uint32_t)(hi - run.start), [&](uint32_t bit) {
                    BitSet_Add(rb->ReachingDefs, (uint32_t)((int32_t)bit + run.start - o->FirstRefBlockNo));
                });
            }
        }
    }
    finish();
}

} // namespace

void Analyze_ReachingDefs_For_An_Object(Object* o)
{
    if (o->Kind == OBJ_DUMMY || Obj_Ref(o, ORF_ReachingDefsAreValid))
        return;
    reaching_defs_for({o}, true);
}

void Analyze_ReachingDefs_For_All_Objects(void)
{
    std::vector<Object*> objects;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && !Obj_Ref(o, ORF_ReachingDefsAreValid))
            objects.push_back(o);
    if (!objects.empty())
        reaching_defs_for(objects, false);
}

bool Is_Dummy_Ref_Of_Parallel_Sync(const ILNode* x)
{
    const ILNode* t = RP(x)->TrueRefPoint;
    const ILNode* p = t ? IL_Parent(t) : nullptr;
    if (p && IL_IsLink(p))
        p = IL_Parent(p);
    if (!p)
        return false;
    if (IL_Kind(p) == IL_FORK || IL_Kind(p) == IL_BARRIER)
        return true;
    if (IL_Kind(p) != IL_LIB_CALL || !IL_Op(p, 2) || IL_Kind(IL_Op(p, 2)) != IL_ID)
        return false;
    const DictSymbol* s = IL_WordPtr<DictSymbol>(IL_Op(p, 2), IL_WORD_SYMBOL);
    if (!s || !s->Ident)
        return false;
    const std::string name(s->Ident->text, (size_t)s->Ident->length);
    return name == "_psim_fork_ppc" || name == "_psim_fork" || name == "_psim_barrier";
}

namespace {

/* A definition kept from elimination: an alias reference keeps its true one. */
void protect_definition(ILNode* n)
{
    ILNode* t = RP_Type(RP(n)) == ALIAS_REF && RP(n)->TrueRefPoint ? RP(n)->TrueRefPoint : n;
    RP(t)->RefFlagWord |= RF_EliminationIsProhibited;
}

BitSet* directive_objects;

/* The variables a directive's expression names, and, for one that no
 * reference of its own shows, the storage it may stand for. */
void collect_directive_object(ILNode* n)
{
    if (IL_Kind(n) != IL_ID)
        return;
    const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
    if (!s || !Is_Object_Symbol(s) || !s->OptInfo)
        return;
    auto* o = static_cast<Object*>(s->OptInfo);
    const auto add = [](const Object* x) {
        if (x->ObjectNo >= 0 && (uint32_t)x->ObjectNo < BitSet_Size(directive_objects))
            BitSet_Add(directive_objects, (uint32_t)x->ObjectNo);
    };
    add(o);
    if (!o->DanglingRefPoints)
        for (Object* a = Get_First_Alias(o); a; a = Get_Next_Alias(a))
            add(a);
}

} // namespace

void Protect_Defs_Reaching_Directive_Loops(void)
{
    if (!opt_dflow_directive || !current_scope)
        return;
    MemSection* section = nullptr;
    CreateMemSection(&section, "&mem");
    directive_objects = BitSet_New((uint32_t)Dflow_NumOfObjects, section);
    for (BBlock* b : IL_DfnBlocks(current_scope)) {
        if (!b->Ext || !(b->Ext->BlockFlags & EXT_BB_LOOP_ENTRY))
            continue;
        const Loop* loop = CflowBelongingLoop(b);
        const ParallelDirective* d = loop ? loop->ParallelDirective_ : nullptr;
        if (!d)
            continue;
        bool any = false;
        for (ILNode* tree : {d->PrindList, d->Condition, d->CyclicExpression})
            if (tree) {
                any = true;
                IL_WalkTreePreOrder(tree, collect_directive_object);
            }
        if (!any)
            continue;
        /* the values the loop starts from stay, whatever the loop's own
         * references show */
        std::vector<Object*> named;
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->ObjectNo >= 0 && (uint32_t)o->ObjectNo < BitSet_Size(directive_objects) &&
                BitSet_Contains(directive_objects, (uint32_t)o->ObjectNo))
                named.push_back(o);
        std::sort(named.begin(), named.end(), [](const Object* x, const Object* y) { return x->ObjectNo < y->ObjectNo; });
        for (Object* o : named) {
            RefPointList* defs = ReachingDefs_At_BBlock_Entry(b, o);
            if (!defs)
                continue;
            for (RefPointListCell* c = defs->First; c; c = c->NextCell)
                protect_definition(c->RefNode);
            Free_RefPoint_List(&defs);
        }
        BitSet_Clear(directive_objects);
    }
    directive_objects = nullptr;
    DeleteMemSection(section);
}

void Protect_Defs_Of_Prohibited_Objects(void)
{
    /* most functions have none: no walk of all their Objects then */
    if (!Dflow_ProhibitedObjects || BitSet_IsEmpty(Dflow_ProhibitedObjects))
        return;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!Is_Elimination_Prohibited_Object(o))
            continue;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                continue; /* only DEFINE_AND_USE dummies of calls: no true reference, no plain definition */
            for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                if (RP_Kind(RP(n)) == REF_DEFINE)
                    protect_definition(n);
        }
    }
}

/* --- variables used before they are defined ------------------------------------ */

namespace {

MemSection* undefined_section;
int32_t undefined_width;              /* Objects at the function set-up */
int32_t undefined_scopes;             /* entries of the two arrays */
BitSet** UsedBeforeDefined;
BitSet** ReferencedInScope;

bool is_undefined_candidate(const Object* o)
{
    const DictSymbol* s = o->Symbol;
    if (o->ObjectNo >= undefined_width || !o->RefBlocks || !s || Sym_Kind(s) != KIND_OBJECT)
        return false;
    switch (Sym_Class(s)) {
    case CLASS_EXTERN_DEF:
    case CLASS_EXTERN_DECL:
    case CLASS_FORMAL_EXTERN:
    case CLASS_STATIC: return false;
    default: break;
    }
    return !Sym_Is(s, TI_IS_STRUCT | TI_IS_UNION | TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER | TI_IS_ARRAY);
}

/* GEN: read in the block before any definition or address-taking; KILL holds
 * what the block defines or whose address it takes. */
void undefined_local_sets(Run& run, Object* o)
{
    for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            continue; /* only DEFINE_AND_USE dummies of calls: no true reference, no plain definition */
        if (!in_scope(rb->BBlock))
            continue;
        BlockSets& s = sets_of(run, rb->BBlock);
        const uint32_t bit = (uint32_t)(o->ObjectNo - run.start);
        for (ILNode* n = rb->LastRefPoint; n; n = RP(n)->PrevRef) {
            const RefPoint* r = RP(n);
            if (RP_Type(r) != TRUE_REF)
                continue;
            switch (RP_Kind(r)) {
            case REF_DEFINE:
            case REF_ADDRESS:
                SparseFlow::ungen(s, bit);
                SparseFlow::kill(s, bit, bit);
                break;
            case REF_USE: SparseFlow::gen(s, bit); break;
            case REF_DEFINE_AND_USE: break;
            default: DFLOW_ERROR("不正な種類のノード");
            }
        }
    }
}

bool has_true_ref(const Object* o)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            continue; /* only DEFINE_AND_USE dummies of calls: no true reference, no plain definition */
        for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
            const RefPoint* r = RP(n);
            if (RP_Type(r) != TRUE_REF)
                continue;
            if (RP_Kind(r) < REF_DEFINE || RP_Kind(r) > REF_ADDRESS)
                DFLOW_ERROR("不正な種類のノード");
            return true;
        }
    }
    return false;
}

/* Reported: read before defined in some scope, referenced in no other one. */
bool is_reported(uint32_t bit)
{
    for (int32_t s = 0; s < undefined_scopes; ++s) {
        if (!UsedBeforeDefined[s] || !BitSet_Contains(UsedBeforeDefined[s], bit))
            continue;
        bool elsewhere = false;
        for (int32_t t = 0; t < undefined_scopes && !elsewhere; ++t)
            elsewhere = t != s && ReferencedInScope[t] && BitSet_Contains(ReferencedInScope[t], bit);
        if (!elsewhere)
            return true;
    }
    return false;
}

} // namespace

void Init_Undefined_Objects_For_Function(void)
{
    if (!current_function || !Dflow_FirstObject())
        return;
    CreateMemSection(&undefined_section, "&memSection_For_Undefd_Objs");
    undefined_width = Dflow_NumOfObjects;
    int32_t highest = 0;
    for (Scope* s = current_function->FirstScope; s; s = s->NextScope)
        highest = s->ScopeNumber > highest ? s->ScopeNumber : highest;
    const int32_t count = CflowNumOfScopesOfFunction(current_function);
    undefined_scopes = (highest > count ? highest : count) + 1;
    const int32_t size = (int32_t)sizeof(BitSet*);
    UsedBeforeDefined = static_cast<BitSet**>(AllocSectionMemArrayZero(undefined_section, undefined_scopes, size));
    ReferencedInScope = static_cast<BitSet**>(AllocSectionMemArrayZero(undefined_section, undefined_scopes, size));
    for (Scope* s = current_function->FirstScope; s; s = s->NextScope) {
        if (s->ScopeNumber < 0)
            continue;
        UsedBeforeDefined[s->ScopeNumber] = BitSet_New((uint32_t)undefined_width, undefined_section);
        ReferencedInScope[s->ScopeNumber] = BitSet_New((uint32_t)undefined_width, undefined_section);
    }
}

void Collect_Undefined_Objects_For_Scope(void)
{
    if (!undefined_section || !current_scope || current_scope->ScopeNumber < 0 ||
        current_scope->ScopeNumber >= undefined_scopes || !UsedBeforeDefined[current_scope->ScopeNumber])
        return;
    CflowUpdateScope(1);
    /* the Objects in windows of object numbers, each solved over its own blocks */
    std::vector<Object*> candidates;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (is_undefined_candidate(o))
            candidates.push_back(o);
    std::sort(candidates.begin(), candidates.end(),
              [](const Object* a, const Object* b) { return a->ObjectNo < b->ObjectNo; });
    BitSet* used = UsedBeforeDefined[current_scope->ScopeNumber];
    Run run;
    const int32_t vl = opt_dflow_vector_length > 0 ? opt_dflow_vector_length : undefined_width;
    allocate(run, undefined_width < vl ? undefined_width : vl, true);
    for (size_t first = 0; first < candidates.size();) {
        run.start = candidates[first]->ObjectNo;
        size_t past = first;
        while (past < candidates.size() && candidates[past]->ObjectNo < run.start + run.width)
            ++past;
        run.sets.begin();
        for (size_t i = first; i < past; ++i)
            for (RefBlock* rb = candidates[i]->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
                if (!RB_Is(rb, RBF_RefPointIsOmitted))
                    run.sets.keep(rb->BBlock);
        for (BBlockListNode* c = current_scope->EntryList; c; c = c->next)
            run.sets.keep(c->block);
        run.sets.close();
        for (size_t i = first; i < past; ++i)
            undefined_local_sets(run, candidates[i]);
        solve(run);
        for (BBlockListNode* c = current_scope->EntryList; c; c = c->next)
            if (in_scope(c->block)) {
                const BitSet* rin = sets_of(run, c->block).RIN;
                for (uint32_t bit = 0; bit < (uint32_t)run.width; ++bit)
                    if (BitSet_Contains(rin, bit))
                        BitSet_Add(used, (uint32_t)run.start + bit);
            }
        first = past;
    }
    BitSet* referenced = ReferencedInScope[current_scope->ScopeNumber];
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->ObjectNo < undefined_width && has_true_ref(o))
            BitSet_Add(referenced, (uint32_t)o->ObjectNo);
    finish();
}

void Report_Undefined_Objects_For_Function(void)
{
    if (!undefined_section)
        return;
    FunctionRecord* f = current_function;
    const char* function_name = f ? Function_Name(f) : nullptr;
    if (function_name && *function_name)
        for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
            if (o->ObjectNo >= undefined_width || !is_reported((uint32_t)o->ObjectNo))
                continue;
            const DictIdent* ident = o->Symbol ? o->Symbol->Ident : nullptr;
            if (!ident || ident->length <= 0)
                continue;
            std::string text(ident->text, (size_t)ident->length);
            if (opt_dflow_disp_undefined_objs_with_obj_number)
                text += " (" + std::to_string(o->ObjectNo) + ") in \"";
            else
                text += "\" in \"";
            text += function_name;
            Msg_Output(KX_FindFunctionEntry((int16_t)f->SourceFileIndex), f->SourceLine > 0 ? f->SourceLine : 0, 11,
                       text.c_str());
        }
    DeleteMemSection(undefined_section);
    undefined_section = nullptr;
    UsedBeforeDefined = ReferencedInScope = nullptr;
    undefined_width = undefined_scopes = 0;
}
