/*
 * Alias references inside loops whose directives declare independence.  An
 * array or an access through a pointer that a loop's "indep" directive names
 * (or every one, under "indep" without names or a vector directive of an
 * innermost loop) touches no other storage of that loop: its references in
 * the loop get alias references only to the Objects the loop does not
 * reference.  Only under dflow,directive.
 */
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

namespace {

/* Section of the excluded sets: kept across calls, flushed after each use. */
MemSection* directive_section(void)
{
    static MemSection* section;
    if (!section)
        CreateMemSection(&section, "&mem");
    return section;
}

bool holds_symbol(HashTable* set, const DictSymbol* s)
{
    return set && s && HashLookup(set, reinterpret_cast<HashWord>(s)) != 0;
}

bool pseudo_vec_rule(const Loop* l, const DictSymbol* s)
{
    const PseudoVecDirective* d = l->PseudoVecDirective_;
    return d && !l->FirstChildLoop && (d->Vec || d->IndepAllSymbol || holds_symbol(d->IndepSpecified, s));
}

bool parallel_rule(const Loop* l, const DictSymbol* s)
{
    const ParallelDirective* d = l->ParallelDirective_;
    return d && holds_symbol(d->IndepSet, s);
}

} // namespace

void Collect_Objects_Of_Loop(Loop* loop, BitSet* set)
{
    if (!loop || !set)
        return;
    for (const BBlockListNode* c = loop->BBlockList; c; c = c->next) {
        const BBlock* b = c->block;
        if (!b || !b->Ext)
            continue;
        for (const RefBlock* rb = static_cast<const RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB)
            if (rb->Object && (uint32_t)rb->Object->ObjectNo < BitSet_Size(set))
                BitSet_Add(set, (uint32_t)rb->Object->ObjectNo);
    }
    for (Loop* inner = loop->FirstChildLoop; inner; inner = inner->NextLoop)
        Collect_Objects_Of_Loop(inner, set);
}

int Make_Alias_RefPoints_Under_Directive(RefBlock* rb, Object* o)
{
    if (!opt_dflow_directive || !rb || !rb->BBlock || !rb->BBlock->Ext)
        return 0;
    Loop* inner = CflowBelongingLoop(rb->BBlock);
    if (!inner)
        return 0;
    const DictSymbol* s = o->Symbol;
    Loop* outermost = nullptr;
    for (Loop* l = inner; l; l = l->ParentLoop)
        if (parallel_rule(l, s))
            outermost = l;
    if (!outermost && !pseudo_vec_rule(inner, s))
        return 0;
    Loop* d = outermost ? outermost : inner;
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        DFLOW_ERROR("参照テーブルが省略されている");
    MemSection* section = directive_section();
    BitSet* excluded = BitSet_New((uint32_t)Dflow_NumOfObjects, section);
    Collect_Objects_Of_Loop(d, excluded);
    for (ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
        const int32_t type = RP_Type(RP(n));
        if (type == TRUE_REF || type == PARTIAL_REF)
            Make_Alias_RefPoints(n, excluded);
    }
    FlushMemSection(section);
    return 1;
}
