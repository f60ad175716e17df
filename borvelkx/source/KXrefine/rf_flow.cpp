/*
 * Control flow of the pseudo-code.  Before the core pass runs, the unit's
 * stream is cut into label-delimited blocks, the blocks are joined by the
 * branches, case tables and repeat loops that leave them, and a block that
 * is the only successor of its only predecessor is merged into it.  What the
 * later phases read are the marks left on the labels: 0x400 on a label that
 * something branches to, 0x800 on a label whose block was merged (so that
 * nothing but the fall-through reaches it).  Surprises in the stream only set
 * an error flag, after which no edge is added and nothing merged.  A label
 * is found through a map from its number, and each block knows the run of
 * the label list that names it, so that the pass stays linear in the unit.
 */
#include <unordered_map>
#include <vector>

#include "BackMain/logical_error.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXrefine/refine.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

#define RF_FLOW_SOURCE "KXrefine/ps_bblock"

MemSection* PS_BBlockMemSection = nullptr;

/* The block graph (records of "&PS_BBlockMemSection"). */
struct PsEdge {
    PsEdge* next;
    PsEdge* prev;
    PsBlock* other;
    PsEdge* twin; /* the same edge in the other block's list */
};
struct PsBranchRef {
    PsBranchRef* next;
    PsBranchRef* prev;
    PseudoCode* branch;
};
struct PsLabelRef {
    PsLabelRef* next;
    PsLabelRef* prev;
    PseudoCode* label;
    PsBlock* block;
    bool removed;
};
struct PsBlock {
    int32_t number;
    PsEdge* preds;
    PsEdge* succs;
    PseudoCode* first;
    PseudoCode* last;
    PsBranchRef* branches;
    PsBlock* next;
    PsBlock* prev;
    int32_t repeat;
    PsLabelRef* first_label; /* the block's labels, a run of the label list */
    int32_t label_count;
};
namespace {

struct Flow {
    PsBlock* first;
    PsBlock* open;
    PsLabelRef* labels;
    PsLabelRef* labels_tail;
    int32_t error;
    int32_t counter;
    /* the label list's entries of each label number, in list order */
    std::unordered_map<uintptr_t, std::vector<PsLabelRef*>> by_number;
} flow;

template <class T> T* New() { return static_cast<T*>(AllocSectionMemZero(PS_BBlockMemSection, (int32_t)sizeof(T))); }

PsBlock* StartBlock(PseudoCode* first)
{
    PsBlock* b = New<PsBlock>();
    b->number = ++flow.counter;
    b->first = first;
    if (flow.open) {
        if (!flow.open->last)
            flow.open->last = first->Prev;
        flow.open->next = b;
        b->prev = flow.open;
    } else {
        flow.first = b;
    }
    flow.open = b;
    return b;
}

void AddBranch(PsBlock* b, PseudoCode* branch)
{
    PsBranchRef* r = New<PsBranchRef>();
    r->branch = branch;
    PsBranchRef** tail = &b->branches;
    PsBranchRef* before = nullptr;
    while (*tail) {
        before = *tail;
        tail = &(*tail)->next;
    }
    r->prev = before;
    *tail = r;
}

PsEdge* Push(PsEdge** list, PsBlock* other)
{
    PsEdge* e = New<PsEdge>();
    e->other = other;
    e->next = *list;
    if (*list)
        (*list)->prev = e;
    *list = e;
    return e;
}

int Count(const PsEdge* e)
{
    int n = 0;
    for (; e; e = e->next)
        ++n;
    return n;
}

void SpreadBlockFlag(PseudoCode* p)
{
    if (!(p->GenFlags3 & GENFLAG3_INNER_LOOP))
        return;
    if (p->Next && !(p->Next->GenFlags3 & GENFLAG3_INNER_LOOP) && !PS_IsPseudoOp(p->Next, PS_LABEL))
        p->Next->GenFlags3 |= GENFLAG3_INNER_LOOP;
    if (PS_IsPseudoOp(p, PS_LABEL))
        for (PseudoCode* q = p->Prev; q && q->Code == PS_PSEUDO_OP && q->PsKind != PS_PROC &&
                                      q->PsKind != PS_END_OF_PARA && !(q->GenFlags3 & GENFLAG3_INNER_LOOP);
             q = q->Prev)
            q->GenFlags3 |= GENFLAG3_INNER_LOOP;
}

void BuildBlocks()
{
    for (PseudoCode* p = PS_mgr_get_top(); p; p = p->Next) {
        SpreadBlockFlag(p);
        if (p->Code == PS_DELETED)
            continue;
        if (PS_IsPseudoOp(p, PS_PROC)) {
            p->Args[1] = reinterpret_cast<uintptr_t>(StartBlock(p));
            continue;
        }
        if (PS_IsPseudoOp(p, PS_LABEL)) {
            if (!flow.open) {
                flow.error = 1;
                continue;
            }
            const PseudoCode* two_before = p->Prev ? p->Prev->Prev : nullptr;
            const bool run = two_before && PS_IsPseudoOp(two_before, PS_LABEL) && flow.open->first != p;
            PsBlock* b = run ? flow.open : StartBlock(p);
            PsLabelRef* r = New<PsLabelRef>();
            r->label = p;
            r->block = b;
            r->prev = flow.labels_tail;
            if (flow.labels_tail)
                flow.labels_tail->next = r;
            else
                flow.labels = r;
            flow.labels_tail = r;
            if (!b->first_label)
                b->first_label = r;
            ++b->label_count;
            flow.by_number[p->Args[0]].push_back(r);
            continue;
        }
        if (p->Code == PS_PSEUDO_OP)
            continue;
        if (!flow.open) {
            flow.error = 1;
            continue;
        }
        switch (p->Code) {
        case KXPRAGMAASM: StartBlock(p); break;
        case KXJUMPF: case KXJUMP: case KXJUMPT: case JMP: case KXBRAF: AddBranch(flow.open, p); break;
        case KXRTS: case KXTRAP: case KXRTE: case KXJMPTIL: case KXRTVN:
            if (p->GenFlags2 & 0x20)
                AddBranch(flow.open, p);
            break;
        case KXLDRS: flow.open->repeat = 1; break;
        default: break;
        }
    }
    if (flow.open) {
        if (flow.open->last)
            flow.error = 1;
        else
            flow.open->last = PS_mgr_get_tail();
    }
}

PsBlock* BlockOfLabel(uintptr_t label, bool mark)
{
    const auto it = flow.by_number.find(label);
    if (it != flow.by_number.end())
        for (PsLabelRef* r : it->second)
            if (!r->removed && r->label->Args[0] == label) {
                if (mark)
                    r->label->Args[4] |= 0x400;
                return r->block;
            }
    flow.error = 1;
    return nullptr;
}

void AddEdge(PsBlock* from, PsBlock* to)
{
    if (!from || !to) {
        flow.error = 1;
        return;
    }
    PsEdge* succ = Push(&from->succs, to);
    PsEdge* pred = Push(&to->preds, from);
    succ->twin = pred;
    pred->twin = succ;
}

void BuildEdges()
{
    for (PsBlock* b = flow.first; b && !flow.error; b = b->next) {
        if (b->branches) {
            for (PsBranchRef* r = b->branches; r && !flow.error; r = r->next) {
                PseudoCode* br = r->branch;
                switch (br->Code) {
                case KXJUMPF: case KXJUMPT:
                    AddEdge(b, b->next);
                    if (br->Addr.AddrKind == ADDR_LABEL)
                        AddEdge(b, PS_BlockOfBranchTarget(br));
                    else
                        flow.error = 1;
                    break;
                case KXJUMP:
                    if (br->Addr.AddrKind == ADDR_LABEL)
                        AddEdge(b, PS_BlockOfBranchTarget(br));
                    else
                        flow.error = 1;
                    break;
                case JMP: case KXBRAF:
                    for (PseudoCode* q = br->Next; q && !PS_IsPseudoOp(q, PS_END_OF_BRTAB); q = q->Next)
                        if (q->Code == KXCENT)
                            AddEdge(b, BlockOfLabel(q->Addr.AddrLabel, true));
                    break;
                case KXRTS: case KXTRAP: case KXRTE: case KXJMPTIL: case KXRTVN: break;
                default: flow.error = 1; break;
                }
            }
        } else if (b->next) {
            const PseudoCode* f = b->next->first;
            if (f && PS_IsPseudoOp(f, PS_LABEL))
                AddEdge(b, b->next);
            else if (!f || !(PS_IsPseudoOp(f, PS_PROC) || f->Code == KXPRAGMAASM))
                flow.error = 1;
        }
        if (b->repeat && !flow.error) {
            PseudoCode* last_ldrs = nullptr;
            PseudoCode* ldre = nullptr;
            for (PseudoCode* q = b->first; q && q != b->last; q = q->Next) {
                if (q->Code == KXLDRS)
                    last_ldrs = q;
                if (q->Code == KXLDRE) {
                    ldre = q;
                    break;
                }
            }
            PsBlock* end = ldre ? BlockOfLabel(ldre->Addr.AddrLabel, true) : nullptr;
            PsBlock* start = last_ldrs ? BlockOfLabel(last_ldrs->Addr.AddrLabel, true) : nullptr;
            if (end && start)
                AddEdge(end, start);
            else
                flow.error = 1;
        }
    }
}

void MergeBlocks()
{
    PsBlock* b = flow.first;
    while (b && !flow.error) {
        PsBlock* s = b->next;
        if (!s || Count(b->succs) != 1 || b->succs->other != s) {
            b = b->next;
            continue;
        }
        if (!s->preds) {
            flow.error = 1;
            break;
        }
        if (Count(s->preds) != 1) {
            b = b->next;
            continue;
        }
        b->succs = s->succs;
        b->last = s->last;
        b->next = s->next;
        if (s->next)
            s->next->prev = b;
        if (s->branches) {
            if (!b->branches) {
                b->branches = s->branches;
            } else {
                PsBranchRef* t = b->branches;
                while (t->next)
                    t = t->next;
                t->next = s->branches;
                s->branches->prev = t;
            }
        }
        /* the successors' entries of s are the twins of its edges */
        for (PsEdge* e = s->succs; e; e = e->next)
            e->twin->other = b;
        PsLabelRef* r = s->first_label;
        for (int32_t i = 0; i < s->label_count; ++i) {
            PsLabelRef* next = r->next;
            if (r->prev)
                r->prev->next = r->next;
            else
                flow.labels = r->next;
            if (r->next)
                r->next->prev = r->prev;
            else
                flow.labels_tail = r->prev;
            r->removed = true;
            r = next;
        }
        if (opt_refine_delete_label_by_flow && s->first && PS_IsPseudoOp(s->first, PS_LABEL))
            s->first->Args[4] |= PSLABEL_MERGED;
    }
}

}  // namespace

PsBlock* PS_BlockOfBranchTarget(PseudoCode* branch)
{
    if (!branch || branch->Code == PS_PSEUDO_OP) {
        flow.error = 1;
        return nullptr;
    }
    return BlockOfLabel(branch->Addr.AddrLabel, true);
}

void PS_BuildControlFlow(void)
{
    if (!opt_refine_control_flow_create)
        return;
    flow = Flow{};
    CreateMemSection(&PS_BBlockMemSection, "&PS_BBlockMemSection");
    BuildBlocks();
    BuildEdges();
    if (opt_refine_control_flow_dump)
        DebugMessage("PS_CF_Marge_pre", 0);
    MergeBlocks();
    if (opt_refine_control_flow_dump)
        DebugMessage("PS_CF_Marge_post", 0);
}

int32_t PS_ControlFlowError(void) { return flow.error; }

void PS_DeleteControlFlow(void)
{
    if (PS_BBlockMemSection)
        DeleteMemSection(PS_BBlockMemSection);
    PS_BBlockMemSection = nullptr;
    flow = Flow{};
}
